#include "service/AggiornamentoFirmware.h"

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

#include <stdexcept>

namespace {

const QString Crlf = QStringLiteral("\r\n");
constexpr int Tentativi = 3;

QByteArray Richiesta(uint8_t comando, const QByteArray& dati = {})
{
    return CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, dati);
}

// A reply frame of the ECU carrying these data, for the block decoders: what
// is written back is also what the program then holds.
QByteArray RispostaCon(uint8_t comando, const QByteArray& dati)
{
    return CreaMsg(HeaderRisposta, IndirizzoPc, comando, QByteArray(1, char(StatoOk)) + dati);
}

// Block 2's fuel in use, ECU state and cut-off are the ECU's own: a write
// leaves them as they are.
bool Blocco2ComeScritto(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (i != 1 && i != 2 && i != 13 && a[i] != b[i])
            return false;
    return true;
}

// After its flash, an ECU that holds these blocks 2 and 3 and test data
// holds what it is to be given back, apart at most from what a flash may set
// afresh: the correction table, and block 5 (which older firmware lacks).
bool StessiBlocchi(const CopieUpdate& a, const CopieUpdate& b)
{
    return a.valide && b.valide && Blocco2ComeScritto(a.blk2, b.blk2) && a.blk3 == b.blk3
        && a.datiCollaudo == b.datiCollaudo;
}

QString Zona(long li) { return QStringLiteral("%1").arg(li, 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace

const QString AggiornamentoFirmware::TitoloFinestra = QStringLiteral("FrmUpdate");
const QString AggiornamentoFirmware::TestoErroreInvio = QStringLiteral("COMUNICATION ERROR, SEND MESSAGE");
const QString AggiornamentoFirmware::TestoNonCaricato =
    QStringLiteral("Il Programma non \u00e8 stato Caricato Correttamente !");

QByteArray DatiScritturaCollaudo(const QByteArray& risposta)
{
    const QByteArray p = (QByteArray(22, '\0') + risposta).right(22);
    return p.mid(5, 16);
}

QByteArray FrameZonaFlash(const ClsComm& comm, long li)
{
    QByteArray f;
    f.reserve(137);
    f.append(char(0x41));
    f.append(char(0x02));
    f.append(char(0x87));
    f.append(char(CMD_WRT_FLASH_ZONE));
    f.append(char(0x00));
    f.append(char((li >> 16) & 0xFF));
    f.append(char((li >> 8) & 0xFF));
    f.append(char(li & 0xFF));
    const long base = li - comm.BFlash(0, 0);
    for (long i = 0; i < ByteZonaFlash; ++i) {
        const long k = base + i;
        f.append(char(k >= 0 && k <= comm.TableFlashUBound() ? comm.TableFlash(k) : 0xFF));
    }
    f.append(char(CalcCheckSum(f)));
    return f;
}

QList<long> ZoneFlash(const ClsComm& comm)
{
    QList<long> zone;
    for (long offset = 0; offset <= comm.LargFlash; offset += ByteZonaFlash)
        zone.append(comm.BFlash(0, 0) + offset);
    return zone;
}

QString VerificaFirmwarePerScrittura(ClsComm& comm, bool* senzaS2)
{
    if (senzaS2)
        *senzaS2 = false;
    QList<RangeFlash> ranges;
    if (!LeggiRangeFlash(PercorsoRoot(QStringLiteral("BIN/Flash.ini")), ranges))
        return TestoTradotto("The flash ranges (BIN/Flash.ini) cannot be read.");
    const qint64 base = ranges.first().inizio;
    for (const RangeFlash& r : ranges)
        if ((r.inizio - base) % ByteZonaFlash != 0 || (r.fine + 1 - base) % ByteZonaFlash != 0)
            return TestoTradotto("The flash range %1-%2 does not start and end on a zone of %3 bytes.")
                .arg(r.inizio, 6, 16, QLatin1Char('0'))
                .arg(r.fine, 6, 16, QLatin1Char('0'))
                .arg(ByteZonaFlash)
                .toUpper();
    FileFirmware f;
    const QString percorso = PercorsoFirmware();
    switch (AnalizzaFileFirmware(percorso, ranges, comm.AdrFrmwarEcu, f)) {
    case EsitoFirmware::Mancante:
        return TestoTradotto("The firmware file is missing.");
    case EsitoFirmware::Danneggiato:
        return TestoFirmwareDanneggiato(percorso, f);
    case EsitoFirmware::Valido:
        break;
    }
    if (f.indirizziS2.isEmpty()) {
        if (senzaS2)
            *senzaS2 = true;
        return TestoTradotto("The firmware file holds no firmware.");
    }
    // The zones are cut from the image just checked.
    for (int r = 0; r < ranges.size(); ++r) {
        comm.SetBFlash(r, 0, int32_t(ranges[r].inizio));
        comm.SetBFlash(r, 1, int32_t(ranges[r].fine));
    }
    comm.LargFlash = int32_t(ranges.last().fine - base);
    comm.RedimTableFlash(comm.LargFlash, false);
    for (long i = 0; i <= comm.TableFlashUBound(); ++i)
        comm.SetTableFlash(i, i < f.immagine.size() ? uint8_t(f.immagine[int(i)]) : 0xFF);
    return {};
}

namespace {

// Fresh looks at the ECU after answers that did not hold, and starts of the
// flash from the erase after a silence, before the window gives up.
constexpr int MaxDomandeCancello = 3;
constexpr int MaxRipartenze = 3;

// While it lives, the link sends no request again after a silence.
class SenzaRinvio {
public:
    explicit SenzaRinvio(ClsComm& comm) : comm_(comm), prima_(comm.NessunRinvioDopoSilenzio)
    {
        comm_.NessunRinvioDopoSilenzio = true;
    }
    ~SenzaRinvio() { comm_.NessunRinvioDopoSilenzio = prima_; }
    SenzaRinvio(const SenzaRinvio&) = delete;
    SenzaRinvio& operator=(const SenzaRinvio&) = delete;

private:
    ClsComm& comm_;
    bool prima_;
};

} // namespace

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

bool AggiornamentoFirmware::leggiCopie(CopieUpdate& copie)
{
    // Read on an unbroken line, so that they are all one ECU's: a silence
    // midway reads them again.
    for (int giro = 0; giro < Tentativi; ++giro) {
        const uint32_t silenzi = comm_.Silenzi;
        copie = {};
        if (!leggi3(CMD_READ_MEM2))
            return false;
        const auto c2 = CodificaBlocco2(Blk2, Blk2);
        if (!leggi3(CMD_READ_MEM3))
            return false;
        const auto c3 = CodificaBlocco3(Blk3, Blk3);
        bool tabella = false;
        for (int t = 0; t < Tentativi && !tabella; ++t)
            tabella = linkPronto() && LeggiTabellaCorrezione(comm_);
        if (!tabella)
            return false;
        // Read into the ECU's copy only: what the program writes back is
        // never a table a read can overwrite.
        copie.tabella = TabellaInChunk(TabCorrezioneEcu);
        if (comm_.FirmwareEcuVersNum() < 133)
            CaricaBlocco5DaFile(PercorsoDefaultXar());
        else if (!leggi3(CMD_READ_MEM5))
            return false;
        const auto c5 = CodificaBlocco5(Blk5, Blk5);
        if (!leggi3(CMD_READ_DCOL_FL))
            return false;
        if (!c2 || !c3 || !c5)
            return false;
        copie.blk2 = c2->Dati;
        copie.blk3 = c3->Dati;
        copie.blk5 = c5->Dati;
        copie.datiCollaudo = comm_.MemoDataCollaudo;
        copie.identita = comm_.FirmwareEcu;
        copie.quando = QDateTime::currentDateTime();
        copie.valide = true;
        if (comm_.Silenzi == silenzi)
            return true;
    }
    return false;
}

bool AggiornamentoFirmware::letture()
{
    CopieUpdate copie;
    if (!leggiCopie(copie))
        return false;
    copie_ = copie;
    percorsoCopie_.clear();
    record_.clear();
    matricolaInMano_ = MatricolaCopie(copie_);
    // Read just now, on an unbroken line, from the ECU on it: it is the one
    // they are for.
    RitrattoEcu letta;
    letta.modo = RitrattoEcu::Modo::Funzionante;
    letta.collaudoLetto = true;
    letta.matricola = *matricolaInMano_;
    // It answered its normal reads: it runs, whatever a lost reply of an
    // earlier attempt left in the link's idea of its state.
    if (comm_.EcuState == EcuPrg || comm_.EcuState == EcuFlash)
        comm_.EcuState = EcuRun;
    prova_ = ProvaEcu{letta, comm_.Silenzi};
    silenziProprie_ = comm_.Silenzi;
    return true;
}

bool AggiornamentoFirmware::salvaCopie()
{
    // Copies given by a recovery, or saved by an earlier try of this window,
    // are on disk already.
    if (!copie_.valide || !percorsoCopie_.isEmpty())
        return true;
    QString errore;
    if (SalvaCopie(copie_, &percorsoCopie_, &errore)) {
        record_ = percorsoCopie_;
        recordPropri_.append(percorsoCopie_);
        return true;
    }
    percorsoCopie_.clear();
    copieNonSalvate(errore);
    return false;
}

void AggiornamentoFirmware::copieNonSalvate(const QString& errore)
{
    const QString testo = TestoPropri(TestoProprio::AggCopieNonSalvate)
                              .arg(QDir::toNativeSeparators(CartellaCopie()), errore);
    ScriviLogRxTx(QStringLiteral("UPDATE "), QString(testo).replace(Crlf, QStringLiteral(" ")));
    MostraMessaggio(testo, TitoloFinestra, MsgIcon::Critical);
    fermato(testo);
}

bool AggiornamentoFirmware::salvaCopieProprie()
{
    // What the ECU on the line holds goes to disk before its erase, whoever's
    // settings it is then given: with a record of its own, which stays, so
    // that a wrong choice can be undone at a later start.
    CopieUpdate proprie;
    if (!leggiCopie(proprie)) {
        fallimento(true);
        return false;
    }
    if (copie_.valide && StesseImpostazioni(proprie, copie_)) {
        silenziProprie_ = comm_.Silenzi;
        return true; // it holds just what it is to be given back
    }
    if (scritturaConclusa_ && StessiBlocchi(proprie, copie_)) {
        // After this window's write end: the car it flashed, with what it
        // was given back before the break, or its table as its flash left
        // it. Nothing of its own is lost, and no record stands for it.
        silenziProprie_ = comm_.Silenzi;
        return true;
    }
    QString percorso, errore;
    if (!SalvaCopie(proprie, &percorso, &errore, TipoRecord::PrimaDiUnRecupero)) {
        copieNonSalvate(errore);
        return false;
    }
    silenziProprie_ = comm_.Silenzi;
    copieProprie_ = percorso;
    copieProprieDopoFine_ = scritturaConclusa_;
    ScriviLogRxTx(QStringLiteral("UPDATE "), testoCopieProprie());
    return true;
}

QString AggiornamentoFirmware::testoCopieProprie() const
{
    // Only an ECU asked about before the erase was erased.
    return TestoPropri(copieProprieDopoFine_ ? TestoProprio::AggCopieProprieRipristino : TestoProprio::AggCopieProprie)
        .arg(DescriviFileCopie(copieProprie_));
}

bool AggiornamentoFirmware::proprieInMano() const
{
    if (silenziProprie_ && *silenziProprie_ == comm_.Silenzi)
        return true;
    return prova_ && prova_->ritratto.collaudoLetto && !prova_->ritratto.matricola.isEmpty() && matricolaInMano_
        && *matricolaInMano_ == prova_->ritratto.matricola;
}

bool AggiornamentoFirmware::primaDellaCancellazione(bool semprePrima)
{
    for (int giro = 0; giro <= MaxRipartenze; ++giro) {
        const MomentoCancello m = momento();
        if (!cancello(m, semprePrima))
            return false;
        const bool funzionante = prova_ && prova_->ritratto.modo == RitrattoEcu::Modo::Funzionante;
        if (m == MomentoCancello::Cancellazione && funzionante && !proprieInMano() && !salvaCopieProprie())
            return false;
        if (continuita())
            return true;
        // The line went silent meanwhile: who is on it, again.
        semprePrima = true;
    }
    fallimento(true);
    return false;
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
    QStringList chiudere = recordPropri_;
    if (!record_.isEmpty() && !chiudere.contains(record_))
        chiudere.prepend(record_);
    for (const QString& r : chiudere) {
        QString errore;
        if (ChiudiRecord(r, &errore))
            continue;
        const QString nota = TestoPropri(TestoProprio::AggRecordNonChiuso).arg(DescriviFileCopie(r), errore);
        ScriviLogRxTx(QStringLiteral("UPDATE "), QString(nota).replace(Crlf, QStringLiteral(" ")));
        messaggio += Crlf + nota;
    }
    Stato.messaggio = messaggio;
    Stato.nextVisibile = false;
    Stato.escVisibile = true;
    Stato.barraVisibile = false;
    aggiorna();
}

bool AggiornamentoFirmware::flash()
{
    for (int ripartenze = 0;; ++ripartenze) {
        if (ripartenze > MaxRipartenze) {
            fallimento(true);
            return false;
        }
        // Before the erase, also when the flash starts again after a
        // silence: who is on the line (after an erase, only the erased ECU).
        if (!primaDellaCancellazione(ripartenze > 0))
            return false;
        Stato.barraVisibile = Stato.barraAccesa = true;
        Stato.barraLarghezza = LarghezzaInizialeBarra;
        Stato.barraTesto = QStringLiteral("Inizialization ");
        aggiorna();
        if (!InizializzaUpdate())
            return false;
        Stato.barraTesto = QStringLiteral("Erase Flash ");
        aggiorna();
        if (!EraseAllFlash())
            return false;
        // The same ECU, on the same unbroken line, now in its boot loader;
        // what its test data and identity said went with its flash.
        cambiaStatoProva(RitrattoEcu::Modo::BootLoader);

        Stato.barraTesto = QStringLiteral("Write Memory");
        aggiorna();
        const EsitoZone zone = scritturaZone();
        if (zone == EsitoZone::Abbandonate) {
            PassoUpdate = 4;
            return false;
        }
        if (zone == EsitoZone::Fallite)
            return false;
        if (zone == EsitoZone::Scritte)
            break;
        // The line went silent during the flash: who answers now may be
        // another ECU, and what the first one holds is unknown.
        const QString nota = TestoPropri(TestoProprio::AggDaCapo);
        ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
        Stato.messaggio = nota;
        aggiorna();
    }

    Stato.barraTesto = QStringLiteral("Write End");
    aggiorna();
    if (!ConcludiScrittura())
        return false;
    lampeggiaBarra(21);
    return true;
}

void AggiornamentoFirmware::cambiaStatoProva(RitrattoEcu::Modo modo)
{
    if (!ContinuitaCancello(prova_, comm_.Silenzi))
        return;
    prova_->ritratto.modo = modo;
    prova_->ritratto.collaudoLetto = false;
    prova_->ritratto.prodotto = RitrattoEcu::Prodotto::NonLetto;
}

bool AggiornamentoFirmware::InizializzaUpdate()
{
    if (comm_.EcuState == EcuFlash)
        return true;
    comm_.AttesaGlobale_usec *= comm_.MolAttesaGlobale;
    toccata_ = true;
    Stato.attesaLunga = true;
    aggiorna();
    const bool ok = scrivi(Richiesta(CMD_SET_ECU_PRG, QByteArray(1, '\0'))) && comm_.ComState != ComChiuso;
    if (ok)
        cambiaStatoProva(RitrattoEcu::Modo::BootLoader); // the same ECU, now in its boot loader
    Stato.attesaLunga = false;
    comm_.AttesaGlobale_usec_Default();
    if (!ok && !detto_)
        MostraMessaggio(TestoErroreInvio, TitoloFinestra, MsgIcon::Critical);
    return ok;
}

bool AggiornamentoFirmware::EraseAllFlash()
{
    const QStringList indirizzi = ListaIndirizziS2(PercorsoFirmware(), comm_);
    bool marcato = false;
    for (const QString& a : indirizzi) {
        if (a.isEmpty()) {
            MostraMessaggio(TestoNonCaricato, TitoloFinestra, MsgIcon::Warning);
            return false;
        }
        bool ok = false;
        const long adr = a.toLong(&ok, 16);
        for (int r = 0; ok && r < MaxRangeFlash && !marcato; ++r)
            marcato = comm_.BFlash(r, 0) <= adr && adr <= comm_.BFlash(r, 1);
    }
    if (!marcato)
        return false;
    comm_.AttesaGlobale_usec *= comm_.MolAttesaGlobale;
    toccata_ = true;
    // From here until the write end only this ECU, in its boot loader.
    flashAperta_ = true;
    scritturaConclusa_ = false;
    Stato.attesaLunga = true;
    aggiorna();
    const bool risposta = scrivi(Richiesta(CMD_ERASE_FLASH, QByteArray(1, '\0')));
    Stato.attesaLunga = false;
    comm_.AttesaGlobale_usec_Default();
    return risposta && comm_.EcuState == EcuFlash;
}

QString AggiornamentoFirmware::WriteMemoryToTab(long li)
{
    const QByteArray f = FrameZonaFlash(comm_, li);
    bool vuota = true;
    for (int i = 8; i < 8 + ByteZonaFlash && vuota; ++i)
        vuota = uint8_t(f[i]) == 0xFF;
    if (vuota)
        return QStringLiteral("%OK");
    // The zones go only to the ECU the erase went to, on an unbroken line
    // (the watch's last read settled first).
    if (!linkPronto() || !continuita())
        return QStringLiteral("%KO");
    toccata_ = true;
    return scrivi(f) ? QStringLiteral("%OK") : QStringLiteral("%KO");
}

AggiornamentoFirmware::EsitoZone AggiornamentoFirmware::scritturaZone()
{
    for (const long li : ZoneFlash(comm_)) {
        for (;;) {
            bool scritta = false;
            bool rifiutata = false;
            for (int t = 0; t < Tentativi && !scritta && continuita(); ++t) {
                scritta = WriteMemoryToTab(li) == QLatin1String("%OK");
                rifiutata = !scritta && UltimaRichiestaRifiutata();
            }
            if (scritta)
                break;
            if (detto_)
                return EsitoZone::Fallite; // the window already says why
            // Retry is not the default: Enter abandons.
            const bool silenzio = !continuita();
            QString testo = TestoErroreInvio + Crlf + Crlf + TestoPropri(TestoProprio::AggZonaNonScritta).arg(Zona(li));
            if (rifiutata)
                testo += Crlf + Crlf + TestoPropri(TestoProprio::AggZonaRifiutata);
            if (silenzio)
                testo += Crlf + Crlf
                    + TestoPropri(rifiutata ? TestoProprio::AggZonaRiapertaDaCapo : TestoProprio::AggZonaDaCapo);
            const MsgResult r = MostraMessaggio(testo, TitoloFinestra + QStringLiteral(" - ScaricaFirmwareDefaultParametri "),
                                                MsgIcon::None, MsgButtons::RetryCancel);
            comm_.LoadWDogSend();
            if (r != MsgResult::Retry)
                return EsitoZone::Abbandonate;
            // After a silence (the question's time included) the flash starts
            // again from the erase, once the gate has passed.
            if (!linkPronto() || !continuita())
                return EsitoZone::DaCapo;
        }
        // A zone that left the ECU out of its write state ends the loop early:
        // the update has failed.
        if (comm_.EcuState != EcuFlash)
            return EsitoZone::Fallite;
        barraFinoA(li);
    }
    return EsitoZone::Scritte;
}

bool AggiornamentoFirmware::ConcludiScrittura()
{
    // Who is on the line, looked at even on an unbroken line: a boot loader
    // of another product swapped in without a break says so here.
    if (!cancello(MomentoCancello::Flash, true))
        return false;
    const bool fatto = scrivi(Richiesta(CMD_WRT_FLASH_END));
    // Sent: the ECU may restart on its new firmware whatever came back.
    flashAperta_ = false;
    if (!fatto)
        return false;
    scritturaConclusa_ = true;
    cambiaStatoProva(RitrattoEcu::Modo::Funzionante); // the same ECU, restarting on its new firmware
    // The ECU's restart, waited out with the line watched: a silence of the
    // restart is a silence like any other.
    aspetta(comm_.SorveglianzaLinea() ? NumPauseFineFlash * PausaFineFlash_usec + 4000000 : 4000000);
    return true;
}

void AggiornamentoFirmware::barraFinoA(long zona)
{
    Stato.barraLarghezza = comm_.LargFlash > 0
        ? int(qint64(LarghezzaPienaBarra) * (zona - comm_.BFlash(0, 0)) / comm_.LargFlash)
        : LarghezzaPienaBarra;
    aggiorna();
}

void AggiornamentoFirmware::passoBarra()
{
    for (int i = 0; i < 10; ++i) {
        Stato.barraLarghezza += 15;
        aggiorna();
        aspetta(20000);
    }
}

void AggiornamentoFirmware::lampeggiaBarra(int volte)
{
    for (int i = 0; i < volte; ++i) {
        Stato.barraAccesa = !Stato.barraAccesa;
        aggiorna();
        aspetta(100000);
    }
}

bool AggiornamentoFirmware::Rilettura()
{
    riletturaRifiutata_ = false;
    difettoRilettura_.clear();
    int letti = 0;
    int rifiutati = 0;
    long primoRifiutato = -1;
    auto mancata = [this](long zona) {
        difettoRilettura_ = TestoPropri(TestoProprio::AggRiletturaMancata).arg(Zona(zona));
        ScriviLogRxTx(QStringLiteral("UPDATE "), difettoRilettura_);
        return false;
    };
    for (const long li : ZoneFlash(comm_)) {
        const QByteArray atteso = FrameZonaFlash(comm_, li).mid(8, ByteZonaFlash);
        if (atteso == QByteArray(ByteZonaFlash, char(0xFF)))
            continue; // never written
        QByteArray dati;
        dati.append(char(0x00));
        dati.append(char((li >> 16) & 0xFF));
        dati.append(char((li >> 8) & 0xFF));
        dati.append(char(li & 0xFF));
        dati.append(char(ByteZonaFlash));
        QByteArray letto;
        bool risposta = false;
        bool rifiutata = false;
        for (int t = 0; t < Tentativi && !risposta && !rifiutata; ++t) {
            if (!linkPronto())
                break;
            risposta = InviaAttendi(comm_, Richiesta(CMD_READ_MEM_ZONE, dati));
            rifiutata = !risposta && UltimaRichiestaRifiutata();
            letto = risposta ? EstraiCodaRisposte() : QByteArray();
        }
        // Only the ECU's own error status says that it refuses such reads:
        // silence or bad replies fail the update.
        if (!risposta && !rifiutata)
            return mancata(li);
        if (rifiutata) {
            ++rifiutati;
            if (primoRifiutato < 0)
                primoRifiutato = li;
        } else {
            ++letti;
            if (letto != atteso) {
                difettoRilettura_ = TestoPropri(TestoProprio::AggRiletturaDiversa).arg(Zona(li));
                ScriviLogRxTx(QStringLiteral("UPDATE "), difettoRilettura_);
                return false;
            }
        }
        // Some zones read and others refused: the refused ones are unchecked.
        if (letti > 0 && rifiutati > 0)
            return mancata(primoRifiutato);
        barraFinoA(li);
    }
    if (rifiutati > 0) {
        // Every zone refused: the acknowledgements stand, and the update
        // ends said to be not verified.
        riletturaRifiutata_ = true;
        const QString nota = TestoPropri(TestoProprio::AggRiletturaRifiutata);
        ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
        Stato.messaggio = nota;
        aggiorna();
    }
    return true;
}

QString AggiornamentoFirmware::descriviInMano() const
{
    if (copie_.valide)
        return TestoPropri(TestoProprio::AggCosaCopie)
            .arg(NomeFileCopie(percorsoCopie_),
                 MatricolaCopie(copie_).isEmpty() ? TestoPropri(TestoProprio::AggSenzaMatricola)
                                                  : MatricolaLeggibile(MatricolaCopie(copie_)),
                 DataCopie(copie_.quando));
    if (!record_.isEmpty())
        return TestoPropri(TestoProprio::AggCosaFabbricaRecord).arg(DescriviFileCopie(record_));
    return TestoPropri(TestoProprio::AggCosaFabbrica);
}

bool AggiornamentoFirmware::domandaCancello(const RitrattoEcu& ora, MomentoCancello momento)
{
    // What Yes does to the ECU on the line, said as it is.
    // (What an ECU that runs holds is saved before anything replaces it.)
    // (Only an ECU that runs is asked about after the write end.)
    const TestoProprio si = momento == MomentoCancello::Ripristino ? TestoProprio::AggSiScriviSalva
        : ora.modo == RitrattoEcu::Modo::Funzionante               ? TestoProprio::AggSiCancellaSalva
                                                                   : TestoProprio::AggSiCancella;
    const MsgResult r = MostraMessaggio(
        TestoPropri(TestoProprio::AggConfermaEcu).arg(DescriviEcu(ora), descriviInMano(), TestoPropri(si)),
        TitoloFinestra, MsgIcon::Question, MsgButtons::YesNo);
    comm_.LoadWDogSend();
    return r == MsgResult::Yes;
}

bool AggiornamentoFirmware::cancello(MomentoCancello momento, bool semprePrima)
{
    // Every try waits for the link first: a port being opened again after a
    // failed request counts its silence before anything is decided.
    if (!linkPronto()) {
        fallimento(true);
        return false;
    }
    if (!semprePrima && continuita())
        return true;
    std::optional<RitrattoEcu> visto; // looked at right after an answer that did not hold
    for (int domande = 0;;) {
        if (!visto) {
            // Everything it can tell of itself, before anything is decided
            // or asked.
            visto = RitraiEcu(comm_);
            mostraEcu(*visto);
        }
        const RitrattoEcu ora = *visto;
        visto.reset();
        const uint32_t silenzi = comm_.Silenzi;
        const QString chi = DescriviEcu(ora);
        switch (DecidiCancello(ora, silenzi, prova_, matricolaInMano_, momento)) {
        case VerdettoCancello::Passa:
            // Settings that name no car (the factory ones) take the serial of
            // the car they were shown to be for, once it tells one after its
            // restart on the unbroken line: another serial is then another
            // car, whatever anyone answers.
            if (!matricolaInMano_ && momento == MomentoCancello::Ripristino && ora.collaudoLetto
                && ContinuitaCancello(prova_, silenzi))
                matricolaInMano_ = ora.matricola;
            prova_ = ProvaEcu{ora, silenzi};
            return true;
        case VerdettoCancello::Muta:
            fallimento(true);
            return false;
        case VerdettoCancello::AltroProdotto:
            // Seen on a line unbroken since the erase: it may have taken the
            // zones written meanwhile, as a switch box hides a swap.
            altraEcu(TestoPropri(momento == MomentoCancello::Flash && ContinuitaCancello(prova_, silenzi)
                                     ? TestoProprio::AggAltroProdottoZone
                                     : TestoProprio::AggAltroProdotto)
                         .arg(MatricolaLeggibile(ora.codice.toUpper()),
                              ora.matricola.isEmpty() ? TestoPropri(TestoProprio::AggNonLoDice)
                                                      : MatricolaLeggibile(ora.matricola)));
            return false;
        case VerdettoCancello::ProdottoTaciuto: {
            // Whoever it is, it cannot be flashed: the window stops here.
            const QString testo = TestoPropri(TestoProprio::AggProdottoTaciuto).arg(chi);
            ScriviLogRxTx(QStringLiteral("UPDATE "), testo);
            fermato(testo);
            return false;
        }
        case VerdettoCancello::FirmwareDiverso:
            if (ContinuitaCancello(prova_, silenzi)) {
                // The very ECU that was written: the update has failed.
                ScriviLogRxTx(QStringLiteral("UPDATE "), TestoPropri(TestoProprio::AggIdentitaDiversa));
                fallimento(true, TestoPropri(TestoProprio::AggIdentitaDiversa));
            } else {
                altraEcu(TestoPropri(TestoProprio::AggFirmwareDiverso).arg(chi));
            }
            return false;
        case VerdettoCancello::AltraEcu:
            // Its serial, or what it says of itself, is another ECU's: the
            // window names the serial, where its few lines have room.
            altraEcu(TestoPropri(toccata_ ? TestoProprio::AggAltraEcuDopo : TestoProprio::AggAltraEcu)
                         .arg(ora.matricola.isEmpty() ? TestoPropri(TestoProprio::AggNonLoDice)
                                                      : MatricolaLeggibile(ora.matricola)));
            return false;
        case VerdettoCancello::Chiedi:
            break;
        }
        if (++domande > MaxDomandeCancello || !domandaCancello(ora, momento)) {
            altraEcu(TestoPropri(TestoProprio::AggNonConfermata).arg(chi));
            return false;
        }
        // The answer holds only for the ECU that was on the line when it was
        // asked: no silence meanwhile (the watch's last read settled first),
        // and it still says the same.
        if (!linkPronto()) {
            fallimento(true);
            return false;
        }
        const RitrattoEcu dopo = RitraiEcu(comm_);
        mostraEcu(dopo);
        if (comm_.Silenzi == silenzi && dopo.modo != RitrattoEcu::Modo::Muta && !dopo.altraPorta
            && RitrattiConcordi(ora, dopo) && dopo.modo == ora.modo) {
            prova_ = ProvaEcu{dopo, comm_.Silenzi};
            // An answer is no proof: what a car that runs holds goes to its
            // own file before anything replaces it.
            if (dopo.modo == RitrattoEcu::Modo::Funzionante && !salvaCopieProprie())
                return false;
            if (continuita())
                return true;
            visto.reset(); // the line went silent while its settings were read: who is on it, again
            continue;
        }
        ScriviLogRxTx(QStringLiteral("UPDATE "), TestoPropri(TestoProprio::AggRispostaDecaduta));
        visto = dopo;
    }
}

void AggiornamentoFirmware::altraEcu(const QString& testo)
{
    // Nothing of the settings reaches this ECU, and the record of the ECU
    // they belong to stays: the program looks at the connected ECU afresh.
    altra_ = true;
    detto_ = true;
    prova_.reset();
    QString t = testo;
    if (!record_.isEmpty())
        t += Crlf + TestoPropri(TestoProprio::AggRecordResta).arg(DescriviFileCopie(record_));
    t += Crlf + Crlf + TestoPropri(TestoProprio::AggEscRiesamina);
    ScriviLogRxTx(QStringLiteral("UPDATE "), QString(t).replace(Crlf, QStringLiteral(" ")));
    PassoUpdate = 5;
    FirmwareVerificato = false;
    Stato.messaggio = t;
    Stato.nextVisibile = false;
    Stato.escVisibile = true;
    Stato.barraVisibile = false;
    Stato.attesaLunga = false;
    Stato.clessidra = false;
    aggiorna();
}

bool AggiornamentoFirmware::impostazioniDaScrivere(CopieUpdate& copie)
{
    copie = copie_;
    if (copie.valide)
        return true;
    // No settings of this car: the factory configuration, which the
    // installer chose before the recovery began.
    if (!CaricaConfigurazioneSenzaInvio(PercorsoDefaultXar()))
        return false;
    const auto c2 = CodificaBlocco2(Blk2, Blk2);
    const auto c3 = CodificaBlocco3(Blk3, Blk3);
    const auto c5 = CodificaBlocco5(Blk5, Blk5);
    if (!c2 || !c3 || !c5)
        return false;
    copie.blk2 = c2->Dati;
    copie.blk3 = c3->Dati;
    copie.blk5 = c5->Dati;
    copie.tabella = TabellaInChunk(TabCorrezione);
    return true;
}

AggiornamentoFirmware::EsitoRipristino AggiornamentoFirmware::scriviImpostazioni(const CopieUpdate& copie,
                                                                                   const TabellaCorrezione& tabella)
{
    // Each write is gated; a silence since the pass began (the gate passed
    // again, on a serial or on the installer's Yes) starts it again from its
    // first write, so that the ECU now on the line gets all of the settings.
    const uint32_t silenzi = comm_.Silenzi;
    auto esito = [&](bool fatto) {
        if (detto_)
            return EsitoRipristino::Fallito;
        if (comm_.Silenzi != silenzi)
            return EsitoRipristino::DaCapo;
        return fatto ? EsitoRipristino::Scritto : EsitoRipristino::Fallito;
    };
    auto passo = [&](uint8_t comando, const QByteArray& dati) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return false;
        return scrivi3(comando, dati) && comm_.Silenzi == silenzi;
    };
    Stato.barraTesto = QStringLiteral("Configuration ");
    Stato.barraLarghezza = LarghezzaInizialeBarra;
    aggiorna();
    passoBarra();

    if (!DecodificaBlocco2(RispostaCon(CMD_READ_MEM2, copie.blk2)) || !passo(CMD_WRT_MEM2, copie.blk2))
        return esito(false);
    passoBarra();

    if (!DecodificaBlocco3(RispostaCon(CMD_READ_MEM3, copie.blk3)) || !passo(CMD_WRT_MEM3, copie.blk3))
        return esito(false);
    passoBarra();

    bool scritta = false;
    for (int t = 0; t < Tentativi && !scritta && !detto_; ++t) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return esito(false);
        SenzaRinvio senzaRinvio(comm_);
        scritta = ScriviTabellaCorrezione(comm_, tabella) && comm_.Silenzi == silenzi;
    }
    if (!scritta)
        return esito(false);
    passoBarra();

    if (comm_.FirmwareEcuVersNum() >= 133) {
        if (!DecodificaBlocco5(RispostaCon(CMD_READ_MEM5, copie.blk5)) || !passo(CMD_WRT_MEM5, copie.blk5))
            return esito(false);
        passoBarra();
    }

    if (!copie.datiCollaudo.isEmpty()) {
        if (!passo(CMD_WRIT_DCOL, DatiScritturaCollaudo(copie.datiCollaudo)))
            return esito(false);
        passoBarra();
    }

    if (!passo(CMD_CANC_SMPL_BNZ, {}))
        return esito(false);
    passoBarra();
    if (!passo(CMD_CANC_SMPL_GAS, {}))
        return esito(false);
    passoBarra();
    if (!passo(CMD_CANC_ERR, {}))
        return esito(false);

    Stato.barraTesto = QStringLiteral("Save Flash ");
    aggiorna();
    comm_.AttesaGlobale_usec = 6000000;
    const bool salvato = cancello(momento()) && comm_.Silenzi == silenzi
        && scrivi(HexToStringa(QStringLiteral("410204150052"))) && comm_.Silenzi == silenzi;
    comm_.AttesaGlobale_usec_Default();
    if (!salvato)
        return esito(false);
    passoBarra();

    // What the ECU holds now, read back, against the settings file.
    Stato.barraTesto = TestoPropri(TestoProprio::AggRilettura);
    aggiorna();
    const std::optional<QString> difetto = confrontaImpostazioni(copie);
    if (!difetto)
        return esito(false);
    if (comm_.Silenzi != silenzi)
        return EsitoRipristino::DaCapo;
    if (!difetto->isEmpty()) {
        const QString testo = TestoPropri(TestoProprio::AggImpostazioniDiverse).arg(*difetto);
        ScriviLogRxTx(QStringLiteral("UPDATE "), QString(testo).replace(Crlf, QStringLiteral(" ")));
        fallimento(true, testo);
        return EsitoRipristino::Fallito;
    }
    return EsitoRipristino::Scritto;
}

std::optional<QString> AggiornamentoFirmware::confrontaImpostazioni(const CopieUpdate& copie)
{
    CopieUpdate lette;
    if (!leggi3(CMD_READ_MEM2))
        return std::nullopt;
    const auto c2 = CodificaBlocco2(Blk2, Blk2);
    if (!leggi3(CMD_READ_MEM3))
        return std::nullopt;
    const auto c3 = CodificaBlocco3(Blk3, Blk3);
    bool tabella = false;
    for (int t = 0; t < Tentativi && !tabella; ++t)
        tabella = linkPronto() && LeggiTabellaCorrezione(comm_);
    if (!tabella || !c2 || !c3)
        return std::nullopt;
    lette.blk2 = c2->Dati;
    lette.blk3 = c3->Dati;
    lette.tabella = TabellaInChunk(TabCorrezioneEcu);
    const bool blocco5 = comm_.FirmwareEcuVersNum() >= 133;
    if (blocco5) {
        if (!leggi3(CMD_READ_MEM5))
            return std::nullopt;
        const auto c5 = CodificaBlocco5(Blk5, Blk5);
        if (!c5)
            return std::nullopt;
        lette.blk5 = c5->Dati;
    }
    QStringList diversi;
    if (!Blocco2ComeScritto(lette.blk2, copie.blk2))
        diversi << QStringLiteral("2");
    if (lette.blk3 != copie.blk3)
        diversi << QStringLiteral("3");
    if (blocco5 && lette.blk5 != copie.blk5)
        diversi << QStringLiteral("5");
    QString testo;
    if (!diversi.isEmpty())
        testo = TestoPropri(TestoProprio::AggBlocchiDiversi).arg(diversi.join(QStringLiteral(", ")));
    if (lette.tabella != copie.tabella) {
        int voce = 0;
        while (voce < NumVociTabCorr && lette.tabella.mid(voce * 2, 2) == copie.tabella.mid(voce * 2, 2))
            ++voce;
        const QString t = TestoPropri(TestoProprio::AggTabellaDiversa).arg(voce);
        testo = testo.isEmpty() ? t : testo + QStringLiteral("; ") + t;
    }
    return testo;
}

bool AggiornamentoFirmware::configurazione()
{
    // The settings file's content, held apart from anything read from the
    // ECU meanwhile (a save made on the installer's Yes included).
    CopieUpdate copie;
    TabellaCorrezione tabella{};
    if (!impostazioniDaScrivere(copie) || !TabellaDaChunk(copie.tabella, tabella))
        return false;
    for (int giro = 0; giro <= MaxRipartenze; ++giro) {
        switch (scriviImpostazioni(copie, tabella)) {
        case EsitoRipristino::Scritto:
            // The program holds what the ECU was given and holds.
            TabCorrezione = tabella;
            TabCorrezioneEcu = tabella;
            return true;
        case EsitoRipristino::Fallito:
            return false;
        case EsitoRipristino::DaCapo: {
            const QString nota = TestoPropri(TestoProprio::AggRipristinoDaCapo);
            ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
            Stato.messaggio = nota;
            aggiorna();
            break;
        }
        }
    }
    fallimento(true);
    return false;
}
