// The firmware update window's gate in sequence, on the link bench against
// the simulated ECU: the cable moved to another ECU at each moment an
// update can be caught (after a failed read-back, while the zone question
// is open, just before the read-back), every zone read back, a record that
// cannot be removed, and the link kept on its port while the window works.

#include "service/BancoAggiornamento.h"

#include <set>

namespace {

// What changes an ECU: state switches, flash, settings, counters.
bool NullaScrittoIn(const EcuSim& e)
{
    for (int cmd : {CMD_SET_ECU_PRG, CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_FLASH_END, CMD_WRT_MEM2,
                    CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL, CMD_SAVE_FLASH, CMD_CANC_SMPL_BNZ,
                    CMD_CANC_SMPL_GAS, CMD_CANC_ERR})
        if (e.richieste(uint8_t(cmd)) > 0)
            return false;
    return true;
}

// A text's fixed beginning, before its first argument.
QString Inizio(TestoProprio t) { return TestoPropri(t).section(QLatin1Char('%'), 0, 0).section('\r', 0, 0); }

struct Cancello : Aggiornamento {
    EcuSim b; // the ECU the cable moves to

    void SetUp() override
    {
        Aggiornamento::SetUp();
        b = EcuSim();
        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        b.chiave = b.motoreAcceso = false;
        b.blocco3[2] = 77;
    }
    void TearDown() override
    {
        banco.suCom[1] = &banco.ecu;
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;
        Aggiornamento::TearDown();
    }
    // A's update fails at the read-back: its record stands and the window
    // offers Next again.
    QString fallisceA()
    {
        banco.ecu.impostaMatricola("0000000A01");
        collaudo = banco.ecu.datiCollaudo;
        banco.ecu.zonaMalScritta = 0xFF9000;
        aggiorna();
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto) << logica->Stato.messaggio.toStdString();
        banco.ecu.zonaMalScritta = -1;
        banco.caselle.boxes.clear();
        return logica->Record();
    }
};

// B, another product carrying A's serial, runs its firmware and refuses to
// tell its identity: it is never erased, whatever its serial says.
TEST_F(Cancello, AnEcuThatRunsAndWillNotTellItsProductIsNeverErased)
{
    const QString record = fallisceA();
    ASSERT_FALSE(record.isEmpty());
    b.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 9X9999"));
    b.impostaMatricola("0000000A01");
    b.aggiungiGuasto({TipoGuasto::Stato, CMD_READ_FIRMWARE});
    b.rifiutaLettureFlash = true;
    const QByteArray descrittore = b.descrittore();
    banco.suCom[1] = &b;
    logica->Avanti();
    ASSERT_EQ(logica->PassoUpdate, 1) << logica->Stato.messaggio.toStdString();
    logica->Avanti();
    EXPECT_TRUE(NullaScrittoIn(b));
    EXPECT_EQ(b.descrittore(), descrittore);
    EXPECT_TRUE(logica->Stato.messaggio.startsWith(Inizio(TestoProprio::AggProdottoTaciuto)))
        << logica->Stato.messaggio.toStdString();
    EXPECT_FALSE(logica->Stato.nextVisibile);
    EXPECT_TRUE(banco.caselle.boxes.empty());
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_EQ(CopieInSospeso(), QStringList{record});
}

// The cable moves while "Zone ... not written" is open: Retry looks at who is
// on the line first. Another product is refused; an ECU that cannot tell who
// it is is asked about, and Enter (No) writes nothing. Either way the new ECU
// gets no zone, no erase and no write end, and A's record stays.
TEST_F(Cancello, RetryAfterTheCableMovedWritesNothingIntoTheEcuNowOnTheLine)
{
    struct Caso {
        const char* nome;
        QByteArray identita;
        size_t domande; // the zone question, then the gate's
    };
    const Caso casi[] = {
        {"same product, in its boot loader", " TQL16 VESKAR 6W4410", 2},
        {"another product, in its boot loader", " XQZ99 OTHER 9X9999", 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        banco.ecu.impostaMatricola("0000000A01");
        Guasto g{TipoGuasto::Perso, CMD_WRT_FLASH_ZONE};
        g.zona = 0xFF8080;
        banco.ecu.aggiungiGuasto(g);
        b.impostaIdentita(135, 15, 3, 2010, c.identita);
        b.impostaMatricola("0000000B02");
        b.impostaModo(ModoEcu::Programmazione);
        banco.caselle.allaComparsa = [&] {
            if (banco.caselle.boxes.size() == 1)
                banco.suCom[1] = &b;
        };
        banco.caselle.answers = {MsgResult::Retry, RispostaSenzaDomande(MsgButtons::YesNo)};
        aggiorna();
        ASSERT_EQ(banco.caselle.boxes.size(), c.domande);
        EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::RetryCancel);
        if (c.domande > 1) {
            const QString domanda = banco.caselle.boxes[1].text;
            EXPECT_EQ(banco.caselle.boxes[1].buttons, MsgButtons::YesNo);
            EXPECT_TRUE(domanda.contains(TestoPropri(TestoProprio::AggInBootLoader)));
            EXPECT_TRUE(domanda.contains(TestoPropri(TestoProprio::AggNonLoDice)));
            EXPECT_TRUE(domanda.contains(QFileInfo(logica->Record()).fileName()));
        } else {
            EXPECT_TRUE(logica->Stato.messaggio.startsWith(Inizio(TestoProprio::AggAltroProdotto)));
        }
        EXPECT_TRUE(NullaScrittoIn(b));
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu);
        EXPECT_EQ(CopieInSospeso(), QStringList{logica->Record()});
        banco.caselle.allaComparsa = nullptr;
        banco.suCom[1] = &banco.ecu;
        QDir(CartellaCopie()).removeRecursively();
    }
}

// A blank ECU, already on this firmware, comes on the line as the written
// zones are about to be read back, and the request in flight is lost: the
// read-back passes on it (its flash is the file's), but before any setting
// goes back the gate asks, naming what it says of itself, and Enter writes
// nothing.
TEST_F(Cancello, AnEcuSwappedInBeforeTheReadBackGetsNoSettingsOnEnter)
{
    banco.ecu.impostaMatricola("0000000A01");
    b.impostaIdentita(135, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
    b.datiCollaudo = QByteArray(16, char(0xFF));
    Guasto perso{TipoGuasto::Perso, CMD_READ_MEM_ZONE};
    perso.volte = 1;
    b.aggiungiGuasto(perso);
    const QByteArray blocco3B = b.blocco3, collaudoB = b.datiCollaudo;
    banco.aOgniPasso = [&] {
        if (banco.ecu.richieste(CMD_WRT_FLASH_END) > 0 && banco.suCom[1] != &b)
            banco.suCom[1] = &b;
    };
    banco.caselle.answers = {RispostaSenzaDomande(MsgButtons::YesNo)};
    aggiorna();
    banco.aOgniPasso = nullptr;
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(Inizio(TestoProprio::AggConfermaEcu)));
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(TestoPropri(TestoProprio::AggFunzionante)));
    EXPECT_GT(b.richieste(CMD_READ_MEM_ZONE), 1); // it was read back
    for (int cmd : {CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL, CMD_SAVE_FLASH})
        EXPECT_EQ(b.richieste(uint8_t(cmd)), 0) << cmd;
    EXPECT_EQ(b.blocco3, blocco3B);
    EXPECT_EQ(b.datiCollaudo, collaudoB);
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu);
    EXPECT_EQ(CopieInSospeso().size(), 1);
}

// Every zone is read back: one refused zone beside zones that read fails the
// update and keeps its record, as does a refusal after lost replies; only an
// ECU that refuses every zone ends "not verified".
TEST_F(Cancello, EveryZoneIsReadBackAndOneRefusedZoneSkipsNone)
{
    auto zona = [](TipoGuasto tipo, int64_t z, int volte = -1) {
        Guasto g{tipo, CMD_READ_MEM_ZONE};
        g.zona = z;
        g.volte = volte;
        return g;
    };
    struct Caso {
        const char* nome;
        std::vector<Guasto> guasti;
        int64_t malScritta;
    };
    const Caso casi[] = {
        {"the first zone refused, another stored wrong", {zona(TipoGuasto::Stato, 0xFF8000)}, 0xFF9000},
        {"the first zone refused after two lost replies",
         {zona(TipoGuasto::Perso, 0xFF8000, 2), zona(TipoGuasto::Stato, 0xFF8000)}, -1},
        {"a middle zone refused", {zona(TipoGuasto::Stato, 0xFF9000)}, -1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        for (const Guasto& g : c.guasti)
            banco.ecu.aggiungiGuasto(g);
        banco.ecu.zonaMalScritta = c.malScritta;
        aggiorna();
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto) << logica->Stato.messaggio.toStdString();
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_FALSE(logica->RiletturaRifiutata());
        EXPECT_TRUE(logica->Stato.nextVisibile);
        EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM2), 0);
        EXPECT_EQ(CopieInSospeso().size(), 1);
        QDir(CartellaCopie()).removeRecursively();
    }
}

// The update verified, its record cannot be removed: the window and the
// traffic log say so, with the path and why.
TEST_F(Cancello, ARecordThatCannotBeRemovedIsSaidSo)
{
    bool fatto = false;
    banco.aOgniPasso = [&] {
        // Once the flash is written, the record turns into a folder that
        // cannot be removed.
        if (fatto || banco.ecu.richieste(CMD_WRT_FLASH_END) == 0)
            return;
        fatto = true;
        const QString record = logica->Record().chopped(4) + QStringLiteral(".pending");
        QFile::remove(record);
        QDir().mkpath(record + QStringLiteral("/x"));
    };
    aggiorna();
    banco.aOgniPasso = nullptr;
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
    const QString nota = Inizio(TestoProprio::AggRecordNonChiuso);
    EXPECT_TRUE(logica->Stato.messaggio.contains(nota)) << logica->Stato.messaggio.toStdString();
    EXPECT_TRUE(logica->Stato.messaggio.contains(".pending"));
    EXPECT_TRUE(banco.log().contains(nota));
}

// A car with older records of its own (an update's and what it held before a
// recovery, both by its serial) and another car's record is updated, verified:
// the car's older records close, their files kept; the other car's stays.
// When one of the car's older records cannot be removed, the window says so,
// and the record of the settings just given back stays beside it, so that
// the older one is never offered alone as the car's own.
TEST_F(Cancello, AVerifiedUpdateClosesTheCarsOlderRecordsOrKeepsItsOwnBesideThem)
{
    for (const bool rimovibile : {true, false}) {
        SCOPED_TRACE(rimovibile ? "every older record removed" : "an older record that cannot be removed");
        SetUp();
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.impostaMatricola("0000000A01");
        auto vecchio = [&](const QByteArray& collaudo, int etaS, TipoRecord tipo) {
            CopieUpdate c;
            c.blk2 = banco.ecu.blocco2;
            c.blk3 = banco.ecu.blocco3;
            c.blk3[2] = char(etaS / 3600);
            c.blk5 = banco.ecu.blocco5;
            c.tabella = QByteArray(384, '\1');
            c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + collaudo);
            c.identita = banco.comm.FirmwareEcu;
            c.quando = QDateTime::currentDateTime().addSecs(-etaS);
            c.valide = true;
            QString p;
            EXPECT_TRUE(SalvaCopie(c, &p, nullptr, tipo));
            return p;
        };
        const QString aggiornamento = vecchio(banco.ecu.datiCollaudo, 5 * 3600, TipoRecord::Aggiornamento);
        const QString prima = vecchio(banco.ecu.datiCollaudo, 3 * 3600, TipoRecord::PrimaDiUnRecupero);
        const QString altra = vecchio("TQL16 0000000B02", 4 * 3600, TipoRecord::Aggiornamento);
        bool fatto = rimovibile;
        banco.aOgniPasso = [&] {
            // During the write-back the update's old record turns into a
            // folder that cannot be removed.
            if (fatto || banco.ecu.richieste(CMD_WRT_MEM2) == 0)
                return;
            fatto = true;
            RecordNonRimovibile(aggiornamento);
        };
        aggiorna();
        banco.aOgniPasso = nullptr;
        const QString detto = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << detto.toStdString();
        for (const QString& p : {aggiornamento, prima, altra})
            EXPECT_TRUE(QFileInfo::exists(p));
        QStringList restano{altra};
        if (!rimovibile)
            restano << logica->Record();
        std::sort(restano.begin(), restano.end());
        QStringList sospesi = CopieInSospeso();
        std::sort(sospesi.begin(), sospesi.end());
        EXPECT_EQ(sospesi, restano);
        EXPECT_EQ(detto.contains(Inizio(TestoProprio::AggRecordNonChiuso)), !rimovibile) << detto.toStdString();
        EXPECT_EQ(detto.contains(TestoPropri(TestoProprio::AggRecordTenuto).arg(DescriviFileCopie(logica->Record()))),
                  !rimovibile)
            << detto.toStdString();
        QDir(aggiornamento.chopped(4) + QStringLiteral(".pending")).removeRecursively();
    }
}

// A port search had found the ECU: while the window works the link stays on
// that port through a lost reply, and the window says that it waits for the
// ECU there.
TEST_F(Cancello, TheLinkStaysOnItsPortAndTheWindowSaysWhatItWaitsFor)
{
    logica.reset();
    banco.comm.FlagRicercaCom = 1;
    nuovaFinestra(false);
    std::set<int> porte;
    banco.aOgniPasso = [&] { porte.insert(banco.comm.UsbCom == 1 ? 0 : banco.comm.ComPort()); };
    Guasto g{TipoGuasto::Perso, CMD_READ_MEM3};
    g.volte = 1 + banco.comm.NumReSend;
    banco.ecu.aggiungiGuasto(g);
    bool attesa = false;
    logica->cambiato = [&] { attesa = attesa || logica->Stato.messaggio.startsWith(Inizio(TestoProprio::AggAttesaEcu)); };
    aggiorna();
    EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
    EXPECT_TRUE(attesa);
    EXPECT_EQ(porte, std::set<int>{1});
    logica.reset();
    EXPECT_EQ(banco.comm.FlagRicercaCom, 1); // the search as the window found it
}

// A refuses a write on every send; while the link opens its port again the
// cable moves to B. The next try passes the gate like the first: B (another
// car by its serial, another product, or a boot loader that Enter does not
// confirm) gets nothing, and A's record stays.
TEST_F(Cancello, AWriteTheEcuRefusedIsTriedAgainOnlyThroughTheGate)
{
    struct Altra {
        const char* nome;
        std::function<void(EcuSim&)> prepara;
    };
    const Altra altre[] = {
        {"B02 running", [](EcuSim& e) { e.impostaMatricola("0000000B02"); }},
        {"another product",
         [](EcuSim& e) {
             e.impostaIdentita(140, 1, 6, 2012, QByteArray(" XQZ99 OTHER 9X9999"));
             e.impostaMatricola("0000000B02");
         }},
        {"a boot loader", [](EcuSim& e) { e.impostaModo(ModoEcu::Programmazione); }},
    };
    for (const int comando : {int(CMD_WRT_FLASH_ZONE), int(CMD_WRT_MEM2), int(CMD_WRT_MEM3), int(CMD_WRT_TBL_COR)}) {
        for (const Altra& altra : altre) {
            SCOPED_TRACE(QStringLiteral("%1 refused, %2").arg(comando).arg(altra.nome).toStdString());
            SetUp();
            QDir(CartellaCopie()).removeRecursively();
            banco.ecu.impostaMatricola("0000000A01");
            Guasto g{TipoGuasto::Stato, comando};
            if (comando == CMD_WRT_FLASH_ZONE)
                g.zona = 0xFF8080;
            banco.ecu.aggiungiGuasto(g);
            b = EcuSim();
            b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
            b.chiave = b.motoreAcceso = false;
            altra.prepara(b);
            const QByteArray blocco3B = b.blocco3, flashB = b.descrittore();
            b.azzeraConteggi();
            // The move: as soon as the link closes its port after the refusal.
            banco.aOgniPasso = [&] {
                if (banco.comm.ComState == ComChiuso && banco.ecu.richieste(uint8_t(comando)) > 0)
                    banco.suCom[1] = &b;
            };
            banco.caselle.invio = true; // Enter on every box
            aggiorna();
            banco.aOgniPasso = nullptr;
            banco.caselle.invio = false;
            banco.suCom[1] = &banco.ecu;
            for (int cmd : {CMD_SET_ECU_PRG, CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_FLASH_END, CMD_WRT_MEM2,
                            CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL, CMD_SAVE_FLASH})
                EXPECT_EQ(b.richieste(uint8_t(cmd)), 0) << cmd;
            EXPECT_EQ(b.blocco3, blocco3B);
            EXPECT_EQ(b.descrittore(), flashB);
            EXPECT_NE(logica->Esito(), EsitoAggiornamento::Completato);
            EXPECT_FALSE(FirmwareVerificato);
            EXPECT_TRUE(CopieInSospeso().contains(logica->Record())) << logica->Stato.messaggio.toStdString();
        }
    }
}

// The car takes five seconds to restart on its new firmware, and the watch
// of the line sees the silence: a car that tells its serial passes by it and
// nothing is asked; a blank one is asked once, with what it says of itself
// (its release too), and Enter leaves it and the record as they are. A blank
// one whose flash cleared its table, answered Yes, cannot be told from a
// blank car set up from the same file: what it held after its flash is saved
// with a record of its own, which stays; it gets its own table back, and its
// update's record closes.
TEST_F(Cancello, TheCarsRestartIsASilenceLikeAnyOther)
{
    struct Caso {
        const char* nome;
        bool vuota;
        std::vector<MsgResult> risposte;
        EsitoAggiornamento esito;
        bool azzera = false;
    };
    const Caso casi[] = {
        {"it tells its serial", false, {}, EsitoAggiornamento::Completato},
        {"blank, Yes", true, {MsgResult::Yes}, EsitoAggiornamento::Completato},
        {"blank, Enter", true, {MsgResult::No}, EsitoAggiornamento::AltraEcu},
        {"blank, its table cleared by the flash, Yes", true, {MsgResult::Yes}, EsitoAggiornamento::Completato, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SetUp();
        QDir(CartellaCopie()).removeRecursively();
        if (c.vuota)
            banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
        else
            banco.ecu.impostaMatricola("0000000A01");
        banco.ecu.durataRiavvioUs = 5e6;
        banco.ecu.cancellazioneAzzeraTabella = c.azzera;
        const uint32_t silenzi = banco.comm.Silenzi;
        banco.caselle.answers = c.risposte;
        aggiorna();
        banco.ecu.durataRiavvioUs = 0;
        EXPECT_GT(banco.comm.Silenzi, silenzi);
        EXPECT_EQ(logica->Esito(), c.esito) << logica->Stato.messaggio.toStdString();
        ASSERT_EQ(banco.caselle.boxes.size(), c.risposte.size());
        if (!c.risposte.empty()) {
            const QString domanda = banco.caselle.boxes[0].text;
            EXPECT_TRUE(domanda.contains(TestoPropri(TestoProprio::AggFunzionante)));
            EXPECT_TRUE(domanda.contains(banco.comm.FirmwareFleVersStr())) << domanda.toStdString();
            EXPECT_TRUE(domanda.contains(TestoPropri(TestoProprio::AggSiScriviSalva)));
        }
        EXPECT_EQ(CopieInSospeso().contains(logica->Record()), c.esito != EsitoAggiornamento::Completato);
        // What the car held after its flash cleared its table is the state
        // the update left in it: kept as a file, with no record.
        EXPECT_EQ(CopieInSospeso().size(), c.esito == EsitoAggiornamento::Completato ? 0 : 1);
        EXPECT_EQ(logica->StatiLasciati().size(), c.azzera ? 1 : 0);
        EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM3) > 0, c.esito == EsitoAggiornamento::Completato);
        if (c.esito == EsitoAggiornamento::Completato) {
            EXPECT_EQ(banco.ecu.tabellaCorrezione, tabella);
        }
    }
}

// The settings file's content is what goes back, whole. A blank car whose
// flash clears its correction table is updated; right after the write-back's
// first write (block 2) the line is silent 2 s, and then the same car, or
// another blank car running this firmware, answers; the question is answered
// Yes. The car on the line ends with all of the saved settings, read back
// equal to the file, and what it held is saved first: the other car's with a
// record of its own (a blank car cannot be told from its twin), the same
// car's, its table erased, as a file only (the state the update left in it).
// The record of the update stays, as its own car may have taken only block 2
// of its settings.
TEST_F(Cancello, ABreakInTheWriteBackWritesTheWholeFileAgainIntoWhoeverCameBack)
{
    for (const bool stessa : {true, false}) {
        SCOPED_TRACE(stessa ? "the same car back" : "another blank car back, in Italian");
        SetUp();
        ImpostaLinguaTestiPropri(QString::fromLatin1(stessa ? "English" : "Italiano"));
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
        banco.ecu.cancellazioneAzzeraTabella = true;
        collaudo = banco.ecu.datiCollaudo;
        b.datiCollaudo = QByteArray(16, char(0xFF));
        b.blocco2[5] = char(uint8_t(b.blocco2[5]) ^ 0x55); // its own work hours
        for (int n = 0; n < 192; ++n)
            b.tabellaCorrezione[n] = int16_t(7 - n);
        const QByteArray blocco3B = b.blocco3;
        b.azzeraConteggi();
        EcuSim* verso = stessa ? &banco.ecu : &b;
        double collegaUs = -1;
        banco.aOgniPasso = [&] {
            if (collegaUs < 0 && banco.comm.ComState == ComPronto && banco.ecu.richieste(CMD_WRT_MEM2) > 0) {
                banco.suCom.erase(1);
                collegaUs = TempoMicrosecondi() + 2e6;
            }
            if (collegaUs > 0 && TempoMicrosecondi() >= collegaUs) {
                banco.suCom[1] = verso;
                collegaUs = 0;
            }
        };
        int domande = 0;
        banco.caselle.allaComparsa = [&] {
            const auto& box = banco.caselle.boxes.back();
            domande += box.buttons == MsgButtons::YesNo;
            banco.caselle.answers = {box.buttons == MsgButtons::YesNo ? MsgResult::Yes : box.predefinito};
        };
        aggiorna();
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;
        ASSERT_EQ(collegaUs, 0) << "the break never came";
        EXPECT_EQ(domande, 1);
        const QString detto = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << detto.toStdString();
        EXPECT_TRUE(FirmwareVerificato);
        // Whoever came back holds the saved settings, whole.
        const EcuSim& e = *verso;
        EXPECT_EQ(e.blocco3, blocco3);
        EXPECT_EQ(e.blocco2.mid(3, 10), blocco2.mid(3, 10));
        EXPECT_EQ(e.datiCollaudo, collaudo);
        EXPECT_EQ(e.tabellaCorrezione, tabella);
        EXPECT_EQ(e.blocco5, logica->Copie().blk5);
        // And the program holds the table it wrote.
        EXPECT_EQ(TabellaInChunk(TabCorrezione), TabellaInChunk(TabCorrezioneEcu));
        // Its own settings went to a record of their own first, and the
        // window says when they were saved: not before an erase. The
        // update's record stays.
        ASSERT_EQ(logica->CopieProprieRipristino().size(), 1);
        const QString proprie = logica->CopieProprieRipristino()[0];
        CopieUpdate tenute;
        ASSERT_EQ(LeggiCopie(proprie, tenute), StatoCopie::Valide);
        EXPECT_EQ(tenute.blk3, stessa ? blocco3 : blocco3B);
        QList<RecordInSospeso> records = RecordInSospesoTutti();
        ASSERT_EQ(records.size(), stessa ? 1 : 2);
        if (records[0].percorso != logica->Record())
            records.swapItemsAt(0, 1);
        EXPECT_EQ(records[0].percorso, logica->Record());
        if (!stessa) {
            EXPECT_EQ(records[1].percorso, proprie);
            EXPECT_EQ(records[1].tipo, TipoRecord::PrimaDiUnRecupero);
        }
        EXPECT_TRUE(detto.contains(Inizio(stessa ? TestoProprio::AggStatoLasciato
                                                 : TestoProprio::AggCopieProprieRipristino)))
            << detto.toStdString();
        EXPECT_FALSE(detto.contains(Inizio(TestoProprio::AggCopieProprie))) << detto.toStdString();
        EXPECT_TRUE(detto.contains(Inizio(TestoProprio::AggRecordRestaParziale))) << detto.toStdString();
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
    }
}

// A switch box swaps in another product's boot loader while the zones are
// written: it takes zones until the look before the write end refuses it,
// and the window does not tell it that nothing was written to it.
TEST_F(Cancello, AnotherProductSwappedInMidZonesIsNotToldNothingWasWritten)
{
    for (const char* lingua : {"English", "Italiano"}) {
        SCOPED_TRACE(lingua);
        SetUp();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.impostaMatricola("0000000A01");
        b.impostaIdentita(140, 1, 6, 2012, QByteArray(" XQZ99 OTHER 9X9999"));
        b.impostaModo(ModoEcu::Programmazione);
        b.azzeraConteggi();
        banco.aOgniPasso = [&] {
            if (banco.comm.ComState == ComPronto && banco.ecu.richieste(CMD_WRT_FLASH_ZONE) >= 5)
                banco.suCom[1] = &b;
        };
        aggiorna();
        banco.aOgniPasso = nullptr;
        banco.suCom[1] = &banco.ecu;
        const QString detto = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu) << detto.toStdString();
        EXPECT_GT(b.richieste(CMD_WRT_FLASH_ZONE), 0);
        EXPECT_EQ(b.richieste(CMD_WRT_FLASH_END), 0);
        auto coda = [](TestoProprio testo) { return TestoPropri(testo).section(QStringLiteral("%2)"), 1); };
        EXPECT_TRUE(detto.contains(coda(TestoProprio::AggAltroProdottoZone))) << detto.toStdString();
        EXPECT_FALSE(detto.contains(coda(TestoProprio::AggAltroProdotto))) << detto.toStdString();
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
        EXPECT_TRUE(CopieInSospeso().contains(logica->Record()));
    }
}

// The ECU stores one entry of the table otherwise than it was sent: the
// read-back after the write-back differs from the settings file, the update
// fails and says what differs (in either language), and the record stands.
TEST_F(Cancello, AWriteBackThatReadsBackOtherwiseThanTheFileFails)
{
    for (const char* lingua : {"English", "Italiano"}) {
        SCOPED_TRACE(lingua);
        SetUp();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.impostaMatricola("0000000A01");
        banco.ecu.voceTabellaAlterata = 100;
        aggiorna();
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
        banco.ecu.voceTabellaAlterata = -1;
        const QString detto = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto) << detto.toStdString();
        EXPECT_FALSE(FirmwareVerificato);
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        EXPECT_TRUE(detto.contains(Inizio(TestoProprio::AggImpostazioniDiverse))) << detto.toStdString();
        EXPECT_TRUE(detto.contains(TestoPropri(TestoProprio::AggTabellaDiversa).arg(100))) << detto.toStdString();
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
        EXPECT_GT(banco.ecu.salvataggiFlash(), 0);
        EXPECT_TRUE(CopieInSospeso().contains(logica->Record()));
        EXPECT_FALSE(logica->Record().isEmpty());
    }
}

} // namespace
