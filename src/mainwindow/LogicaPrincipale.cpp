#include "mainwindow/LogicaPrincipale.h"

#include "requests/ConfigCommands.h"

#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/InjectorModes.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QDir>

#include <utility>

namespace {

constexpr double PartenzaSlot[6] = {3, 7, 17, 23, 53, 101};
constexpr double PartenzaSlotOffline[6] = {3, 7, 17, 23, 53, 103};
constexpr const char* Crlf = "\r\n";

void CalcolaCorrezioneLocale()
{
    CalcolaCorrezione(TabCorrezione, LineaMod);
}

bool AggiornaTabellaEcu()
{
    return ObjComm && AggiornaTabellaCorrezione(*ObjComm);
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
    for (int k = 0; k < 6; ++k)
        ContatoreTimer2[k] = PartenzaSlot[k];
    RichiestaLetturaBlk1 = RichiestaLetturaBlk2 = RichiestaLetturaBlk3 = true;
    RichiestaLetturaBlk5 = RichiestaLetturaDatiCollaudo = RichiestaLetturaTabCorr = true;
    ConnessioneInCorso = LetturaIniziale = true;
}

bool LogicaPrincipale::SlaveInCorso() const
{
    return StatoProceduraBlocco2 == 2 || EcuTenutaInSlave;
}

void LogicaPrincipale::RilasciaSlave()
{
    if (!EcuTenutaInSlave)
        return;
    if (RipristinoPrimaDelRilascio)
        RipristinoPrimaDelRilascio();
    if (EcuTenutaInSlave && ObjComm && (ObjComm->ComState == ComPronto || ObjComm->ComState == ComInvio
                    || ObjComm->ComState == ComAttesaRisposta))
        InviaRichiesta(*ObjComm, HexToStringa(QString::fromLatin1(MsgSetEcuRun)));
    EcuTenutaInSlave = false;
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
        // RUN is sent first.
        if (EcuTenutaInSlave && StatoProceduraBlocco2 != 2)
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
        RichiestaLetturaBlk1 = true;
        if (!RichiestaScritturaBlk2)
            RichiestaLetturaBlk2 = true;
        if (!RichiestaScritturaBlk3)
            RichiestaLetturaBlk3 = true;
        if (!RichiestaScritturaBlk5)
            RichiestaLetturaBlk5 = true;
        if (RitardoScritturaTabCorr < 1)
            RichiestaLetturaTabCorr = true;
        RichiestaPuntiGas = RichiestaPuntiBnz = true;
        FirmwareVerificato = false;
        LetturaIniziale = ConnessioneInCorso = RichiestaLetturaDatiCollaudo = true;
        if (stato == ComFermo)
            ApplicaModificheOffline();
    }

    PassoLink();
    vista_.AggiornaStatoCom();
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
    if (RitardoScritturaBlk2 == 1.0) {
        if (auto c = CodificaBlocco2(Blk2, Blk2DaScrivere))
            Blk2 = c->Inviato;
    }
    // A cylinder choice posts a group injector-mode request and arms no
    // countdown of its own: step it once, so that its modes and count reach
    // the current copy like any other block-3 edit.
    if (ModoInjRichiesta == 2)
        GestioneModoIniettori();
    // Any armed block-3 countdown is a pending edit (the gas-offset bars arm
    // more than 1.0); a pending cylinder count is one as well.
    if (RitardoScritturaBlk3 > 0 || Blk3DaScrivere.Cilindri != NessunaModificaInteger) {
        if (auto c = CodificaBlocco3(Blk3, Blk3DaScrivere))
            Blk3 = c->Inviato;
    }
    if (RitardoScritturaTabCorr == 2.0)
        CalcolaCorrezioneLocale();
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

    if (!FirmwareVerificato) {
        VerificaFirmwareEcu();
    } else {
        if (LetturaIniziale && LettureInizialiServite()) {
            AttesaMicrosecondi(1000000.0);
            vista_.CambiaCilindri();
            if (!vista_.TastoPremuto())
                vista_.AggiornaMatriceMod(true);
            vista_.AbilitaIniettoriCilindri();
            LetturaIniziale = false;
            ConnessioneInCorso = false;
            AbilSommaTempoInj = ConfrontaDataFirmware();
        }
        for (int k = 0; k < 6; ++k) {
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

    Timer2Occupato = false;
    if (RichiestaUscita)
        vista_.Scarica();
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
    vista_.VisualizzaRpm();
    vista_.AggiornaTempiIniettori();
    ContaRitardoBlocco(RitardoScritturaBlk2, RichiestaLetturaBlk2, RichiestaScritturaBlk2);
    if (RitardoScritturaTabCorr > 1) {
        RitardoScritturaTabCorr -= 1;
        if (RitardoScritturaTabCorr < 2) {
            CalcolaCorrezioneLocale();
            if (!AggiornaTabellaEcu())
                RitardoScritturaTabCorr = 10.0;
            else if (RitardoScritturaTabCorr < 2)
                RitardoScritturaTabCorr = 0;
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
    ServiConfigurazioneInAttesa(CaricamentoInCorso,
                                [this](const QString& file) { return vista_.ApriConfigurazione(file); });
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

// What the ECU tells of itself beyond its identity.
struct EsameEcu {
    bool letto = false;          // it answered its test data or its mode byte
    QString matricola;           // its test-data record; "" when it cannot give it
    bool programmazione = false; // its mode byte says programming or flash write
    bool altraPorta = false;     // a search moved on meanwhile: this ECU is gone
    bool modoLetto = false;      // its mode byte was read (then the link's own idea of it is not needed)
};

bool AttendiLinkPronto(ClsComm& comm)
{
    // A refused request makes the link reopen its port: wait for it, within
    // a bound.
    const double fine = TempoMicrosecondi() + 10e6;
    while (comm.ComState != ComPronto) {
        if (comm.ComState == ComFermo || TempoMicrosecondi() >= fine)
            return false;
        AttesaMicrosecondi(1000);
    }
    return true;
}

// The ECU's mode byte tells whether an update left it in its boot loader
// (which answers no normal request); an ECU that runs its firmware then gives
// its test data (its serial). An ECU that cannot tell its mode is asked for
// its test data alone: one that refuses it too, on the same port, is in its
// boot loader.
EsameEcu EsaminaEcu(ClsComm& comm)
{
    EsameEcu e;
    const auto porta = std::pair{comm.UsbCom, comm.ComPort()};
    auto stessaPorta = [&] {
        if (comm.FlagRicercaCom < 255 || porta != std::pair{comm.UsbCom, comm.ComPort()})
            e.altraPorta = true;
        return !e.altraPorta;
    };
    const bool modo = InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM_ZONE,
                                                 QByteArray::fromHex("0000013A") + char(1)));
    if (modo && (comm.EcuState == EcuPrg || comm.EcuState == EcuFlash)) {
        e.letto = e.modoLetto = e.programmazione = true;
        return e;
    }
    e.modoLetto = modo;
    if (!modo && !(AttendiLinkPronto(comm) && stessaPorta()))
        return e;
    if (InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_DCOL_FL, {}))) {
        e.letto = true;
        e.matricola = MatricolaCollaudo(comm.MemoDataCollaudo);
    } else if (!modo && AttendiLinkPronto(comm) && stessaPorta()) {
        // Neither its mode nor its test data: not a firmware that runs.
        e.letto = e.programmazione = true;
    }
    return e;
}

QString DataCopie(const CopieUpdate& c) { return c.quando.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QString NomeFile(const QString& p) { return QDir::toNativeSeparators(p); }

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
    if (FileFirmwareDaGuardare(comm.ComState == ComPronto) && !FileFirmwareUtilizzabile(PathFirmwareDefault)) {
        BoxFirmware(PathFirmwareDefault + QStringLiteral(" ") + Crlf + MsgFirmwareMancante);
        FirmwareVerificato = false;
        comm.LoadWDogSend();
        RichiestaUscita = true;
        return;
    }
    if (comm.ComState != ComPronto)
        return;
    if (!LeggiFirmware(comm))
        return;

    const QString ecu = comm.DescProgettoEcu_CODICE().toUpper();
    const QString fle = comm.DescProgettoFle_CODICE().toUpper();
    const bool utilizzabile = IdentitaEcuUtilizzabile(comm);
    // An erased ECU names no product; one that names another is refused,
    // whatever state its firmware is in.
    const bool prodottoDiverso = !fle.isEmpty() && ecu != fle && (utilizzabile || !ecu.isEmpty());
    const QStringList sospesi = CopieInSospeso();
    if (prodottoDiverso && sospesi.isEmpty()) {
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
    QString copieRecord;
    for (const QString& p : sospesi) {
        CopieUpdate c;
        if (!esame.matricola.isEmpty() && LeggiCopie(p, c) && MatricolaCopie(c) == esame.matricola) {
            copieRecord = p;
            break;
        }
    }
    if (copieRecord.isEmpty() && prodottoDiverso) {
        RifiutaProdotto(comm);
        return;
    }
    const bool senzaMatricola = esame.matricola.isEmpty();
    const bool recupero = !copieRecord.isEmpty() || esame.programmazione || !utilizzabile
        || (!sospesi.isEmpty() && senzaMatricola);
    if (!recupero && !esame.letto)
        return; // neither its test data nor its mode: asked again at the next tick
    if (recupero) {
        OffriRecupero(comm, esame.matricola, sospesi, copieRecord,
                      !copieRecord.isEmpty() ? TestoProprio::RecInSospeso
                          : esame.programmazione ? TestoProprio::RecProgrammazione
                                                              : TestoProprio::RecIdentita);
        TentativiFirmware = 0;
        return;
    }

    const int16_t vFle = comm.FirmwareFleVersNum();
    const int16_t vEcu = comm.FirmwareEcuVersNum();
    if (AggiornamentoForzato || vFle > vEcu) {
        AggiornamentoForzato = false;
        vista_.CursorePredefinito();
        const EsitoAggiornamento esito = vista_.EseguiAggiornamento(false);
        if (!FirmwareVerificato) {
            if (esito == EsitoAggiornamento::Interrotto) {
                // The settings read before the erase wait on disk for the
                // next start's recovery.
                const QString file = CopieInSospeso().value(0);
                BoxFirmware(TestoPropri(TestoProprio::UscitaInterrotta)
                                .arg(file.isEmpty() ? QStringLiteral("-") : NomeFile(file)));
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
        FirmwareVerificato = vista_.EseguiAggiornamento(false) != EsitoAggiornamento::Interrotto;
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

void LogicaPrincipale::OffriRecupero(ClsComm& comm, const QString& matricola, const QStringList& sospesi,
                                     const QString& copieRecord, TestoProprio motivo)
{
    // Settings go back only to their own ECU: the record that names it, else
    // its newest settings file; an ECU that cannot tell its test data is
    // offered the record's file for the user to confirm.
    QString percorso = copieRecord;
    if (percorso.isEmpty() && !matricola.isEmpty())
        percorso = UltimeCopieDi(matricola);
    bool daConfermare = false;
    if (percorso.isEmpty() && matricola.isEmpty() && !sospesi.isEmpty()) {
        percorso = sospesi.first();
        daConfermare = true;
    }
    CopieUpdate copie;
    if (!percorso.isEmpty() && !LeggiCopie(percorso, copie)) {
        percorso.clear();
        daConfermare = false;
    }
    if (motivo == TestoProprio::RecInSospeso && percorso.isEmpty())
        motivo = TestoProprio::RecIdentita;

    QString testo = TestoPropri(motivo);
    if (motivo == TestoProprio::RecInSospeso)
        testo = testo.arg(DataCopie(copie));
    testo += QLatin1String(Crlf) + QLatin1String(Crlf);
    MsgButtons pulsanti = MsgButtons::YesNo;
    if (daConfermare) {
        testo += TestoPropri(TestoProprio::RecCopieDaConfermare)
                     .arg(MatricolaCopie(copie), DataCopie(copie), NomeFile(percorso));
        pulsanti = MsgButtons::YesNoCancel;
    } else {
        testo += percorso.isEmpty()
            ? TestoPropri(TestoProprio::RecFabbrica)
            : TestoPropri(TestoProprio::RecCopieProprie).arg(MatricolaCopie(copie), DataCopie(copie), NomeFile(percorso));
        testo += QLatin1String(Crlf) + QLatin1String(Crlf) + TestoPropri(TestoProprio::RecDomanda);
    }
    const MsgResult r = MostraMessaggio(testo, QStringLiteral(" Firmware "), MsgIcon::Question, pulsanti);
    comm.LoadWDogSend();
    FirmwareVerificato = false;
    if (r == MsgResult::Yes || (daConfermare && r == MsgResult::No)) {
        if (r == MsgResult::No)
            percorso.clear(); // the factory settings, as the user chose
        vista_.CursorePredefinito();
        const EsitoAggiornamento esito = vista_.EseguiAggiornamento(true, percorso);
        if (!FirmwareVerificato) {
            const QString file = esito == EsitoAggiornamento::Interrotto ? CopieInSospeso().value(0) : QString();
            BoxFirmware(file.isEmpty() ? TestoPropri(TestoProprio::RecUscita)
                                       : TestoPropri(TestoProprio::UscitaInterrotta).arg(NomeFile(file)));
            comm.LoadWDogSend();
        }
    }
    RichiestaUscita = !FirmwareVerificato;
}
