#include "mainwindow/LogicaPrincipale.h"

#include "requests/ConfigCommands.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/EcuDelleScritture.h"
#include "core/InjectorModes.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/ScrittureForse.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/DidascalieCampi.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/CopieAggiornamento.h"
#include "service/EsameEcu.h"
#include "service/SceltaRecupero.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/SceltaService.h"
#include "util/TestiTradotti.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <utility>

namespace {

constexpr double PartenzaSlot[6] = {3, 7, 17, 23, 53, 101};
constexpr double PartenzaSlotOffline[6] = {3, 7, 17, 23, 53, 103};
constexpr const char* Crlf = "\r\n";

void CalcolaCorrezioneLocale()
{
    CalcolaCorrezione(TabCorrezione, LineaMod);
}

bool AggiornaTabellaEcu(bool& rinunciata)
{
    rinunciata = false;
    if (!ObjComm)
        return false;
    // A table the ECU refuses keeps the link on its port; refused a few
    // times over, the write is given up and the page shows the ECU's table.
    const uint64_t prima = RichiesteRifiutate();
    const QByteArray tabella(reinterpret_cast<const char*>(TabCorrezione.data()), int(sizeof(TabCorrezione)));
    bool ok = false;
    {
        RifiutoSenzaChiusura rifiuto(*ObjComm);
        ok = AggiornaTabellaCorrezione(*ObjComm);
    }
    // A write cut short leaves the car a cut table, its own to get back (a
    // calibration's tables are the calibration's to give back).
    if (::StatoTaratura == TaraStatoInattivo) {
        const EsitoScritturaTabella& parti = UltimaScritturaTabella();
        NotaScritturaTabella(parti.ecu, parti.tabella, parti.prese, parti.forse);
    }
    rinunciata = RifiutoScritturaTabella(ok, RichiesteRifiutate() != prima, tabella);
    return ok;
}

void PassoLink()
{
    if (ObjComm)
        GestioneComunicazione(*ObjComm);
}

} // namespace

bool LettureInizialiServite()
{
    return !RichiestaLetturaBlk3 && !RichiestaLetturaBlk2 && !RichiestaLetturaTabCorr
           && !RichiestaLetturaBlk5 && !RichiestaLetturaDatiCollaudo;
}

void ContaRitardoBlocco(double& ritardo, bool& lettura, bool& scrittura)
{
    if (ritardo > 0) {
        ritardo -= 1;
        if (ritardo < 1) {
            lettura = true;
            scrittura = true;
        }
    }
}

void LogicaPrincipale::StatoIniziale()
{
    recuperoDeclinato_.clear();
    for (int k = 0; k < 6; ++k)
        ContatoreTimer2[k] = PartenzaSlot[k];
    RichiestaLetturaBlk1 = RichiestaLetturaBlk2 = RichiestaLetturaBlk3 = true;
    RichiestaLetturaBlk5 = RichiestaLetturaDatiCollaudo = RichiestaLetturaTabCorr = true;
    ConnessioneInCorso = LetturaIniziale = true;
    NuovaConnessioneModello();
    // No car's values yet: whoever answers first is weighed as after any
    // break, and is the first.
    EcuDeiValori = 0;
    decisione_.LineaInterrotta();
    // A start holds no car in SLAVE: a car left there says so itself.
    slave_.Rilascia();
}

void LogicaPrincipale::NuovaConnessioneModello()
{
    ModelloDallaEcu = false;
    TabCorrezioneConosciuta.NuovaConnessione();
    NuovaConnessioneBlocchi();
}

bool LogicaPrincipale::SlaveInCorso() const
{
    return StatoProceduraBlocco2 == 2 || EcuTenutaInSlave || slave_.DaRidare();
}

void LogicaPrincipale::RilasciaSlave()
{
    if (EcuTenutaInSlave) {
        if (RipristinoPrimaDelRilascio)
            RipristinoPrimaDelRilascio();
        if (EcuTenutaInSlave && ObjComm && (ObjComm->ComState == ComPronto || ObjComm->ComState == ComInvio
                        || ObjComm->ComState == ComAttesaRisposta))
            InviaRichiesta(*ObjComm, HexToStringa(QString::fromLatin1(MsgSetEcuRun)));
        EcuTenutaInSlave = false;
    }
    if (RichiestaOffline && slave_.DaRidare()) {
        const QString testo = RidaiRunExpert(false);
        if (!testo.isEmpty()) {
            MostraMessaggio(testo, TitoloApplicazione, MsgIcon::Warning);
            if (ObjComm)
                ObjComm->LoadWDogSend();
        }
    }
}

// ------------------------------------------------------------------ close

bool LogicaPrincipale::ChiusuraDaAttendere()
{
    return ScrittureInSospeso(ObjComm) != 0 || RichiestaSulFilo(ObjComm) || ::StatoTaratura != TaraStatoInattivo;
}

bool LogicaPrincipale::PassoScritturaInChiusura(bool libero, LogicaTaratura* taratura)
{
    if (scritturaChiusura_.Conclusa())
        return true;
    std::function<void()> prima;
    const bool tara = taratura && (taratura->TaraAvviata || ::StatoTaratura != TaraStatoInattivo);
    const bool letture = LetturaIniziale && ScrittureInSospeso(ObjComm) != 0;
    const bool slave = SlaveDellExpert::Tenuto();
    if (tara || letture || slave)
        prima = [this, taratura, tara, letture, slave] {
            if (tara)
                FermaTaratura(*taratura);
            if (letture)
                LettureInizialiInChiusura();
            if (slave) {
                slaveChiusura_ = true;
                testoSlave_ = RidaiRunExpert(true);
            }
        };
    if (!scritturaChiusura_.Passo(ObjComm, libero, prima))
        return false;
    if (slave && !slaveChiusura_ && SlaveDellExpert::Tenuto()) {
        // The bound ran out before RUN could be given back.
        testoSlave_ = slave_.Lascia();
        ScriviLogRxTx(QStringLiteral("SLAVE "), testoSlave_);
    }
    if (tara && !taraturaFermata_) {
        // The bound ran out before the stop could run: nothing more goes
        // out, and the ECU is named as left in calibration.
        const QString record = taratura->RecordAperto();
        const bool copie = taratura->TaraAvviata;
        const bool blocco5 = ObjComm && ObjComm->FirmwareEcuVersNum() > 132;
        taratura->LasciaAllaChiusura();
        QStringList righe;
        righe << (copie ? TestoPropri(TestoProprio::TaraNonRipristinati)
                              .arg(TestoPropri(blocco5 ? TestoProprio::TaraMancanti352 : TestoProprio::TaraMancanti32))
                        : TestoPropri(TestoProprio::TaraNonInRun));
        if (!record.isEmpty())
            righe << TestoPropri(TestoProprio::TaraLasciata).arg(DescriviFileCopie(record));
        testoTaratura_ = righe.join(QStringLiteral("\r\n"));
        ScriviLogRxTx(QStringLiteral("Calibration "), QStringLiteral("stop at the close: ") + testoTaratura_);
    }
    const QString perse = TestoNonScritte();
    if (!perse.isEmpty())
        ScriviLogRxTx(QStringLiteral("CLOSE "), perse);
    return true;
}

void LogicaPrincipale::FermaTaratura(LogicaTaratura& taratura)
{
    taraturaFermata_ = true;
    const bool blocco5 = ObjComm && ObjComm->FirmwareEcuVersNum() > 132;
    taratura.TestoNonRipristinato.clear();
    taratura.Rilascia();
    QStringList righe;
    if (taratura.TaraAvviata) {
        // Its stop did not get through: the copies of its start were not all
        // written back (a table left pending is named with the close's writes).
        righe << TestoPropri(TestoProprio::TaraNonRipristinati)
                     .arg(TestoPropri(blocco5 ? TestoProprio::TaraMancanti352 : TestoProprio::TaraMancanti32));
        if (!taratura.RecordAperto().isEmpty())
            righe << TestoPropri(TestoProprio::TaraLasciata).arg(DescriviFileCopie(taratura.RecordAperto()));
    } else if (!taratura.TestoNonRipristinato.isEmpty()) {
        righe << taratura.TestoNonRipristinato;
    } else if (!taratura.RecordAperto().isEmpty()) {
        // Acknowledged, but not read back as it was saved.
        righe << TestoPropri(TestoProprio::TaraLasciata).arg(DescriviFileCopie(taratura.RecordAperto()));
    }
    if (EcuTenutaInSlave) {
        // Not seen back in RUN: RUN once more, and named unless acknowledged.
        const bool run = ObjComm && ObjComm->ComState != ComFermo && ObjComm->ComState != ComChiuso
                         && !ObjComm->RispostaMancata && InviaRichiesta(*ObjComm, HexToStringa(QString::fromLatin1(MsgSetEcuRun)));
        EcuTenutaInSlave = false;
        if (!run && righe.isEmpty()) // (what is named above ends with RUN)
            righe << TestoPropri(TestoProprio::TaraNonInRun);
    }
    testoTaratura_ = righe.join(QStringLiteral("\r\n"));
    if (!testoTaratura_.isEmpty())
        ScriviLogRxTx(QStringLiteral("Calibration "), QStringLiteral("stop at the close: ") + testoTaratura_);
}

void LogicaPrincipale::LettureInizialiInChiusura()
{
    if (!LetturaIniziale || !ObjComm)
        return;
    ClsComm& comm = *ObjComm;
    if (!FirmwareVerificato && !IdentitaInChiusura(comm))
        return;
    const unsigned pendenti = ScrittureInSospeso(&comm);
    // In the scheduler's order; a read that fails leaves its write unwritten
    // (and named), and the link that failed under it sends nothing more.
    if ((pendenti & ScritturaPendente::Tabella) && RichiestaLetturaTabCorr && scritturaChiusura_.LinkPronto(comm))
        RichiestaLetturaTabCorr = !EseguiLetturaTabella(comm);
    struct Blocco {
        unsigned bit;
        uint8_t id;
        bool* lettura;
    };
    const Blocco blocchi[] = {
        {ScritturaPendente::Blocco3, 3, &RichiestaLetturaBlk3},
        {ScritturaPendente::Blocco5, 5, &RichiestaLetturaBlk5},
        {ScritturaPendente::Blocco2, 2, &RichiestaLetturaBlk2},
    };
    for (const Blocco& b : blocchi)
        if ((pendenti & b.bit) && *b.lettura && scritturaChiusura_.LinkPronto(comm))
            *b.lettura = !InviaRichiestaLettura(comm, b.id);
    if (!FirmwareVerificato)
        return; // the ECU went while its reads went out
    // The end of the first reads, as far as the writes are concerned: an edit
    // that stood at its block's read may go out, and the table's edit stands
    // or is dropped as the table read on this connection says.
    LettureConcluseBlocchi();
    if (!RichiestaLetturaTabCorr)
        PrendiModelloDellaEcu();
}

bool LogicaPrincipale::IdentitaInChiusura(ClsComm& comm)
{
    if (!scritturaChiusura_.LinkPronto(comm) || !LeggiFirmware(comm) || !scritturaChiusura_.LinkPronto(comm))
        return false;
    const EsameEcu esame = EsaminaEcu(comm);
    if (esame.altraPorta || !esame.letto || !scritturaChiusura_.LinkPronto(comm))
        return false;
    RitrattoEcu ecu = RitrattoDaEsame(esame);
    IdentitaInRitratto(comm, true, ecu);
    // A check passes only on an ECU whose firmware version is the file's.
    const bool nostra = ecu.modo == RitrattoEcu::Modo::Funzionante && ecu.prodotto == RitrattoEcu::Prodotto::Questo
        && comm.FirmwareEcuVersNum() == comm.FirmwareFleVersNum();
    if (!nostra) {
        ScriviLogRxTx(QStringLiteral("CLOSE "), QStringLiteral("another ECU on the line: ") + DescriviEcu(ecu));
        ConfigurazionePerAltraEcu();
        AltraEcuSullaLinea();
        return false;
    }
    // Who it is, by the gate of every write; no question at a close.
    decisione_.Esaminata(ecu, comm.Silenzi);
    if (!decisione_.Decidi(comm, false))
        return false;
    // What the check would conclude; nothing else of it runs at a close.
    FirmwareVerificato = true;
    return true;
}

QString LogicaPrincipale::TestoNonScritte() const
{
    const bool conclusa = scritturaChiusura_.Conclusa();
    const unsigned m = conclusa ? scritturaChiusura_.NonScritte() : 0;
    const unsigned scartate = conclusa ? scritturaChiusura_.Scartate() : 0;
    QStringList righe;
    if (!testoTaratura_.isEmpty())
        righe << testoTaratura_;
    if (!testoSlave_.isEmpty())
        righe << testoSlave_;
    if (scartate != 0)
        righe << TestiScartate(TestoProprio::ChiusuraScartate, scartate, scritturaChiusura_.CampiScartati(),
                               scritturaChiusura_.ConfigurazioneScartata(), scritturaChiusura_.ForseScartate(),
                               scritturaChiusura_.ScritteConfigurazioneScartata(),
                               [this](quint64 ecu) { return DescriviAuto(ecu); });
    unsigned nonInviate = m;
    if (const QString forse = TestoForseInChiusura(nonInviate); !forse.isEmpty())
        righe << forse;
    if (nonInviate != 0) {
        // Block 5 holding the band alone is named as the band.
        QMap<int, QStringList> campi;
        if (const QStringList c5 = CampiDaScrivere(Blk5DaScrivere); SoloBandaMappa(c5))
            campi[5] = c5;
        righe << TestoPropri(TestoProprio::ChiusuraNonScritte).arg(NomiScritture(nonInviate, campi));
    }
    return righe.join(QStringLiteral("\r\n\r\n"));
}

QString NomiRichiesteRifiutate(unsigned m, const QMap<int, QStringList>& campi)
{
    QStringList elenco;
    const QString scritture = NomiScritture(m, campi);
    if (!scritture.isEmpty())
        elenco << scritture;
    if (m & RichiestaRifiutata::CancPuntiBnz)
        elenco << TestoPropri(TestoProprio::RifiutoCancPuntiBnz);
    if (m & RichiestaRifiutata::CancPuntiGas)
        elenco << TestoPropri(TestoProprio::RifiutoCancPuntiGas);
    return elenco.join(QStringLiteral("; "));
}

bool SoloBandaMappa(const QStringList& campi)
{
    if (campi.isEmpty())
        return false;
    for (const QString& c : campi)
        if (c != QLatin1String("GiriMappaturaMin") && c != QLatin1String("GiriMappaturaMax"))
            return false;
    return true;
}

QString NomiScritture(unsigned m, const QMap<int, QStringList>& campi, const QString& configurazione)
{
    struct Nome {
        unsigned bit;
        int blocco;
        TestoProprio testo;
    };
    const Nome nomi[] = {
        {ScritturaPendente::Blocco3, 3, TestoProprio::ChiusuraBlocco3},
        {ScritturaPendente::Blocco5, 5, TestoProprio::ChiusuraBlocco5},
        {ScritturaPendente::Blocco2, 2, TestoProprio::ChiusuraBlocco2},
        {ScritturaPendente::Tabella, 0, TestoProprio::ChiusuraTabella},
        {ScritturaPendente::CancPunti, 0, TestoProprio::ChiusuraCancPunti},
    };
    QStringList elenco;
    bool conCampi = false;
    for (const Nome& n : nomi) {
        if (!(m & n.bit))
            continue;
        // The Map page's band alone is named as the band, not as the block
        // of Expert options that carries it.
        if (n.blocco == 5 && SoloBandaMappa(campi.value(5))) {
            elenco << TestoPropri(TestoProprio::BandaMappa);
            continue;
        }
        const QStringList didascalie = DidascalieCampi(n.blocco, campi.value(n.blocco));
        conCampi = conCampi || !didascalie.isEmpty();
        elenco << (didascalie.isEmpty() ? TestoPropri(n.testo)
                                        : TestoPropri(n.testo) + QStringLiteral(": ") + didascalie.join(QStringLiteral(", ")));
    }
    if (m & ScritturaPendente::Configurazione)
        elenco << TestoPropri(TestoProprio::ChiusuraConfigurazione).arg(QFileInfo(configurazione).fileName());
    // Settings listed after their block: the blocks apart by semicolons.
    return elenco.join(conCampi ? QStringLiteral("; ") : QStringLiteral(", "));
}

// ------------------------------------------------------------------ Timer1

void LogicaPrincipale::TickTimer1()
{
    if (Timer1Occupato)
        return;
    Timer1Occupato = true;

    if (RichiestaOffline && ObjComm) {
        // Stopping the link under a procedure that switched the ECU to SLAVE
        // would leave the ECU in SLAVE: the fuel procedure puts it back in
        // RUN at its end; for a procedure that holds it between its steps,
        // and for the car the Expert page switched to SLAVE, RUN is sent
        // first.
        if ((EcuTenutaInSlave && StatoProceduraBlocco2 != 2) || slave_.DaRidare())
            vista_.RichiediRilascioSlave();
        if (!SlaveInCorso()) {
            ObjComm->ComState = ComFermo;
            ObjComm->SetNumWDogSend(0);
            RichiestaOffline = false;
            ModoOffline = true;
        }
    }

    const int stato = ObjComm ? int(ObjComm->ComState) : int(ComChiuso);
    if (stato == ComChiuso || stato == ComFermo) {
        // Also with a write pending: whether it may go to the ECU found next
        // depends on what that ECU holds, which its first reads tell.
        RichiestaLetturaBlk1 = RichiestaLetturaBlk2 = RichiestaLetturaBlk3 = RichiestaLetturaBlk5 = true;
        RichiestaLetturaTabCorr = true;
        NuovaConnessioneModello();
        decisione_.LineaInterrotta();
        RichiestaPuntiGas = RichiestaPuntiBnz = true;
        FirmwareVerificato = false;
        LetturaIniziale = ConnessioneInCorso = RichiestaLetturaDatiCollaudo = true;
        if (stato == ComFermo)
            ApplicaModificheOffline();
    }

    PassoLink();
    vista_.AggiornaStatoCom();
    vista_.AggiornaAttesaModello();
    Timer1Occupato = false;
}

PassoLinkAtteso LogicaPrincipale::ProssimoTickTimer1(double ora) const
{
    if (!ObjComm || RichiestaOffline)
        return {ora + 1000.0, false};
    return ProssimoPassoLink(*ObjComm, ora);
}

void LogicaPrincipale::ApplicaModificheOffline()
{
    // Offline, every edit the pages show goes into the values a saved file
    // holds, whatever its block (the Map page's band and the switch-over
    // sequence are block 5) and however it is pending: its countdown armed
    // (the gas-offset and level bars arm more than 1.0), its write flag
    // raised after a write that failed, or its fields alone set.
    if (ModificaBloccoInSospeso(2)) {
        if (auto c = CodificaBlocco2(Blk2, Blk2DaScrivere))
            Blk2 = c->Inviato;
    }
    // A cylinder choice posts a group injector-mode request and arms no
    // countdown of its own: step it once, so that its modes and count reach
    // the current copy like any other block-3 edit.
    if (ModoInjRichiesta == 2)
        GestioneModoIniettori();
    if (ModificaBloccoInSospeso(3)) {
        if (auto c = CodificaBlocco3(Blk3, Blk3DaScrivere))
            Blk3 = c->Inviato;
    }
    if (ModificaBloccoInSospeso(5)) {
        if (auto c = CodificaBlocco5(Blk5, Blk5DaScrivere))
            Blk5 = c->Inviato;
    }
    // The model line's edit, also one whose write is waiting to be tried
    // again.
    if (RitardoScritturaTabCorr > 0) {
        CalcolaCorrezioneLocale();
        modelloModificatoOffline_ = true;
    }
    if (!FileConfigInAttesa.isEmpty())
        vista_.ApriConfigurazione(FileConfigInAttesa);

    for (int k = 0; k < 6; ++k)
        ContatoreTimer2[k] = PartenzaSlotOffline[k];
    RichiestaScritturaBlk2 = RichiestaScritturaBlk3 = RichiestaScritturaBlk5 = false;
    RichiestaCancPuntiGas = RichiestaCancPuntiBnz = RichiestaCambioStatoEcu = false;
    StatoProceduraBlocco2 = 0;
    RitardoLetturaPunti = RitardoScritturaBlk2 = RitardoScritturaBlk3 = 0;
    RitardoScritturaBlk5 = RitardoScritturaTabCorr = 0;
    FileConfigInAttesa.clear();
    AzzeraRichiesteScrittura();
    CaricamentoInCorso = false;
    ModoInjRichiesta = 0;
    ModoInjTarget = -1;
    InjRichiesto = 0;
}

// ------------------------------------------------------------------ Timer2

void LogicaPrincipale::TickTimer2()
{
    waiter().processOnce();
    // A traffic log that could not be written is opened again as soon as it
    // can be (the try itself is spaced out); while it is not, the status line
    // says so.
    RiprendiLogRxTx(RigaIntestazioneLog);
    // With the link stopped the pump sleeps (nothing on the wire can give it
    // work): its offline step (pending edits applied, the fresh-connection
    // flags raised, the slot countdowns held) runs here, before every tick
    // that could look at them.
    if (ObjComm && ObjComm->ComState == ComFermo)
        TickTimer1();
    if (Timer2Occupato)
        return;
    Timer2Occupato = true;

    vista_.ElaboraMsgCom();

    // A file queued otherwise than by the load commands is recorded as queued
    // now (for the car of the values, and whether an ECU was on the line).
    CodaConfigurazione();
    // An ECU accepted is weighed against the car the waiting writes were made
    // for before anything is written to it.
    const auto decidi = [this] {
        if (FirmwareVerificato && EcuDaDecidere && ObjComm && !decisione_.Decidi(*ObjComm, true)
            && FileConfigInAttesa.isEmpty())
            CaricamentoInCorso = false;
    };
    decidi(); // (accepted otherwise than by the check below)
    if (!FirmwareVerificato) {
        VerificaFirmwareEcu();
        decidi();
    } else if (!EcuDaDecidere) {
        // A link lost during the wait leaves the completion to the next
        // connection (which has raised the flags again).
        if (LetturaIniziale && LettureInizialiServite()) {
            const bool connessione = ConnessioneInCorso;
            RendiInteraTabellaInParte();
            AttesaMicrosecondi(1000000.0);
            if (FirmwareVerificato) {
                LettureConcluseBlocchi();
                vista_.CambiaCilindri();
                PrendiModelloDellaEcu();
                vista_.AbilitaIniettoriCilindri();
                LetturaIniziale = false;
                ConnessioneInCorso = false;
                AbilSommaTempoInj = ConfrontaDataFirmware();
                if (connessione)
                    OffriRunAllaConnessione(OffriRipristinoTaratura());
            }
        }
        for (int k = 0; k < 6; ++k) {
            // Once the exit is asked for, nothing more starts here: the close
            // writes what is pending, and sends nothing else.
            if (RichiestaUscita)
                break;
            if (ContatoreTimer2[k] >= 1) {
                ContatoreTimer2[k] -= 1;
                continue;
            }
            switch (k) {
            case 0: Slot0(); break;
            case 1: Slot1(); break;
            case 2: Slot2(); break;
            case 3: Slot3(); break;
            case 4: Slot4(); break;
            default: Slot5(); break;
            }
            ContatoreTimer2[k] = Ricarica[k];
        }
    }

    // Writes the ECU refused over and over, given up: named once, after the
    // read that put what the ECU holds on the pages.
    if (RichiesteRinunciate != 0 && !RichiestaUscita && !RichiestaLetturaBlk2 && !RichiestaLetturaBlk3
        && !RichiestaLetturaBlk5) {
        const unsigned rinunciate = PrendiRichiesteRinunciate();
        const QString testo = TestoPropri(TestoProprio::RichiesteRifiutate)
                                  .arg(NomiRichiesteRifiutate(rinunciate, PrendiCampiRinunciati()));
        ScriviLogRxTx(QStringLiteral("REFUSED "), testo);
        vista_.NominaRichiesteRifiutate(testo);
    }

    // Edits dropped for another ECU are named once its first reads are
    // over and the pages show its values (a close names them itself).
    if (ModificheScartate != 0 && !LetturaIniziale && !RichiestaUscita) {
        const QString testo = TestoModificheScartate();
        ScriviLogRxTx(QStringLiteral("DROPPED "), testo);
        vista_.NominaModificheScartate(testo);
    }

    // The car the Expert page switched to SLAVE, followed by what it says of itself.
    slave_.Segui(decisione_.Valori());

    Timer2Occupato = false;
    if (RichiestaUscita)
        vista_.Scarica();
}

namespace {

// A calibration's record that names the ECU on the line offers its own
// settings back; what came of it, as said ("" when nothing was asked).
QString EsitoRipristinoTaratura(VistaPrincipale& vista)
{
    // The calibration's own run gives back what it holds itself.
    if (!ObjComm || RichiestaUscita || ::StatoTaratura != TaraStatoInattivo || EcuTenutaInSlave)
        return {};
    const QString matricola = MatricolaCollaudo(ObjComm->MemoDataCollaudo);
    for (const RecordInSospeso& r : RecordTaraturaPerEcu(matricola)) {
        if (r.stato != StatoCopie::Valide) {
            ScriviLogRxTx(QStringLiteral("Calibration "),
                          QStringLiteral("own settings unreadable: ") + DescriviFileCopie(r.percorso));
            continue;
        }
        // The record's car by its serial, or, where the ECU tells none, by the
        // installer's answer to the question, bound to the line as it is now.
        const std::optional<ProvaEcu> prova = ProvaRecordTaratura(*ObjComm, r);
        if (!prova)
            continue;
        // One question a connection: the newest record that may be this ECU's.
        const QString domanda = DomandaRipristinoTaratura(r, EcuPerDomanda(matricola, ObjComm->FirmwareEcu));
        ScriviLogRxTx(QStringLiteral("Calibration "), QString(domanda).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        // The answer holds for the ECU whose test data were just read: the
        // line is watched while the question is open and through the writes,
        // so that a cable moved meanwhile shows as a silence.
        SorveglianzaAttiva sorveglianza(*ObjComm);
        if (MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) {
            // No, Enter or Esc: nothing written, and said.
            const QString testo = RipristinoTaraturaRifiutato(r);
            if (ObjComm)
                ObjComm->LoadWDogSend();
            if (!RichiestaUscita) {
                MostraMessaggio(testo, TitoloApplicazione, MsgIcon::Information);
                if (ObjComm)
                    ObjComm->LoadWDogSend();
            }
            return testo;
        }
        if (!ObjComm || RichiestaUscita)
            return {};
        QString esito;
        RestituisciRecordTaratura(*ObjComm, r, *prova, &esito);
        // What the ECU holds now is what the pages show.
        TabCorrezioneConosciuta.Adotta(TabCorrezioneEcu);
        vista.AggiornaMatriceMod(true);
        return esito;
    }
    return {};
}

} // namespace

bool LogicaPrincipale::OffriRipristinoTaratura()
{
    if (!ObjComm || RichiestaUscita)
        return false;
    const QByteArray collaudo = ObjComm->MemoDataCollaudo;
    const QString esito = EsitoRipristinoTaratura(vista_);
    // The Calibration page follows the car the last run was left without.
    if (ConnessioneConclusaTaratura && !RichiestaUscita)
        ConnessioneConclusaTaratura(collaudo, esito);
    return !esito.isEmpty();
}

// The end of the first reads. After a fresh connection the page shows a line
// that is not this ECU's (the factory line, the last ECU's, or an edit of it
// still to be written): the ECU's own line replaces it, whatever button is
// held, and a pending write of the old line survives only when the ECU holds
// what that line was made on. First reads of the same connection (after a
// configuration load or a new cylinder count) keep an edit under way.
void LogicaPrincipale::PrendiModelloDellaEcu()
{
    const bool scritturaInAttesa = RitardoScritturaTabCorr > 0;
    const bool tieni = ModelloDallaEcu ? scritturaInAttesa || vista_.TastoPremuto()
                                       : scritturaInAttesa && TabCorrezioneConosciuta.Riconosciuta();
    if (!tieni) {
        // A line edited offline that the ECU's own replaces is named with
        // the edits dropped, unless it gives the table the ECU holds.
        TabellaCorrezione offline = TabCorrezioneEcu;
        if (modelloModificatoOffline_ && !ModelloDallaEcu)
            CalcolaCorrezione(offline, LineaMod);
        if (scritturaInAttesa || TabellaInChunk(offline) != TabellaInChunk(TabCorrezioneEcu))
            ModificheScartate |= ScritturaPendente::Tabella;
        RitardoScritturaTabCorr = 0;
        vista_.AggiornaMatriceMod(true);
        TabCorrezioneConosciuta.Adotta(TabCorrezioneEcu);
    }
    ModelloDallaEcu = true;
    modelloModificatoOffline_ = false;
    vista_.AggiornaAttesaModello();
}

// While a calibration runs, its tick reads the live data and block 2 four
// times a second, which fills most of the line (each request holds it for its
// 100 ms of quiet at least). The periodic reads of blocks 1, 2, 3 and 5 wait
// meanwhile: each would make a tick's reads wait for the line, push the tick
// past its 250 ms and lose the next one, so that every step of the
// calibration would last longer than its tick count says. Reads after a
// write and the writes themselves go on.
bool LogicaPrincipale::TaraturaLeggeStato() { return ::StatoTaratura != TaraStatoInattivo; }

void LogicaPrincipale::Slot0()
{
    if (ObjComm)
        GestioneRichiesteEcu(*ObjComm);
    vista_.MostraBandaMappa();
    vista_.VisualizzaRpm();
    vista_.AggiornaTempiIniettori();
    ContaRitardoBlocco(RitardoScritturaBlk2, RichiestaLetturaBlk2, RichiestaScritturaBlk2);
    // Held while the page's line is not yet this ECU's: what becomes of the
    // write is decided when its table has been read.
    if (RitardoScritturaTabCorr > 1 && ModelloDallaEcu) {
        RitardoScritturaTabCorr -= 1;
        if (RitardoScritturaTabCorr < 2) {
            if (ScritturaTabellaPermessa && !ScritturaTabellaPermessa()) {
                // Not now: the ECU does not answer (tried again), or it is
                // not the car the calibration holds (which disarmed it).
                if (RitardoScritturaTabCorr > 0)
                    RitardoScritturaTabCorr = 10.0;
            } else {
                CalcolaCorrezioneLocale();
                bool rinunciata = false;
                if (!AggiornaTabellaEcu(rinunciata)) {
                    if (rinunciata) {
                        RitardoScritturaTabCorr = 0;
                        vista_.AggiornaMatriceMod(true); // the ECU's own line again
                    } else if (TabellaInChunk(TabCorrezioneEcu) != TabellaInChunk(TabCorrezione)) {
                        // A write whose every chunk the ECU acknowledged stands
                        // when its read-back is cut off (the table in use is then
                        // what the ECU holds): only a table the ECU may not hold
                        // is tried again.
                        RitardoScritturaTabCorr = 10.0;
                    } else if (RitardoScritturaTabCorr < 2) {
                        RitardoScritturaTabCorr = 0;
                    }
                } else if (RitardoScritturaTabCorr < 2) {
                    RitardoScritturaTabCorr = 0;
                }
            }
        }
    }
}

void LogicaPrincipale::Slot1()
{
    ContaRitardoBlocco(RitardoScritturaBlk3, RichiestaLetturaBlk3, RichiestaScritturaBlk3);
    if (ObjComm && ObjComm->FirmwareEcuVersNum() > 132)
        ContaRitardoBlocco(RitardoScritturaBlk5, RichiestaLetturaBlk5, RichiestaScritturaBlk5);
    if (!TaraturaLeggeStato())
        RichiestaLetturaBlk1 = true;
    ServiCaricamento();
    vista_.VisualizzaLambda();
    const int tab = vista_.TabCorrente();
    if (tab == 1)
        vista_.VisualizzaPuntoInjTimeMod();
    if (tab == 0)
        vista_.VisualizzaPuntoInjTimeMap();
    vista_.VisualizzaLivelloGas();
}

void LogicaPrincipale::Slot2()
{
    if (RichiestaCommutazione == 1)
        ScriviELeggiBlocco2();
}

void LogicaPrincipale::Slot3()
{
    if (!TaraturaLeggeStato())
        RichiestaLetturaBlk2 = true;
    vista_.AggiornaIndicatoriStato();
    vista_.VisualizzaPressione();
    if (ModoInjRichiesta != 0)
        GestioneModoIniettori();
    vista_.AggiornaLblCalRpm();
    if (vista_.TabCorrente() == 1)
        vista_.ColoraAlfaOffset();
}

void LogicaPrincipale::Slot4()
{
    if (Blocco3Cambiato)
        vista_.CambiaCilindri();
    // The Configuration page follows the car: a read that changed what it
    // holds, edits written, taken back or dropped.
    vista_.SeguiConfigurazione();
    vista_.VisualizzaTemperature();
    vista_.VisualizzaTensione();
    const int tab = vista_.TabCorrente();
    if (tab == 0)
        vista_.AggiornaMappa(false);
    else if (tab == 1)
        vista_.PlottaCurvaMod();
    if (!TaraturaLeggeStato()) {
        RichiestaLetturaBlk3 = true;
        if (ObjComm && ObjComm->FirmwareEcuVersNum() > 132)
            RichiestaLetturaBlk5 = true;
    }
    if (RitardoLetturaPunti > 0) {
        RitardoLetturaPunti -= 1;
        if (RitardoLetturaPunti < 1)
            RichiestaPuntiGas = RichiestaPuntiBnz = true;
    } else if (vista_.AutoTuning() && !RichiestaPuntiBnz && !RichiestaPuntiGas) {
        RitardoLetturaPunti = 4.0;
    }
    vista_.ControlloDispositiviUsb();
    if (vista_.OscilloscopioRichiesto())
        vista_.ApriOscilloscopio();
}

void LogicaPrincipale::Slot5()
{
    vista_.CaricaErroriEcu();
    if (ObjComm && !ObjComm->RichiediIndVar)
        InviaRichiesta(*ObjComm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_GET_ADR_VAR, QByteArray()));
}

// ---------------------------------------------------------- firmware check

namespace {

bool DataFilePiuRecente(const ClsComm& c)
{
    if (c.FirmwareFleYearNum() != c.FirmwareEcuYearNum())
        return c.FirmwareFleYearNum() > c.FirmwareEcuYearNum();
    if (c.FirmwareFleMonthNum() != c.FirmwareEcuMonthNum())
        return c.FirmwareFleMonthNum() > c.FirmwareEcuMonthNum();
    return c.FirmwareFleDayNum() > c.FirmwareEcuDayNum();
}

void BoxFirmware(const QString& testo)
{
    MostraMessaggio(testo, QStringLiteral(" Firmware "), MsgIcon::Critical, MsgButtons::Ok);
}

} // namespace

bool LogicaPrincipale::FileFirmwareDaGuardare(bool ecuPronta)
{
    const double ora = TempoMicrosecondi();
    if (!ecuPronta && fileFirmwareVistoUs_ >= 0 && ora >= fileFirmwareVistoUs_
        && ora - fileFirmwareVistoUs_ < PeriodoFileFirmwareSenzaEcu)
        return false;
    fileFirmwareVistoUs_ = ora;
    return true;
}

void LogicaPrincipale::VerificaFirmwareEcu()
{
    if (!ObjComm)
        return;
    ClsComm& comm = *ObjComm;

    // Searching, this runs 71 times a second for as long as no ECU answers:
    // the file is looked at once a second then, and before every use.
    QString perche; // why a firmware file that is there cannot be read
    if (FileFirmwareDaGuardare(comm.ComState == ComPronto) && !FileFirmwareUtilizzabile(PathFirmwareDefault, &perche)) {
        BoxFirmware(PathFirmwareDefault + QStringLiteral(" ") + Crlf
                    + (perche.isEmpty() ? MsgFirmwareMancante
                                        : TestoTradotto("The firmware file cannot be read: %1 The program will close.")
                                              .arg(perche)));
        FirmwareVerificato = false;
        comm.LoadWDogSend();
        RichiestaUscita = true;
        return;
    }
    if (comm.ComState != ComPronto)
        return;
    if (!LeggiFirmware(comm))
        return;

    const bool utilizzabile = IdentitaEcuUtilizzabile(comm);
    const RitrattoEcu::Prodotto prodotto = ProdottoEcu(comm, true);
    // An erased ECU names no product; one that names another is refused,
    // whatever state its firmware is in and whatever record stands.
    if (prodotto == RitrattoEcu::Prodotto::Altro) {
        RifiutaProdotto(comm);
        return;
    }

    // An ECU left by an update (in its boot loader, erased, or named by the
    // record of an update in progress) is offered a recovery flash of the
    // shipped file instead of being refused for ever.
    const bool statoLink = comm.EcuState == EcuPrg || comm.EcuState == EcuFlash;
    EsameEcu esame = EsaminaEcu(comm);
    if (!esame.modoLetto && statoLink)
        esame.programmazione = true;
    if (esame.altraPorta || (!esame.letto && comm.ComState != ComPronto))
        return; // the link is reopening or searching on: the next tick looks again
    // Neither its test data nor its mode, though its identity reads well: a
    // passing fault, asked again at the next tick.
    if (!esame.letto && utilizzabile)
        return;
    RitrattoEcu ecuSullaLinea = RitrattoDaEsame(esame);
    IdentitaInRitratto(comm, true, ecuSullaLinea);
    decisione_.Esaminata(ecuSullaLinea, comm.Silenzi);
    // An ECU that runs its firmware normally is never locked out by a record.
    const bool sana = ecuSullaLinea.modo == RitrattoEcu::Modo::Funzionante
        && ecuSullaLinea.prodotto == RitrattoEcu::Prodotto::Questo;
    if (OffriRecupero(comm, ecuSullaLinea, sana)) {
        TentativiFirmware = 0;
        return;
    }

    const int16_t vFle = comm.FirmwareFleVersNum();
    const int16_t vEcu = comm.FirmwareEcuVersNum();
    if (AggiornamentoForzato || vFle > vEcu) {
        AggiornamentoForzato = false;
        vista_.CursorePredefinito();
        FineAggiornamento fine;
        const EsitoAggiornamento esito = vista_.EseguiAggiornamento(false, {}, &fine);
        if (esito == EsitoAggiornamento::AltraEcu) {
            // Another ECU came on the line: the next tick looks at it afresh.
            FirmwareVerificato = false;
            comm.LoadWDogSend();
            return;
        }
        if (!FirmwareVerificato) {
            if (esito == EsitoAggiornamento::Interrotto) {
                // The settings read before the erase wait on disk for the
                // next start's recovery: that file is the car's, whatever
                // else the window saved.
                BoxFirmware(TestoUscitaInterrotta(fine));
                RichiestaUscita = true;
            } else if (vFle > vEcu) {
                BoxFirmware(TestoPropri(TestoProprio::UscitaNonAggiornata));
                RichiestaUscita = true;
            } else if (vFle < vEcu) {
                BoxFileVecchio(comm);
                RichiestaUscita = true;
            } else {
                // An optional update left before the ECU was touched: the
                // firmware it runs stays accepted.
                FirmwareVerificato = true;
            }
            comm.LoadWDogSend();
        }
    } else if (vFle < vEcu) {
        BoxFileVecchio(comm);
        comm.LoadWDogSend();
        FirmwareVerificato = false;
        RichiestaUscita = true;
    } else if (DataFilePiuRecente(comm)) {
        vista_.CursorePredefinito();
        // An update that began and did not complete leaves firmware of
        // unknown state in the ECU: it is not accepted, and the next tick
        // reads its identity again.
        const EsitoAggiornamento esito = vista_.EseguiAggiornamento(false);
        FirmwareVerificato = esito != EsitoAggiornamento::Interrotto && esito != EsitoAggiornamento::AltraEcu;
        if (esito == EsitoAggiornamento::AltraEcu)
            return; // another ECU came on the line: the next tick looks at it afresh
    } else {
        FirmwareVerificato = true;
    }

    if (ObjComm && ObjComm->FlagRicercaCom < 255) {
        ObjComm->FlagRicercaCom = 255;
        ObjComm->WriteSetCom(QStringLiteral("BIN/SetCom.ini"));
    }
    TentativiFirmware = 0;
}

void LogicaPrincipale::RifiutaProdotto(ClsComm& comm)
{
    if (TentativiFirmware <= 20) {
        ++TentativiFirmware;
    } else {
        BoxFirmware(MsgProgettoDiverso + Crlf + Crlf + TestoRelease + Crlf + Crlf + QStringLiteral("Firmware Ecu ")
                    + comm.FirmwareEcuVersStr() + QStringLiteral(" ") + comm.FirmwareEcuDataStr()
                    + QStringLiteral(" - ") + comm.FirmwareFleVersStr() + QStringLiteral(" ")
                    + comm.FirmwareFleDataStr() + Crlf);
        TentativiFirmware = 0;
    }
    FirmwareVerificato = false;
    comm.LoadWDogSend();
    comm.ComState = ComChiuso;
    if (comm.FlagRicercaCom < 255)
        ++comm.FlagRicercaCom;
}

void LogicaPrincipale::BoxFileVecchio(ClsComm& comm)
{
    BoxFirmware(MsgFirmwareFileVecchio + Crlf + Crlf + TestoRelease + Crlf + Crlf
                + QStringLiteral("Firmware Ecu  ver ") + comm.FirmwareEcuVersStr() + QStringLiteral(" - ")
                + comm.FirmwareEcuDataStr() + QStringLiteral(" - ") + comm.DescProgettoEcu_CLIENTE() + Crlf + Crlf
                + QStringLiteral("Firmware File ver ") + comm.FirmwareFleVersStr() + QStringLiteral(" - ")
                + comm.FirmwareFleDataStr() + QStringLiteral(" - ") + comm.DescProgettoFle_CLIENTE() + Crlf);
}

bool LogicaPrincipale::OffriRecupero(ClsComm& comm, const RitrattoEcu& ecu, bool sana)
{
    const QList<RecordInSospeso> records = RecordInSospesoTutti();
    const OffertaRecupero offerta = OffertaPerEcu(ecu, sana, records);
    if (offerta.forma == OffertaRecupero::Forma::Nessuna)
        return false;
    // A running ECU whose installer declined is not asked again in this run
    // (each reconnection would ask): the question comes again at the next
    // start, or when the ECU or the records differ.
    QString chiave = MatricolaLeggibile(ecu.matricola) + QLatin1Char('|') + QString::number(int(ecu.modo));
    for (const RecordInSospeso& r : records)
        chiave += QLatin1Char('|') + r.percorso;
    if (offerta.prosegue && chiave == recuperoDeclinato_)
        return false;

    // The answer holds for the ECU on the line now: what it says of itself,
    // and the line unbroken since. The line is watched while the question is
    // open (and on, through the update window), so that a moved cable shows
    // as a silence.
    SorveglianzaAttiva sorveglianza(comm);
    const ProvaEcu prova{ecu, comm.Silenzi};
    int scelta = -1;
    if (offerta.forma == OffertaRecupero::Forma::Domanda) {
        const MsgResult r = MostraMessaggio(offerta.testo, QStringLiteral(" Firmware "), MsgIcon::Question,
                                            offerta.voci.size() > 1 ? MsgButtons::YesNoCancel : MsgButtons::YesNo);
        if (r == MsgResult::Yes)
            scelta = 0;
        else if (r == MsgResult::No && offerta.voci.size() > 1)
            scelta = 1;
    } else {
        QStringList righe;
        for (const VoceRecupero& v : offerta.voci)
            righe.append(v.testo);
        scelta = MostraScelta(offerta.testo, QStringLiteral(" Firmware "), righe);
    }
    comm.LoadWDogSend();
    FirmwareVerificato = false;
    auto nulla = [&] {
        // Nothing written: an ECU that runs its firmware goes on as it is.
        if (offerta.prosegue)
            return false;
        RichiestaUscita = true;
        return true;
    };
    if (scelta < 0) {
        recuperoDeclinato_ = chiave;
        return nulla();
    }

    VoceRecupero voce = offerta.voci[scelta];
    if (voce.azione == VoceRecupero::Azione::ChiudiRecord) {
        // The installer's choice names this very record.
        QString errore;
        if (ChiudiRecord(voce.piano.record, &errore)) {
            ScriviLogRxTx(QStringLiteral("UPDATE "), QStringLiteral("record closed: ") + NomeFileCopie(voce.piano.record));
        } else {
            const QString nota =
                TestoPropri(TestoProprio::AggRecordNonChiuso).arg(DescriviFileCopie(voce.piano.record), errore);
            ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
            BoxFirmware(nota);
            comm.LoadWDogSend();
        }
        return nulla();
    }

    voce.piano.prova = prova;
    vista_.CursorePredefinito();
    FineAggiornamento fine;
    const EsitoAggiornamento esito = vista_.EseguiAggiornamento(true, voce.piano, &fine);
    if (esito == EsitoAggiornamento::AltraEcu) {
        // Another ECU came on the line: the next tick looks at it afresh.
        FirmwareVerificato = false;
        comm.LoadWDogSend();
        return true;
    }
    if (!FirmwareVerificato) {
        // The settings given back are the car's; the factory settings name
        // no file.
        BoxFirmware(esito == EsitoAggiornamento::Interrotto && !fine.copieAuto.isEmpty()
                        ? TestoUscitaInterrotta(fine)
                        : TestoPropri(TestoProprio::RecUscita) + (fine.nota.isEmpty() ? QString() : Crlf + fine.nota));
        comm.LoadWDogSend();
    }
    RichiestaUscita = !FirmwareVerificato;
    return true;
}
