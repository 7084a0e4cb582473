// The main window's timer logic against the simulated ECU through the real
// link, on the virtual clock: the firmware check's outcomes, the polling once
// accepted, and an edit of block 3 travelling to the ECU.

#include "mainwindow/BancoFirmware.h"
#include "support/AlPostoDelFile.h"

namespace {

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
        {"newer file, update left untouched", -1, 0, nullptr, EsitoAggiornamento::NonAvviato, false, true, 1,
         "The ECU's firmware is older"},
        {"newer file, update broken off", -1, 0, nullptr, EsitoAggiornamento::Interrotto, false, true, 1,
         "The firmware update did not complete"},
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
        {"erased in its boot loader, recovery declined",
         [&] {
             banco.ecu.cancellaFlash();
             banco.ecu.impostaModo(ModoEcu::Scrittura);
         },
         MsgResult::No, false},
        {"flash-write mode, flash whole", [&] { banco.ecu.impostaModo(ModoEcu::Scrittura); }, MsgResult::Yes, true},
        {"programming mode, update fails", [&] { banco.ecu.impostaModo(ModoEcu::Programmazione); }, MsgResult::Yes,
         false},
        {"mode unreadable, normal reads refused",
         [&] {
             banco.ecu.impostaModo(ModoEcu::Programmazione);
             banco.ecu.aggiungiGuasto({TipoGuasto::Stato, CMD_READ_MEM_ZONE});
         },
         MsgResult::Yes, true},
        {"boot loader with its identity written", [&] { banco.ecu.interrompiAggiornamento(0xFFFFFC); }, MsgResult::Yes,
         true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        banco.caselle.answers = {c.risposta};
        vista.aggiornamenti = vista.recuperi = 0;
        vista.accettaAggiornamento = c.accettata;
        c.prepara();
        finoA([&] { return RichiestaUscita || FirmwareVerificato; }, 3'000'000);
        // A recovery that did not complete says that the program ends.
        ASSERT_EQ(banco.caselle.boxes.size(), c.accettata || c.risposta == MsgResult::No ? 1u : 2u);
        EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(banco.caselle.boxes[0].predefinito, MsgResult::No);
        // No settings of this car on disk: the question says so.
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains("factory settings"));
        EXPECT_EQ(banco.caselle.boxes[0].title, " Firmware ");
        EXPECT_EQ(vista.recuperi, c.risposta == MsgResult::Yes ? 1 : 0);
        EXPECT_EQ(vista.aggiornamenti, vista.recuperi);
        EXPECT_EQ(FirmwareVerificato, c.accettata);
        EXPECT_EQ(RichiestaUscita, !c.accettata);
        banco.ecu.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        banco.ecu.impostaModo(ModoEcu::Run);
        banco.ecu.azzeraGuasti();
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

// A firmware file there that cannot be read (a FIFO, a folder, a file whose
// reads fail) ends the program too, saying why instead of calling it
// missing, and never makes the check wait.
TEST_F(LogicaConEcu, UnreadableFileEndsTheProgramSayingWhy)
{
    for (AlPostoDelFile cosa : {AlPostoDelFile::Fifo, AlPostoDelFile::Cartella, AlPostoDelFile::Illeggibile}) {
        SCOPED_TRACE(NomeAlPosto(cosa));
        RichiestaUscita = false;
        banco.caselle.boxes.clear();
        const QString p = banco.radice.path(QStringLiteral("BIN/6W4410_C.frh"));
        const std::unique_ptr<GuardiaFifo> guardia = MettiAlPosto(p, cosa);
        finoA([&] { return RichiestaUscita; }, LogicaPrincipale::PeriodoFileFirmwareSenzaEcu + 100'000);
        if (guardia) {
            EXPECT_FALSE(guardia->sbloccata()) << "the check waited on the FIFO";
        }
        EXPECT_TRUE(RichiestaUscita);
        EXPECT_FALSE(FirmwareVerificato);
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        const QString testo = banco.caselle.boxes.back().text;
        EXPECT_TRUE(testo.startsWith(PathFirmwareDefault + " \r\nThe firmware file cannot be read: ")) << testo.toStdString();
        EXPECT_FALSE(testo.contains(QStringLiteral("MISSING")));
    }
}

// Flash ranges that cannot be taken are said once, naming BIN/Flash.ini;
// the ECU is not accepted, and the program goes on.
TEST_F(LogicaConEcu, FlashRangesThatCannotBeTakenAreSaidAndNoEcuIsAccepted)
{
    struct Caso {
        const char* nome;
        std::function<std::unique_ptr<GuardiaFifo>(const QString&)> danno;
    };
    const Caso casi[] = {
        {"a FIFO", [](const QString& p) { return MettiAlPosto(p, AlPostoDelFile::Fifo); }},
        {"a folder", [](const QString& p) { return MettiAlPosto(p, AlPostoDelFile::Cartella); }},
        {"empty", [this](const QString&) { banco.radice.write("BIN/Flash.ini", ""); return nullptr; }},
        {"junk", [this](const QString&) { banco.radice.write("BIN/Flash.ini", "no ranges here\r\n"); return nullptr; }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        const std::unique_ptr<GuardiaFifo> guardia = c.danno(banco.radice.path(QStringLiteral("BIN/Flash.ini")));
        banco.caselle.boxes.clear();
        finoA([] { return FirmwareVerificato || RichiestaUscita; }, 3'000'000);
        if (guardia) {
            EXPECT_FALSE(guardia->sbloccata()) << "the check waited on the FIFO";
        }
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_FALSE(RichiestaUscita);
        ASSERT_EQ(banco.caselle.boxes.size(), 1u) << "said once, though the check runs on";
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains(banco.radice.path(QStringLiteral("BIN/Flash.ini"))));
        EXPECT_EQ(banco.caselle.boxes[0].title, " Firmware ");
        QFile::remove(banco.radice.path(QStringLiteral("BIN/Flash.ini")));
        QDir(banco.radice.path(QStringLiteral("BIN/Flash.ini"))).removeRecursively();
        QFile spedito(QStringLiteral(VT_DATA_DIR "/BIN/Flash.ini"));
        ASSERT_TRUE(spedito.open(QIODevice::ReadOnly));
        banco.radice.write("BIN/Flash.ini", spedito.readAll());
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
    // An edit of the line: a table the ECU does not hold.
    LineaMod.Offset += 3 * PassoTempoGas;
    RitardoScritturaTabCorr = 2.0;
    ASSERT_TRUE(finoA([] { return RitardoScritturaTabCorr == 10.0; }, 3'000'000));
    banco.ecu.azzeraGuasti();
    banco.ecu.azzeraConteggi();
    ASSERT_TRUE(finoA([] { return RitardoScritturaTabCorr == 0; }, 5'000'000));
    EXPECT_GE(banco.ecu.richieste(CMD_WRT_TBL_COR), 1);
}

TEST_F(AggiornamentoConEcu, OlderEcuIsUpdatedWithItsOwnSettingsAndBlockFiveFromTheFactoryFile)
{
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 60'000'000))
        << (banco.caselle.boxes.empty() ? std::string() : banco.caselle.boxes.back().text.toStdString());
    EXPECT_EQ(vista.aggiornamenti, 1);
    // Nothing asked of block 5 before the switch to programming mode.
    for (const QByteArray& f : banco.ecu.storico()) {
        if (uint8_t(f[3]) == CMD_SET_ECU_PRG)
            break;
        EXPECT_NE(uint8_t(f[3]), CMD_READ_MEM5);
    }
    EXPECT_EQ(banco.ecu.blocco5, blocco5Fabbrica());
    EXPECT_EQ(banco.comm.FirmwareEcuVersNum(), 135);
    EXPECT_TRUE(ecuComePrima());
    // The settings stay on disk, the record is gone.
    EXPECT_EQ(copieSuDisco().size(), 1);
    EXPECT_TRUE(copieSuDisco().value(0).startsWith("TQL16_0000000A01_"));
    EXPECT_TRUE(CopieInSospeso().isEmpty());
    EXPECT_FALSE(RichiestaUscita);
    EXPECT_TRUE(banco.caselle.boxes.empty());
}

TEST_F(AggiornamentoConEcu, AbandonedUpdateIsRecoveredAtTheNextStartWithTheCarsOwnSettings)
{
    struct Caso {
        const char* nome;
        std::function<void()> guasto;
        std::vector<MsgResult> risposte; // at the update
        bool scelta; // the start shows the records to choose from; else a Yes/No question
        int fileDopo; // settings files on disk after the recovery
    };
    const Caso casi[] = {
        // The ECU stays in its boot loader and cannot tell its test data:
        // the installer picks the saved settings among the records.
        {"cancel at the last zone",
         [&] {
             Guasto g{TipoGuasto::Perso, CMD_WRT_FLASH_ZONE};
             g.zona = 0xFFFF80;
             banco.ecu.aggiungiGuasto(g);
         },
         {MsgResult::Cancel}, true, 1},
        // New firmware runs, the settings did not all go back: the record
        // names this ECU by its test data, so the settings in hand are its
        // own and nothing more is saved before it is erased again.
        {"configuration refused", [&] { banco.ecu.aggiungiGuasto({TipoGuasto::Stato, CMD_WRT_MEM3}); }, {}, false, 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        c.guasto();
        banco.caselle.answers = c.risposte;
        ASSERT_TRUE(finoA([] { return RichiestaUscita; }, 120'000'000));
        // The program ends saying why, and where the settings are.
        ASSERT_FALSE(banco.caselle.boxes.empty());
        EXPECT_TRUE(banco.caselle.boxes.back().text.startsWith("The firmware update did not complete"));
        ASSERT_EQ(CopieInSospeso().size(), 1);
        EXPECT_TRUE(banco.caselle.boxes.back().text.contains(sottoRadice(CopieInSospeso()[0])));

        riavvia();
        banco.caselle.answers = {MsgResult::Yes};
        banco.scelte.risposte = {0};
        ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 120'000'000))
            << (banco.caselle.boxes.empty() ? std::string() : banco.caselle.boxes.back().text.toStdString());
        const QString domanda = c.scelta ? banco.scelte.scelte.at(0).testo + banco.scelte.scelte.at(0).voci.join("")
                                         : banco.caselle.boxes.at(0).text;
        EXPECT_EQ(banco.scelte.scelte.size(), c.scelta ? 1u : 0u);
        EXPECT_EQ(banco.caselle.boxes.size(), c.scelta ? 0u : 1u);
        if (!c.scelta) {
            EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNoCancel);
            EXPECT_TRUE(domanda.contains("did not complete"));
        }
        EXPECT_TRUE(domanda.contains("0000000A01"));
        EXPECT_EQ(vista.recuperi, 1);
        EXPECT_TRUE(ecuComePrima());
        EXPECT_EQ(banco.ecu.blocco5, blocco5Fabbrica());
        EXPECT_EQ(banco.comm.FirmwareEcuVersNum(), 135);
        EXPECT_TRUE(CopieInSospeso().isEmpty());
        EXPECT_EQ(copieSuDisco().size(), c.fileDopo);
        EXPECT_FALSE(RichiestaUscita);
    }
}

// A blank car's update breaks in the write-back right after the correction
// table's second part; after a second the same car, or a blank twin set up
// from the same file (blocks 2 and 3 as the car's, its own table and block
// 5), answers, and Yes lets it be written; its read-back then differs (the
// test data, or a table entry, stored otherwise) and the program ends. What
// the box calls the car's settings is the update's own file, read from the
// car before its erase; what the window saved of the car on the line is named
// for what it is: the twin's own settings, with a record of their own, or the
// state the update had left in its own car (half of its table erased), kept
// as a file that nothing offers. At the next start, with the car on the line,
// the chooser shows the update's own file first.
TEST_F(AggiornamentoConEcu, AFailedReadBackAfterABreakNamesTheUpdatesOwnFileAsTheCarsSettings)
{
    struct Caso {
        const char* nome;
        bool gemella;
        std::function<void(EcuSim&)> guasto; // on the car that answers after the break
    };
    const Caso casi[] = {
        {"the same car, its test data stored otherwise", false, [](EcuSim& e) { e.collaudoAlterato = true; }},
        {"the same car, a table entry stored otherwise", false, [](EcuSim& e) { e.voceTabellaAlterata = 100; }},
        {"its twin, its test data stored otherwise", true, [](EcuSim& e) { e.collaudoAlterato = true; }},
        {"its twin, a table entry stored otherwise", true, [](EcuSim& e) { e.voceTabellaAlterata = 100; }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
        banco.ecu.cancellazioneAzzeraTabella = true;
        banco.ecu.collaudoAlterato = false;
        banco.ecu.voceTabellaAlterata = -1;
        ricorda();
        EcuSim b;
        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        b.chiave = b.motoreAcceso = false;
        b.datiCollaudo = banco.ecu.datiCollaudo;
        b.blocco2 = banco.ecu.blocco2;
        b.blocco3 = banco.ecu.blocco3;
        b.blocco5[5] = char(uint8_t(b.blocco5[5]) ^ 0x03);
        for (int n = 0; n < 192; ++n)
            b.tabellaCorrezione[n] = int16_t(7 - n);
        const std::array<int16_t, 192> tabellaB = b.tabellaCorrezione;
        EcuSim* verso = c.gemella ? &b : &banco.ecu;
        double collegaUs = -1;
        const auto timer = banco.aOgniPasso;
        banco.aOgniPasso = [&, timer] {
            timer();
            if (collegaUs < 0 && banco.comm.ComState == ComPronto && banco.ecu.richieste(CMD_WRT_TBL_COR) >= 2) {
                c.guasto(*verso);
                banco.suCom.erase(1);
                collegaUs = TempoMicrosecondi() + 1e6;
            }
            if (collegaUs > 0 && TempoMicrosecondi() >= collegaUs) {
                banco.suCom[1] = verso;
                collegaUs = 0;
            }
        };
        QString fileAuto, messaggio;
        QStringList copie;
        vista.dopoAvanti = [&](AggiornamentoFirmware& a) {
            fileAuto = a.PercorsoCopie();
            copie = a.CopieProprieRipristino();
            messaggio = a.Stato.messaggio;
        };
        banco.caselle.answers = {MsgResult::Yes};
        ASSERT_TRUE(finoA([] { return RichiestaUscita; }, 120'000'000));
        vista.dopoAvanti = nullptr;
        ASSERT_EQ(collegaUs, 0) << "the break never came";
        ASSERT_FALSE(fileAuto.isEmpty());
        ASSERT_EQ(copie.size(), 1) << messaggio.toStdString();
        const QString copia = copie[0];
        CopieUpdate tenute;
        ASSERT_EQ(LeggiCopie(copia, tenute), StatoCopie::Valide);
        // What the car on the line held: the twin's own table, or its own
        // car's first two parts written and the rest erased.
        QByteArray atteso;
        for (int n = 0; n < 192; ++n) {
            const int16_t v = c.gemella ? tabellaB[size_t(n)] : n < 96 ? tabella[size_t(n)] : int16_t(0);
            atteso.append(char(uint16_t(v) & 0xFF));
            atteso.append(char(uint16_t(v) >> 8));
        }
        EXPECT_EQ(tenute.tabella, atteso);

        // The window: the update's own file named as what stays, before the
        // copy, and the copy as what it is.
        const qsizetype propria = messaggio.indexOf(
            TestoPropri(TestoProprio::AggRecordResta).arg(DescriviFileCopie(fileAuto)));
        // (The state the update left is named by its path alone.)
        const QString nomeCopia = c.gemella ? DescriviFileCopie(copia) : NomeFileCopie(copia);
        const QString comeCopia = TestoPropri(c.gemella ? TestoProprio::AggCopieProprieRipristino
                                                        : TestoProprio::AggStatoLasciato)
                                      .arg(nomeCopia);
        EXPECT_GE(propria, 0) << messaggio.toStdString();
        EXPECT_GT(messaggio.indexOf(comeCopia), propria) << messaggio.toStdString();

        // The box: the update's own file is the car's settings; the copy is
        // named for what it is.
        ASSERT_FALSE(banco.caselle.boxes.empty());
        const QString box = banco.caselle.boxes.back().text;
        EXPECT_TRUE(box.startsWith(TestoPropri(TestoProprio::UscitaInterrotta).arg(DescriviFileCopie(fileAuto))))
            << box.toStdString();
        EXPECT_TRUE(box.contains(TestoPropri(c.gemella ? TestoProprio::UscitaCopiaConfermata
                                                       : TestoProprio::UscitaStatoLasciato)
                                     .arg(nomeCopia)))
            << box.toStdString();

        // The records: the update's own stands; the twin's copy stands with a
        // record of its own; the state the update left has none, its file
        // kept.
        EXPECT_TRUE(CopieInSospeso().contains(fileAuto));
        EXPECT_EQ(CopieInSospeso().contains(copia), c.gemella);
        EXPECT_TRUE(QFileInfo::exists(copia));

        // The next start, the car on the line: the update's own file first.
        riavvia();
        banco.suCom[1] = verso;
        const bool scelta = finoA([&] { return !banco.scelte.scelte.empty(); }, 60'000'000);
        banco.suCom[1] = &banco.ecu;
        ASSERT_TRUE(scelta);
        const QStringList righe = banco.scelte.scelte[0].voci;
        ASSERT_FALSE(righe.isEmpty());
        EXPECT_TRUE(righe[0].contains(NomeFileCopie(fileAuto))) << righe.join('\n').toStdString();
        bool copiaOfferta = false;
        for (const QString& r : righe)
            copiaOfferta = copiaOfferta || r.contains(NomeFileCopie(copia));
        EXPECT_EQ(copiaOfferta, c.gemella) << righe.join('\n').toStdString();
    }
}

TEST_F(AggiornamentoConEcu, EcuInItsBootLoaderIsOfferedTheRecoveryAndRestored)
{
    // Flash-write state, identity written, reset vectors erased; no saved
    // settings: the question says the factory settings replace the car's.
    banco.ecu.impostaIdentita(135, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
    banco.ecu.interrompiAggiornamento(0xFFFFFC);
    banco.caselle.answers = {MsgResult::Yes};
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 60'000'000));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(TestoPropri(TestoProprio::RecProgrammazione)));
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(TestoPropri(TestoProprio::RecFabbrica)));
    EXPECT_EQ(vista.recuperi, 1);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(banco.ecu.leggiFlash(0xFFFFFC, 4), QByteArray::fromHex("00FF8000"));
    EXPECT_TRUE(finoA([&] { return banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 3'000'000)); // polled
    EXPECT_FALSE(RichiestaUscita);
}

TEST_F(AggiornamentoConEcu, SettingsOfOneEcuNeverReachAnother)
{
    // ECU A is updated.
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 60'000'000));
    const QByteArray bloccoA = banco.ecu.blocco3;

    // Then ECU B, erased in its programming mode, in the same run: nothing
    // of A's, the factory settings after the question that says so.
    EcuSim b;
    b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
    b.cancellaFlash();
    b.impostaModo(ModoEcu::Programmazione);
    b.impostaMatricola("0000000B02");
    b.blocco3[2] = 77;
    banco.ecu = b;
    banco.caselle.answers = {MsgResult::Yes};
    banco.comm.ComState = ComChiuso;
    ASSERT_TRUE(finoA([] { return !FirmwareVerificato; }, 1'000'000));
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 60'000'000));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains("factory settings"));
    EXPECT_FALSE(banco.caselle.boxes[0].text.contains("0000000A01"));
    EXPECT_TRUE(vista.piano.copie.isEmpty());
    EXPECT_NE(banco.ecu.blocco3, bloccoA);
    EXPECT_TRUE(banco.ecu.datiCollaudo.endsWith("0000000B02"));
    EXPECT_EQ(banco.ecu.richieste(CMD_WRIT_DCOL), 0);
}

// An ECU whose identity names another product is refused whatever record
// stands for its serial: neither asked about nor flashed.
TEST_F(AggiornamentoConEcu, AnotherProductIsRefusedWhateverRecordNamesIt)
{
    struct Caso {
        const char* nome;
        int versione, mese;
        QByteArray collaudo; // "" keeps the ECU's serial
    };
    const Caso casi[] = {
        {"older version", 132, 3, {}},
        {"newer version", 140, 3, {}},
        {"identity that reads as unusable", 132, 13, {}},
        {"blank test data, a record of blank test data", 132, 3, QByteArray(16, char(0xFF))},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.impostaIdentita(c.versione, 15, c.mese, 2010, QByteArray(" TQL16 VESKAR 9X9999"));
        if (!c.collaudo.isEmpty())
            banco.ecu.datiCollaudo = c.collaudo;
        salvaRecord(banco.ecu.datiCollaudo);
        banco.ecu.azzeraConteggi();
        const int aperture = banco.porte.com.openCalls;
        vista.aggiornamenti = 0;
        banco.corri(5'000'000);
        // At most the box that every 22nd refusal shows.
        for (const auto& box : banco.caselle.boxes)
            EXPECT_TRUE(box.text.startsWith("OTHER")) << box.text.toStdString();
        EXPECT_EQ(vista.aggiornamenti, 0);
        EXPECT_TRUE(nullaScritto());
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_FALSE(RichiestaUscita);
        EXPECT_GE(banco.porte.com.openCalls, aperture + 2); // reopened and refused again
        EXPECT_EQ(CopieInSospeso().size(), 1);
    }
}

// A sound ECU whose test data say nothing is shown every record that could
// be its own; Cancel (what Enter does) writes nothing, closes nothing, and
// the program goes on with the car as it is. Nothing offers it the factory
// settings.
TEST_F(AggiornamentoConEcu, BlankTestDataNeverMatchARecordAndASoundCarIsNotLockedOut)
{
    for (const char vuoto : {'\xFF', '\0'}) {
        SCOPED_TRACE(int(uint8_t(vuoto)));
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        // The record of ECU A, whose test data were blank too.
        banco.ecu.datiCollaudo = QByteArray(16, vuoto);
        const QString record = salvaRecord(banco.ecu.datiCollaudo);
        // ECU B: sound, the file's firmware, its own settings.
        banco.ecu.impostaIdentita(file.versione, file.giorno, file.mese, file.anno, file.testo);
        banco.ecu.blocco3[2] = 99;
        ricorda();
        banco.ecu.azzeraConteggi();
        ASSERT_TRUE(finoA([&] { return FirmwareVerificato && banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 5'000'000))
            << (banco.caselle.boxes.empty() ? std::string() : banco.caselle.boxes.back().text.toStdString());
        EXPECT_TRUE(banco.caselle.boxes.empty());
        ASSERT_EQ(banco.scelte.scelte.size(), 1u);
        const auto& scelta = banco.scelte.scelte[0];
        EXPECT_TRUE(scelta.testo.contains(TestoPropri(TestoProprio::AggNonLoDice)));
        EXPECT_TRUE(scelta.testo.contains(TestoPropri(TestoProprio::AggFunzionante)));
        EXPECT_TRUE(scelta.testo.contains(TestoPropri(TestoProprio::RecAnnullaProsegue)));
        // Its settings, or closing the record: both name the file.
        ASSERT_EQ(scelta.voci.size(), 2);
        EXPECT_TRUE(scelta.voci[0].contains(sottoRadice(record)));
        EXPECT_TRUE(scelta.voci[1].contains(sottoRadice(record)));
        EXPECT_TRUE(scelta.voci[0].contains(TestoPropri(TestoProprio::AggSenzaMatricola)));
        EXPECT_FALSE(scelta.voci[0].contains(QChar(0xFF)));
        EXPECT_FALSE(scelta.voci[0].contains(QChar(0)));
        EXPECT_EQ(vista.aggiornamenti, 0);
        EXPECT_TRUE(nullaScritto());
        EXPECT_TRUE(ecuComePrima());
        EXPECT_FALSE(RichiestaUscita);
        EXPECT_EQ(CopieInSospeso(), QStringList{record});
    }
}

// A sound ECU named by the record of its own unfinished update is offered the
// recovery; Cancel leaves it running as it is, with the record kept, and No
// closes the record, writing nothing.
TEST_F(AggiornamentoConEcu, SoundEcuNamedByItsRecordKeepsRunningWhenTheRecoveryIsDeclined)
{
    banco.ecu.impostaIdentita(file.versione, file.giorno, file.mese, file.anno, file.testo);
    const QString record = salvaRecord(banco.ecu.datiCollaudo);
    banco.ecu.blocco3[2] = 99; // set since
    ricorda();
    for (const MsgResult risposta : {MsgResult::Cancel, MsgResult::No}) {
        riavvia();
        banco.caselle.answers = {risposta};
        ASSERT_TRUE(finoA([&] { return FirmwareVerificato && banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 5'000'000));
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(banco.caselle.boxes[0].predefinito, MsgResult::Cancel);
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains("did not complete"));
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains(sottoRadice(record)));
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains(TestoPropri(TestoProprio::RecOpzioniProprie)));
        EXPECT_EQ(vista.aggiornamenti, 0);
        EXPECT_TRUE(nullaScritto());
        EXPECT_TRUE(ecuComePrima());
        EXPECT_FALSE(RichiestaUscita);
        EXPECT_EQ(CopieInSospeso().isEmpty(), risposta == MsgResult::No);
        EXPECT_TRUE(QFileInfo::exists(record));
    }
}

// Cancel at the last zone, then at the next start the factory settings
// chosen for the ECU in its boot loader: a choice that names no record
// closes none. Once the ECU runs again it tells its serial, its own record
// is offered, and No closes it; the start after that is quiet.
TEST_F(AggiornamentoConEcu, FactoryChoiceClosesNoRecordUntilTheInstallerClosesItByName)
{
    Guasto g{TipoGuasto::Perso, CMD_WRT_FLASH_ZONE};
    g.zona = 0xFFFF80;
    banco.ecu.aggiungiGuasto(g);
    banco.caselle.answers = {MsgResult::Cancel};
    ASSERT_TRUE(finoA([] { return RichiestaUscita; }, 120'000'000));
    ASSERT_EQ(CopieInSospeso().size(), 1);
    const QString record = CopieInSospeso()[0];

    riavvia();
    banco.scelte.risposte = {1}; // the factory settings
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 120'000'000))
        << (banco.caselle.boxes.empty() ? std::string() : banco.caselle.boxes.back().text.toStdString());
    ASSERT_EQ(banco.scelte.scelte.size(), 1u);
    const QStringList voci = banco.scelte.scelte[0].voci;
    ASSERT_EQ(voci.size(), 2);
    EXPECT_TRUE(voci[0].contains(sottoRadice(record)));
    EXPECT_EQ(voci[1], TestoPropri(TestoProprio::RecVoceFabbrica));
    EXPECT_TRUE(banco.caselle.boxes.empty());
    EXPECT_TRUE(vista.piano.copie.isEmpty());
    EXPECT_TRUE(vista.piano.record.isEmpty());
    EXPECT_NE(banco.ecu.blocco3, blocco3); // the factory block 3
    EXPECT_EQ(CopieInSospeso(), QStringList{record});

    // The installer sets the car up again and closes the record it is
    // asked about by name.
    banco.ecu.blocco3[2] = 99;
    ricorda();
    riavvia();
    banco.caselle.answers = {MsgResult::No};
    ASSERT_TRUE(finoA([&] { return FirmwareVerificato && banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 5'000'000));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(sottoRadice(record)));
    EXPECT_TRUE(CopieInSospeso().isEmpty());
    EXPECT_TRUE(nullaScritto());
    riavvia();
    ASSERT_TRUE(finoA([&] { return FirmwareVerificato && banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 5'000'000));
    EXPECT_TRUE(banco.caselle.boxes.empty());
    EXPECT_TRUE(banco.scelte.scelte.empty());
    EXPECT_EQ(vista.aggiornamenti, 0);
    EXPECT_TRUE(ecuComePrima());
}

// A settings file that cannot be read is named as damaged, or as missing,
// below the installation root; for the ECU in its boot loader its row offers
// the factory settings and closes that record once verified; the plain
// factory row closes none, and Cancel writes nothing and ends the program.
TEST_F(AggiornamentoConEcu, DamagedSettingsFileIsNamedAndTheInstallerDecidesItsRecord)
{
    struct Caso {
        const char* nome;
        std::function<void(const QString&)> danno;
        TestoProprio come;
        int scelta; // 0 its row, 1 the factory row, -1 nothing
    };
    auto riscrivi = [](const QString& p, const std::function<QByteArray(const QByteArray&)>& f) {
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray d = f(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(d);
    };
    const Caso casi[] = {
        {"cut short, its row",
         [&](const QString& p) { riscrivi(p, [](const QByteArray& t) { return t.left(t.size() / 2); }); },
         TestoProprio::RecFileDanneggiato, 0},
        {"one digit changed, the factory row",
         [&](const QString& p) {
             riscrivi(p, [](const QByteArray& t) {
                 QByteArray d = t;
                 const qsizetype i = d.indexOf("[Block3]\r\n") + 12;
                 d[i] = d[i] == '0' ? '1' : '0';
                 return d;
             });
         },
         TestoProprio::RecFileDanneggiato, 1},
        {"deleted, nothing", [](const QString& p) { QFile::remove(p); }, TestoProprio::RecFileMancante, -1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        vista.aggiornamenti = vista.recuperi = 0;
        banco.ecu.interrompiAggiornamento(); // the boot loader an update left
        const QString record = salvaRecord(banco.ecu.datiCollaudo);
        c.danno(record);
        banco.ecu.azzeraConteggi();
        banco.scelte.risposte = {c.scelta};
        ASSERT_TRUE(finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000));
        ASSERT_EQ(banco.scelte.scelte.size(), 1u);
        const QStringList voci = banco.scelte.scelte[0].voci;
        ASSERT_EQ(voci.size(), 2);
        EXPECT_TRUE(voci[0].contains(sottoRadice(record))) << voci[0].toStdString();
        EXPECT_TRUE(voci[0].contains(TestoPropri(c.come)));
        EXPECT_TRUE(voci[0].contains("0000000A01")); // the serial the record carries
        EXPECT_TRUE(banco.scelte.scelte[0].testo.contains(TestoPropri(TestoProprio::RecAnnullaFine)));
        EXPECT_EQ(vista.recuperi, c.scelta >= 0 ? 1 : 0);
        EXPECT_EQ(FirmwareVerificato, c.scelta >= 0);
        EXPECT_EQ(RichiestaUscita, c.scelta < 0); // no sound firmware otherwise
        EXPECT_EQ(CopieInSospeso().isEmpty(), c.scelta == 0);
        if (c.scelta >= 0) {
            EXPECT_TRUE(vista.piano.copie.isEmpty());
            EXPECT_EQ(banco.ecu.blocco5, blocco5Fabbrica());
        } else {
            EXPECT_TRUE(nullaScritto());
        }
    }
}

// An update that failed after the flash, retried with another ECU on the
// line: nothing of A's reaches B, A's record stays, and B is then looked at
// as at start: its own update, its own settings saved first.
TEST_F(AggiornamentoConEcu, RetryWithAnotherEcuLeavesItsSettingsAloneAndItIsUpdatedAsAtStart)
{
    banco.ecu.zonaMalScritta = 0xFF9000;
    EcuSim b = banco.ecu;
    b.zonaMalScritta = -1;
    b.impostaMatricola("0000000B02");
    b.blocco3[2] = 77;
    for (int n = 0; n < 184; ++n)
        b.tabellaCorrezione[n] = int16_t(n);
    const QByteArray blocco3B = b.blocco3;
    const auto tabellaB = b.tabellaCorrezione;
    int finestre = 0;
    vista.dopoAvanti = [&](AggiornamentoFirmware& a) {
        if (++finestre > 1)
            return;
        ASSERT_EQ(a.Esito(), EsitoAggiornamento::Interrotto) << a.Stato.messaggio.toStdString();
        banco.suCom[1] = &b; // the cable moves to B
        a.Avanti();
        a.Avanti();
        EXPECT_EQ(a.Esito(), EsitoAggiornamento::AltraEcu) << a.Stato.messaggio.toStdString();
    };
    ASSERT_TRUE(finoA([] { return FirmwareVerificato && !LetturaIniziale; }, 120'000'000))
        << (banco.caselle.boxes.empty() ? std::string() : banco.caselle.boxes.back().text.toStdString());
    EXPECT_EQ(vista.aggiornamenti, 2);
    EXPECT_EQ(vista.recuperi, 0);
    EXPECT_FALSE(RichiestaUscita);
    // B: updated with its own settings.
    EXPECT_EQ(b.blocco3, blocco3B);
    EXPECT_EQ(b.tabellaCorrezione, tabellaB);
    EXPECT_TRUE(b.datiCollaudo.endsWith("0000000B02"));
    EXPECT_EQ(banco.comm.FirmwareEcuVersNum(), 135);
    // A's record stands; B's closed.
    const QStringList sospesi = CopieInSospeso();
    ASSERT_EQ(sospesi.size(), 1);
    EXPECT_TRUE(QFileInfo(sospesi[0]).fileName().startsWith("TQL16_0000000A01_"));
    EXPECT_EQ(copieSuDisco().size(), 2);
    banco.suCom[1] = &banco.ecu;
}

} // namespace
