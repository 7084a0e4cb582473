// The firmware file (S-records, plain or scrambled, with the descriptor
// address line), the flash ranges of BIN/Flash.ini and the descriptors.
//
// Input: one flag byte, the firmware file, optionally followed by
// "\n=====\n" and the flash ranges (the shipped ones otherwise). Flag bit 0:
// the firmware file is stored in the scrambled form.
//
// Both files go from memory through the forms their file readers call: the
// check of the whole file, the damage report, and the link object's load as
// the firmware check does it (ranges, flash image, file descriptor).

#include "FuzzSupport.h"

#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "util/LineFiles.h"

#include <cstdlib>

namespace {

QByteArray rangeSpediti()
{
    QFile f(QStringLiteral(VT_DATA_DIR "/BIN/Flash.ini"));
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    static ClsComm* comm = new ClsComm;
    static const QByteArray* spediti = new QByteArray(rangeSpediti());
    static const QString* percorso = new QString(env.root.path(QStringLiteral("BIN/6W4410_C.frh")));
    if (size < 1)
        return 0;
    auto [frh, flash] = fuzz::split(fuzz::bytes(data + 1, size - 1), QByteArrayLiteral("\n=====\n"));
    if (data[0] & 1)
        frh = FormaCodificata(TagliaRighe(frh));

    QList<RangeFlash> ranges;
    const bool rangeLetti = LeggiRangeFlashDaTesto(flash.isEmpty() ? *spediti : flash, ranges);
    FileFirmware esito;
    const EsitoFirmware e = AnalizzaTestoFirmware(frh, ranges, QStringLiteral("00FFE000"), esito);
    if (e == EsitoFirmware::Danneggiato) {
        TestoFirmwareDanneggiato(*percorso, esito);
        SegnalaFirmwareDanneggiato(*percorso, frh, esito);
    }
    if (e == EsitoFirmware::Valido && (esito.immagine.size() != ranges.last().fine - ranges.first().inizio + 1
                                       || esito.descrittore.size() != 12 + 32))
        std::abort(); // a sound file gives the whole image and its descriptor
    const QString& d = esito.descrittore;
    DescrittoreVersStr(d);
    DescrittoreVersNum(d);
    DescrittoreDataStr(d);
    DescrittoreDayNum(d);
    DescrittoreMonthNum(d);
    DescrittoreYearNum(d);
    for (int n = -1; n <= 3; ++n)
        DescrittoreParola(d, n);
    DescrittoreByteValidi(frh.left(6));
    DescrittoreDaByte(frh.left(64));

    // The link object's view of the same files, as the firmware check loads
    // them; every run starts from the default address.
    comm->ComState = ComFermo;
    comm->AdrFrmwarEcu = QStringLiteral("00FFE000");
    if (rangeLetti) {
        const bool caricato = CaricaFirmwareLetto(ranges, e, esito, *comm);
        if (caricato != (e == EsitoFirmware::Valido) || (caricato && comm->FirmwareFle != esito.descrittore))
            std::abort(); // the image loads whole when the file is sound, and only then
    }
    comm->FirmwareFleVersNum();
    comm->FirmwareFleDataStr();
    comm->DescProgettoFle_CODICE();
    return 0;
}
