// The automatic calibration on the virtual clock against the simulated ECU:
// the tick's gate and hold, the buttons, pause and abort, the stop with its
// restore, the accept, the result messages, and the release of the SLAVE.

#include "mapmodel/BancoTaratura.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST_F(Taratura, KeyOffAtStartHoldsTenTicksThenIdlesWithoutWriting)
{
    banco.ecu.chiave = false;
    tick(); // the key state reaches DatiRT
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 1));
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInizio);
    EXPECT_TRUE(vista.timer);
    int ticks = 0;
    while (vista.timer && ticks < 40) {
        tick();
        ++ticks;
        if (StatoTaratura == TaraStatoInizio) {
            EXPECT_EQ(tara->Schermo.LblCalMsg, MsgTara18);
        }
    }
    EXPECT_FALSE(vista.timer);
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_EQ(ticks, 12); // ten of hold, the stop, the idle
    EXPECT_EQ(tara->Schermo.LblCalMsg, MsgTara01);
    EXPECT_EQ(scritture(CMD_WRT_MEM2) + scritture(CMD_WRT_MEM3) + scritture(CMD_WRT_MEM5), 0);
    EXPECT_EQ(scritture(CMD_SET_ECU_SLAVE), 0);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_FALSE(EcuTenutaInSlave);
}

TEST_F(Taratura, ParameterThatWouldDivideByZeroKeepsTheRunFromStarting)
{
    ParametriTaratura.Valore[5] = 1;
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_FALSE(vista.timer);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_EQ(banco.caselle.boxes[0].text, QStringLiteral("[PARAMETRI DI TARATURA] 5 = 1"));
    EXPECT_TRUE(tara->Schermo.StartAbilitato);
}

TEST_F(Taratura, NothingStartsBeforeTheEcusTableIsShown)
{
    ModelloDallaEcu = false; // the first reads of a connection run
    const int scritture = banco.ecu.richieste(CMD_WRT_MEM2) + banco.ecu.richieste(CMD_SET_ECU_SLAVE);
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_FALSE(vista.timer);
    EXPECT_FALSE(tara->TaraAvviata);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM2) + banco.ecu.richieste(CMD_SET_ECU_SLAVE), scritture);
    EXPECT_TRUE(tara->Schermo.StartAbilitato);
    ModelloDallaEcu = true;
}

TEST_F(Taratura, StartTakesCopiesPutsTheEcuInSlaveAndAStateOutsideTheTableStops)
{
    tara->CmdCalStart_Click();
    ASSERT_TRUE(finoA([] { return StatoTaratura != TaraStatoInizio; }, 10));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Slave);
    EXPECT_TRUE(EcuTenutaInSlave);
    EXPECT_TRUE(tara->TaraAvviata);
    EXPECT_EQ(tara->Blk3Taratura, Blk3);

    StatoTaratura = 99;
    tick();
    EXPECT_EQ(StatoTaratura, TaraStatoFine);
    ASSERT_TRUE(finoA([this] { return !vista.timer; }, 10));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 0);
    EXPECT_FALSE(EcuTenutaInSlave);
    EXPECT_FALSE(tara->TaraAvviata);
}

// The buttons by state: where a click leads, and the abort flag.
// Before the ECU is touched, the table and blocks the run replaces are on
// disk with a record of the calibration's kind (which the update's recovery
// does not offer); the record goes once the stop was acknowledged and read
// back. A folder that cannot take the file keeps the run from starting.
TEST_F(Taratura, TheStartKeepsWhatItReplacesOnDiskOrDoesNotStart)
{
    for (int i = 0; i < NumVociTabCorr; ++i)
        banco.ecu.tabellaCorrezione[size_t(i)] = int16_t(110 + i);
    ASSERT_TRUE(LeggiTabellaCorrezione(banco.comm));
    const QByteArray tabella = TabellaInChunk(TabCorrezioneEcu);
    const auto proprie = banco.ecu.tabellaCorrezione;
    const QByteArray blocco3 = CodificaBlocco3(Blk3, Blk3)->Dati;
    struct Caso {
        const char* nome;
        int cartella; // 0 as shipped, 1 a file in its place, 2 a folder that takes no file
    };
    for (const Caso& c : {Caso{"BACKUP a file", 1}, Caso{"BACKUP read-only", 2}, Caso{"BACKUP writable", 0}}) {
        SCOPED_TRACE(c.nome);
        if (c.cartella == 1)
            banco.radice.write(QStringLiteral("BACKUP"), "not a folder");
        if (c.cartella == 2) { // even for root: nothing creates a file there
            ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fdinfo"), banco.radice.path(QStringLiteral("BACKUP"))));
        }
        banco.caselle.boxes.clear();
        banco.ecu.azzeraConteggi();
        tara->CmdCalStart_Click();
        ASSERT_TRUE(finoA([] { return StatoTaratura != TaraStatoInizio; }, 10));
        if (c.cartella != 0) {
            EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
            EXPECT_FALSE(vista.timer);
            EXPECT_FALSE(tara->TaraAvviata);
            EXPECT_FALSE(EcuTenutaInSlave);
            EXPECT_EQ(scritture(CMD_SET_ECU_SLAVE) + scritture(CMD_WRT_TBL_COR) + scritture(CMD_WRT_MEM2), 0);
            EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
            ASSERT_EQ(banco.caselle.boxes.size(), 1u);
            const QString motivo = TestoPropri(TestoProprio::TaraCopieNonSalvate).section(QLatin1Char('%'), 0, 0);
            EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(motivo)) << banco.caselle.boxes[0].text.toStdString();
            EXPECT_EQ(tara->Schermo.LblCalMsg, banco.caselle.boxes[0].text);
            EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
            banco.radice.remove(QStringLiteral("BACKUP"));
            continue;
        }
        EXPECT_TRUE(banco.caselle.boxes.empty());
        ASSERT_EQ(banco.ecu.modo(), ModoEcu::Slave);
        const QList<RecordInSospeso> record = RecordTaraturaTutti();
        ASSERT_EQ(record.size(), 1);
        EXPECT_EQ(record[0].tipo, TipoRecord::Taratura);
        ASSERT_EQ(record[0].stato, StatoCopie::Valide);
        EXPECT_EQ(record[0].copie.tabella, tabella);
        EXPECT_EQ(record[0].copie.blk3, blocco3);
        EXPECT_EQ(record[0].copie.datiCollaudo, banco.comm.MemoDataCollaudo);
        EXPECT_TRUE(CopieInSospeso().isEmpty()); // not an update's
        EXPECT_TRUE(RecordInSospesoTutti().isEmpty());

        // The run's flat line reaches the ECU, then a stop.
        CalcolaCorrezione(TabCorrezione, LineaMod);
        ASSERT_TRUE(AggiornaTabellaCorrezione(banco.comm));
        ASSERT_NE(banco.ecu.tabellaCorrezione, proprie);
        StatoTaratura = 99;
        ASSERT_TRUE(finoA([this] { return !vista.timer; }, 20));
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
        EXPECT_EQ(banco.ecu.tabellaCorrezione, proprie);
        EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
        EXPECT_TRUE(QFile::exists(record[0].percorso)); // the settings file stays
    }
}

TEST_F(Taratura, ButtonsLeadByState)
{
    struct Caso {
        int stato;
        bool start; // else cancel
        int dopo;
        quint8 annullata;
    };
    const Caso casi[] = {
        {TaraStatoPausa, true, TaraStatoCicloMax, 0},  // resume: the saved state
        {TaraStatoEsito, true, TaraStatoFineMessaggio, 0},
        {TaraStatoCicloMin, true, TaraStatoCicloMin, 0}, // no change while measuring
        {TaraStatoCicloMin, false, TaraStatoPausa, 0},
        {TaraStatoFineMessaggio, false, TaraStatoPausa, 0},
        {TaraStatoPausa, false, TaraStatoFine, 1},
        {TaraStatoEsito, false, TaraStatoFine, 1},
        {TaraStatoFine, false, TaraStatoFine, 1},
    };
    for (const Caso& c : casi) {
        StatoTaratura = c.stato;
        tara->StatoTaraSalvato = TaraStatoCicloMax;
        tara->TaraAnnullata = 0;
        if (c.start)
            tara->CmdCalStart_Click();
        else
            tara->CmdCalCancel_Click();
        EXPECT_EQ(StatoTaratura, c.dopo) << c.stato << (c.start ? " start" : " cancel");
        EXPECT_EQ(tara->TaraAnnullata, c.annullata) << c.stato;
        if (!c.start && c.dopo == TaraStatoPausa) {
            EXPECT_EQ(tara->StatoTaraSalvato, c.stato);
        }
    }
}

// The result message names the finding; the closing prompt ends it.
TEST_F(Taratura, ResultMessageByCode)
{
    MsgTara12 = "notice";
    MsgTara20 = "close";
    MsgTara22 = "limit";
    MsgTara23 = "off-up";
    MsgTara24 = "off-down";
    MsgTara25 = "alfa-up";
    MsgTara26 = "alfa-down";
    MsgTara27 = "table";
    MsgTara29 = "lower";
    MsgTara30 = "upper";
    const char* const attesi[] = {
        "notice\r\n\r\nlimit\r\n\r\noff-up\r\n\r\nclose",    "notice\r\n\r\nlimit\r\n\r\noff-down\r\n\r\nclose",
        "notice\r\n\r\nlimit\r\n\r\nalfa-up\r\n\r\nclose",   "notice\r\n\r\nlimit\r\n\r\nalfa-down\r\n\r\nclose",
        "table\r\n\r\nlower\r\n\r\nclose",                    "table\r\n\r\nupper\r\n\r\nclose",
    };
    banco.ecu.impostaModo(ModoEcu::Slave);
    vista.timer = true;
    for (int codice = 1; codice <= 6; ++codice) {
        StatoTaratura = TaraStatoEsito;
        tara->Esito = quint8(codice);
        tick();
        EXPECT_EQ(tara->Schermo.LblCalMsg, QString::fromLatin1(attesi[codice - 1])) << codice;
        EXPECT_TRUE(tara->Schermo.StartAbilitato);
        EXPECT_TRUE(tara->Schermo.CancelAbilitato);
    }
    for (QString* m : {&MsgTara12, &MsgTara20, &MsgTara22, &MsgTara23, &MsgTara24, &MsgTara25, &MsgTara26,
                       &MsgTara27, &MsgTara29, &MsgTara30})
        m->clear();
}

// An accept the ECU answers with an error status stays at the end prompt,
// with Blk2 as it was; the next tick enables the button again.
TEST_F(Taratura, AcceptAnsweredWithAnErrorStaysAtTheEndPrompt)
{
    banco.ecu.impostaModo(ModoEcu::Slave);
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 2));
    vista.timer = true;
    StatoTaratura = TaraStatoFineMessaggio;
    tara->TaraAvviata = true;
    const BloccoParametri2 prima = Blk2;
    banco.ecu.aggiungiGuasto(Guasto{TipoGuasto::Stato, CMD_WRT_MEM2, -1, 1.0, 0xFE});
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoFineMessaggio);
    EXPECT_FALSE(tara->Schermo.StartAbilitato);
    EXPECT_FALSE(tara->Schermo.Clessidra);
    EXPECT_EQ(Blk2, prima);
    banco.ecu.azzeraGuasti();
    tick();
    EXPECT_TRUE(tara->Schermo.StartAbilitato);

    // Answered: the car goes on gas, the run ends, the next tick gives RUN.
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_FALSE(tara->TaraAvviata);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 3);
    tick();
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_FALSE(vista.timer);
}

// Accepting waits 4 s while the car goes on gas; Timer3 ticks on meanwhile,
// and the end prompt's ticks keep the gas text and the button off, so the
// first press does not look ignored.
TEST_F(Taratura, AcceptShowsTheGasTextThroughItsWait)
{
    banco.ecu.impostaModo(ModoEcu::Slave);
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 2));
    vista.timer = true;
    StatoTaratura = TaraStatoFineMessaggio;
    tara->TaraAvviata = true;
    tick();
    ASSERT_EQ(tara->Schermo.LblCalMsg, MsgTara16 + "\r\n\r\n" + MsgTara17);
    ASSERT_TRUE(tara->Schermo.StartAbilitato);
    QStringList testi;
    int abilitato = 0;
    const auto rinfresco = banco.aOgniPasso;
    double prossimo = TempoMicrosecondi() + TickTaraturaUs;
    bool inTick = false;
    banco.aOgniPasso = [&] {
        rinfresco();
        if (inTick || TempoMicrosecondi() < prossimo)
            return;
        inTick = true;
        prossimo += TickTaraturaUs;
        tara->Timer3_Timer();
        testi << tara->Schermo.LblCalMsg;
        abilitato += tara->Schermo.StartAbilitato;
        inTick = false;
    };
    tara->CmdCalStart_Click();
    banco.aOgniPasso = rinfresco;
    EXPECT_GE(testi.size(), 12);
    EXPECT_EQ(testi.filter(MsgTara32).size(), testi.size()) << testi.join(" | ").toStdString();
    EXPECT_EQ(abilitato, 0);
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_TRUE(tara->Schermo.StartAbilitato);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 3);
}

// Without a link to carry it, the stop gives up, restores the model here and
// says what the ECU did not get back.
TEST_F(Taratura, StopTheLinkCannotCarryReturnsToIdleNamingWhatWasNotRestored)
{
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano")); // the texts follow the language in use
    tara->CmdCalStart_Click();
    ASSERT_TRUE(finoA([] { return StatoTaratura != TaraStatoInizio; }, 10));
    LineaMod.Offset = 2.0f;
    banco.comm.ComState = ComFermo;
    StatoTaratura = TaraStatoFine;
    ASSERT_TRUE(finoA([this] { return !vista.timer; }, 10));
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    // What the ECU did not get back is kept, and the page says where.
    const QList<RecordInSospeso> record = RecordTaraturaTutti();
    ASSERT_EQ(record.size(), 1);
    EXPECT_EQ(tara->Schermo.LblCalMsg,
              QStringLiteral("La centralina non ha risposto: non ripristinati: blocchi 3 e 5, la tabella di correzione, il "
                             "blocco 2 (benzina), RUN.\r\n")
                  + TestoPropri(TestoProprio::TaraLasciata).arg(DescriviFileCopie(record[0].percorso)));
    EXPECT_TRUE(tara->Schermo.LblCalMsg.contains(QStringLiteral("saranno proposte alla prossima connessione")));
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    EXPECT_EQ(LineaMod.Offset, 0.0f);
    EXPECT_FALSE(EcuTenutaInSlave);
    EXPECT_FALSE(tara->TaraAvviata);
}

// Whole runs against cars of three true offsets: the cycles each phase
// needs, the log, the table the ECU ends with, the end prompt or the result
// message first.
TEST_F(TaraturaAuto, RunsFindTheCarsOffset)
{
    struct Caso {
        double offset;
        int max, min;
        int voce184;
        int stato; // where the run ends
        quint8 esito;
    };
    const Caso casi[] = {
        {0.0, 2, 3, 0, TaraStatoFineMessaggio, 0},
        {1.248, 3, 4, 1248, TaraStatoFineMessaggio, 0},
        {7.0, 6, 8, 5000, TaraStatoEsito, 2},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.offset);
        banco.radice.remove(QStringLiteral("BIN/TaraCorr.txt"));
        offsetVero(c.offset);
        ASSERT_TRUE(avvia());
        ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoFineMessaggio || StatoTaratura == TaraStatoEsito; }));
        EXPECT_EQ(StatoTaratura, c.stato);
        EXPECT_EQ(tara->Esito, c.esito);
        tick(); // the scheduler writes the last table
        const QStringList r = registro();
        EXPECT_EQ(conta(r, QStringLiteral("TaraMax Ciclo ")), c.max);
        EXPECT_EQ(conta(r, QStringLiteral("TaraMin Ciclo ")), c.min);
        EXPECT_EQ(banco.ecu.tabellaCorrezione[184], c.voce184);
        EXPECT_EQ(banco.ecu.tabellaCorrezione[185], 1000);
        EXPECT_EQ(banco.ecu.tabellaCorrezione[187], 24); // 2.5 ms x 1.25 in whole steps of 0.128
        for (int i = 0; i <= 183; ++i)
            ASSERT_EQ(banco.ecu.tabellaCorrezione[size_t(i)], c.voce184 / 8) << i;
        if (c.offset == 0.0) {
            for (const QString& riga : r)
                EXPECT_TRUE(riga.contains(QStringLiteral(" TCorr 0 Offset 0 "))) << riga.toStdString();
        }
        if (c.offset == 1.248) {
            EXPECT_EQ(r.value(0), QStringLiteral("\"TaraMax Ciclo 1  TInjRef 4 TInjMed 5,248 TCorr 0,936 "
                                                 "Offset 0 TempVap 60 PressVap 1200\""));
            EXPECT_NEAR(TInjRifMin, 2.5, 0.008); // the live data's time unit
            EXPECT_FLOAT_EQ(OffsetFineMin, 1.248f);
        }
        if (c.stato == TaraStatoEsito) {
            EXPECT_TRUE(tara->Schermo.LblCalMsg.endsWith(MsgTara20));
            tara->CmdCalStart_Click();
            tick();
            EXPECT_EQ(StatoTaratura, TaraStatoFineMessaggio);
        }
        // The end prompt pauses on Esc and discards on the second.
        tara->CmdCalCancel_Click();
        tara->CmdCalCancel_Click();
        ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 40));
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    }
}

// Accepting keeps the new model: a block-2 write asking for gas, then RUN on
// the next tick. A second run takes fresh copies.
TEST_F(TaraturaAuto, AcceptKeepsGasThenRunAndTheNextRunTakesFreshCopies)
{
    offsetVero(1.248);
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoFineMessaggio; }));
    tick();
    EXPECT_EQ(tara->Blk2Taratura.RichiestaAlim, 0);
    const int prima = banco.ecu.storico().size();
    tara->CmdCalStart_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 10));
    QList<QByteArray> dopo = banco.ecu.storico().mid(prima);
    dopo.erase(std::remove_if(dopo.begin(), dopo.end(),
                              [](const QByteArray& f) {
                                  // reads, the link's keep-alive and its watch of the line aside
                                  return uint8_t(f[3]) == CMD_READ_MEM1 || uint8_t(f[3]) == CMD_READ_MEM2
                                         || uint8_t(f[3]) == CMD_GET_ECO || f == MsgModoEcu();
                              }),
               dopo.end());
    ASSERT_EQ(dopo.size(), 2);
    EXPECT_EQ(uint8_t(dopo[0][3]), CMD_WRT_MEM2);
    EXPECT_EQ(uint8_t(dopo[0][4]), 3);
    EXPECT_EQ(dopo[1].toHex(), QByteArray("410204050042"));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[1]), 3); // on gas with the new model
    EXPECT_FALSE(EcuTenutaInSlave);
    EXPECT_EQ(banco.ecu.tabellaCorrezione[184], 1248);
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty()); // the new model is the car's now

    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoRiscaldamento; }, 20));
    EXPECT_EQ(tara->Blk2Taratura.RichiestaAlim, 3);
    EXPECT_FLOAT_EQ(tara->LineaModSalvata.Offset, 1.248f);
}

// Esc, Esc in TaraMin: blocks 3 (and 5 above firmware 132) back as at the
// start, block 2 on petrol with the ECU's own work counters, RUN.
TEST_F(TaraturaAuto, AbortInTaraMinRestoresTheStartCopies)
{
    for (const char* firmware : {"013315032009", "013215032009"}) {
        SCOPED_TRACE(firmware);
        banco.comm.FirmwareEcu = QString::fromLatin1(firmware) + QStringLiteral(" TQL16 VESKAR 6W4410");
        const bool nuovo = banco.comm.FirmwareEcuVersNum() > 132;
        const QByteArray blocco3 = banco.ecu.blocco3;
        const QByteArray blocco5 = banco.ecu.blocco5;
        ASSERT_TRUE(avvia());
        ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMin; }));
        // Meanwhile the ECU counted its work time, and blocks 3 and 5 changed.
        banco.ecu.blocco2[3] = char(0x55);
        banco.ecu.blocco2[7] = char(0x66);
        banco.ecu.blocco3[4] = char(uint8_t(banco.ecu.blocco3[4]) ^ 1);
        banco.ecu.blocco5[3] = char(uint8_t(banco.ecu.blocco5[3]) ^ 1);
        const QByteArray blocco5Cambiato = banco.ecu.blocco5;
        tick();
        tara->CmdCalCancel_Click();
        EXPECT_EQ(StatoTaratura, TaraStatoPausa);
        tick();
        tara->CmdCalCancel_Click();
        EXPECT_EQ(StatoTaratura, TaraStatoFine);
        ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 20));
        EXPECT_EQ(banco.ecu.blocco3, blocco3);
        EXPECT_EQ(banco.ecu.blocco5, nuovo ? blocco5 : blocco5Cambiato);
        EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 0);
        EXPECT_EQ(uint8_t(banco.ecu.blocco2[3]), 0x55);
        EXPECT_EQ(uint8_t(banco.ecu.blocco2[7]), 0x66);
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
        EXPECT_FALSE(EcuTenutaInSlave);
        EXPECT_FLOAT_EQ(LineaMod.Offset, 0.0f);
        EXPECT_TRUE(RecordTaraturaTutti().isEmpty()); // given back and read back
        tick();
        EXPECT_EQ(uint8_t(banco.ecu.blocco2[1]), 0); // on petrol
        banco.ecu.blocco5 = blocco5;
    }
}

// The stop gives the car back the table and blocks it held at the start,
// from the copy kept apart, whatever the scheduler renders from the line
// meanwhile (Timer2 runs inside the stop's waits): a table that is not the
// line's rendering comes back cell by cell, read back, and the page shows it.
// Running, paused and at the result prompt alike.
TEST_F(TaraturaAuto, TheStopGivesBackTheSavedTableNotTheLinesRendering)
{
    timer2 = true;
    offsetVero(1.248);
    // The car's table: this line's rendering with cells changed by hand.
    CalcolaCorrezione(TabCorrezione, LineaMod);
    ASSERT_TRUE(ScriviTabellaCorrezione(banco.comm, TabCorrezione));
    banco.ecu.tabellaCorrezione[5] += 7;
    banco.ecu.tabellaCorrezione[77] -= 3;
    banco.ecu.tabellaCorrezione[150] += 11;
    const auto proprie = banco.ecu.tabellaCorrezione;
    const QByteArray blocco3 = banco.ecu.blocco3;
    const QByteArray interruttori = banco.ecu.blocco2.mid(11, 2);
    struct Caso {
        const char* nome;
        int stato;
        int pausa; // ticks between the two Esc
    };
    for (const Caso& c : {Caso{"running", TaraStatoCicloMax, 0}, Caso{"paused", TaraStatoCicloMin, 6},
                          Caso{"result prompt", TaraStatoFineMessaggio, 0}}) {
        SCOPED_TRACE(c.nome);
        banco.ecu.tabellaCorrezione = proprie;
        ASSERT_TRUE(LeggiTabellaCorrezione(banco.comm));
        TabCorrezione = TabCorrezioneEcu;
        DisponiMatriceModDefault(LineaMod);
        ASSERT_TRUE(avvia());
        ASSERT_TRUE(corriFinoA([&c] { return StatoTaratura == c.stato; }));
        ASSERT_NE(banco.ecu.tabellaCorrezione, proprie); // the run's own line is in the ECU
        tara->CmdCalCancel_Click();
        for (int i = 0; i < c.pausa; ++i)
            avanti();
        tara->CmdCalCancel_Click();
        ASSERT_EQ(StatoTaratura, TaraStatoFine);
        ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 40));
        for (int i = 0; i < 20; ++i) // the scheduler's turns after the stop
            avanti();
        EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
        EXPECT_EQ(banco.ecu.tabellaCorrezione, proprie);
        EXPECT_EQ(banco.ecu.blocco3, blocco3);
        EXPECT_EQ(banco.ecu.blocco2.mid(11, 2), interruttori);
        // Read back equal: the record is closed; the page shows the ECU's table.
        EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
        EXPECT_EQ(TabellaInChunk(TabCorrezione), TabellaInChunk(TabCorrezioneEcu));
        ASSERT_TRUE(LeggiTabellaCorrezione(banco.comm));
        EXPECT_EQ(TabellaInChunk(TabCorrezione), TabellaInChunk(TabCorrezioneEcu));
        EXPECT_EQ(tara->Schermo.LblCalMsg,
                  TestoPropri(TestoProprio::TaraRiavuta) + QStringLiteral("\r\n\r\n") + MsgTara01);
    }
}

// A stop whose read-back differs from the saved copy says so on the page,
// and the record stays for the next connection.
TEST_F(TaraturaAuto, AStopReadBackThatDiffersIsSaidAndTheRecordStays)
{
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoAttesaMin; }, 40));
    banco.ecu.voceTabellaAlterata = 60;
    tara->CmdCalCancel_Click();
    tara->CmdCalCancel_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 40));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    const QList<RecordInSospeso> record = RecordTaraturaTutti();
    ASSERT_EQ(record.size(), 1);
    EXPECT_EQ(tara->Schermo.LblCalMsg,
              TestoPropri(TestoProprio::TaraNonRiletta).arg(DescriviFileCopie(record[0].percorso)));
    // The page shows the table as the ECU holds it.
    EXPECT_EQ(TabCorrezione[60], TabCorrezioneEcu[60]);
    banco.ecu.voceTabellaAlterata = -1;
}

// A calibration left in the car (a close with the ECU silent) is said at
// the next start and offered: Cancel writes nothing and the page says the
// settings stay kept, Yes gives the car its own settings back and says so, No starts a run whose accept settles the older
// record too, so that no connection offers to undo the accepted calibration.
TEST_F(TaraturaAuto, AStandingRecordIsOfferedAtTheStartAndTheAcceptSettlesIt)
{
    for (int i = 0; i < NumVociTabCorr; ++i)
        banco.ecu.tabellaCorrezione[size_t(i)] = int16_t(60 + i * 5);
    ASSERT_TRUE(LeggiTabellaCorrezione(banco.comm));
    TabCorrezione = TabCorrezioneEcu;
    const auto proprie = banco.ecu.tabellaCorrezione;
    const auto lascia = [this] {
        EXPECT_TRUE(avvia());
        EXPECT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoAttesaMin; }, 40));
        tara->LasciaAllaChiusura();
        vista.timer = false;
    };
    lascia();
    QList<RecordInSospeso> r = RecordTaraturaTutti();
    ASSERT_EQ(r.size(), 1);
    ASSERT_EQ(banco.ecu.modo(), ModoEcu::Slave);
    const QString domanda =
        TestoPropri(TestoProprio::TaraRecordAllAvvio).arg(DataCopie(r[0].quando), DescriviFileCopie(r[0].percorso));

    banco.caselle.boxes.clear();
    banco.caselle.answers = {MsgResult::Cancel};
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_EQ(banco.caselle.boxes[0].text, domanda);
    EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(banco.caselle.boxes[0].predefinito, MsgResult::Cancel);
    EXPECT_EQ(RecordTaraturaTutti().size(), 1);
    // What came of it, on the page.
    EXPECT_EQ(tara->Schermo.LblCalMsg,
              TestoPropri(TestoProprio::TaraRipristinoRifiutato).arg(DescriviFileCopie(r[0].percorso)));

    // Yes, and a table that does not read back as it was saved: said, kept.
    banco.ecu.voceTabellaAlterata = 60;
    banco.caselle.boxes.clear();
    banco.caselle.answers = {MsgResult::Yes};
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    ASSERT_EQ(banco.caselle.boxes.size(), 2u);
    EXPECT_EQ(banco.caselle.boxes[1].text,
              TestoPropri(TestoProprio::TaraRipristinoMancato).arg(DescriviFileCopie(r[0].percorso)));
    EXPECT_EQ(tara->Schermo.LblCalMsg, banco.caselle.boxes[1].text);
    EXPECT_EQ(RecordTaraturaTutti().size(), 1);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run); // not left in SLAVE
    banco.ecu.voceTabellaAlterata = -1;

    banco.caselle.boxes.clear();
    banco.caselle.answers = {MsgResult::Yes};
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(banco.ecu.tabellaCorrezione, proprie);
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
    ASSERT_EQ(banco.caselle.boxes.size(), 2u);
    EXPECT_EQ(banco.caselle.boxes[1].text,
              TestoPropri(TestoProprio::TaraRipristinoRiuscito).arg(DescriviFileCopie(r[0].percorso)));

    lascia();
    r = RecordTaraturaTutti();
    ASSERT_EQ(r.size(), 1);
    banco.caselle.boxes.clear();
    banco.caselle.answers = {MsgResult::No};
    offsetVero(1.248);
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoFineMessaggio; }));
    EXPECT_EQ(RecordTaraturaTutti().size(), 2); // the run's own, and the older one
    tara->CmdCalStart_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 10));
    EXPECT_EQ(banco.caselle.boxes.size(), 1u); // the start's question only
    EXPECT_EQ(banco.ecu.tabellaCorrezione[184], 1248);
    EXPECT_TRUE(RecordTaraturaPerEcu(MatricolaCollaudo(banco.comm.MemoDataCollaudo)).isEmpty());
    EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
}

// An accept whose record cannot be closed (BACKUP turned read-only since
// the start) says so in a box and on the page.
TEST_F(TaraturaAuto, AnAcceptWhoseRecordCannotBeClosedSaysSo)
{
    offsetVero(1.248);
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoFineMessaggio; }));
    const QList<RecordInSospeso> r = RecordTaraturaTutti();
    ASSERT_EQ(r.size(), 1);
    // A record that cannot be removed.
    QString record = r[0].percorso;
    record.replace(QRegularExpression(QStringLiteral("\\.ecu$")), QStringLiteral(".pending"));
    ASSERT_TRUE(QFile::remove(record));
    ASSERT_TRUE(QDir().mkpath(record + QStringLiteral("/x")));
    banco.caselle.boxes.clear();
    tara->CmdCalStart_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 10));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    const QString testo = TestoPropri(TestoProprio::TaraRecordNonChiuso).section(QLatin1Char('%'), 0, 0);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(testo)) << banco.caselle.boxes[0].text.toStdString();
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(DescriviFileCopie(r[0].percorso)));
    EXPECT_EQ(tara->Schermo.LblCalMsg, banco.caselle.boxes[0].text);
    QDir(record).removeRecursively();
}

// Going offline or closing in mid-run: the release runs the stop first, so
// the ECU ends in RUN on petrol with its blocks back; inside a running tick
// it asks for petrol before the RUN.
TEST_F(TaraturaAuto, ReleaseInMidRunLeavesTheEcuInRunOnPetrol)
{
    VistaPrincipale vistaMain;
    LogicaPrincipale logica{vistaMain};
    for (int stato : {int(TaraStatoCicloMax), int(TaraStatoCicloMin)}) {
        for (bool inTick : {false, true}) {
            SCOPED_TRACE(stato);
            SCOPED_TRACE(inTick);
            offsetVero(2.0);
            ASSERT_TRUE(avvia());
            ASSERT_TRUE(corriFinoA([stato] { return StatoTaratura == stato && Blk2.StatoAlim == 3; }));
            ASSERT_EQ(banco.ecu.modo(), ModoEcu::Slave);
            tara->Timer3Occupato = inTick;
            logica.RilasciaSlave();
            tara->Timer3Occupato = false;
            EXPECT_FALSE(EcuTenutaInSlave);
            EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
            EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 0);
            banco.corri(100'000);
            EXPECT_EQ(uint8_t(banco.ecu.blocco2[1]), 0);
            EXPECT_EQ(StatoTaratura, inTick ? TaraStatoFine : TaraStatoInattivo);
            ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 40));
        }
    }
}

// The engine stops in a TaraMax cycle, the hold counts three ticks, then Esc,
// Esc: the hold's countdown must not hold the next run, which takes its
// copies and puts the ECU in SLAVE.
TEST_F(TaraturaAuto, AnAbortDuringTheHoldLeavesTheNextRunFree)
{
    offsetVero(1.248);
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMax; }));
    guida = false;
    giri(0);
    for (int i = 0; i < 3; ++i)
        avanti();
    ASSERT_EQ(tara->Schermo.LblCalMsg, MsgTara19);
    tara->CmdCalCancel_Click();
    avanti();
    tara->CmdCalCancel_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 20));
    ASSERT_EQ(banco.ecu.modo(), ModoEcu::Run);
    ASSERT_FALSE(tara->TaraAvviata);

    guida = true;
    giri(900);
    avanti();
    avanti();
    ASSERT_TRUE(avvia());
    EXPECT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoAttesaMin; }, 20)) << StatoTaratura;
    EXPECT_TRUE(tara->TaraAvviata);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Slave);
    EXPECT_EQ(tara->ContatoreAttesa, 0);
    tara->CmdCalCancel_Click();
    tara->CmdCalCancel_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 20));
}

// Pause in a TaraMax cycle and resume: the cycle goes on with its counter
// and sums. Block-2 writes answered with an error are repeated and the state
// waits. A log that cannot be written is skipped with a line in the traffic
// log, and the run goes on.
TEST_F(TaraturaAuto, PauseKeepsTheCycleAndFailedFuelRequestsRepeat)
{
    offsetVero(1.248);
    banco.radice.write(QStringLiteral("BIN/TaraCorr.txt/x"), "blocks the log");
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([this] { return StatoTaratura == TaraStatoCicloMax && tara->Contatore == 2; }));
    const double somma = tara->TInjMisurato;
    EXPECT_GT(somma, 0.0);
    tara->CmdCalCancel_Click();
    for (int i = 0; i < 8; ++i)
        avanti();
    EXPECT_EQ(StatoTaratura, TaraStatoPausa);
    EXPECT_EQ(tara->Contatore, 2);
    EXPECT_EQ(tara->TInjMisurato, somma);
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoCicloMax);

    // The petrol request that ends the cycle is refused twice.
    banco.ecu.aggiungiGuasto(Guasto{TipoGuasto::Stato, CMD_WRT_MEM2, 2 * (banco.comm.NumReSendEffettivo() + 1), 1.0, 0xFE});
    const int scritte = scritture(CMD_WRT_MEM2);
    ASSERT_TRUE(corriFinoA([this] { return tara->Ciclo == 1; }, 60));
    EXPECT_GE(banco.ecu.risposteGuaste(TipoGuasto::Stato), 2);
    EXPECT_GT(scritture(CMD_WRT_MEM2), scritte);
    EXPECT_NEAR(tara->TInjMisurato, 5.248, 1e-9);
    EXPECT_EQ(tara->CorrezioneTara, 0.936);
    EXPECT_TRUE(banco.log().contains(QStringLiteral("TaraCorr.txt")));
    ASSERT_TRUE(corriFinoA([this] { return tara->Ciclo == 2; }, 200));
}

// The engine or the ECU not ready: the warm-up stops at once, a cycle after
// ten ticks of the hold's text; a configuration load skips the status reads.
TEST_F(TaraturaAuto, HoldAndStopWhenTheEngineOrTheEcuIsNotReady)
{
    // Engine stopped in the warm-up: the stop on the next tick.
    banco.ecu.automobile()->copione[0].tempVap = 40;
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoRiscaldamento; }, 20));
    avanti();
    EXPECT_EQ(StatoTaratura, TaraStatoRiscaldamento);
    EXPECT_TRUE(tara->Schermo.LblCalMsg.endsWith(QStringLiteral(" 40 < 50")));
    guida = false;
    giri(0);
    avanti();
    EXPECT_EQ(StatoTaratura, TaraStatoFine);
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 20));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);

    // SLAVE dropped in a cycle: the SLAVE text for ten ticks, then the stop.
    guida = true;
    giri(900);
    banco.ecu.automobile()->copione[0].tempVap = 60;
    avanti();
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoCicloMax; }));
    banco.ecu.impostaModo(ModoEcu::Run);
    int attese = 0;
    while (StatoTaratura == TaraStatoCicloMax && attese < 20) {
        avanti();
        ++attese;
        EXPECT_EQ(tara->Schermo.LblCalMsg, MsgTara31);
    }
    EXPECT_EQ(attese, 10);
    EXPECT_EQ(StatoTaratura, TaraStatoFine);
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 20));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 0);

    // A configuration being loaded: the ticks send no status reads.
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoAttesaMin; }, 20));
    vista.caricamento = true;
    const int letture = banco.ecu.richieste(CMD_READ_MEM1) + banco.ecu.richieste(CMD_READ_MEM2);
    for (int i = 0; i < 4; ++i)
        avanti();
    EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM1) + banco.ecu.richieste(CMD_READ_MEM2), letture);
    EXPECT_EQ(StatoTaratura, TaraStatoAttesaMin);
}

} // namespace

// Status reads lost or spoiled now and then: the gate works on the last
// values read, and the run ends as on a clean line.
TEST_F(TaraturaAuto, LostAndSpoiledStatusReadsLeaveTheRunAsOnACleanLine)
{
    offsetVero(1.248);
    for (const int cmd : {int(CMD_READ_MEM1), int(CMD_READ_MEM2)}) {
        banco.ecu.aggiungiGuasto(Guasto{TipoGuasto::Perso, cmd, -1, 0.1});
        banco.ecu.aggiungiGuasto(Guasto{TipoGuasto::CheckSum, cmd, -1, 0.1});
    }
    ASSERT_TRUE(avvia());
    ASSERT_TRUE(corriFinoA([] { return StatoTaratura == TaraStatoFineMessaggio || StatoTaratura == TaraStatoEsito; }, 4000));
    EXPECT_GT(banco.ecu.risposteGuaste(TipoGuasto::Perso) + banco.ecu.risposteGuaste(TipoGuasto::CheckSum), 0);
    banco.ecu.azzeraGuasti();
    EXPECT_EQ(StatoTaratura, TaraStatoFineMessaggio);
    tick();
    const QStringList r = registro();
    EXPECT_EQ(conta(r, QStringLiteral("TaraMax Ciclo ")), 3);
    EXPECT_EQ(conta(r, QStringLiteral("TaraMin Ciclo ")), 4);
    EXPECT_EQ(banco.ecu.tabellaCorrezione[184], 1248);
    EXPECT_EQ(banco.ecu.tabellaCorrezione[187], 24);
    tara->CmdCalCancel_Click();
    tara->CmdCalCancel_Click();
    ASSERT_TRUE(corriFinoA([this] { return !vista.timer; }, 40));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
}
