// The firmware file (S2 records, plain or scrambled, with the descriptor
// address line), the flash ranges of BIN/Flash.ini and the descriptors.
//
// Input: one flag byte, the firmware file, optionally followed by
// "\n=====\n" and the flash ranges (the shipped ones otherwise). Flag bit 0:
// the firmware file is stored in the scrambled form.

#include "FuzzSupport.h"

#include "core/LineFiles.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    static ClsComm* comm = new ClsComm;
    if (size < 1)
        return 0;
    auto [frh, flash] = fuzz::split(fuzz::bytes(data + 1, size - 1), QByteArrayLiteral("\n=====\n"));
    if (data[0] & 1)
        frh = FormaCodificata(TagliaRighe(frh));
    const QString percorso = env.root.write(QStringLiteral("BIN/6W4410_C.frh"), frh);
    if (flash.isEmpty())
        env.root.restore(QStringLiteral("BIN/Flash.ini"));
    else
        env.root.write(QStringLiteral("BIN/Flash.ini"), flash);

    QList<RangeFlash> ranges;
    LeggiRangeFlash(env.root.path(QStringLiteral("BIN/Flash.ini")), ranges);
    FileFirmware esito;
    if (AnalizzaFileFirmware(percorso, ranges, QStringLiteral("00FFE000"), esito) == EsitoFirmware::Danneggiato)
        TestoFirmwareDanneggiato(percorso, esito);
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

    // The link object's view of the same files, as the firmware check and
    // the update window load them; every run starts from the default address.
    comm->ComState = ComFermo;
    comm->AdrFrmwarEcu = QStringLiteral("00FFE000");
    QStringList righe = RigheFileFirmware(percorso);
    CercaAdrFrmwarEcu(righe, *comm);
    PathFirmwareDefault = percorso;
    LeggiFirmware(*comm);
    ListaIndirizziS2(percorso, *comm);
    comm->FirmwareFle = d;
    comm->FirmwareFleVersNum();
    comm->FirmwareFleDataStr();
    comm->DescProgettoFle_CODICE();
    FileFirmwareDanneggiato(percorso);
    return 0;
}
