#include "service/AggiornamentoFirmware.h"

#include "service/AggiornamentoInterno.h"
#include "service/EsameEcu.h"
#include "service/TestiPropri.h"

#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "requests/CorrectionTableEcu.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QDateTime>
#include <QDir>

using namespace AggiornamentoInterno;

namespace {

// Closes the record of a settings file: what is to be said when it cannot
// be closed ("" once closed), logged.
QString ChiudiRecordONota(const QString& percorso)
{
    QString errore;
    if (ChiudiRecord(percorso, &errore))
        return {};
    const QString nota = TestoPropri(TestoProprio::AggRecordNonChiuso).arg(DescriviFileCopie(percorso), errore);
    ScriviLogRxTx(QStringLiteral("UPDATE "), QString(nota).replace(Crlf, QStringLiteral(" ")));
    return nota;
}

} // namespace

const QString AggiornamentoFirmware::TitoloFinestra = QStringLiteral("FrmUpdate");
const QString AggiornamentoFirmware::TestoErroreInvio = QStringLiteral("COMUNICATION ERROR, SEND MESSAGE");
const QString AggiornamentoFirmware::TestoNonCaricato =
    QStringLiteral("Il Programma non \u00e8 stato Caricato Correttamente !");

AggiornamentoFirmware::AggiornamentoFirmware(ClsComm& comm, bool recupero)
    : comm_(comm), recupero_(recupero), ricercaPrima_(comm.FlagRicercaCom), sorveglianza_(comm)
{
    // The update talks to the ECU the check found there: no search moves the
    // link to another port while the window is open, and the line is watched
    // all along, so that a moved cable always shows as a silence.
    comm_.FlagRicercaCom = 255;
    Stato.messaggio = MsgAggiornaInizio;
    mostraIdentita();
}

AggiornamentoFirmware::~AggiornamentoFirmware()
{
    comm_.FlagRicercaCom = ricercaPrima_;
}

void AggiornamentoFirmware::ImpostaPiano(const PianoRecupero& piano)
{
    copie_ = {};
    percorsoCopie_ = piano.copie;
    record_ = piano.record;
    copieIlleggibili_ = !piano.copie.isEmpty() && LeggiCopie(piano.copie, copie_) != StatoCopie::Valide;
    if (copieIlleggibili_)
        copie_ = {};
    matricolaInMano_ = copie_.valide ? std::optional<QString>(MatricolaCopie(copie_)) : piano.matricola;
    prova_ = piano.prova;
}

EsitoAggiornamento AggiornamentoFirmware::Esito() const
{
    if (altra_)
        return EsitoAggiornamento::AltraEcu;
    if (completato_)
        return EsitoAggiornamento::Completato;
    return toccata_ ? EsitoAggiornamento::Interrotto : EsitoAggiornamento::NonAvviato;
}

void AggiornamentoFirmware::aggiorna()
{
    if (cambiato)
        cambiato();
}

void AggiornamentoFirmware::aspetta(double us) { AttesaMicrosecondi(us); }

void AggiornamentoFirmware::mostraIdentita()
{
    // What the ECU on the line told of its identity last; nothing made up
    // from an identity it did not tell.
    const QString release = ReleaseEcu(comm_);
    Stato.relEcu = release.isEmpty() ? TestoPropri(TestoProprio::AggNonLoDice) : release;
    Stato.relFle = comm_.FirmwareFleVersStr() + QStringLiteral(" - ") + comm_.FirmwareFleDataStr();
}

void AggiornamentoFirmware::mostraEcu(const RitrattoEcu& r)
{
    if (r.modo == RitrattoEcu::Modo::Muta || r.altraPorta)
        return;
    Stato.relEcu = r.release.isEmpty() ? TestoPropri(TestoProprio::AggNonLoDice) : r.release;
    aggiorna();
}

bool AggiornamentoFirmware::linkPronto()
{
    // A failed request leaves the link reopening its port: the next request
    // waits for it, within a bound, and the window says so meanwhile. A
    // request of the link's own (the watch) is waited for without a word.
    if (AttendiRichiestaPropria(comm_))
        return true;
    const QString prima = Stato.messaggio;
    Stato.messaggio = TestoPropri(TestoProprio::AggAttesaEcu)
                          .arg(comm_.UsbCom == 1 ? QStringLiteral("USB") : QStringLiteral("COM%1").arg(comm_.ComPort()));
    aggiorna();
    const bool pronto = AttendiLinkPronto(comm_);
    Stato.messaggio = prima;
    aggiorna();
    return pronto;
}

bool AggiornamentoFirmware::invia(const QByteArray& msg) { return linkPronto() && InviaAttendi(comm_, msg); }

bool AggiornamentoFirmware::scrivi(const QByteArray& msg)
{
    // Each try on its own through the gate, which first waits for the link:
    // a port reopened after a refusal or a lost reply counts as a silence.
    if (!cancello(momento()))
        return false;
    SenzaRinvio senzaRinvio(comm_);
    return InviaAttendi(comm_, msg);
}

MomentoCancello AggiornamentoFirmware::momento() const
{
    if (scritturaConclusa_)
        return MomentoCancello::Ripristino;
    return flashAperta_ ? MomentoCancello::Flash : MomentoCancello::Cancellazione;
}

bool AggiornamentoFirmware::continuita() const
{
    return LineaContinua(prova_, comm_.Silenzi, comm_.ComState, comm_.EcuState);
}

bool AggiornamentoFirmware::scrivi3(uint8_t comando, const QByteArray& dati)
{
    const QByteArray msg = Richiesta(comando, dati);
    for (int t = 0; t < Tentativi && !detto_; ++t)
        if (scrivi(msg))
            return true;
    return false;
}

bool AggiornamentoFirmware::leggi3(uint8_t comando)
{
    const QByteArray msg = Richiesta(comando);
    for (int t = 0; t < Tentativi; ++t)
        if (invia(msg))
            return true;
    return false;
}

bool AggiornamentoFirmware::leggiDatiRealTime()
{
    // A boot loader has no live data: a recovery asks the ECU's mode first
    // and does not ask a boot loader for them (a refused request would only
    // make the link reopen its port).
    if (recupero_ && invia(MsgModoEcu())
        && (comm_.EcuState == EcuPrg || comm_.EcuState == EcuFlash))
        return false;
    return invia(Richiesta(CMD_READ_MEM1));
}

bool AggiornamentoFirmware::motoreFermo() const { return DatiRT.Key == 0 && DatiRT.Giri == 0; }

void AggiornamentoFirmware::azioneEsc()
{
    Stato.messaggio = Crlf + MsgAggiornaEsc + Crlf + Crlf;
    PassoUpdate = 5;
    Stato.nextVisibile = false;
    aggiorna();
}

void AggiornamentoFirmware::Esc()
{
    if (occupato_)
        return;
    if (PassoUpdate == 4) {
        FirmwareVerificato = completato_;
        if (chiudi)
            chiudi();
    } else if (PassoUpdate == 5) {
        FirmwareVerificato = false;
        if (chiudi)
            chiudi();
    } else {
        azioneEsc();
    }
}

void AggiornamentoFirmware::Avanti()
{
    if (occupato_ || PassoUpdate == 4 || PassoUpdate == 5)
        return;
    occupato_ = true;
    Stato.nextAbilitato = false;
    aggiorna();
    bool letto = leggiDatiRealTime();

    if (PassoUpdate == 0) {
        letto = leggiDatiRealTime();
        if (!letto && recupero_) {
            // An ECU that no longer runs its firmware answers no live data
            // and runs no engine.
            PassoUpdate = 1;
            Stato.messaggio = MsgAggiornaPronto;
        } else if (!letto) {
            // No engine check on an unanswered read: the user is asked to leave.
            Stato.messaggio = MsgComunicazione + Crlf + TestoPropri(TestoProprio::AggCosaFare);
            aggiorna();
            for (int i = 0; i < 11; ++i)
                aspetta(100000);
            azioneEsc();
        } else if (motoreFermo()) {
            PassoUpdate = 1;
            Stato.messaggio = MsgAggiornaPronto;
        } else {
            PassoUpdate = 0;
            Stato.messaggio = Crlf + MsgMotore;
        }
    } else if (PassoUpdate == 1) {
        if (!letto && !recupero_) {
            fallimento(true);
        } else if (letto && !motoreFermo()) {
            PassoUpdate = 0;
            Stato.messaggio = Crlf + MsgMotore;
            Stato.nextVisibile = Stato.escVisibile = true;
            Stato.barraVisibile = false;
        } else {
            aggiornamento();
        }
    }
    occupato_ = false;
    Stato.clessidra = false;
    Stato.attesaLunga = false;
    Stato.nextAbilitato = true;
    aggiorna();
    if (PassoUpdate == 4 && !completato_ && chiudi)
        chiudi(); // abandoned at a zone
}

void AggiornamentoFirmware::fallimento(bool riprova, const QString& motivo)
{
    // Back to the start: Next checks the engine again and retries. The user
    // has the line meanwhile: who is on it is established afresh.
    prova_.reset();
    detto_ = true;
    PassoUpdate = riprova ? 0 : 5;
    Stato.messaggio = (motivo.isEmpty() ? MsgComunicazione : motivo)
        + (riprova ? Crlf + TestoPropri(TestoProprio::AggCosaFare) : QString());
    Stato.nextVisibile = riprova;
    Stato.escVisibile = true;
    Stato.barraVisibile = false;
    Stato.attesaLunga = false;
    FirmwareVerificato = false;
    if (toccata_)
        recupero_ = true;
    aggiorna();
}

void AggiornamentoFirmware::fermato(const QString& testo)
{
    // Nothing reached the ECU: Esc closes the window.
    prova_.reset();
    detto_ = true;
    PassoUpdate = 5;
    Stato.messaggio = testo;
    Stato.nextVisibile = false;
    Stato.escVisibile = true;
    Stato.barraVisibile = false;
    Stato.clessidra = false;
    FirmwareVerificato = false;
    aggiorna();
}

void AggiornamentoFirmware::aggiornamento()
{
    detto_ = false;
    // A new try: until its own write end, no write-back.
    scritturaConclusa_ = false;
    passi_.clear();
    siRipristino_.clear();
    if (!recupero_ && !letture()) {
        fallimento(true);
        return;
    }
    if (recupero_ && copieIlleggibili_) {
        // The settings the installer chose went bad since: nothing is written.
        fermato(TestoPropri(TestoProprio::AggCopieIlleggibili).arg(DescriviFileCopie(percorsoCopie_)));
        return;
    }

    // Nothing reaches the ECU unless the file is fit to be written.
    bool senzaS2 = false;
    const QString difetto = VerificaFirmwarePerScrittura(comm_, &senzaS2);
    if (!difetto.isEmpty()) {
        MostraMessaggio(TestoNonCaricato + (senzaS2 ? QString() : Crlf + Crlf + difetto), TitoloFinestra,
                        MsgIcon::Warning);
        fallimento(false);
        return;
    }

    // A fresh answer right before the switch: key off, engine stopped. An
    // ECU that no longer runs its firmware cannot answer, and cannot run
    // the engine either.
    const bool letto = leggiDatiRealTime();
    // An ECU that answers live data runs its firmware, whatever a lost reply
    // of an earlier attempt left in the link's idea of its state.
    if (letto && (comm_.EcuState == EcuPrg || comm_.EcuState == EcuFlash))
        comm_.EcuState = EcuRun;
    if ((!letto && !recupero_) || (letto && !motoreFermo())) {
        if (letto) {
            PassoUpdate = 0;
            Stato.messaggio = Crlf + MsgMotore;
            Stato.nextVisibile = Stato.escVisibile = true;
            aggiorna();
        } else {
            fallimento(true);
        }
        return;
    }

    // Who is on the line, then its own settings to disk, then the erase: a
    // record is written only for an ECU about to be touched.
    if (!primaDellaCancellazione(true))
        return;
    if (!salvaCopie())
        return;

    Stato.clessidra = true;
    Stato.nextVisibile = Stato.escVisibile = false;
    Stato.messaggio = TestoPropri(TestoProprio::AggInCorso);
    if (!flash()) {
        if (PassoUpdate == 4) { // abandoned at a zone: the window closes
            FirmwareVerificato = false;
            Stato.nextVisibile = Stato.escVisibile = Stato.barraVisibile = false;
            aggiorna();
        } else if (!detto_) {
            fallimento(true);
        }
        return;
    }

    // What the ECU acknowledged must also be what it holds.
    Stato.barraTesto = TestoPropri(TestoProprio::AggRilettura);
    Stato.barraAccesa = true;
    Stato.barraLarghezza = LarghezzaInizialeBarra;
    aggiorna();
    if (!Rilettura()) {
        fallimento(true, difettoRilettura_);
        return;
    }

    // The ECU must now carry the file's firmware: its version, date and
    // product code.
    const bool identita = linkPronto() && LeggiFirmware(comm_);
    mostraIdentita();
    aggiorna();
    if (!identita || FirmwareDellaEcu(comm_, true) != RitrattoEcu::Firmware::ComeFile) {
        if (identita)
            ScriviLogRxTx(QStringLiteral("UPDATE "), TestoPropri(TestoProprio::AggIdentitaDiversa));
        fallimento(true, identita ? TestoPropri(TestoProprio::AggIdentitaDiversa) : QString());
        return;
    }

    // The settings go back only to the ECU they were saved from: an ECU that
    // runs again may tell a serial that says otherwise.
    if (!cancello(MomentoCancello::Ripristino, true))
        return;

    // The car's older records as they stand when its settings are given
    // back: settled by them once they are verified.
    recordSuperati_ = recordPiuVecchi();
    // The settings, then the save into the ECU's flash, then what it holds
    // read back and compared with the settings file.
    if (!configurazione()) {
        if (!detto_)
            fallimento(true);
        return;
    }

    Stato.barraTesto = QStringLiteral("End UpGrade ");
    Stato.barraLarghezza = LarghezzaPienaBarra;
    aggiorna();
    lampeggiaBarra(10);

    // Verified: the update is no longer in progress.
    completato_ = true;
    FirmwareVerificato = true;
    PassoUpdate = 4;
    // An ECU that refuses memory reads leaves the flash unchecked: said so.
    QString messaggio = riletturaRifiutata_ ? TestoPropri(TestoProprio::AggNonVerificato) : MsgAggiornaFine;
    if (!copieProprie_.isEmpty())
        messaggio += Crlf + testoCopieProprie();
    messaggio += testoPassi(FinePassi::Completata);
    QStringList chiudere = recordPropri_;
    if (!record_.isEmpty() && !chiudere.contains(record_))
        chiudere.prepend(record_);
    if (const std::optional<TestoProprio> perche = recordRestaPerche()) {
        // No verified use of these settings by their own ECU, and no choice
        // naming it closes their record.
        for (const QString& r : chiudere)
            messaggio += Crlf + TestoPropri(*perche).arg(DescriviFileCopie(r));
        chiudere.clear();
    } else {
        messaggio += chiudiRecordSuperati(chiudere);
    }
    for (const QString& r : chiudere)
        if (const QString nota = ChiudiRecordONota(r); !nota.isEmpty())
            messaggio += Crlf + nota;
    Stato.messaggio = messaggio;
    Stato.nextVisibile = false;
    Stato.escVisibile = true;
    Stato.barraVisibile = false;
    aggiorna();
}

QStringList AggiornamentoFirmware::recordPiuVecchi() const
{
    // Settings that name no car, or that are the state an update left in a
    // car, settle nothing else. The files this window saved are newer.
    const QString matricola = copie_.valide ? MatricolaCopie(copie_) : QString();
    if (matricola.isEmpty() || statoLasciatoDaUnAggiornamento(copie_))
        return {};
    QStringList l;
    for (const RecordInSospeso& r : RecordInSospesoTutti())
        if ((r.tipo == TipoRecord::Aggiornamento || r.tipo == TipoRecord::PrimaDiUnRecupero)
            && r.DiMatricola(matricola) && r.percorso != record_ && !recordPropri_.contains(r.percorso)
            && r.quando.toSecsSinceEpoch() < copie_.quando.toSecsSinceEpoch())
            l << r.percorso;
    return l;
}

QString AggiornamentoFirmware::chiudiRecordSuperati(QStringList& chiudere)
{
    // The car now holds, verified, the settings given back: every older
    // record of that car is settled by them, its file kept. Should one not
    // close, the record of the settings given back stays too, so that an
    // older one is never offered alone as the car's own.
    QString testo;
    bool restano = false;
    for (const QString& r : std::as_const(recordSuperati_)) {
        const QString nota = ChiudiRecordONota(r);
        if (nota.isEmpty()) {
            ScriviLogRxTx(QStringLiteral("UPDATE "), QStringLiteral("older record closed: ") + NomeFileCopie(r));
            continue;
        }
        restano = true;
        testo += Crlf + nota;
    }
    if (restano) {
        for (const QString& r : std::as_const(chiudere)) {
            const QString nota = TestoPropri(TestoProprio::AggRecordTenuto).arg(DescriviFileCopie(r));
            ScriviLogRxTx(QStringLiteral("UPDATE "), QString(nota).replace(Crlf, QStringLiteral(" ")));
            testo += Crlf + nota;
        }
        chiudere.clear();
    }
    return testo;
}
