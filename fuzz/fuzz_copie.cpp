// The settings file an update saves before it erases an ECU
// (BACKUP/<serial>_<date>_<time>.ecu), read as a recovery reads it. The input
// is the file without its checksum pair: the target signs it, so that the
// fuzzer reaches the checks of the form behind the checksum, and also reads
// it unsigned. Whatever reads as valid is written again and must read back
// as the same copies.

#include "FuzzSupport.h"

#include "service/CopieAggiornamento.h"

#include <QCryptographicHash>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray corpo = fuzz::bytes(data, size);
    const QByteArray firmato = corpo + "[Checksum]\r\n"
        + QCryptographicHash::hash(corpo, QCryptographicHash::Sha256).toHex().toUpper() + "\r\n";
    for (const QByteArray& testo : {corpo, firmato}) {
        CopieUpdate c;
        if (CopieDaTesto(testo, c) != StatoCopie::Valide) {
            if (c.valide)
                std::abort(); // a refused file sets nothing
            continue;
        }
        CopieUpdate di_nuovo;
        if (CopieDaTesto(TestoCopie(c), di_nuovo) != StatoCopie::Valide || !StesseCopie(c, di_nuovo))
            std::abort();
    }
    return 0;
}
