// The calibration bound to its car, on the link bench: the cable pulled and
// plugged into another car or back into the same one, at the start, mid-run
// and during the stop, and a close after the cable moved.

#include "mapmodel/BancoTaratura.h"
#include "support/LogicaSuBanco.h"

#include <gtest/gtest.h>

namespace {

// When the cable is moved during a run: mid-run; at the start, once A told
// its test data, or once it took the SLAVE; during the stop, once A took its
// block 3 back, its whole table, the table's read-back, or the RUN.
enum class MomentoCavo { InCorsa, AllAvvio, AlloSlave, DuranteArresto, DopoTabella, TabellaRiletta, AlRun };
void PrintTo(MomentoCavo m, std::ostream* os)
{
    static const char* const nomi[] = {"mid-run",         "at the start",          "at the SLAVE",
                                       "during the stop", "after the stop's table", "after the table's read-back",
                                       "at the stop's RUN"};
    *os << nomi[int(m)];
}

// Car A (the bench's ECU) and car B, each with its own table and blocks and
// running engine, behind one cable that is pulled and plugged into either.
struct TaraturaCavo : TaraturaAuto {
    EcuSim b;
    QByteArray proprieA3, proprieA5, chunkA;
    std::array<int16_t, 192> tabellaA{};
    QByteArray b2, b3, b5;
    std::array<int16_t, 192> tabellaB{};
    // The cable: pulled at a time, plugged into `dopo` some time later.
    double staccatoUs = -1;
    EcuSim* dopo = nullptr;
    double ricollegaDopoUs = 3'000'000;
    std::function<bool()> staccaQuando;

    void SetUp() override
    {
        TaraturaAuto::SetUp();
        banco.ecu.impostaMatricola("0000000A01");
        for (int i = 0; i < NumVociTabCorr; ++i)
            banco.ecu.tabellaCorrezione[size_t(i)] = int16_t(100 + 3 * i);
        ASSERT_TRUE(LeggiTabellaCorrezione(banco.comm));
        chunkA = TabellaInChunk(TabCorrezioneEcu);
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 1));
        ASSERT_TRUE(InviaRichiesta(banco.comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_DCOL_FL, {})));
        proprieA3 = banco.ecu.blocco3;
        proprieA5 = banco.ecu.blocco5;
        tabellaA = banco.ecu.tabellaCorrezione;

        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        b.impostaMatricola("0000000B02");
        b.ritardoCommutazioneUs = 500'000;
        b.accendiAuto(AutoSim{});
        b.blocco3[2] = 77;
        b.blocco5[3] = char(uint8_t(b.blocco5[3]) ^ 1);
        b.blocco2[11] = char(uint8_t(b.blocco2[11]) ^ 1);
        for (int i = 0; i < NumVociTabCorr; ++i)
            b.tabellaCorrezione[size_t(i)] = int16_t(50 + i);
        b2 = b.blocco2;
        b3 = b.blocco3;
        b5 = b.blocco5;
        tabellaB = b.tabellaCorrezione;

        auto storia = banco.aOgniPasso;
        banco.aOgniPasso = [this, storia] {
            if (storia)
                storia();
            cavo();
        };
    }
    void TearDown() override
    {
        banco.suCom[1] = &banco.ecu;
        banco.caselle.allaComparsa = nullptr;
        TaraturaAuto::TearDown();
    }

    void cavo()
    {
        if (staccatoUs < 0 && staccaQuando && staccaQuando()) {
            staccaQuando = nullptr;
            banco.suCom.erase(1);
            staccatoUs = TempoMicrosecondi();
        }
        if (staccatoUs >= 0 && dopo && TempoMicrosecondi() >= staccatoUs + ricollegaDopoUs) {
            banco.suCom[1] = dopo;
            dopo = nullptr;
        }
    }
    // Pulls the cable now (or when the condition first holds) and plugs it
    // into e some seconds later.
    void sposta(EcuSim& e, std::function<bool()> quando = [] { return true; })
    {
        staccatoUs = -1;
        dopo = &e;
        staccaQuando = std::move(quando);
    }
    bool collegata(const EcuSim& e) const
    {
        const auto it = banco.suCom.find(1);
        return it != banco.suCom.end() && it->second == &e;
    }

    int scrittureIn(const EcuSim& e) const
    {
        return e.richieste(CMD_WRT_MEM2) + e.richieste(CMD_WRT_MEM3) + e.richieste(CMD_WRT_MEM5)
               + e.richieste(CMD_WRT_TBL_COR) + e.richieste(CMD_SET_ECU_SLAVE) + e.richieste(CMD_SET_ECU_RUN);
    }

    // Nothing of A in B, A's record standing, the box and the page saying
    // where A was left.
    void altraEcuLasciata(const EcuSim& altra)
    {
        EXPECT_EQ(scrittureIn(altra), 0);
        EXPECT_EQ(altra.blocco3, b3);
        EXPECT_EQ(altra.blocco5, b5);
        EXPECT_EQ(altra.blocco2.mid(11, 2), b2.mid(11, 2));
        EXPECT_EQ(altra.tabellaCorrezione, tabellaB);
        EXPECT_EQ(altra.modo(), ModoEcu::Run);
        EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
        EXPECT_FALSE(tara->TaraAvviata);
        EXPECT_FALSE(EcuTenutaInSlave);
        const QList<RecordInSospeso> r = RecordTaraturaTutti();
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].copie.tabella, chunkA);
        EXPECT_EQ(r[0].copie.blk3, proprieA3);
        const QString inizio = TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0);
        EXPECT_TRUE(tara->Schermo.LblCalMsg.startsWith(inizio)) << tara->Schermo.LblCalMsg.toStdString();
        EXPECT_NE(tara->Schermo.LblCalMsg, MsgTara01);
        EXPECT_TRUE(tara->Schermo.LblCalMsg.contains(NomeFileCopie(r[0].percorso)));
    }
    // The link alone, no tick of the run: the line goes silent, then the
    // cable's other end e answers the link's reopening; then the program is
    // closed, its first step (the calibration's stop) within the close's
    // bound. The boxes left are the close's alone.
    void ChiudiCon(EcuSim& e, LogicaPrincipale& logica)
    {
        ASSERT_TRUE(banco.finoA([&] { return staccatoUs >= 0 && !dopo && collegata(e)
                                             && banco.comm.ComState == ComPronto && !banco.comm.RispostaMancata; },
                                20'000'000));
        banco.corri(1'500'000);
        banco.caselle.boxes.clear();
        RichiestaUscita = true;
        const bool chiusa = banco.finoA([&] { return logica.PassoScritturaInChiusura(true, tara.get()); }, 10'000'000);
        RichiestaUscita = false;
        ASSERT_TRUE(chiusa);
    }
    // Starts a run on A and moves the cable to e at the moment m, then runs
    // on until the run is over with e on the line. persa: A's answer to the
    // SLAVE or RUN the cable is pulled at does not come.
    void CorsaSpostataSu(EcuSim& e, MomentoCavo m, bool persa = false);
    int domande() const
    {
        int n = 0;
        for (const auto& box : banco.caselle.boxes)
            n += box.buttons == MsgButtons::YesNo;
        return n;
    }
    int boxAltraEcu() const
    {
        const QString inizio = TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0);
        int n = 0;
        for (const auto& box : banco.caselle.boxes)
            n += box.text.startsWith(inizio);
        return n;
    }
};

} // namespace

void TaraturaCavo::CorsaSpostataSu(EcuSim& e, MomentoCavo m, bool persa)
{
    // Pulled once A took the request counted here (its answer gets through
    // unless persa).
    const auto dopoRichiesta = [this, &e, persa](uint8_t comando, int volte = 1) {
        const int n = banco.ecu.richieste(comando);
        if (persa)
            banco.ecu.aggiungiGuasto({TipoGuasto::Perso, comando, 1});
        sposta(e, [this, comando, n, volte] { return banco.ecu.richieste(comando) >= n + volte; });
    };
    const bool allAvvio = m == MomentoCavo::AllAvvio || m == MomentoCavo::AlloSlave;
    if (m == MomentoCavo::AllAvvio)
        dopoRichiesta(CMD_READ_DCOL_FL); // before its SLAVE
    if (m == MomentoCavo::AlloSlave)
        dopoRichiesta(CMD_SET_ECU_SLAVE); // its answer lost
    ASSERT_TRUE(avvia());
    if (!allAvvio) {
        ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMax && Blk2.StatoAlim == 3; }));
        ASSERT_EQ(banco.ecu.modo(), ModoEcu::Slave);
        ASSERT_NE(banco.ecu.tabellaCorrezione, tabellaA); // the run's flat line
    }
    if (m == MomentoCavo::InCorsa)
        sposta(e);
    if (m == MomentoCavo::DuranteArresto)
        dopoRichiesta(CMD_WRT_MEM3); // the stop's first write
    if (m == MomentoCavo::AlRun)
        dopoRichiesta(CMD_SET_ECU_RUN); // the stop's last
    if (m == MomentoCavo::DopoTabella)
        sposta(e, [this] { return banco.ecu.tabellaCorrezione == tabellaA; });
    if (m == MomentoCavo::TabellaRiletta)
        dopoRichiesta(CMD_READ_TBL_COR, 4); // its four chunks read back
    if (!allAvvio && m != MomentoCavo::InCorsa) {
        tara->CmdCalCancel_Click();
        tick();
        tara->CmdCalCancel_Click();
    }
    ASSERT_TRUE(corriFinoA([this, &e] { return !vista.timer && collegata(e); }, 400));
    ASSERT_GE(staccatoUs, 0);
    for (int i = 0; i < 40; ++i)
        avanti(); // the scheduler and the idle page go on
}

// Mid-run, at the start and during the stop, the cable goes from A to B
// (another serial): the run ends with nothing of A written into B, A's
// record standing and one box naming its file and saying where A was left,
// as far as A acknowledged it: in SLAVE only once it acknowledged the SLAVE.
struct CasoAltra {
    MomentoCavo momento;
    bool persa; // A's answer to the SLAVE or RUN there does not come
    TestoProprio dove;
    ModoEcu modoA; // where A truly is
};
void PrintTo(const CasoAltra& c, std::ostream* os)
{
    PrintTo(c.momento, os);
    if (c.persa)
        *os << ", its answer lost";
}

struct TaraturaCavoAltra : TaraturaCavo, ::testing::WithParamInterface<CasoAltra> {};

TEST_P(TaraturaCavoAltra, MovedToAnotherCarTheRunEndsWritingNothingIntoIt)
{
    const CasoAltra c = GetParam();
    ASSERT_NO_FATAL_FAILURE(CorsaSpostataSu(b, c.momento, c.persa));
    altraEcuLasciata(b);
    EXPECT_EQ(boxAltraEcu(), 1);
    EXPECT_EQ(domande(), 0);
    EXPECT_EQ(banco.ecu.modo(), c.modoA);
    if (c.momento >= MomentoCavo::DopoTabella) {
        EXPECT_EQ(banco.ecu.tabellaCorrezione, tabellaA);
    }
    const QString dove = TestoPropri(c.dove);
    EXPECT_TRUE(tara->Schermo.LblCalMsg.contains(dove)) << tara->Schermo.LblCalMsg.toStdString();
    for (const auto& box : banco.caselle.boxes)
        EXPECT_TRUE(box.text.contains(dove)) << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Momenti, TaraturaCavoAltra,
    ::testing::Values(
        CasoAltra{MomentoCavo::InCorsa, false, TestoProprio::TaraLasciataSlave, ModoEcu::Slave},
        CasoAltra{MomentoCavo::AllAvvio, false, TestoProprio::TaraLasciataForseSlave, ModoEcu::Run},
        CasoAltra{MomentoCavo::AlloSlave, false, TestoProprio::TaraLasciataSlave, ModoEcu::Slave},
        CasoAltra{MomentoCavo::AlloSlave, true, TestoProprio::TaraLasciataForseSlave, ModoEcu::Slave},
        CasoAltra{MomentoCavo::DuranteArresto, false, TestoProprio::TaraLasciataSlave, ModoEcu::Slave},
        CasoAltra{MomentoCavo::DopoTabella, false, TestoProprio::TaraLasciataSlaveInParte, ModoEcu::Slave},
        CasoAltra{MomentoCavo::TabellaRiletta, false, TestoProprio::TaraLasciataSlaveTabella, ModoEcu::Slave},
        CasoAltra{MomentoCavo::AlRun, false, TestoProprio::TaraLasciataRun, ModoEcu::Run},
        CasoAltra{MomentoCavo::AlRun, true, TestoProprio::TaraLasciataForseRun, ModoEcu::Run}));

// A told its serial; the cable goes to C, a car whose test data say nothing,
// mid-run or during the stop. C is another car: nothing asks about it,
// whatever the installer would answer (Yes; No, as Esc answers a Yes/No box;
// Enter), nothing of A reaches C, and A's record stands. A plugged back is
// offered its own settings at the next start, and Yes gives them back.
enum class Risposta { Si, No, Invio };
void PrintTo(Risposta r, std::ostream* os)
{
    static const char* const nomi[] = {"Yes", "No or Esc", "Enter"};
    *os << nomi[int(r)];
}

struct TaraturaCavoVuota : TaraturaCavo, ::testing::WithParamInterface<std::tuple<MomentoCavo, Risposta>> {};

TEST_P(TaraturaCavoVuota, ABlankCarIsAnotherCarAskedNothingAndTheFirstCarIsOfferedItsOwnBack)
{
    const auto [m, risposta] = GetParam();
    b.datiCollaudo = QByteArray(16, '\xFF');
    if (risposta == Risposta::Invio)
        banco.caselle.invio = true;
    else
        banco.caselle.answers.assign(4, risposta == Risposta::Si ? MsgResult::Yes : MsgResult::No);
    ASSERT_NO_FATAL_FAILURE(CorsaSpostataSu(b, m));
    altraEcuLasciata(b);
    EXPECT_EQ(domande(), 0);
    EXPECT_EQ(boxAltraEcu(), 1);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Slave);

    // A back: its test data read as a connection reads them, then Start.
    banco.caselle.boxes.clear();
    banco.caselle.answers = {MsgResult::Yes};
    banco.caselle.invio = false;
    sposta(banco.ecu);
    ASSERT_TRUE(corriFinoA([this] { return staccatoUs >= 0 && collegata(banco.ecu); }, 100));
    ASSERT_TRUE(banco.finoA([this] { return banco.comm.ComState == ComPronto && !banco.comm.RispostaMancata; },
                            20'000'000));
    ASSERT_TRUE(InviaRichiesta(banco.comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_DCOL_FL, {})));
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 2));
    const QList<RecordInSospeso> r = RecordTaraturaTutti();
    ASSERT_EQ(r.size(), 1);
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    ASSERT_EQ(banco.caselle.boxes.size(), 2u);
    EXPECT_EQ(banco.caselle.boxes[0].text, TestoPropri(TestoProprio::TaraRecordAllAvvio)
                                               .arg(DataCopie(r[0].quando), DescriviFileCopie(r[0].percorso)));
    EXPECT_EQ(banco.caselle.boxes[1].text,
              TestoPropri(TestoProprio::TaraRipristinoRiuscito).arg(DescriviFileCopie(r[0].percorso)));
    EXPECT_EQ(banco.ecu.blocco3, proprieA3);
    EXPECT_EQ(banco.ecu.blocco5, proprieA5);
    EXPECT_EQ(banco.ecu.tabellaCorrezione, tabellaA);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
    EXPECT_EQ(scrittureIn(b), 0);
}

INSTANTIATE_TEST_SUITE_P(Momenti, TaraturaCavoVuota,
                         ::testing::Combine(::testing::Values(MomentoCavo::InCorsa, MomentoCavo::DuranteArresto),
                                            ::testing::Values(Risposta::Si, Risposta::No, Risposta::Invio)));

// The same car back, mid-run, during the stop's blocks or its table (or,
// telling no serial, once the installer answered that it is that car): the
// run goes on, and its stop gives A back exactly its own table and blocks
// and closes the record. A table cut after its first chunk is written again
// whole, as a block is.
enum class RitornoCavo { InCorsa, DuranteArresto, DuranteTabella, InCorsaSenzaMatricola };
void PrintTo(RitornoCavo m, std::ostream* os)
{
    static const char* const nomi[] = {"mid-run", "during the stop", "during the stop's table", "mid-run, no serial"};
    *os << nomi[int(m)];
}

struct TaraturaCavoStessa : TaraturaCavo, ::testing::WithParamInterface<RitornoCavo> {};

TEST_P(TaraturaCavoStessa, TheSameCarBackGoesOnAndGetsItsOwnBack)
{
    const RitornoCavo m = GetParam();
    if (m == RitornoCavo::InCorsaSenzaMatricola) {
        banco.ecu.datiCollaudo = QByteArray(16, '\xFF');
        ASSERT_TRUE(InviaRichiesta(banco.comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_DCOL_FL, {})));
        banco.caselle.answers = {MsgResult::Yes};
    }
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMax && Blk2.StatoAlim == 3; }));
    if (m == RitornoCavo::DuranteArresto) {
        const int scritte = banco.ecu.richieste(CMD_WRT_MEM3);
        sposta(banco.ecu, [this, scritte] { return banco.ecu.richieste(CMD_WRT_MEM3) > scritte; });
    } else if (m == RitornoCavo::DuranteTabella) {
        // Pulled once the table's first chunk went back into A, the rest
        // still the run's.
        const int pezzi = banco.ecu.richieste(CMD_WRT_TBL_COR);
        sposta(banco.ecu, [this, pezzi] {
            const auto& t = banco.ecu.tabellaCorrezione;
            return banco.ecu.richieste(CMD_WRT_TBL_COR) > pezzi && std::equal(t.begin(), t.begin() + 48, tabellaA.begin())
                   && !std::equal(t.begin() + 48, t.end(), tabellaA.begin() + 48);
        });
    } else {
        sposta(banco.ecu);
        ASSERT_TRUE(corriFinoA([this] { return staccatoUs >= 0 && collegata(banco.ecu); }, 100));
        ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoPausaMax; }, 200));
        EXPECT_TRUE(tara->TaraAvviata);
    }
    tara->CmdCalCancel_Click();
    tick();
    tara->CmdCalCancel_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer && collegata(banco.ecu); }, 400));
    for (int i = 0; i < 20; ++i)
        avanti();
    EXPECT_GE(staccatoUs, 0); // the cable was pulled where the case says
    EXPECT_EQ(banco.ecu.blocco3, proprieA3);
    EXPECT_EQ(banco.ecu.blocco5, proprieA5);
    EXPECT_EQ(banco.ecu.tabellaCorrezione, tabellaA);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(boxAltraEcu(), 0);
    EXPECT_EQ(domande(), m == RitornoCavo::InCorsaSenzaMatricola ? 1 : 0);
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Momenti, TaraturaCavoStessa,
                         ::testing::Values(RitornoCavo::InCorsa, RitornoCavo::DuranteArresto,
                                           RitornoCavo::DuranteTabella, RitornoCavo::InCorsaSenzaMatricola));

// The cable goes from A to B mid-run and the program is closed right after
// the plug, before the run's tick looked at the line: the close's stop
// writes nothing into B, asks nothing, A's record stands, and the close's
// text says where A was left. With A plugged back instead the close's stop
// gives A its own table and blocks back.
TEST_F(TaraturaCavo, ACloseAfterTheCableMovedWritesOnlyIntoTheCarTheRunStartedOn)
{
    for (const bool stessa : {true, false}) {
        SCOPED_TRACE(stessa);
        VistaPrincipale vistaMain;
        LogicaPrincipale logica{vistaMain};
        ASSERT_TRUE(avvia());
        ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMax && Blk2.StatoAlim == 3; }));
        EcuSim& spina = stessa ? banco.ecu : b;
        sposta(spina);
        ASSERT_NO_FATAL_FAILURE(ChiudiCon(spina, logica));
        EXPECT_TRUE(banco.caselle.boxes.empty()); // a close asks nothing; its own box says it
        const QString testo = logica.TestoNonScritte();
        if (stessa) {
            EXPECT_EQ(testo, QString()) << testo.toStdString();
            EXPECT_EQ(banco.ecu.blocco3, proprieA3);
            EXPECT_EQ(banco.ecu.tabellaCorrezione, tabellaA);
            EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
            EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
            EXPECT_EQ(scrittureIn(b), 0);
            continue;
        }
        altraEcuLasciata(b);
        EXPECT_TRUE(testo.startsWith(TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0)))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(NomeFileCopie(RecordTaraturaTutti().value(0).percorso)));
    }
}

// The cable goes from A to another car (B, or C whose test data say
// nothing) as Start is pressed: the run does not start, nothing is saved or
// written into either car, and the page says why, naming both.
struct TaraturaCavoAvvio : TaraturaCavo, ::testing::WithParamInterface<bool> {};

TEST_P(TaraturaCavoAvvio, AStartRefusedForAnotherCarSaysWhyOnThePage)
{
    const bool vuota = GetParam();
    if (vuota)
        b.datiCollaudo = QByteArray(16, '\xFF');
    const QString a = MatricolaLeggibile(MatricolaCollaudo(banco.comm.MemoDataCollaudo));
    sposta(b);
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 200));
    EXPECT_TRUE(collegata(b));
    // (The test data it told, as the link holds them now.)
    const QString sullaLinea = vuota ? TestoPropri(TestoProprio::AggNonLoDice)
                                     : MatricolaLeggibile(MatricolaCollaudo(banco.comm.MemoDataCollaudo));
    EXPECT_NE(sullaLinea, a);
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_EQ(tara->Schermo.LblCalMsg.toStdString(),
              TestoPropri(TestoProprio::TaraNonAvviata).arg(sullaLinea, a).toStdString());
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
    EXPECT_EQ(scrittureIn(b), 0);
    EXPECT_EQ(scrittureIn(banco.ecu), 0);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_TRUE(banco.caselle.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Auto, TaraturaCavoAvvio, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "blank" : "another_serial"; });

// The run ended without A: another car came mid-run (B, or C whose test
// data say nothing), or the stop met a silence too long for it and gave up
// (the page says the ECU did not answer) before B came. Then the main
// window's logic runs the connections: the other car's first (nothing asked,
// nothing written; where the page said the ECU did not answer, it now says
// that another car is on the line and where A was left), then A's, which
// offers A its own settings. Every answer shows its outcome, in a box and on
// the page, which no longer speaks of another car.
enum class FineSenzaA { AltraInCorsa, VuotaInCorsa, ArrestoSenzaRisposta };
void PrintTo(FineSenzaA f, std::ostream* os)
{
    static const char* const nomi[] = {"another car mid-run", "a blank car mid-run", "stop given up"};
    *os << nomi[int(f)];
}

struct TaraturaCavoPrincipale : TaraturaCavo {
    VistaPrincipale vistaMain;
    LogicaPrincipale logica{vistaMain};

    // The main window's timers take over the bench, the cable beside them,
    // as in the program once the run is over.
    void avviaPrincipale()
    {
        PreparaLogicaSuBanco(banco);
        logica.StatoIniziale();
        AvviaTimerSuBanco(banco, logica);
        auto timer = banco.aOgniPasso;
        banco.aOgniPasso = [this, timer] {
            timer();
            cavo();
        };
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ModelloDallaEcu = false;
        TaraturaCavo::TearDown();
    }
};

struct TaraturaCavoRitorno : TaraturaCavoPrincipale,
                             ::testing::WithParamInterface<std::tuple<FineSenzaA, Risposta>> {};

TEST_P(TaraturaCavoRitorno, TheFirstCarBackIsOfferedItsOwnAndThePageSaysWhatCameOfIt)
{
    const auto [fine, risposta] = GetParam();
    if (fine == FineSenzaA::ArrestoSenzaRisposta)
        ricollegaDopoUs = 15'000'000; // longer than the stop's tries
    if (fine == FineSenzaA::VuotaInCorsa)
        b.datiCollaudo = QByteArray(16, '\xFF');
    ASSERT_NO_FATAL_FAILURE(CorsaSpostataSu(b, fine == FineSenzaA::ArrestoSenzaRisposta ? MomentoCavo::DuranteArresto
                                                                                         : MomentoCavo::InCorsa));
    const QList<RecordInSospeso> r = RecordTaraturaTutti();
    ASSERT_EQ(r.size(), 1);
    const QString altraEcu = TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0);
    const QString nonRisponde = TestoPropri(TestoProprio::TaraNonRipristinati).section(QLatin1Char(':'), 0, 0);
    ASSERT_TRUE(tara->Schermo.LblCalMsg.startsWith(fine == FineSenzaA::ArrestoSenzaRisposta ? nonRisponde : altraEcu))
        << tara->Schermo.LblCalMsg.toStdString();
    EXPECT_EQ(scrittureIn(b), 0);

    // The other car's connection: nothing asked, nothing written.
    banco.caselle.boxes.clear();
    ModelloDallaEcu = false;
    avviaPrincipale();
    ASSERT_TRUE(banco.finoA([] { return ModelloDallaEcu; }, 30'000'000));
    banco.corri(2'000'000);
    EXPECT_TRUE(banco.caselle.boxes.empty());
    EXPECT_EQ(scrittureIn(b), 0);
    EXPECT_TRUE(tara->Schermo.LblCalMsg.startsWith(altraEcu)) << tara->Schermo.LblCalMsg.toStdString();
    EXPECT_TRUE(tara->Schermo.LblCalMsg.contains(TestoPropri(TestoProprio::TaraLasciataSlave)));
    EXPECT_TRUE(tara->Schermo.LblCalMsg.contains(NomeFileCopie(r[0].percorso)));

    // A's: its own settings offered.
    if (risposta == Risposta::Invio)
        banco.caselle.invio = true;
    else
        banco.caselle.answers = {risposta == Risposta::Si ? MsgResult::Yes : MsgResult::No};
    ModelloDallaEcu = false;
    const int scritteA = scrittureIn(banco.ecu);
    sposta(banco.ecu);
    ASSERT_TRUE(banco.finoA([this] { return collegata(banco.ecu); }, 10'000'000));
    banco.comm.ComState = ComChiuso; // its port opened again, as after a pulled cable
    ASSERT_TRUE(banco.finoA([this] { return ModelloDallaEcu && banco.caselle.boxes.size() >= 2; }, 30'000'000));
    banco.corri(2'000'000);
    ASSERT_EQ(banco.caselle.boxes.size(), 2u);
    EXPECT_EQ(banco.caselle.boxes[0].text,
              DomandaRipristinoTaratura(r[0], MatricolaLeggibile(MatricolaCollaudo(banco.comm.MemoDataCollaudo))));
    const QString esito =
        risposta == Risposta::Si
            ? TestoPropri(TestoProprio::TaraRipristinoRiuscito).arg(DescriviFileCopie(r[0].percorso))
            : TestoPropri(TestoProprio::TaraRipristinoRifiutato).arg(DescriviFileCopie(r[0].percorso));
    EXPECT_EQ(banco.caselle.boxes[1].text, esito);
    EXPECT_EQ(banco.caselle.boxes[1].icon, MsgIcon::Information);
    EXPECT_EQ(tara->Schermo.LblCalMsg, esito);
    if (risposta == Risposta::Si) {
        EXPECT_EQ(banco.ecu.tabellaCorrezione, tabellaA);
        EXPECT_EQ(banco.ecu.blocco3, proprieA3);
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
        EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
    } else {
        EXPECT_EQ(scrittureIn(banco.ecu), scritteA);
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Slave);
        EXPECT_EQ(RecordTaraturaTutti().size(), 1);
    }
    EXPECT_EQ(scrittureIn(b), 0);
}

INSTANTIATE_TEST_SUITE_P(Risposte, TaraturaCavoRitorno,
                         ::testing::Combine(::testing::Values(FineSenzaA::AltraInCorsa, FineSenzaA::VuotaInCorsa,
                                                              FineSenzaA::ArrestoSenzaRisposta),
                                            ::testing::Values(Risposta::Si, Risposta::No, Risposta::Invio)));

// Another car came mid-run; A's record no longer stands when A is plugged
// back: nothing of the calibration is asked, and the page no longer says that
// another car is on the line. A, still in SLAVE, is offered RUN alone (Enter:
// No, nothing written).
TEST_F(TaraturaCavoPrincipale, TheFirstCarBackWithNothingToOfferClearsThePage)
{
    ASSERT_NO_FATAL_FAILURE(CorsaSpostataSu(b, MomentoCavo::InCorsa));
    const QList<RecordInSospeso> r = RecordTaraturaTutti();
    ASSERT_EQ(r.size(), 1);
    ChiudiRecord(r[0].percorso);
    banco.caselle.boxes.clear();
    ModelloDallaEcu = false;
    avviaPrincipale();
    ASSERT_TRUE(banco.finoA([] { return ModelloDallaEcu; }, 30'000'000));
    const QString altraEcu = TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0);
    ASSERT_TRUE(tara->Schermo.LblCalMsg.startsWith(altraEcu)) << tara->Schermo.LblCalMsg.toStdString();

    ModelloDallaEcu = false;
    const int scritteA = scrittureIn(banco.ecu);
    banco.caselle.invio = true;
    sposta(banco.ecu);
    ASSERT_TRUE(banco.finoA([this] { return collegata(banco.ecu); }, 10'000'000));
    banco.comm.ComState = ComChiuso; // its port opened again, as after a pulled cable
    ASSERT_TRUE(banco.finoA([] { return ModelloDallaEcu; }, 30'000'000));
    banco.corri(2'000'000);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(
        TestoPropri(TestoProprio::ExpertOffriRun).section(QStringLiteral("%1"), 0, 0)));
    EXPECT_EQ(tara->Schermo.LblCalMsg.toStdString(), MsgTara01.toStdString());
    EXPECT_TRUE(tara->TestoNonRipristinato.isEmpty());
    EXPECT_EQ(scrittureIn(banco.ecu), scritteA);
    EXPECT_EQ(scrittureIn(b), 0);
}

// A left SLAVE on its own (the run's hold is counting down) when the cable
// goes to B and the program is closed: the close's stop, which would first
// switch A to SLAVE again, finds B there and writes nothing of A into it.
TEST_F(TaraturaCavo, ACloseWhileTheCarIsOutOfSlaveWritesNothingIntoAnotherCar)
{
    VistaPrincipale vistaMain;
    LogicaPrincipale logica{vistaMain};
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMax && Blk2.StatoAlim == 3; }));
    banco.ecu.impostaModo(ModoEcu::Run);
    ASSERT_TRUE(corriFinoA([this] { return Blk2.StatoEcu == 0 && tara->ContatoreAttesa > 0; }, 20));
    sposta(b);
    ASSERT_NO_FATAL_FAILURE(ChiudiCon(b, logica));
    altraEcuLasciata(b);
    EXPECT_TRUE(logica.TestoNonScritte().startsWith(TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0)))
        << logica.TestoNonScritte().toStdString();
}
