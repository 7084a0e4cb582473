// Map files ("*.cal"): loaded, merged for the map page, written to the text
// log, saved and loaded again; the bytes go from and to memory through the
// forms the file-reading load and the saves call. The load reads from a
// device as it reads a file, and never more than a map file can hold: also
// from the input repeated beyond that, which is refused.

#include "FuzzSupport.h"

#include "core/MappedPoints.h"

#include <QBuffer>

namespace {

// Loads the bytes through a device; aborts when more was read than a map
// file can hold.
bool CaricaLimitato(const QString& percorso, QByteArray bytes)
{
    QBuffer dispositivo(&bytes);
    if (!dispositivo.open(QIODevice::ReadOnly))
        std::abort();
    const bool caricato = CaricaPuntiDaDispositivo(percorso, dispositivo);
    if (dispositivo.pos() > MassimoFileMappa + 1)
        std::abort();
    return caricato;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    const QString percorso = env.root.path(QStringLiteral("SAMPLES/prova.cal"));
    const QByteArray file = fuzz::bytes(data, size);
    if (!file.isEmpty()) {
        const QByteArray lungo = file.repeated(MassimoFileMappa / file.size() + 1);
        if (CaricaLimitato(percorso, lungo))
            std::abort(); // longer than a map file
    }
    if (!CaricaLimitato(percorso, file))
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
