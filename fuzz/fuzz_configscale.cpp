// The scale settings file LNG/ConfigScale.ini with its type tables and
// calibration parameters. The input is the file; when its first byte is odd
// the rest is stored in the scrambled form, so that both readings are fuzzed
// to the same depth.

#include "FuzzSupport.h"

#include "core/Calibration.h"
#include "core/Cp1252.h"
#include "core/LineFiles.h"
#include "core/ScaleSettings.h"
#include "core/TypeTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    if (size < 1)
        return 0;
    QByteArray file = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1)
        file = FormaCodificata(TagliaRighe(file));
    env.root.write(QStringLiteral("LNG/ConfigScale.ini"), file);

    LeggiConfigScale();
    LeggiParametriTaratura();
    ImpostaTabLevelGasTypeIniziale();
    IniziaLevelGasType();
    IniziaTipoInj();
    IniziaTipoLambda(QStringLiteral("None"));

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
    return 0;
}
