// The link against the simulated ECU on the virtual clock: opening and
// keep-alive, send and wait with its checks and resends, giving up and
// reopening, the port search, the reply queue, the firmware identity.

#include "link/BancoLink.h"

#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "link/Firmware.h"
#include "link/Frames.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// With no data the frame is five bytes; for CMD_READ_MEM1 it is 4102030C4C, the text the traffic
// log is searched for below.
QByteArray richiesta(uint8_t cmd, const QByteArray& dati = QByteArray())
{
    return CreaMsg(HeaderRichiesta, IndirizzoEcu, cmd, dati);
}

// volte -1 is passed where a fault must hit every send, and comando -1 where it must hit every
// command. stato is the status a Stato fault answers with; 0xFE is the one the case table below
// marks as a refusal.
Guasto guasto(TipoGuasto tipo, int comando, int volte = -1, uint8_t stato = 0xFE)
{
    Guasto g;
    g.tipo = tipo;
    g.comando = comando;
    g.volte = volte;
    g.stato = stato;
    return g;
}

// Lines of the traffic log that hold the text.
int righeCon(const QString& log, const QString& testo) { return int(log.count(testo)); }

} // namespace

TEST(LinkFlow, OpeningEchoMakesTheLinkIdle)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    EXPECT_EQ(b.porte.com.opened, 1);
    EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), 1);
    EXPECT_FALSE(b.comm.WDogPresente);
    // Five virtual milliseconds let the states that follow the echo's reply reach the log before
    // it is read.
    b.corri(5000);
    const QString log = b.log();
    // The log must show, in this order: state 7, the echo's name, its sent bytes, state 3, then
    // state 1; indexOf gives -1 for a missing entry.
    const int c7 = log.indexOf(" C 7\""), eco = log.indexOf("\"CMD_GET_ECO\""),
              t = log.indexOf(" T 4102060945434F05\""), c3 = log.indexOf(" C 3\""), c1 = log.indexOf(" C 1\"");
    ASSERT_GE(c7, 0) << log.toStdString();
    EXPECT_LT(c7, eco);
    EXPECT_LT(eco, t);
    EXPECT_LT(t, c3);
    EXPECT_LT(c3, c1);
}

TEST(LinkFlow, StartWithoutSettingsFindsTheCableAndWritesTheSettings)
{
    BancoLink b;
    // Without a settings file, ReadSetCom takes defaults and starts a search at step 0. The bench
    // then offers one adapter, with the ECU behind USB adapter 0.
    b.comm.ReadSetCom(); // no settings file in the tree: defaults, search
    ASSERT_TRUE(b.comm.MemoDatiCom);
    ASSERT_EQ(b.comm.FlagRicercaCom, 0);
    b.porte.usb.adapters = 1;
    b.porte.usb.presenti = {0};
    b.suUsb[0] = &b.ecu;
    ASSERT_TRUE(b.connetti());
    EXPECT_EQ(b.porte.usb.opened, 0);
    // Found on USB, the link records UsbCom 1 and writes the settings file, which clears
    // MemoDatiCom.
    EXPECT_EQ(b.comm.UsbCom, 1);
    EXPECT_FALSE(b.comm.MemoDatiCom);
    EXPECT_TRUE(b.radice.read("BIN/SetCom.ini").contains("[UsbCom]"));
}

TEST(LinkFlow, KeepAliveAfterFourSecondsOfSilenceOnlyInRunOrSlave)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    const int dopoApertura = b.ecu.richieste(CMD_GET_ECO);
    // 3.9 s of silence sends no keep-alive, 4.2 s sends one, and 8.2 s a second. Once the ECU is
    // in EcuPrg, 9 s more send none.
    b.corri(3'900'000);
    EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), dopoApertura);
    b.corri(300'000);
    EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), dopoApertura + 1);
    b.corri(4'000'000);
    EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), dopoApertura + 2);

    b.comm.EcuState = EcuPrg;
    b.corri(9'000'000);
    EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), dopoApertura + 2);
}

TEST(LinkFlow, CorruptedChecksumIsResentAndTheSendSucceeds)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    // The reply is corrupted three times, so the fourth send succeeds. The resend counter is back
    // to 0, the link is ready, and no box was shown.
    b.ecu.aggiungiGuasto(guasto(TipoGuasto::CheckSum, CMD_READ_MEM1, 3));
    EXPECT_TRUE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM1)));
    EXPECT_EQ(b.ecu.richieste(CMD_READ_MEM1), 4);
    EXPECT_EQ(b.comm.NumReSendState, 0);
    EXPECT_EQ(b.comm.ComState, ComPronto);
    EXPECT_TRUE(b.caselle.boxes.empty());
    // Every send of the request is in the traffic log.
    EXPECT_EQ(righeCon(b.log(), " T 4102030C4C\""), 4);
}

TEST(LinkFlow, EveryKindOfBadReplyGivesUpAfterTheAllowanceThenReopens)
{
    // Only the ECU's own error status says that it refuses the request; only
    // silence counts as the line going silent.
    struct Caso { TipoGuasto tipo; uint8_t stato; const char* testo; bool rifiuto; };
    const Caso casi[] = {
        {TipoGuasto::CheckSum, 0, "COMUNICATION ERROR: RX CHECK SUM ", false},
        {TipoGuasto::Eco, 0, "COMUNICATION ERROR: ECO COMMAND", false},
        {TipoGuasto::Stato, 0xFE, "COMUNICATION ERROR: EXE ERR", true},
        {TipoGuasto::Stato, 0xFF, "COMUNICATION ERROR: TX CHECK SUM", false},
        {TipoGuasto::Stato, 0x01, "COMUNICATION ERROR: NOT DEFINE", false},
        {TipoGuasto::Perso, 0, "COMUNICATION ERROR: WDOG ERR", false},
    };
    // Each case runs on a fresh bench so counts, boxes and the port's open and close calls start
    // from zero.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testo);
        BancoLink b;
        ASSERT_TRUE(b.connetti());
        // With NumReSend 2 a request goes out at most 1 + 2 = 3 times, which is the count expected
        // for the faulty command.
        b.comm.NumReSend = 2;
        VistaEsperto = true;
        b.ecu.aggiungiGuasto(guasto(c.tipo, CMD_READ_MEM2, -1, c.stato));
        const int echi = b.ecu.richieste(CMD_GET_ECO);

        // CMD_READ_MEM3 has no fault and must succeed first, showing the fault touches only
        // CMD_READ_MEM2.
        ASSERT_TRUE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM3)));
        EXPECT_FALSE(UltimaRichiestaRifiutata());
        const uint32_t silenzi = b.comm.Silenzi;
        EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM2)));
        EXPECT_EQ(UltimaRichiestaRifiutata(), c.rifiuto);
        // Only a lost reply adds to Silenzi and sends one watchdog request; the other bad replies
        // do neither. Every case ends with the link closed and one critical box naming the error.
        EXPECT_EQ(b.comm.Silenzi > silenzi, c.tipo == TipoGuasto::Perso);
        EXPECT_EQ(b.ecu.richieste(CMD_READ_MEM2), 3);
        EXPECT_EQ(b.comm.ComState, ComChiuso);
        ASSERT_EQ(b.caselle.boxes.size(), 1u);
        EXPECT_EQ(b.caselle.boxes[0].text, QString::fromLatin1(c.testo));
        EXPECT_EQ(b.caselle.boxes[0].icon, MsgIcon::Critical);
        EXPECT_EQ(b.comm.NumWDogSend(), c.tipo == TipoGuasto::Perso ? 1 : 0);

        // Closed, paused, reopened, announced with the echo.
        ASSERT_TRUE(b.connetti());
        // Reconnecting is the second open call and is announced by exactly one more echo.
        EXPECT_EQ(b.porte.com.openCalls, 2);
        EXPECT_GE(b.porte.com.closeCalls, 1);
        EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), echi + 1);
    }
}

TEST(LinkFlow, ReplyItsDecoderRefusesCountsAsAFailedCheck)
{
    BancoLink b;
    // An ECU that answers the echo but gives live data one byte short.
    b.suCom.clear();
    QByteArray ricevuti;
    int letture = 0;
    b.porte.com.onWrite = [&](uint8_t byte) {
        ricevuti.append(char(byte));
        // Bytes pile up until a frame is whole, at length byte + 2. For the echo request, 06 + 2 =
        // 8 bytes.
        if (ricevuti.size() < 3 || ricevuti.size() < uint8_t(ricevuti[2]) + 2)
            return;
        const uint8_t cmd = uint8_t(ricevuti[3]);
        QByteArray dati = cmd == CMD_READ_MEM1 ? QByteArray(84, '\x01') : QByteArray("ECO");
        letture += cmd == CMD_READ_MEM1;
        // The reply length byte is data size + 4 (command, status, data, checksum), as in
        // 4201040C004B with no data.
        QByteArray r = QByteArray("\x42\x01", 2) + char(dati.size() + 4) + char(cmd) + char(0) + dati;
        r.append(char(CalcCheckSum(r)));
        b.porte.com.peerSend(r);
        ricevuti.clear();
    };
    ASSERT_TRUE(b.connetti());
    b.comm.NumReSend = 2;
    DatiRT.Giri = 1234;
    EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM1)));
    // The decoder refuses each 84-byte reply, so all three tries count as failed checks. Giri
    // keeping 1234 shows nothing from the refused data was stored.
    EXPECT_EQ(letture, 3);
    EXPECT_EQ(DatiRT.Giri, 1234);
}

TEST(LinkFlow, SearchPassesOverMissingSilentAndBadPortsAndFindsTheEcuOnCom3)
{
    BancoLink b;
    EcuSim sbagliata; // answers everything with an error status
    sbagliata.aggiungiGuasto(guasto(TipoGuasto::Stato, -1));
    b.suCom.clear();
    // COM2 answers everything with an error status. With NumReSend 1 its echo is sent twice before
    // the search moves on to COM3, where one echo is enough.
    b.suCom[2] = &sbagliata;
    b.suCom[3] = &b.ecu;
    b.porte.com.presenti = {2, 3};
    // Port 99 stands for none of the real ones, so the search finds no USB adapter.
    b.porte.usb.presenti = {99}; // no adapter
    b.comm.NumReSend = 1;
    VistaEsperto = true;
    // The device menu's search entry.
    b.comm.FlagRicercaCom = 0;
    b.comm.ComState = ComChiuso;

    // The search may take up to 60 s of virtual time to reach a ready link.
    ASSERT_TRUE(b.finoA([&] { return b.comm.ComState == ComPronto; }, 60'000'000));
    EXPECT_EQ(b.comm.UsbCom, 0);
    EXPECT_EQ(b.comm.ComPort(), 3);
    EXPECT_EQ(b.comm.FlagRicercaCom, 3);
    EXPECT_EQ(sbagliata.richieste(CMD_GET_ECO), 2);
    EXPECT_EQ(b.ecu.richieste(CMD_GET_ECO), 1);
    EXPECT_TRUE(b.caselle.boxes.empty()); // a search shows no boxes
}

TEST(LinkFlow, SearchMovesOnFromAnAdapterWithoutEcuToTheNextAdapter)
{
    BancoLink b;
    b.porte.usb.adapters = 2;
    b.porte.usb.presenti = {0, 1};
    // Adapter 0 has no ECU behind it and adapter 1 does. The search reaches it after one
    // successful open, and the COM step is expected to stay at 0.
    b.suUsb[1] = &b.ecu;
    b.porte.com.presenti = {99};
    b.comm.NumReSend = 0;
    b.comm.FlagRicercaCom = 0;
    b.comm.ComState = ComChiuso;
    ASSERT_TRUE(b.finoA([&] { return b.comm.ComState == ComPronto; }, 30'000'000));
    EXPECT_EQ(b.porte.usb.opened, 1);
    EXPECT_EQ(b.comm.FlagRicercaCom, 0);
}

TEST(LinkFlow, WaitEndsInFailureWhenTheRequestIsAbandoned)
{
    struct Caso { const char* nome; uint8_t nuovoStato; uint8_t flag; uint8_t statoAtteso; };
    const Caso casi[] = {
        {"port change", ComChiuso, 255, ComChiuso},
        {"offline or closing", ComFermo, 255, ComFermo},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        BancoLink b;
        ASSERT_TRUE(b.connetti());
        b.ecu.aggiungiGuasto(guasto(TipoGuasto::Tardi, CMD_READ_MEM2));
        const double inizio = TempoMicrosecondi();
        // The hook runs at each pump step. After 300 ms of waiting it forces the state, while the
        // late reply has not yet come, and the wait must then fail within 1 s.
        b.aOgniPasso = [&] {
            if (TempoMicrosecondi() > inizio + 300'000 && b.comm.ComState == ComAttesaRisposta)
                b.comm.ComState = c.nuovoStato;
        };
        EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM2)));
        EXPECT_LT(TempoMicrosecondi() - inizio, 1'000'000);
        b.aOgniPasso = nullptr;
        // Only ComFermo is checked to stick; after a forced ComChiuso the link may already be
        // reopening.
        if (c.statoAtteso == ComFermo) {
            EXPECT_EQ(b.comm.ComState, ComFermo);
        }
    }
}

// A request that went out is answered, refused, or perhaps carried out (its
// reply lost or garbled to the end, or cut off by a pulled cable); one the
// link did not take went nowhere. The send says which, with the car whose
// values the program held as it went out, beside its plain result.
TEST(LinkFlow, ASendTellsAnsweredRefusedOrPerhapsWithTheCarItWentTo)
{
    struct Caso {
        const char* nome;
        std::function<void(BancoLink&)> prepara;
        EsitoInvio atteso;
    };
    // Each case sets up the bench before the send and names the result UltimoEsitoInvio must
    // report.
    const Caso casi[] = {
        {"answered", [](BancoLink&) {}, EsitoInvio::Risposta},
        {"refused", [](BancoLink& b) { b.ecu.aggiungiGuasto(guasto(TipoGuasto::Stato, CMD_WRT_MEM3)); },
         EsitoInvio::Rifiutata},
        {"reply garbled to the end", [](BancoLink& b) { b.ecu.aggiungiGuasto(guasto(TipoGuasto::CheckSum, CMD_WRT_MEM3)); },
         EsitoInvio::Forse},
        {"reply lost, then the cable pulled",
         [](BancoLink& b) {
             // The reply is lost, and the cable is pulled once the ECU has counted the write while
             // the port is still open.
             b.ecu.aggiungiGuasto(guasto(TipoGuasto::Perso, CMD_WRT_MEM3));
             b.aOgniPasso = [&b] {
                 if (b.ecu.richieste(CMD_WRT_MEM3) > 0 && b.porte.com.opened == 1)
                     b.porte.com.pullCable(false);
             };
         },
         EsitoInvio::Forse},
        {"not taken by a busy link",
         [](BancoLink& b) {
             // With no pump and a link held busy, the send is never written, so the ECU must count
             // no request.
             b.pompa = false;
             b.comm.ComState = ComAttesaRisposta;
         },
         EsitoInvio::NonInviata},
    };
    // EcuDeiValori is a global; it is set to 7 for the send so the result can be checked to carry
    // it, then restored before the checks.
    const quint64 prima = EcuDeiValori;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        BancoLink b;
        ASSERT_TRUE(b.connetti());
        b.comm.NumReSend = 1;
        EcuDeiValori = 7;
        c.prepara(b);
        const bool ok = InviaAttendi(b.comm, richiesta(CMD_WRT_MEM3, b.ecu.blocco3));
        b.aOgniPasso = nullptr;
        EcuDeiValori = prima;
        EXPECT_EQ(ok, c.atteso == EsitoInvio::Risposta);
        EXPECT_EQ(UltimoEsitoInvio().esito, c.atteso);
        EXPECT_EQ(UltimoEsitoInvio().ecu, 7u);
        EXPECT_EQ(b.ecu.richieste(CMD_WRT_MEM3) > 0, c.atteso != EsitoInvio::NonInviata);
    }
}

TEST(LinkFlow, TimeOutDuringASearchIsAFailure)
{
    BancoLink b;
    // The search is at step 1. With no resends, one timeout moves it to step 2 and leaves the link
    // not ready.
    b.comm.FlagRicercaCom = 1; // searching, at COM1
    b.porte.usb.presenti = {99};
    ASSERT_TRUE(b.connetti());
    b.comm.NumReSend = 0;
    b.ecu.aggiungiGuasto(guasto(TipoGuasto::Perso, CMD_READ_MEM3));
    EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM3)));
    EXPECT_EQ(b.comm.FlagRicercaCom, 2);
    EXPECT_NE(b.comm.ComState, ComPronto);
}

TEST(LinkFlow, SendRefusedWhenTheLinkStaysBusy)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.pompa = false;
    // With the link held busy and no pump, the send gives up between 500 and 600 ms. It leaves the
    // state as it was and writes nothing.
    b.comm.ComState = ComAttesaRisposta;
    const QByteArray fuori = b.porte.com.written;
    const double inizio = TempoMicrosecondi();
    EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM1)));
    EXPECT_GE(TempoMicrosecondi() - inizio, 500'000);
    EXPECT_LT(TempoMicrosecondi() - inizio, 600'000);
    EXPECT_EQ(b.comm.ComState, ComAttesaRisposta);
    EXPECT_EQ(b.porte.com.written, fuori);
}

TEST(LinkFlow, QueueEntriesBelongToTheirOwnRequest)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.comm.NumReSend = 0;
    // The expected chunk is 48 table entries, low byte first, so 96 bytes.
    auto blocco = [&](int da) {
        QByteArray atteso;
        for (int i = da; i < da + 48; ++i) {
            atteso.append(char(b.ecu.tabellaCorrezione[i] & 0xFF));
            atteso.append(char((b.ecu.tabellaCorrezione[i] >> 8) & 0xFF));
        }
        return atteso;
    };
    // The request data is the first index and the count, 48.
    auto leggi = [&](int da) { return InviaAttendi(b.comm, richiesta(CMD_READ_TBL_COR, QByteArray(1, char(da)) + char(48))); };
    // Different values at 0 and 48 make the two chunks distinguishable.
    b.ecu.tabellaCorrezione[0] = 111;
    b.ecu.tabellaCorrezione[48] = 222;

    // A chunk whose sender never took it...
    ASSERT_TRUE(leggi(0));
    // ...is not handed to a later request that failed,
    b.ecu.aggiungiGuasto(guasto(TipoGuasto::Perso, CMD_READ_TBL_COR, 1));
    // The queue is empty here: the chunk from the first read, never extracted, is gone, and the
    // failed read added none.
    EXPECT_FALSE(leggi(48));
    EXPECT_EQ(EstraiCodaRisposte(), QByteArray());
    ASSERT_TRUE(b.connetti());
    // nor to one that succeeded: that one gets its own chunk.
    ASSERT_TRUE(leggi(0));
    ASSERT_TRUE(leggi(48));
    // After two good reads one extraction yields only the second read's chunk, and then the queue
    // is empty.
    EXPECT_EQ(EstraiCodaRisposte(), blocco(48));
    EXPECT_EQ(EstraiCodaRisposte(), QByteArray());
}

TEST(LinkFlow, FirmwareIdentityAndImage)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    ASSERT_TRUE(LeggiFirmware(b.comm));
    EXPECT_EQ(b.ecu.richieste(CMD_READ_FIRMWARE), 1);
    // The identity read from the ECU equals the one from the firmware file on the bench.
    EXPECT_EQ(b.comm.FirmwareEcu, b.comm.FirmwareFle);
    EXPECT_EQ(b.comm.FirmwareEcuVersNum(), 135);
    EXPECT_EQ(b.comm.FirmwareFleVersStr(), QStringLiteral("010035"));
    EXPECT_EQ(b.comm.FirmwareFleDataStr(), QStringLiteral("100315"));
    EXPECT_EQ(b.comm.FirmwareFleYearNum(), 2010);
    EXPECT_EQ(b.comm.DescProgettoEcu_CODICE(), QStringLiteral("6W4410"));
    EXPECT_EQ(b.comm.DescProgettoFle_ZBXXX(), QStringLiteral("TQL16"));
    EXPECT_EQ(b.comm.LargFlash, 0x7FFF);
    EXPECT_EQ(b.comm.BFlash(1, 0), 0xFF9000);
    EXPECT_EQ(b.comm.TableFlashUBound(), 0x7FFF);
    // Sampled offsets compare the image with the ECU's flash at 0xFF8000 + offset.
    for (long i : {0L, 0x7L, 0x1000L, 0x6000L, 0x7FFEL, 0x4000L})
        EXPECT_EQ(b.comm.TableFlash(i), b.ecu.leggiFlash(uint32_t(0xFF8000 + i))) << i;
    // The S2 address list of the firmware file runs from FF8000 to FFFFFC.
    const QStringList s2 = ListaIndirizziS2(PercorsoFirmware(), b.comm);
    EXPECT_EQ(s2.first(), QStringLiteral("FF8000"));
    EXPECT_EQ(s2.last(), QStringLiteral("FFFFFC"));
}

TEST(LinkFlow, FirmwareIdentityFromMemoryWhenTheCommandIsRefused)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.comm.NumReSend = 0;
    b.ecu.aggiungiGuasto(guasto(TipoGuasto::Stato, CMD_READ_FIRMWARE));
    // The identity is still obtained after CMD_READ_FIRMWARE is refused, through two
    // CMD_READ_MEM_ZONE reads, and matches the file's.
    ASSERT_TRUE(LeggiFirmware(b.comm));
    // The second try finds the link still reopening after the first failure
    // and may be refused without a send.
    EXPECT_GE(b.ecu.richieste(CMD_READ_FIRMWARE), 1);
    EXPECT_LE(b.ecu.richieste(CMD_READ_FIRMWARE), 2);
    EXPECT_EQ(b.ecu.richieste(CMD_READ_MEM_ZONE), 2);
    EXPECT_EQ(b.comm.FirmwareEcu, b.comm.FirmwareFle);
}

TEST(LinkFlow, UnreadableIdentityIsAFailureAndOfflineReadsNone)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.comm.NumReSend = 0;
    b.comm.FirmwareEcu = QStringLiteral("013215032009 OLD ECU 6W4410");
    b.ecu.aggiungiGuasto(guasto(TipoGuasto::Perso, CMD_READ_FIRMWARE));
    b.ecu.aggiungiGuasto(guasto(TipoGuasto::Perso, CMD_READ_MEM_ZONE));
    // With both reads lost the call fails and clears the identity set earlier, while the file's
    // identity stays loaded.
    EXPECT_FALSE(LeggiFirmware(b.comm));
    EXPECT_EQ(b.comm.FirmwareEcu, QString());
    EXPECT_EQ(b.comm.FirmwareEcuVersNum(), 0);
    // The file's identity is still loaded.
    EXPECT_EQ(b.comm.FirmwareFleVersNum(), 135);

    // Offline, the call succeeds without reading, and the ECU identity stays empty.
    b.comm.ComState = ComFermo;
    EXPECT_TRUE(LeggiFirmware(b.comm));
    EXPECT_EQ(b.comm.FirmwareEcu, QString());
}

TEST(LinkFlow, DamagedFirmwareFileNeverReachesTheImage)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.radice.write("BIN/6W4410_C.frh", readFixture("firmware/overlap.frh"));
    EXPECT_FALSE(LeggiFirmware(b.comm));
    EXPECT_FALSE(LeggiFirmware(b.comm));
    ASSERT_EQ(b.caselle.boxes.size(), 1u);
    EXPECT_TRUE(b.caselle.boxes[0].text.contains("line 5"));
    for (long i = 0; i <= b.comm.TableFlashUBound(); i += 97)
        ASSERT_EQ(b.comm.TableFlash(i), 0xFF) << i;
    // The S2 list of the damaged file is a single empty string.
    EXPECT_EQ(ListaIndirizziS2(PercorsoFirmware(), b.comm), QStringList{QString()});
    EXPECT_TRUE(FileFirmwareDanneggiato(PercorsoFirmware()));
    EXPECT_EQ(b.caselle.boxes.size(), 1u);
}

TEST(LinkFlow, SearchWithoutAnyEcuWalksTheComPortsAndWraps)
{
    BancoLink b;
    b.porte.com.presenti = {99};
    b.porte.usb.presenti = {99};
    std::vector<int> visti;
    // The hook records each new search step, so repeats while waiting on one port are not listed.
    b.aOgniPasso = [&] {
        if (visti.empty() || visti.back() != b.comm.FlagRicercaCom)
            visti.push_back(b.comm.FlagRicercaCom);
    };
    b.comm.FlagRicercaCom = 0;
    b.comm.ComState = ComChiuso;
    b.corri(8'000'000);
    // A port that does not open moves the search on; after COM9 it wraps.
    const std::vector<int> atteso{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
    ASSERT_GE(visti.size(), atteso.size());
    EXPECT_EQ(std::vector<int>(visti.begin(), visti.begin() + long(atteso.size())), atteso);
}

TEST(LinkFlow, OfflineClosesThePortAndStays)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.comm.InBuffer = "x";
    b.comm.WDogPresente = true;
    // Going offline closes the port (opened -1), empties the input buffer and clears the watchdog
    // flag. A send made then fails.
    b.comm.ComState = ComFermo;
    b.corri(50'000);
    EXPECT_EQ(b.porte.com.opened, -1);
    EXPECT_EQ(b.comm.ComState, ComFermo);
    EXPECT_TRUE(b.comm.InBuffer.isEmpty());
    EXPECT_FALSE(b.comm.WDogPresente);
    EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM1)));
}

TEST(LinkFlow, WaitWithoutAPumpEndsAfterItsLimit)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    b.pompa = false;
    const double inizio = TempoMicrosecondi();
    // With no pump the wait runs just past LimiteAttesa, by less than 100 ms, then closes the
    // link. With the pump back, a reconnect makes sends work again.
    EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM1)));
    const double atteso = TempoMicrosecondi() - inizio;
    EXPECT_GT(atteso, LimiteAttesa(b.comm));
    EXPECT_LT(atteso, LimiteAttesa(b.comm) + 100'000);
    EXPECT_EQ(b.comm.ComState, ComChiuso);
    b.pompa = true;
    ASSERT_TRUE(b.connetti());
    EXPECT_TRUE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM1)));
}

TEST(LinkFlow, PulledCableEndsTheRequestAtOnceAndTheLinkReopens)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    const double inizio = TempoMicrosecondi();
    // The cable is pulled as soon as the request is waiting for its reply on an open port.
    b.aOgniPasso = [&] {
        if (b.comm.ComState == ComAttesaRisposta && b.porte.com.opened == 1)
            b.porte.com.pullCable(false);
    };
    EXPECT_FALSE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM2)));
    b.aOgniPasso = nullptr;
    // Given up on the first failed receive call instead of waiting out every
    // reply deadline, and the failure logged once, not once per tick.
    EXPECT_LT(TempoMicrosecondi() - inizio, 1'000'000.0);
    EXPECT_EQ(b.log().count(QStringLiteral("ClearCommError Recive")), 1);
    ASSERT_TRUE(b.connetti());
    EXPECT_TRUE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM2)));
}

TEST(LinkFlow, EcuBackUnderThePortsNameIsFoundAtTheNextReplyDeadline)
{
    BancoLink b;
    ASSERT_TRUE(b.connetti());
    // The ECU goes: COM1's name leads to a port with nothing behind it, on
    // which the keep-alives go unanswered.
    b.suCom.erase(1);
    b.corri(20e6);
    ASSERT_TRUE(b.comm.RispostaMancata);
    const int aperture = b.porte.com.openCalls;
    // It comes back on a new terminal: COM1 names it again, and the port
    // still open is a stranger. Only opening COM1 anew reaches it.
    b.porte.com.altroDispositivoScript = true;
    b.porte.com.onOpen = [&](int n) {
        if (n == 1)
            b.suCom[1] = &b.ecu;
    };
    const double ritorno = TempoMicrosecondi();
    ASSERT_TRUE(b.finoA([&] { return b.comm.ComState == ComPronto && !b.comm.RispostaMancata; }, 60e6));
    // Found after the reply deadline running when it came back (4.1 s at
    // most), the close pause and the opening echo: not after the rest of the
    // request's eleven sends on the stranger.
    EXPECT_LT(TempoMicrosecondi() - ritorno, 5e6);
    // Recovery takes exactly one new open call.
    EXPECT_EQ(b.porte.com.openCalls, aperture + 1);
    EXPECT_TRUE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM2)));
}

TEST(LinkFlow, PortThatDoesNotOpenCountsAsNoAnswer)
{
    BancoLink b;
    // Only COM2 exists, so COM1 cannot open. In 2 s that counts as no answer, and once COM1 exists
    // a good send clears the flag.
    b.porte.com.presenti = {2};
    b.corri(2e6);
    EXPECT_NE(b.comm.ComState, ComPronto);
    EXPECT_TRUE(b.comm.RispostaMancata);
    b.porte.com.presenti = {1};
    ASSERT_TRUE(b.connetti());
    ASSERT_TRUE(InviaAttendi(b.comm, richiesta(CMD_READ_MEM2)));
    EXPECT_FALSE(b.comm.RispostaMancata);
}
