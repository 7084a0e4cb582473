// The scale settings file LNG/ConfigScale.ini with its type tables,
// calibration parameters and the lists of the configuration page and of the
// Expert page. The input is the file; when its first byte is odd the rest is
// stored in the scrambled form, so that both readings are fuzzed to the same
// depth. The readers take the file's bytes from memory through the form that
// their file-reading entry points call. The pages only put the readers' lists
// into their boxes: no widget is filled here.

#include "FuzzSupport.h"

#include "core/Calibration.h"
#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "core/TypeTables.h"
#include "mainwindow/LogicaConfigurazione.h"
#include "service/LogicaExpert.h"
#include "util/Cp1252.h"
#include "util/LineFiles.h"

namespace {

// What the readers leave in the program's tables, put back as every run found
// it. A run then frees as many blocks as it takes unless it leaks: libFuzzer
// runs an input again, and then scans for leaks, whenever its run took more
// blocks than it freed, which a run that merely filled longer tables than the
// run before would do.
void RipristinaTabelle()
{
    ImpostaDefaultConfigScale();
    ParametriTaratura = ParametriTaraturaDefault();
    ImpostaTabLevelGasTypeIniziale();
    TabTipoInj = {TipoInj{}};
    IniziaTipoLambda(RigheConfigurazione{}, QString());
    SogliaRitardoTempComm.clear();
    ListaRitardoTempComm.clear();
    ListaRitardoTempComm2.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    if (size < 1)
        return 0;
    // The input's own bytes, not a copy: the readers only read them.
    QByteArray testo = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        testo = FormaCodificataTesto(testo);
    const RigheConfigurazione file = RigheConfigurazioneDaTesto(testo);

    LeggiConfigScale(file);
    LeggiParametriTaratura(file);
    ImpostaTabLevelGasTypeIniziale();
    IniziaLevelGasType(file);
    IniziaTipoInj(file);
    IniziaTipoLambda(file, QStringLiteral("None"));
    ListeComboExpert(file);

    // The lookups the windows make with ids from block 3.
    for (int id : {-1, 0, 1, 2, 255, 32767}) {
        RigaLevelGasType(IndiceLevelGasType(id));
        RigaTipoLambda(IndiceTipoLambda(id));
        RigaTipoInj(id);
    }
    for (const LevelGasType& t : TabLevelGasType)
        IndiceLevelGasType(t.Id);
    for (const TipoLambda& t : TabTipoLambda)
        IndiceTipoLambda(t.Id);

    // The configuration page's lists, the items that show the current
    // blocks, the delay list of the chosen temperature and the Map page's rpm
    // bands.
    const ListeConfigurazione liste = LeggiListeConfigurazione(file);
    const ScelteConfigurazione scelte = ScelteDaBlocchi(liste, Blk3, Blk5);
    const QString temperatura = scelte.SwtchTemp ? liste.SwtchTemp[*scelte.SwtchTemp] : QString();
    VociRitardo(temperatura, Blk3.SwtchDelay);
    if (!liste.SwtchTemp.isEmpty()) // the other side of the threshold, as a rule
        VociRitardo(liste.SwtchTemp.last(), Blk3.SwtchDelay);
    BandeRpm(Blk5.GiriMappaturaMin);

    RipristinaTabelle();
    return 0;
}
