// Configuration files ("*.par") and the factory configuration LNG/Default.Xar,
// loaded with the link stopped (the file's blocks and tables go into the
// current copies, nothing is sent), then saved and loaded again. The file's
// bytes come from memory through the forms the file-reading load and save call.
//
// Input: one flag byte, then the file. Flag bit 0: the file is the factory
// configuration (adapted to the ECU's variant word); bit 1: the ECU's firmware
// has block 5; bits 2..7: the variant word's low byte in the ECU's test data.
// The file is read from a device as the loads read it, never further than a
// configuration file can hold (also from an input repeated beyond that).

#include "FuzzSupport.h"

#include "core/ConfigFiles.h"
#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "requests/ConfigFilesEcu.h"

#include <QBuffer>

namespace {

// What the loads read of the bytes; aborts when more was read than a
// configuration file can hold.
QByteArray LettoLimitato(QByteArray bytes)
{
    QBuffer dispositivo(&bytes);
    if (!dispositivo.open(QIODevice::ReadOnly))
        std::abort();
    QByteArray letto = LeggiConfigurazione(dispositivo);
    if (dispositivo.pos() > MassimoFileConfigurazione + 1 || letto.size() > MassimoFileConfigurazione + 1)
        std::abort();
    return letto;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    static ClsComm* comm = [] {
        auto* c = new ClsComm;
        ObjComm = c;
        LeggiConfigScale(); // the variant words
        return c;
    }();
    if (size < 1)
        return 0;
    const uint8_t flag = data[0];
    // The factory file's path makes the load adapt it to the ECU's variant.
    const QString percorso = env.root.path((flag & 1) ? QStringLiteral("LNG/Default.Xar")
                                                      : QStringLiteral("SAMPLES/prova.par"));
    const QByteArray testo = LettoLimitato(fuzz::bytes(data + 1, size - 1));
    // Repeated to 64 KB, an input costs several plain runs: one in eight (by
    // its length) is tried so.
    if (!testo.isEmpty() && testo.size() % 8 == 0) {
        const QByteArray lungo = testo.repeated(MassimoFileConfigurazione / testo.size() + 1);
        LettoLimitato(lungo);
    }

    comm->ComState = ComFermo;
    comm->FirmwareEcu = (flag & 2) ? QStringLiteral("013301012020 ZB316 CLIENTE 6W4410") : QString();
    QByteArray collaudo(20, '\0');
    collaudo[13] = char(flag >> 2);
    comm->MemoDataCollaudo = collaudo;

    const EsitoCaricamento esito = CaricaConfigurazione(percorso, testo, *comm);
    CaricaBlocco5DaTesto(testo);
    if (esito == EsitoCaricamento::Offline) {
        // What was taken from a file saves to a file that loads again.
        const QString copia = env.root.path(QStringLiteral("SAMPLES/copia.par"));
        const std::optional<QByteArray> salvato = TestoConfigurazione();
        if (salvato && CaricaConfigurazione(copia, *salvato, *comm) != EsitoCaricamento::Offline)
            std::abort();
    }
    return 0;
}
