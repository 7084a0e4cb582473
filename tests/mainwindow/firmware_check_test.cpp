// The main window's timer logic against the simulated ECU through the real
// link, on the virtual clock: the firmware check's outcomes, the polling once
// accepted, and an edit of block 3 travelling to the ECU.

#include "core/Clock.h"
#include "core/Codecs.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "support/LogicaSuBanco.h"

#include <gtest/gtest.h>

namespace {

int Bcd(char b) { return (uint8_t(b) >> 4) * 10 + (uint8_t(b) & 0x0F); }

struct Identita {
    int versione, giorno, mese, anno;
    QByteArray testo;
    static Identita Di(const QByteArray& d38)
    {
        return {Bcd(d38[0]) * 100 + Bcd(d38[1]), Bcd(d38[2]), Bcd(d38[3]), Bcd(d38[4]) * 100 + Bcd(d38[5]),
                d38.mid(6)};
    }
};

struct VistaBanco : VistaPrincipale {
    int aggiornamenti = 0;
    EsitoAggiornamento esito = EsitoAggiornamento::NonAvviato;
    bool accettaAggiornamento = false; // the window completed the update
    int scariche = 0;
    int recuperi = 0;
    EsitoAggiornamento EseguiAggiornamento(bool recupero) override
    {
        ++aggiornamenti;
        recuperi += recupero;
        if (accettaAggiornamento)
            FirmwareVerificato = true;
        return esito;
    }
    void Scarica() override { ++scariche; }
};

struct LogicaConEcu : ::testing::Test {
    BancoLink banco;
    VistaBanco vista;
    LogicaPrincipale logica{vista};
    Identita file{};

    void SetUp() override
    {
        PreparaLogicaSuBanco(banco);
        MsgFirmwareMancante = QStringLiteral("MISSING");
        MsgFirmwareFileVecchio = QStringLiteral("OLDER");
        MsgProgettoDiverso = QStringLiteral("OTHER");
        AzzeraRichiesteScrittura();
        ImpostaDefaultRecord();
        logica.StatoIniziale();
        if (file.testo.isEmpty())
            file = Identita::Di(banco.ecu.descrittore()); // the ECU starts with the file's identity
        AvviaTimerSuBanco(banco, logica);
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
    }
    void identitaEcu(int versione, int giorno, int mese, int anno, const QByteArray& testo)
    {
        banco.ecu.impostaIdentita(versione, giorno, mese, anno, testo);
    }
    bool finoA(const std::function<bool()>& c, double us) { return banco.finoA(c, us); }
    // The next case of a table starts as the program does: link closed, no
    // box shown yet.
    void NuovoAvvio()
    {
        TearDown();
        banco.comm.ComState = ComChiuso;
        SetUp();
        banco.caselle.boxes.clear();
    }
};

TEST_F(LogicaConEcu, FirmwareCheckOutcomes)
{
    struct Caso {
        const char* nome;
        int dVersione, dGiorno;      // ECU identity relative to the file's
        const char* prodotto;        // ECU product code; nullptr: the file's
        EsitoAggiornamento esito;    // what the update window reports
        bool accettata, uscita;
        int aggiornamenti;
        const char* box;
    };
    const Caso casi[] = {
        {"equal", 0, 0, nullptr, EsitoAggiornamento::NonAvviato, true, false, 0, nullptr},
        {"product code in other case", 0, 0, "lower", EsitoAggiornamento::NonAvviato, true, false, 0, nullptr},
        {"file dated a day later", 0, -1, nullptr, EsitoAggiornamento::NonAvviato, true, false, 1, nullptr},
        {"file dated later, update broken off", 0, -1, nullptr, EsitoAggiornamento::Interrotto, false, false, 2,
         nullptr},
        {"ECU dated a day later", 0, 1, nullptr, EsitoAggiornamento::NonAvviato, true, false, 0, nullptr},
        {"newer file, update abandoned", -1, 0, nullptr, EsitoAggiornamento::NonAvviato, false, true, 1, nullptr},
        {"older file", 1, 0, nullptr, EsitoAggiornamento::NonAvviato, false, true, 0, "OLDER"},
        {"other product", 0, 0, "9X9999", EsitoAggiornamento::NonAvviato, false, false, 0, nullptr},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        banco.ecu.azzeraConteggi();
        vista.aggiornamenti = 0;
        vista.scariche = 0;
        vista.esito = c.esito;
        QByteArray testo = file.testo;
        const QByteArray codice = testo.trimmed().split(' ').value(2);
        if (c.prodotto)
            testo.replace(codice, QByteArray(c.prodotto) == "lower" ? codice.toLower() : QByteArray(c.prodotto));
        identitaEcu(file.versione + c.dVersione, file.giorno + c.dGiorno, file.mese, file.anno, testo);

        // Accepted: until the first live data; refused: a while longer, to
        // see that it stays refused; exit: stop there.
        finoA([&] { return RichiestaUscita || banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 3'000'000);
        EXPECT_EQ(FirmwareVerificato, c.accettata);
        EXPECT_EQ(RichiestaUscita, c.uscita);
        EXPECT_EQ(vista.scariche > 0, c.uscita);
        if (c.aggiornamenti < 2) {
            EXPECT_EQ(vista.aggiornamenti, c.aggiornamenti);
        } else {
            EXPECT_GE(vista.aggiornamenti, 2); // identity read again, window again
        }
        if (!c.accettata && !c.uscita) {
            EXPECT_GE(banco.ecu.richieste(CMD_READ_FIRMWARE), 2);
        }
        if (c.box) {
            ASSERT_EQ(banco.caselle.boxes.size(), 1u);
            EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(c.box));
            EXPECT_EQ(banco.caselle.boxes[0].title, " Firmware ");
        } else {
            EXPECT_TRUE(banco.caselle.boxes.empty());
        }
        // Polling starts only past the gate.
        EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM1) > 0, c.accettata);
    }
}

TEST_F(LogicaConEcu, EcuLeftByAnUpdateIsOfferedARecoveryFlash)
{
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        MsgResult risposta;
        bool accettata;
    };
    const Caso casi[] = {
        {"programming mode, erased", [&] { banco.ecu.cancellaFlash(); banco.ecu.impostaModo(ModoEcu::Programmazione); },
         MsgResult::Yes, true},
        {"erased, recovery declined", [&] { banco.ecu.cancellaFlash(); }, MsgResult::No, false},
        {"link left in the flash state", [&] { banco.comm.EcuState = EcuFlash; }, MsgResult::Yes, true},
        {"link left in programming mode, update fails", [&] { banco.comm.EcuState = EcuPrg; }, MsgResult::Yes, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        banco.caselle.answers = {c.risposta};
        vista.aggiornamenti = vista.recuperi = 0;
        vista.accettaAggiornamento = c.accettata;
        c.prepara();
        finoA([&] { return RichiestaUscita || FirmwareVerificato; }, 3'000'000);
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(banco.caselle.boxes[0].title, " Firmware ");
        EXPECT_EQ(vista.recuperi, c.risposta == MsgResult::Yes ? 1 : 0);
        EXPECT_EQ(vista.aggiornamenti, vista.recuperi);
        EXPECT_EQ(FirmwareVerificato, c.accettata);
        EXPECT_EQ(RichiestaUscita, !c.accettata);
        banco.ecu.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        banco.ecu.impostaModo(ModoEcu::Run);
        banco.comm.EcuState = EcuRun;
    }
}

TEST_F(LogicaConEcu, ForeignEcuIsReopenedAndReportedEveryTwentySecondRejection)
{
    QByteArray testo = file.testo;
    testo.replace(testo.trimmed().split(' ').value(2), "9X9999");
    identitaEcu(file.versione, file.giorno, file.mese, file.anno, testo);
    finoA([&] { return !banco.caselle.boxes.empty(); }, 120'000'000);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith("OTHER\r\n\r\n Rel. #2.03 (20090714)\r\n\r\nFirmware Ecu "));
    EXPECT_GE(banco.porte.com.openCalls, 22);
    EXPECT_EQ(logica.TentativiFirmware, 0);
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_FALSE(RichiestaUscita);
    EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM1), 0);
}

TEST_F(LogicaConEcu, MissingOrDamagedFileEndsTheProgram)
{
    for (bool danneggiato : {true, false}) {
        SCOPED_TRACE(danneggiato);
        RichiestaUscita = false;
        banco.caselle.boxes.clear();
        if (danneggiato) {
            banco.radice.write("BIN/6W4410_C.frh", readFixture("firmware/checksum.frh"));
        } else {
            banco.radice.remove("BIN/6W4410_C.frh");
        }
        // Until an ECU answers, the file is looked at once a second.
        finoA([&] { return RichiestaUscita; }, LogicaPrincipale::PeriodoFileFirmwareSenzaEcu + 100'000);
        EXPECT_TRUE(RichiestaUscita);
        EXPECT_FALSE(FirmwareVerificato);
        ASSERT_FALSE(banco.caselle.boxes.empty());
        EXPECT_EQ(banco.caselle.boxes.back().text, PathFirmwareDefault + " \r\nMISSING");
    }
}

// While no ECU answers, the check runs on every tick and looks at the file
// only once a second: a file removed meanwhile still ends the program, within
// that second.
TEST_F(LogicaConEcu, FileRemovedWhileNoEcuAnswersEndsTheProgramWithinASecond)
{
    banco.suCom.clear();
    EXPECT_FALSE(finoA([] { return RichiestaUscita || FirmwareVerificato; }, 3'000'000));
    banco.radice.remove("BIN/6W4410_C.frh");
    const double tolto = TempoMicrosecondi();
    ASSERT_TRUE(finoA([] { return RichiestaUscita; }, 2'000'000));
    EXPECT_LE(TempoMicrosecondi() - tolto, LogicaPrincipale::PeriodoFileFirmwareSenzaEcu + 14'000);
    EXPECT_FALSE(FirmwareVerificato);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_EQ(banco.caselle.boxes.back().text, PathFirmwareDefault + " \r\nMISSING");
}

TEST_F(LogicaConEcu, AcceptedEcuIsPolledAndABlockThreeEditReachesIt)
{
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 5'000'000));
    banco.ecu.azzeraConteggi();
    banco.corri(5'000'000);
    // Live data is asked for every 5 ticks of 14 ms, block 2 every 24, block
    // 3 every 54; the link serves one request at a time, so the counts stay
    // below those rates and every kind keeps coming.
    const int mem1 = banco.ecu.richieste(CMD_READ_MEM1);
    const int mem2 = banco.ecu.richieste(CMD_READ_MEM2);
    const int mem3 = banco.ecu.richieste(CMD_READ_MEM3);
    EXPECT_LE(mem1, 5000 / 70 + 1);
    EXPECT_GE(mem1, 15);
    EXPECT_LE(mem2, 5000 / 336 + 1);
    EXPECT_GE(mem2, 4);
    EXPECT_LE(mem3, 5000 / 756 + 1);
    EXPECT_GE(mem3, 2);
    EXPECT_GT(mem1, 2 * mem2);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM3), 0);

    const double prima = Blk3.SwtchTemp;
    const double nuova = prima == 40 ? 45 : 40;
    Blk3DaScrivere.SwtchTemp = nuova;
    RitardoScritturaBlk3 = 1.0;
    banco.ecu.azzeraConteggi();
    ASSERT_TRUE(finoA([] { return RitardoScritturaBlk3 == 0 && !RichiestaScritturaBlk3 && !RichiestaLetturaBlk3; },
                      2'000'000));
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM3), 1);
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, NessunaModificaDouble);
    // What the ECU now holds, read back into the current copy.
    Blk3.SwtchTemp = prima;
    RichiestaLetturaBlk3 = true;
    ASSERT_TRUE(finoA([] { return !RichiestaLetturaBlk3; }, 1'000'000));
    EXPECT_EQ(Blk3.SwtchTemp, nuova);
    // Read, write, read back.
    QList<uint8_t> ordine;
    for (const QByteArray& r : banco.ecu.storico())
        if (uint8_t(r[3]) == CMD_READ_MEM3 || uint8_t(r[3]) == CMD_WRT_MEM3)
            ordine << uint8_t(r[3]);
    ASSERT_GE(ordine.size(), 3);
    EXPECT_EQ(ordine.mid(0, 3), (QList<uint8_t>{CMD_READ_MEM3, CMD_WRT_MEM3, CMD_READ_MEM3}));
}

TEST_F(LogicaConEcu, FailedModelLineWriteIsRetried)
{
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 5'000'000));
    Guasto g;
    g.tipo = TipoGuasto::Stato;
    g.comando = CMD_WRT_TBL_COR;
    g.volte = 50;
    banco.ecu.aggiungiGuasto(g);
    RitardoScritturaTabCorr = 2.0;
    ASSERT_TRUE(finoA([] { return RitardoScritturaTabCorr == 10.0; }, 3'000'000));
    banco.ecu.azzeraGuasti();
    banco.ecu.azzeraConteggi();
    ASSERT_TRUE(finoA([] { return RitardoScritturaTabCorr == 0; }, 5'000'000));
    EXPECT_GE(banco.ecu.richieste(CMD_WRT_TBL_COR), 1);
}

} // namespace
