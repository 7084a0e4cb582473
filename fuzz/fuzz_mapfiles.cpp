// Map files ("*.cal"): loaded, merged for the map page, written to the text
// log, saved and loaded again; the bytes go from and to memory through the
// forms the file-reading load and the saves call.

#include "FuzzSupport.h"

#include "core/MappedPoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    const QString percorso = env.root.path(QStringLiteral("SAMPLES/prova.cal"));
    if (!CaricaPuntiDaTesto(percorso, fuzz::bytes(data, size)))
        return 0;
    OrdinaPuntiMappati();
    TestoPuntiMappati();

    // A map that loaded saves to a file that loads again, to the same points
    // where the 15 significant digits of the saved numbers hold them.
    bool esatti = true;
    for (const auto* a : {&X_VacmBnz, &Y_TinjBnz, &X_VacmGas, &Y_TinjGas})
        for (double v : *a)
            esatti = esatti && v <= 1e9;
    const auto xb = X_VacmBnz, yb = Y_TinjBnz, xg = X_VacmGas, yg = Y_TinjGas;
    const QByteArray salvato = TestoFilePunti();
    AzzeraPuntiBnz();
    AzzeraPuntiGas();
    if (!CaricaPuntiDaTesto(env.root.path(QStringLiteral("SAMPLES/copia.cal")), salvato))
        std::abort();
    if (esatti && (X_VacmBnz != xb || Y_TinjBnz != yb || X_VacmGas != xg || Y_TinjGas != yg))
        std::abort();
    return 0;
}
