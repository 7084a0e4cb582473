// The scale settings file LNG/ConfigScale.ini with its type tables,
// calibration parameters and the lists of the configuration page and of the
// Expert page. The input is the file; when its first byte is odd the rest is
// stored in the scrambled form, so that both readings are fuzzed to the same
// depth. The readers take the file's bytes from memory through the form that
// their file-reading entry points call.

#include "FuzzSupport.h"

#include "core/Calibration.h"
#include "core/Cp1252.h"
#include "core/LineFiles.h"
#include "core/ScaleSettings.h"
#include "core/TypeTables.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "service/LogicaExpert.h"

#include <QApplication>
#include <QComboBox>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    static PaginaConfigurazione* pagina = [] {
        static int argc = 1;
        static char nome[] = "fuzz_configscale";
        static char* argv[] = {nome, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv); // kept to the end of the process
        return new PaginaConfigurazione;
    }();
    if (size < 1)
        return 0;
    QByteArray testo = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1)
        testo = FormaCodificata(TagliaRighe(testo));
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

    // The page's lists, filled from the file and set to the current blocks.
    pagina->RiempiCmbSwtch(file);
    pagina->RiempiCmbSwtchDelay();
    pagina->AggiornaComboConfigurazione();
    pagina->CambiaCilindri();
    static QComboBox* bande = new QComboBox;
    RiempiCmbShoRpm(bande);
    return 0;
}
