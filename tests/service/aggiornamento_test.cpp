// The firmware update's steps against the simulated ECU through the real
// link, on the virtual clock: the requests of a whole update in order, the
// flash and the configuration the ECU holds afterwards, the zone frames, the
// faults of the ECU and of the firmware file, and the recovery flash that
// follows a failed update.

#include "service/BancoAggiornamento.h"
#include "service/SceltaRecupero.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {

TEST_F(Aggiornamento, WholeUpdateSendsItsRequestsInOrderAndGivesTheEcuBackItsConfiguration)
{
    aggiorna();
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
    EXPECT_TRUE(FirmwareVerificato);
    EXPECT_EQ(logica->PassoUpdate, 4);
    EXPECT_EQ(logica->Stato.messaggio, "DONE");
    EXPECT_FALSE(logica->Stato.nextVisibile);
    EXPECT_TRUE(logica->Stato.escVisibile);

    const auto zone = frameZona();
    const int nZone = zone.size();
    ASSERT_GT(nZone, 0);
    // Who is connected (its mode byte, left out here with the watch's reads,
    // its test data and its identity) is asked right before the erase and
    // the write-back.
    std::vector<int> atteso = {CMD_READ_MEM1, CMD_READ_MEM1, CMD_READ_MEM1, CMD_READ_MEM2, CMD_READ_MEM3,
                               CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR,
                               CMD_READ_DCOL_FL, CMD_READ_MEM1, CMD_READ_DCOL_FL,
                               CMD_READ_FIRMWARE, CMD_SET_ECU_PRG, CMD_ERASE_FLASH};
    atteso.insert(atteso.end(), size_t(nZone), CMD_WRT_FLASH_ZONE);
    // Looked at before the write end: its identity (its mode left out).
    atteso.push_back(CMD_READ_FIRMWARE);
    atteso.push_back(CMD_WRT_FLASH_END);
    // Every written zone read back, as the identity reader reads memory.
    atteso.insert(atteso.end(), size_t(nZone), CMD_READ_MEM_ZONE);
    for (int c : {CMD_READ_FIRMWARE, CMD_READ_DCOL_FL, CMD_READ_FIRMWARE, CMD_WRT_MEM2, CMD_WRT_MEM3,
                  CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_MEM5, CMD_WRIT_DCOL,
                  CMD_CANC_SMPL_BNZ, CMD_CANC_SMPL_GAS, CMD_CANC_ERR, CMD_SAVE_FLASH})
        atteso.push_back(c);
    // What the ECU holds then, read back and compared with the settings file:
    // everything the write-back wrote, the test data too.
    for (int c : {CMD_READ_MEM2, CMD_READ_MEM3, CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR,
                  CMD_READ_TBL_COR, CMD_READ_MEM5, CMD_READ_DCOL_FL})
        atteso.push_back(c);
    EXPECT_EQ(comandi(), atteso);

    long prima = -1;
    for (const QByteArray& f : zone) {
        ASSERT_EQ(f.size(), 137);
        EXPECT_EQ(CalcCheckSum(f), 0);
        const long adr = uint8_t(f[5]) << 16 | uint8_t(f[6]) << 8 | uint8_t(f[7]);
        EXPECT_GT(adr, prima);
        EXPECT_EQ((adr - 0xFF8000) % 128, 0);
        prima = adr;
        EXPECT_NE(f.mid(8, 128), QByteArray(128, char(0xFF))) << std::hex << adr;
    }
    EXPECT_TRUE(flashComeFile());
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(banco.ecu.blocco2, blocco2);
    EXPECT_EQ(banco.ecu.blocco3, blocco3);
    EXPECT_EQ(banco.ecu.tabellaCorrezione, tabella);
    EXPECT_EQ(banco.ecu.datiCollaudo, collaudo);
    EXPECT_EQ(banco.ecu.salvataggiFlash(), 1);
    EXPECT_EQ(banco.comm.FirmwareEcuVersNum(), 135);
    EXPECT_EQ(logica->Stato.relEcu, logica->Stato.relFle);
    int letture = 0;
    for (const QByteArray& f : banco.ecu.storico())
        if (uint8_t(f[3]) == CMD_READ_MEM_ZONE && f.mid(4, 4) != QByteArray::fromHex("0000013A")) {
            EXPECT_EQ(f.mid(4, 5), QByteArray(1, '\0') + zone[letture].mid(5, 3) + char(128));
            ++letture;
        }
    EXPECT_EQ(letture, nZone);

    // The settings read before the erase stay on disk, named by the ECU's
    // serial; the record of the update is gone.
    const QString percorso = logica->PercorsoCopie();
    EXPECT_TRUE(QFileInfo(percorso).fileName().startsWith("TQL16_0000123456_")) << percorso.toStdString();
    CopieUpdate copie;
    ASSERT_EQ(LeggiCopie(percorso, copie), StatoCopie::Valide);
    EXPECT_EQ(copie.blk2, blocco2);
    EXPECT_EQ(copie.blk3, blocco3);
    EXPECT_EQ(GetDatiMsg(copie.datiCollaudo), collaudo);
    EXPECT_EQ(copie.identita.left(12), "013215032010");
    EXPECT_TRUE(CopieInSospeso().isEmpty());
}

TEST_F(Aggiornamento, ZonesCoverTheImageAndTheLastIsPaddedWithErasedBytes)
{
    ClsComm comm;
    comm.SetBFlash(0, 0, 0x100000);
    for (const auto& [larg, zone, riempiti] : {std::tuple{1024, 9, 1}, std::tuple{1000, 8, 105}}) {
        SCOPED_TRACE(larg);
        comm.LargFlash = larg;
        comm.RedimTableFlash(larg, false);
        for (long i = 0; i <= larg; ++i)
            comm.SetTableFlash(i, 0x11);
        const QList<long> z = ZoneFlash(comm);
        ASSERT_EQ(z.size(), zone);
        EXPECT_EQ(z.last(), 0x100000 + 128 * (zone - 1));
        const QByteArray f = FrameZonaFlash(comm, z.last());
        ASSERT_EQ(f.size(), 137);
        EXPECT_EQ(f.left(8), QByteArray::fromHex("4102870800") + QByteArray::fromHex(
                                 QByteArray::number(z.last(), 16).rightJustified(6, '0')));
        EXPECT_EQ(f.mid(8, riempiti), QByteArray(riempiti, 0x11));
        EXPECT_EQ(f.mid(8 + riempiti, 128 - riempiti), QByteArray(128 - riempiti, char(0xFF)));
        EXPECT_EQ(CalcCheckSum(f), 0);
    }
}

TEST_F(Aggiornamento, ShortTestDataReplyIsPaddedAsTheWriteExpects)
{
    // Known vectors: the usual 22-byte reply gives its 16 data bytes; a
    // 20-byte one gives its command and status bytes and its 14 data bytes.
    const QByteArray dati = QByteArray("0123456789ABCDEF");
    EXPECT_EQ(DatiScritturaCollaudo(QByteArray::fromHex("4201143000") + dati + 'x'), dati);
    EXPECT_EQ(DatiScritturaCollaudo(QByteArray::fromHex("4201123000") + dati.left(14) + 'x'),
              QByteArray::fromHex("3000") + dati.left(14));

    banco.ecu.datiCollaudo = dati.left(14);
    aggiorna();
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato);
    EXPECT_EQ(banco.ecu.datiCollaudo, QByteArray::fromHex("3000") + dati.left(14));
}

TEST_F(Aggiornamento, EcuFaultsEndInTheFailureMessageAndARecoveryFlashCompletes)
{
    struct Caso {
        const char* nome;
        Guasto guasto;
    };
    const Caso casi[] = {
        {"no reply to the programming switch", {TipoGuasto::Perso, CMD_SET_ECU_PRG}},
        {"no reply to the erase", {TipoGuasto::Perso, CMD_ERASE_FLASH}},
        {"no reply to the write end", {TipoGuasto::Perso, CMD_WRT_FLASH_END}},
        {"save refused", {TipoGuasto::Stato, CMD_SAVE_FLASH}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        banco.ecu.aggiungiGuasto(c.guasto);
        aggiorna();
        EXPECT_TRUE(fallito()) << logica->Stato.messaggio.toStdString();
        EXPECT_TRUE(logica->Stato.escVisibile);
        EXPECT_TRUE(logica->Stato.nextVisibile);
        EXPECT_FALSE(logica->Stato.barraVisibile);
        EXPECT_EQ(banco.ecu.salvataggiFlash(), 0);
        recupera();
    }
}

TEST_F(Aggiornamento, DeadEcuEndsWithinTheLinksCap)
{
    banco.ecu.aggiungiGuasto({TipoGuasto::Perso, CMD_SET_ECU_PRG});
    logica->Avanti();
    const double inizio = TempoMicrosecondi();
    // During the wait the bar names the step and keeps moving.
    int passiInAttesa = 0;
    banco.aOgniPasso = [&] {
        if (logica->Stato.attesaLunga && logica->Stato.barraVisibile
            && logica->Stato.barraTesto == "Inizialization ")
            ++passiInAttesa;
    };
    logica->Avanti();
    banco.aOgniPasso = nullptr;
    EXPECT_GT(passiInAttesa, 10'000);
    EXPECT_TRUE(fallito());
    // Not sent again after the silence: what answers then may be another ECU.
    EXPECT_LE(TempoMicrosecondi() - inizio, MaxAttesaRisposta_usec + 10e6);
    EXPECT_EQ(banco.ecu.richieste(CMD_SET_ECU_PRG), 1);
    ASSERT_FALSE(banco.caselle.boxes.empty());
    EXPECT_EQ(banco.caselle.boxes.back().text, AggiornamentoFirmware::TestoErroreInvio);
}

TEST_F(Aggiornamento, FailedZoneAsksRetryOrAbandonNeverContinue)
{
    const long zona = 0xFF8080;
    for (TipoGuasto tipo : {TipoGuasto::Perso, TipoGuasto::Stato}) {
        SCOPED_TRACE(int(tipo));
        SetUp();
        Guasto g{tipo, CMD_WRT_FLASH_ZONE};
        g.zona = zona;
        banco.ecu.aggiungiGuasto(g);
        // Retry, after the link reopened its port: the ECU in its boot loader
        // cannot tell who it is, so the installer is asked; Yes starts the
        // flash again from the erase, and the zone fails again.
        banco.caselle.answers = {MsgResult::Retry, MsgResult::Yes, MsgResult::Cancel};
        const int cancellazioni = banco.ecu.richieste(CMD_ERASE_FLASH);
        aggiorna();
        ASSERT_EQ(banco.caselle.boxes.size(), 3u);
        EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::RetryCancel);
        // What happened to the zone, said as it was: silence, or the ECU's
        // refusal (after which the link opened its port again).
        const bool rifiuto = tipo == TipoGuasto::Stato;
        EXPECT_EQ(banco.caselle.boxes[0].text.contains(TestoPropri(TestoProprio::AggZonaRifiutata)), rifiuto);
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains(
            TestoPropri(rifiuto ? TestoProprio::AggZonaRiapertaDaCapo : TestoProprio::AggZonaDaCapo)));
        EXPECT_EQ(banco.caselle.boxes[1].buttons, MsgButtons::YesNo);
        // Enter writes nothing: Retry and Yes are never the default.
        EXPECT_EQ(banco.caselle.boxes[0].predefinito, MsgResult::Cancel);
        EXPECT_EQ(banco.caselle.boxes[1].predefinito, MsgResult::No);
        EXPECT_TRUE(banco.caselle.boxes[1].text.startsWith(
            TestoPropri(TestoProprio::AggConfermaEcu).section(QLatin1Char('\r'), 0, 0)));
        EXPECT_EQ(banco.caselle.boxes[2].buttons, MsgButtons::RetryCancel);
        EXPECT_EQ(banco.ecu.richieste(CMD_ERASE_FLASH), cancellazioni + 2);
        EXPECT_EQ(chiusure, 1);
        EXPECT_EQ(logica->PassoUpdate, 4);
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto);
        // Nothing after the abandoned zone.
        const auto z = frameZona();
        EXPECT_EQ(uint8_t(z.last()[6]), 0x80);
        EXPECT_EQ(comandi().back(), CMD_WRT_FLASH_ZONE);
        recupera();
    }
}

TEST_F(Aggiornamento, IdentityAfterWritingIsJudgedByVersionDateAndProduct)
{
    struct Caso {
        const char* nome;
        int versione, giorno;
        const char* testo;
        bool completato;
    };
    const Caso casi[] = {
        {"other version", 134, 15, " TQL16 VESKAR 6W4410", false},
        {"other date", 135, 16, " TQL16 VESKAR 6W4410", false},
        {"other product", 135, 15, " TQL16 VESKAR 6W4411", false},
        {"same version, date and product, other text", 135, 15, " TQL16 OTHER 6w4410", true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        // The read-back is refused, so that the identity alone decides.
        banco.ecu.rifiutaLettureFlash = true;
        bool scritta = false;
        banco.aOgniPasso = [&] {
            if (banco.ecu.richieste(CMD_WRT_FLASH_END) > 0 && !scritta) {
                scritta = true;
                banco.ecu.impostaIdentita(c.versione, c.giorno, 3, 2010, QByteArray(c.testo));
            }
        };
        aggiorna();
        banco.aOgniPasso = nullptr;
        EXPECT_EQ(logica->Esito() == EsitoAggiornamento::Completato, c.completato)
            << logica->Stato.messaggio.toStdString();
        if (!c.completato) {
            EXPECT_TRUE(logica->Stato.messaggio.startsWith(TestoPropri(TestoProprio::AggIdentitaDiversa)));
            EXPECT_FALSE(logica->Stato.messaggio.contains(Comunicazione));
            EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM2), 0);
            EXPECT_EQ(CopieInSospeso().size(), 1);
        }
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.rifiutaLettureFlash = false;
    }
}

TEST_F(Aggiornamento, ZoneStoredWrongIsFoundByTheReadBackAndRecovered)
{
    banco.ecu.zonaMalScritta = 0xFFE000; // the identity's zone
    aggiorna();
    EXPECT_TRUE(logica->Stato.messaggio.startsWith(TestoPropri(TestoProprio::AggRiletturaDiversa).arg("FFE000")))
        << logica->Stato.messaggio.toStdString();
    // The ECU answered: the message does not say that it did not.
    EXPECT_FALSE(logica->Stato.messaggio.contains(Comunicazione));
    EXPECT_TRUE(logica->Stato.nextVisibile);
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM2), 0);
    EXPECT_EQ(banco.ecu.salvataggiFlash(), 0);
    EXPECT_TRUE(banco.log().contains(TestoPropri(TestoProprio::AggRiletturaDiversa).arg("FFE000")));
    recupera();
}

TEST_F(Aggiornamento, OnlyTheEcusErrorStatusCountsAsARefusedReadBackAndThenTheUpdateIsNotVerified)
{
    // Silence or bad replies to the read-back fail the update and leave the
    // recovery; so does a refusal after zones were read back.
    struct Caso {
        const char* nome;
        Guasto guasto;
        const char* zona; // the zone named as not read back
    };
    auto guasto = [](TipoGuasto tipo, int64_t zona, int volte = -1) {
        Guasto g{tipo, CMD_READ_MEM_ZONE};
        g.zona = zona;
        g.volte = volte;
        return g;
    };
    const Caso casi[] = {
        {"every reply to the first zone lost", guasto(TipoGuasto::Perso, 0xFF8000), "FF8000"},
        {"three tries of the first zone lost", guasto(TipoGuasto::Perso, 0xFF8000, 3 * (banco.comm.NumReSend + 1)),
         "FF8000"},
        {"bad checksums on the first zone", guasto(TipoGuasto::CheckSum, 0xFF8000), "FF8000"},
        {"refused after the first zone was read", guasto(TipoGuasto::Stato, 0xFF8080), "FF8080"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        banco.ecu.aggiungiGuasto(c.guasto);
        aggiorna();
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto);
        EXPECT_TRUE(logica->Stato.messaggio.startsWith(TestoPropri(TestoProprio::AggRiletturaMancata).arg(c.zona)))
            << logica->Stato.messaggio.toStdString();
        EXPECT_FALSE(logica->RiletturaRifiutata());
        EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM2), 0);
        EXPECT_EQ(banco.ecu.salvataggiFlash(), 0);
        recupera();
    }

    // An ECU that answers every memory read with its error status: the
    // acknowledgements stand, and the end says the update is not verified,
    // also when a zone was stored wrong, which nobody could see.
    for (const bool malScritta : {false, true}) {
        SCOPED_TRACE(malScritta);
        SetUp();
        banco.ecu.rifiutaLettureFlash = true;
        banco.ecu.zonaMalScritta = malScritta ? 0xFF9000 : -1;
        const QString nota = TestoPropri(TestoProprio::AggRiletturaRifiutata);
        const qsizetype note = banco.log().count(nota);
        aggiorna();
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
        EXPECT_EQ(flashComeFile(), !malScritta);
        EXPECT_TRUE(ecuComePrima());
        EXPECT_EQ(logica->Stato.messaggio, TestoPropri(TestoProprio::AggNonVerificato));
        EXPECT_EQ(banco.log().count(nota), note + 1);
        EXPECT_TRUE(logica->RiletturaRifiutata());
        banco.ecu.zonaMalScritta = -1;
        banco.ecu.rifiutaLettureFlash = false;
    }
}

// Settings go to an ECU only when it is shown to be theirs: a retry in the
// same window after a failure looks again at who is connected, before the
// erase and before the write-back.
TEST_F(Aggiornamento, RetryInTheSameWindowWritesTheSettingsOnlyIntoTheirOwnEcu)
{
    enum class Dopo { Completa, AltraPrima, AltraDopo };
    struct Caso {
        const char* nome;
        std::function<void(EcuSim&)> altra; // nullptr: the first ECU stays on the line
        std::vector<MsgResult> risposte;
        Dopo esito;
    };
    auto sana = [](EcuSim& b) { b.impostaMatricola("0000000B02"); };
    auto altroProdotto = [](EcuSim& b) {
        b.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 9X9999"));
        b.impostaMatricola("0000000A01"); // the first ECU's serial, and still not it
    };
    auto bootLoader = [](EcuSim& b) {
        b.impostaMatricola("0000000B02");
        b.cancellaFlash();
        b.impostaModo(ModoEcu::Programmazione);
    };
    const Caso casi[] = {
        {"the same ECU", nullptr, {}, Dopo::Completa},
        {"another ECU that tells its serial", sana, {}, Dopo::AltraPrima},
        {"another product, named by the first ECU's serial", altroProdotto, {}, Dopo::AltraPrima},
        {"another ECU in its boot loader, not confirmed", bootLoader, {MsgResult::No}, Dopo::AltraPrima},
        // Confirmed by mistake: flashed, but once it runs it tells its serial.
        {"another ECU in its boot loader, confirmed", bootLoader, {MsgResult::Yes}, Dopo::AltraDopo},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        banco.ecu.impostaMatricola("0000000A01");
        collaudo = banco.ecu.datiCollaudo;
        banco.ecu.zonaMalScritta = 0xFF9000;
        aggiorna();
        ASSERT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto) << logica->Stato.messaggio.toStdString();
        const QString record = logica->Record();
        ASSERT_EQ(CopieInSospeso(), QStringList{record});
        banco.ecu.zonaMalScritta = -1;

        // The installer moves the cable, or not, and presses Next, Next.
        EcuSim b;
        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        b.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
        b.chiave = b.motoreAcceso = false;
        b.blocco3[2] = 77;
        EcuSim* collegata = &banco.ecu;
        if (c.altra) {
            c.altra(b);
            banco.suCom[1] = collegata = &b;
        }
        const QByteArray blocco3B = b.blocco3, collaudoB = b.datiCollaudo;
        banco.caselle.boxes.clear();
        banco.caselle.answers = c.risposte;
        logica->Avanti();
        ASSERT_EQ(logica->PassoUpdate, 1) << logica->Stato.messaggio.toStdString();
        logica->Avanti();
        banco.suCom[1] = &banco.ecu;

        ASSERT_EQ(banco.caselle.boxes.size(), c.risposte.size());
        if (!c.risposte.empty()) {
            EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNo);
            EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(
                TestoPropri(TestoProprio::AggConfermaEcu).section(QLatin1Char('\r'), 0, 0)));
        }
        if (c.esito == Dopo::Completa) {
            EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
            EXPECT_TRUE(ecuComePrima());
            EXPECT_TRUE(CopieInSospeso().isEmpty());
            continue;
        }
        // Nothing of the first ECU's settings reached the other one, which
        // was asked for its test data; the first ECU's record stays.
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu) << logica->Stato.messaggio.toStdString();
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_GE(collegata->richieste(CMD_READ_DCOL_FL) + collegata->richieste(CMD_READ_MEM_ZONE), 1);
        for (int cmd : {CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL, CMD_SAVE_FLASH})
            EXPECT_EQ(b.richieste(uint8_t(cmd)), 0) << cmd;
        EXPECT_EQ(b.richieste(CMD_ERASE_FLASH) > 0, c.esito == Dopo::AltraDopo);
        EXPECT_EQ(b.blocco3, blocco3B);
        EXPECT_EQ(b.datiCollaudo, collaudoB);
        EXPECT_EQ(CopieInSospeso(), QStringList{record});
        EXPECT_TRUE(logica->Stato.messaggio.contains(QFileInfo(record).fileName()));
        EXPECT_FALSE(logica->Stato.nextVisibile);
        EXPECT_TRUE(logica->Stato.escVisibile);
        logica->Esc();
        EXPECT_EQ(chiusure, 1);
        QDir(CartellaCopie()).removeRecursively();
    }
}

// The cable moved to another ECU between the reads and the erase: nothing is
// written to it, and no record stands, since no ECU was touched.
TEST_F(Aggiornamento, AnotherEcuAfterTheReadsGetsNothingAndLeavesNoRecord)
{
    EcuSim b = banco.ecu;
    b.impostaMatricola("0000000B02");
    banco.aOgniPasso = [&] {
        if (banco.ecu.richieste(CMD_READ_DCOL_FL) == 1 && banco.suCom[1] != &b)
            banco.suCom[1] = &b;
    };
    aggiorna();
    banco.aOgniPasso = nullptr;
    banco.suCom[1] = &banco.ecu;
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu) << logica->Stato.messaggio.toStdString();
    EXPECT_GE(b.richieste(CMD_READ_DCOL_FL), 1);
    for (int cmd : {CMD_SET_ECU_PRG, CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRIT_DCOL})
        EXPECT_EQ(b.richieste(uint8_t(cmd)), 0) << cmd;
    EXPECT_TRUE(CopieInSospeso().isEmpty());
    EXPECT_TRUE(logica->Stato.messaggio.contains("0000000B02"));
}

// Test data that say nothing, or that would break a line file, travel
// whole: saved and read back, and given back to the ECU.
TEST_F(Aggiornamento, AnyTestDataRoundTripThroughTheSettingsFileAndTheFirstTryAsksNothing)
{
    const QByteArray casi[] = {
        QByteArray(16, char(0xFF)),
        QByteArray(16, '\0'),
        QByteArray("\r\n[Block2]\r\n[A]\\"),
    };
    for (const QByteArray& dati : casi) {
        SCOPED_TRACE(dati.toHex().toStdString());
        SetUp();
        banco.ecu.datiCollaudo = dati;
        aggiorna();
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
        EXPECT_TRUE(banco.caselle.boxes.empty());
        EXPECT_EQ(banco.ecu.datiCollaudo, dati);
        CopieUpdate letta;
        ASSERT_EQ(LeggiCopie(logica->PercorsoCopie(), letta), StatoCopie::Valide);
        EXPECT_EQ(GetDatiMsg(letta.datiCollaudo), dati);
        EXPECT_EQ(MatricolaCopie(letta).isEmpty(), dati.at(0) != '\r');
        QDir(CartellaCopie()).removeRecursively();
    }
}

TEST_F(Aggiornamento, SettingsThatCannotBeSavedStopTheUpdateBeforeTheEcuIsTouched)
{
    // A read-only folder (or, for a user who may write anywhere, a file
    // where the folder should be).
    QDir().mkpath(CartellaCopie());
    if (::geteuid() == 0) {
        QDir(CartellaCopie()).removeRecursively();
        banco.radice.write("BACKUP", "not a folder");
    } else {
        QFile::setPermissions(CartellaCopie(), QFile::ReadOwner | QFile::ExeOwner);
    }
    aggiorna();
    EXPECT_EQ(banco.ecu.richieste(CMD_SET_ECU_PRG), 0);
    EXPECT_EQ(banco.ecu.richieste(CMD_ERASE_FLASH), 0);
    EXPECT_TRUE(soloLetture());
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::NonAvviato);
    EXPECT_FALSE(FirmwareVerificato);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    const QString inizio = TestoPropri(TestoProprio::AggCopieNonSalvate).section(QLatin1Char('%'), 0, 0);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(inizio)) << banco.caselle.boxes[0].text.toStdString();
    EXPECT_EQ(logica->Stato.messaggio, banco.caselle.boxes[0].text);
    // Esc closes the window: nothing was written.
    logica->Esc();
    EXPECT_EQ(chiusure, 1);
    QFile::setPermissions(CartellaCopie(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Aggiornamento, PulledCableDuringTheZonesLosesNothing)
{
    Guasto g{TipoGuasto::Cavo, CMD_WRT_FLASH_ZONE};
    g.volte = 1;
    banco.ecu.aggiungiGuasto(g);
    aggiorna();
    if (logica->Esito() != EsitoAggiornamento::Completato) {
        EXPECT_TRUE(fallito());
        recupera();
    } else {
        EXPECT_TRUE(flashComeFile());
    }
}

TEST_F(Aggiornamento, EngineRunningOrEscBeforeTheFlashSendsOnlyReads)
{
    // Key on at the first Next.
    banco.ecu.chiave = true;
    logica->Avanti();
    EXPECT_EQ(logica->PassoUpdate, 0);
    EXPECT_EQ(logica->Stato.messaggio, "\r\nENGINE");
    // Key on at the second.
    banco.ecu.chiave = false;
    logica->Avanti();
    ASSERT_EQ(logica->PassoUpdate, 1);
    banco.ecu.chiave = banco.ecu.motoreAcceso = true;
    logica->Avanti();
    EXPECT_EQ(logica->PassoUpdate, 0);
    EXPECT_EQ(comandi(), std::vector<int>(5, CMD_READ_MEM1));
    // Esc, Esc.
    logica->Esc();
    EXPECT_EQ(logica->PassoUpdate, 5);
    EXPECT_FALSE(logica->Stato.nextVisibile);
    EXPECT_EQ(chiusure, 0);
    logica->Esc();
    EXPECT_EQ(chiusure, 1);
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::NonAvviato);
    EXPECT_TRUE(soloLetture());
}

TEST_F(Aggiornamento, EscIsIgnoredWhileRequestsRun)
{
    int esc = 0;
    banco.aOgniPasso = [&] {
        if (logica->Occupato() && esc < 2) {
            ++esc;
            logica->Esc();
        }
    };
    aggiorna();
    banco.aOgniPasso = nullptr;
    EXPECT_EQ(esc, 2);
    EXPECT_EQ(chiusure, 0);
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato);
}

TEST_F(Aggiornamento, BadFirmwareFileSendsNoFrameOfTheUpdate)
{
    const QByteArray senzaS2 = "S00B00003657343431305F43FC\r\n[AdrFrmwarEcu]\r\n00FFE000\r\n";
    struct Caso {
        const char* nome;
        const char* file;
        QByteArray contenuto;
    };
    const Caso casi[] = {
        {"no S2 record", "BIN/6W4410_C.frh", senzaS2},
        {"bad checksum", "BIN/6W4410_C.frh", readFixture("firmware/checksum.frh")},
        {"address outside every range", "BIN/6W4410_C.frh", readFixture("firmware/outside.frh")},
        {"range not on the zones", "BIN/Flash.ini", "H00FF8000 H00FF8FFF\r\nH00FF9010 H00FFDFFF\r\nH00FFE000 H00FFFFFF\r\n"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        banco.radice.write(c.file, c.contenuto);
        aggiorna();
        EXPECT_TRUE(soloLetture());
        ASSERT_FALSE(banco.caselle.boxes.empty());
        EXPECT_TRUE(banco.caselle.boxes.back().text.startsWith(AggiornamentoFirmware::TestoNonCaricato));
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::NonAvviato);
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
        for (const char* f : {"BIN/6W4410_C.frh", "BIN/Flash.ini"}) {
            QFile spedito(QStringLiteral(VT_DATA_DIR "/") + QLatin1String(f));
            ASSERT_TRUE(spedito.open(QIODevice::ReadOnly));
            banco.radice.write(f, spedito.readAll());
        }
    }
}

TEST_F(Aggiornamento, MissingDefaultFileLeavesBlockFiveAsItWas)
{
    banco.radice.remove("LNG/Default.Xar");
    const BloccoParametri5 prima = Blk5;
    aggiorna();
    ASSERT_FALSE(banco.caselle.boxes.empty());
    EXPECT_TRUE(banco.caselle.boxes.front().text.contains("Default.Xar"));
    EXPECT_EQ(logica->Copie().blk5, CodificaBlocco5(prima, prima)->Dati);
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato);
}

TEST_F(Aggiornamento, RecoveryWithoutSavedSettingsWritesTheFactoryConfiguration)
{
    banco.ecu.cancellaFlash();
    banco.ecu.impostaModo(ModoEcu::Programmazione);
    banco.ecu.durataCancellazioneUs = 3e6;
    nuovaFinestra(true);
    aggiorna();
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
    EXPECT_TRUE(flashComeFile());
    // Nothing read from it before the write-back; then only its read-back.
    const std::vector<int> c = comandi();
    const auto scrittura = std::find(c.begin(), c.end(), int(CMD_WRT_MEM2));
    ASSERT_NE(scrittura, c.end());
    EXPECT_EQ(std::count(c.begin(), scrittura, int(CMD_READ_MEM2)), 0);
    EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM2), 1);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRIT_DCOL), 0);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM3), 1);
}

// Settings as an update saves them, with these test data.
CopieUpdate CopieDiProva(const QByteArray& collaudo)
{
    CopieUpdate c;
    c.blk2 = QByteArray(14, '\x02');
    c.blk3 = QByteArray(74, '\x03');
    c.blk5 = QByteArray(23, '\x05');
    c.tabella = QByteArray(384, '\x7F');
    c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + collaudo);
    c.identita = QStringLiteral("013515032010 TQL16 VESKAR 6W4410");
    c.quando = QDateTime(QDate(2026, 12, 15), QTime(17, 40, 5));
    c.valide = true;
    return c;
}

TEST(CopieAggiornamento, SettingsFileReadsBackWhatWasSavedAndADamagedOneIsRefused)
{
    TempRoot radice;
    CopieUpdate c = CopieDiProva("TQL16 0000123456");
    // Two updates of one ECU in the same second keep both files.
    QString p1, p2;
    ASSERT_TRUE(SalvaCopie(c, &p1, nullptr));
    ASSERT_TRUE(SalvaCopie(c, &p2, nullptr));
    EXPECT_NE(p1, p2);
    EXPECT_EQ(CopieInSospeso().size(), 2);
    CopieUpdate letta;
    ASSERT_EQ(LeggiCopie(p1, letta), StatoCopie::Valide);
    EXPECT_EQ(TestoCopie(letta), TestoCopie(c));
    EXPECT_EQ(MatricolaCopie(letta), "TQL16 0000123456");
    EXPECT_TRUE(ChiudiRecord(p1));
    EXPECT_EQ(CopieInSospeso(), QStringList{p2});
    EXPECT_TRUE(QFileInfo::exists(p1)); // the settings stay

    // Test data that would break a line file travel whole, shown escaped.
    CopieUpdate ostile = c;
    ostile.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + "\r\n[Block2]\r\n\\\xFF");
    QString p3;
    ASSERT_TRUE(SalvaCopie(ostile, &p3, nullptr));
    ASSERT_EQ(LeggiCopie(p3, letta), StatoCopie::Valide);
    EXPECT_TRUE(StesseCopie(letta, ostile));
    EXPECT_TRUE(TestoCopie(ostile).startsWith("[Serial]\r\n[Block2]\\x0D\\x0A\\\\\\xFF\r\n"));

    // Copies the file cannot hold as they are are refused, and no file stays.
    CopieUpdate storta = c;
    storta.identita = QString(QChar(0x263A));
    QString errore;
    const int prima = QDir(CartellaCopie()).count();
    EXPECT_FALSE(SalvaCopie(storta, nullptr, &errore));
    EXPECT_TRUE(errore.contains("differs")) << errore.toStdString();
    EXPECT_EQ(QDir(CartellaCopie()).count(), prima);

    // Any change anywhere fails the checksum; a file signed again with a
    // fault inside still fails the checks of its form.
    const QByteArray testo = TestoCopie(c);
    auto cifra = [](QByteArray t, const QByteArray& chiave) {
        const qsizetype i = t.indexOf(chiave + "\r\n") + chiave.size() + 2 + 3;
        t[i] = t[i] == '3' ? '4' : '3';
        return t;
    };
    auto firmato = [](const QByteArray& corpo) {
        return corpo + "[Checksum]\r\n"
            + QCryptographicHash::hash(corpo, QCryptographicHash::Sha256).toHex().toUpper() + "\r\n";
    };
    const QByteArray corpo = testo.left(testo.indexOf("[Checksum]"));
    ASSERT_EQ(firmato(corpo), testo);
    const QByteArray danni[] = {
        QByteArray(),                                               // empty
        testo.left(testo.size() / 2),                               // cut short
        corpo,                                                      // checksum missing
        cifra(testo, "[Block3]"),                                   // one digit of a block
        QByteArray(testo).replace("3132333435", "3132333436"),     // the serial in the test data
        firmato(QByteArray(corpo).replace("[Block3]", "[Blok3]")),      // a key missing
        firmato(QByteArray(corpo).replace("03030303", "0303G303")),     // not hex
        firmato(QByteArray(corpo).replace("0303030303\r\n", "03030303\r\n")), // a block of the wrong size
        firmato(QByteArray(corpo).replace("[Serial]\r\nTQL16", "[Serial]\r\nTQL17")), // serial and test data differ
        firmato(corpo + "[Block2]\r\n" + c.blk2.toHex().toUpper() + "\r\n"),  // a key twice
        firmato(QByteArray(corpo).replace("[Saved]\r\n", "[Saved]\n")),      // a bare line feed
    };
    for (const QByteArray& d : danni) {
        SCOPED_TRACE(d.left(60).toStdString());
        CopieUpdate r;
        EXPECT_EQ(CopieDaTesto(d, r), StatoCopie::Danneggiate);
        EXPECT_FALSE(r.valide);
    }
    CopieUpdate r;
    EXPECT_EQ(LeggiCopie(radice.path("BACKUP/none.ecu"), r), StatoCopie::Mancanti);
}

TEST(CopieAggiornamento, OnlyTestDataThatSaySomethingAreASerialAndSerialsAreShownPrintable)
{
    struct Caso {
        QByteArray dati;
        const char* matricola;
    };
    const Caso casi[] = {
        {"TQL16 0000123456", "TQL16 0000123456"},
        {"  AB  ", "AB"},
        {QByteArray(16, char(0xFF)), ""},
        {QByteArray(16, '\0'), ""},
        {QByteArray(16, ' '), ""},
        {QByteArray("\x01\x02\x7F\x80\xA0"), ""},
        {QByteArray(), ""},
        {QByteArray("\xFF\xFF" "A\xFF"), "\xFF\xFF" "A\xFF"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.dati.toHex().toStdString());
        EXPECT_EQ(MatricolaCollaudo(CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + c.dati)),
                  QString::fromLatin1(c.matricola));
    }
    EXPECT_EQ(MatricolaLeggibile(QString::fromLatin1("A\\b\r\n\xFF[x]")), "A\\\\b\\x0D\\x0A\\xFF[x]");
}

TEST(CopieAggiornamento, RecordsCarryTheirSerialExactly)
{
    TempRoot radice;
    // Two serials that clean to one file name, and one that begins another's.
    const QByteArray matricole[] = {"CAR-127", "CAR 127", "AB", "AB_1", "\\x41\xFF"};
    QStringList percorsi;
    for (const QByteArray& m : matricole) {
        QString p;
        ASSERT_TRUE(SalvaCopie(CopieDiProva(m), &p, nullptr));
        percorsi.append(p);
    }
    // The settings files of the first two are lost; their records still name
    // their ECUs, each its own.
    QFile::remove(percorsi[0]);
    QFile f(percorsi[1]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Serial]\r\nCAR 127");
    f.close();
    const QList<RecordInSospeso> records = RecordInSospesoTutti();
    ASSERT_EQ(records.size(), 5);
    for (const RecordInSospeso& r : records) {
        const int i = int(percorsi.indexOf(r.percorso));
        ASSERT_GE(i, 0);
        SCOPED_TRACE(matricole[i].toStdString());
        ASSERT_TRUE(r.matricola.has_value());
        EXPECT_EQ(*r.matricola, QString::fromLatin1(matricole[i]));
        EXPECT_EQ(r.stato, i == 0 ? StatoCopie::Mancanti : i == 1 ? StatoCopie::Danneggiate : StatoCopie::Valide);
        for (const QByteArray& altra : matricole)
            EXPECT_EQ(r.DiMatricola(QString::fromLatin1(altra)), altra == matricole[i]) << altra.toStdString();
    }
    // Only the form the files write reads back as a serial.
    EXPECT_EQ(MatricolaDaLeggibile("\\\\x41\\xFF"), QString::fromLatin1("\\x41\xFF"));
    EXPECT_FALSE(MatricolaDaLeggibile("\\x41").has_value()); // 'A' is written as itself
    EXPECT_FALSE(MatricolaDaLeggibile("\\").has_value());
    EXPECT_FALSE(MatricolaDaLeggibile("a\tb").has_value());

    // A record that cannot be removed says why, and stays.
    QFile::remove(percorsi[2].chopped(4) + ".pending");
    QDir().mkpath(percorsi[2].chopped(4) + ".pending/x");
    QString errore;
    EXPECT_FALSE(ChiudiRecord(percorsi[2], &errore));
    EXPECT_TRUE(errore.contains(".pending")) << errore.toStdString();
    EXPECT_TRUE(ChiudiRecord(percorsi[3], &errore));
    EXPECT_TRUE(ChiudiRecord(percorsi[3], &errore)); // no record left: nothing to do
}

// Records keep the meaning they were written with. tests/fixtures/backup
// holds, byte for byte, what earlier versions of the program wrote beside
// four sound settings files: an update's record with its serial and no kind
// line, the record of what a car held before a recovery ("BeforeRecovery"),
// an update's record of the first form (its file's name alone), and a record
// whose key lines lost their brackets. Only the last names neither a kind nor
// what it stands for: it alone is damaged. Each of the others is offered to
// the car of its serial as what it is, with its file's settings whole.
TEST(CopieAggiornamento, RecordsKeepTheMeaningTheyWereWrittenWith)
{
    TempRoot radice;
    ASSERT_EQ(copyFixtures(radice, QStringLiteral("backup"), QStringLiteral("BACKUP")).size(), 8);
    auto inizio = [](TestoProprio t) { return TestoPropri(t).section(QLatin1Char('%'), 0, 0); };
    struct Caso {
        const char* file;
        TipoRecord tipo;
        TestoProprio intro;
        char marcatore; // its block 3's byte 2
        int passo;      // its table: entry n is passo * n - 300, below entry 184
    };
    const Caso casi[] = {
        {"TQL16_0000000A01_20261214_093015", TipoRecord::Aggiornamento, TestoProprio::RecInSospeso, 41, 5},
        {"TQL16_0000000B02_20261214_101500", TipoRecord::PrimaDiUnRecupero, TestoProprio::RecPrimaDiUnRecupero, 52, 7},
        {"TQL16_0000000C03_20261212_164530", TipoRecord::Aggiornamento, TestoProprio::RecInSospeso, 63, 3},
        {"TQL16_0000000D04_20261213_110545", TipoRecord::Illeggibile, TestoProprio::RecTipoIlleggibile, 74, 9},
    };
    const QList<RecordInSospeso> records = RecordInSospesoTutti();
    ASSERT_EQ(records.size(), 4);
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file);
        const QString percorso = radice.path(QStringLiteral("BACKUP/%1.ecu").arg(QString::fromLatin1(c.file)));
        const QString matricola = QStringLiteral("TQL16 ") + QString::fromLatin1(c.file).mid(6, 10);
        const auto r = std::find_if(records.begin(), records.end(),
                                    [&](const RecordInSospeso& x) { return x.percorso == percorso; });
        ASSERT_NE(r, records.end());
        EXPECT_EQ(r->tipo, c.tipo);
        EXPECT_TRUE(r->DiMatricola(matricola));
        const bool danneggiato = c.tipo == TipoRecord::Illeggibile;
        EXPECT_EQ(r->stato, danneggiato ? StatoCopie::Danneggiate : StatoCopie::Valide);
        EXPECT_EQ(r->copie.valide, !danneggiato);
        if (!danneggiato) {
            // The settings as the file holds them.
            EXPECT_EQ(r->copie.blk3[2], c.marcatore);
            EXPECT_EQ(GetDatiMsg(r->copie.datiCollaudo), matricola.toLatin1());
            const QByteArray& t = r->copie.tabella;
            for (int n = 0; n < 184; ++n)
                ASSERT_EQ(int16_t(uint8_t(t[2 * n]) | uint8_t(t[2 * n + 1]) << 8), c.passo * n - 300) << n;
        }
        // The running car of its serial is asked about it as what it is.
        RitrattoEcu sua;
        sua.modo = RitrattoEcu::Modo::Funzionante;
        sua.collaudoLetto = true;
        sua.matricola = matricola;
        sua.prodotto = RitrattoEcu::Prodotto::Questo;
        const OffertaRecupero o = OffertaPerEcu(sua, true, records);
        ASSERT_EQ(o.forma, OffertaRecupero::Forma::Domanda);
        EXPECT_TRUE(o.testo.contains(inizio(c.intro))) << o.testo.toStdString();
        if (danneggiato) {
            ASSERT_EQ(o.voci.size(), 1);
            EXPECT_EQ(o.voci[0].azione, VoceRecupero::Azione::ChiudiRecord);
        } else {
            ASSERT_EQ(o.voci.size(), 2);
            EXPECT_EQ(o.voci[0].azione, VoceRecupero::Azione::Recupero);
            EXPECT_EQ(o.voci[0].piano.copie, percorso);
            EXPECT_EQ(o.voci[0].piano.record, percorso);
        }
    }

    // The records this version writes: without their kind line they read as
    // the form before it, an update's record; a kind this program does not
    // know, or a record naming nothing, is damaged.
    struct Forma {
        const char* nome;
        std::function<QByteArray(const QByteArray&)> cambia;
        std::optional<TipoRecord> tipo; // none: the kind it was written with
    };
    const Forma forme[] = {
        {"as written", [](const QByteArray& r) { return r; }, std::nullopt},
        {"its kind line taken out", [](const QByteArray& r) { return r.left(r.indexOf("[Kind]\r\n")); },
         TipoRecord::Aggiornamento},
        {"a kind not known",
         [](const QByteArray& r) { return r.left(r.indexOf("[Kind]\r\n")) + "[Kind]\r\nRepair\r\n"; },
         TipoRecord::Illeggibile},
        {"empty", [](const QByteArray&) { return QByteArray(); }, TipoRecord::Illeggibile},
    };
    for (const TipoRecord tipo : {TipoRecord::Aggiornamento, TipoRecord::PrimaDiUnRecupero, TipoRecord::Taratura})
        for (const Forma& f : forme) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(int(tipo)).arg(QString::fromLatin1(f.nome)).toStdString());
            QDir(CartellaCopie()).removeRecursively();
            QString p;
            ASSERT_TRUE(SalvaCopie(CopieDiProva("CAR-127"), &p, nullptr, tipo));
            const QString record = QDir(radice.root()).relativeFilePath(p.chopped(4) + QStringLiteral(".pending"));
            radice.write(record, f.cambia(radice.read(record)));
            const TipoRecord atteso = f.tipo.value_or(tipo);
            const QList<RecordInSospeso> letti = RecordInSospesoTutti() + RecordTaraturaTutti();
            ASSERT_EQ(letti.size(), 1);
            EXPECT_EQ(letti[0].tipo, atteso);
            EXPECT_EQ(letti[0].stato, atteso == TipoRecord::Illeggibile ? StatoCopie::Danneggiate : StatoCopie::Valide);
            EXPECT_EQ(letti[0].copie.valide, atteso != TipoRecord::Illeggibile);
        }
}

} // namespace
