#include "viewer/FrmView.h"

#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "link/TrafficLog.h"
#include "service/DialoghiFile.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"
#include "util/LetturaFile.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"
#include "viewer/ControlliView.h"
#include "viewer/EsportaView.h"
#include "viewer/RegistrazioniView.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>

// The recording file handlers of the viewer: open, reload, the review load
// of a file window, the save of the current log, the export of the samples
// and the slider's set-up after a load.

namespace {
QString cartellaSamples() { return PercorsoRoot(QStringLiteral("SAMPLES")); }
QString logLive() { return PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")); }

// After a modal dialog the time the user spent in it does not count
// against a pending reply.
void rinviaScadenza()
{
    if (ObjComm)
        ObjComm->LoadWDogSend();
}

// The loaders' error box: Retry goes on, Cancel leaves the loader.
bool riprova(const QString& etichetta, const QString& descrizione)
{
    return MostraMessaggio(etichetta + descrizione, QString(), MsgIcon::None, MsgButtons::RetryCancel)
           == MsgResult::Retry;
}
} // namespace

void FrmView::mostraTitolo(const QString& percorso)
{
    setWindowTitle(QStringLiteral("View 1.1 - [") + percorso + QLatin1Char(']')
                   + (RegistrazioneIncompleta ? TestoPropri(TestoProprio::ViewMarcaIncompleta) : QString()));
}

void FrmView::CmdOpen_Click()
{
    if (occupato())
        return;
    const QString scelto = DialogoApri(this, cartellaSamples(),
                                       QStringLiteral("View Files  (*.vfl)|*.vfl|Text Files  (*.txt)|*.txt"));
    rinviaScadenza();
    if (scelto.isEmpty() || !QFileInfo::exists(scelto))
        return; // cancelled, or gone since the dialog: nothing changes
    // Only a regular file is read: a folder, a FIFO or a device is refused
    // at once, with why.
    QString illeggibile;
    bool leggibile = false;
    {
        QFile f;
        leggibile = ApriFileLettura(f, scelto, illeggibile);
    }
    if (!leggibile || TipoFileRegistrazione(scelto) == TipoRegistrazione::Sconosciuto) {
        const QString nome = QFileInfo(scelto).fileName();
        MostraMessaggio(leggibile ? TestoPropri(TestoProprio::ViewNonRegistrazione).arg(nome)
                                  : TestoPropri(TestoProprio::ViewNonLeggibile).arg(nome, illeggibile),
                        QStringLiteral("View"), MsgIcon::Warning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MostraCaricamento(true, QStringLiteral("LOADING"));
    // A recording opened is reviewed from its start and its first window.
    AzzeraScalaTemporale();
    posizioneLog.azzera(QString());
    FileCorrente = scelto;
    RegistrazioneIncompleta = false;
    mostraTitolo(scelto);
    SalvaOsciConfig();
    CaricaFileView(FileCorrente, 0);
    // A recording saved without its end carries its mark.
    int64_t fine = 0;
    QString perche;
    if (LeggiMarcaIncompleta(scelto, &fine, &perche)) {
        int64_t inizio = 0;
        if (!TempoInizioLogRxTx(scelto, &inizio))
            inizio = fine;
        RegistrazioneIncompleta = true;
        ErroreLogIncompleto = perche;
        FineLogIncompleto = fine;
        MsLogIncompleto = std::max<int64_t>(fine - inizio, 0);
        mostraTitolo(scelto);
    }
    CaricaScalaTemporale(true);
    DrawLinee();
    MostraCaricamento(false, QStringLiteral("LOADING"));
    QApplication::restoreOverrideCursor();
    direFattoriRegistrazione(scelto);
    if (RegistrazioneIncompleta)
        MostraMessaggio(TestoPropri(TestoProprio::ViewRegistrazioneIncompleta)
                            .arg(QFileInfo(scelto).fileName(), ErroreLogIncompleto)
                            .arg(MsLogIncompleto / 1000),
                        QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
}

void FrmView::direFattoriRegistrazione(const QString& percorso)
{
    // A header with a bad value was said by the reader's own box.
    if (!costantiCaricate_ || !costantiCaricate_->errore.isEmpty())
        return;
    const QString nome = QFileInfo(percorso).fileName();
    QStringList frasi;
    auto fattore = [&](int righe, TestoProprio chi, double usato) {
        if (righe == 0)
            frasi << TestoPropri(TestoProprio::ViewFattoreAssente)
                         .arg(nome, TestoPropri(chi), NumeroSistemaToString(usato));
        else if (righe > 1)
            frasi << TestoPropri(TestoProprio::ViewFattoreDoppio)
                         .arg(nome, QString::number(righe), TestoPropri(chi), NumeroSistemaToString(usato));
    };
    fattore(costantiCaricate_->righeKGm, TestoProprio::ViewNomeKGm, KGmRegistrazione);
    fattore(costantiCaricate_->righeKLambda, TestoProprio::ViewNomeKLambda, KLambdaRegistrazione);
    if (!frasi.isEmpty())
        MostraMessaggio(frasi.join(QStringLiteral("\r\n")), QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
}

void FrmView::CmdReload_Click()
{
    if (occupato())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CmdReload->setEnabled(false);
    MostraCaricamento(true, QStringLiteral("LOADING"));
    if (FileExists(FileCorrente)) {
        CaricaFileView(FileCorrente, 0);
        CaricaScalaTemporale(true);
        DrawLinee();
    }
    MostraCaricamento(false, QStringLiteral("LOADING"));
    CmdReload->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

bool FrmView::CaricaFileView(const QString& percorso, int direzione)
{
    if (FileInCaricamento)
        return false;
    FileInCaricamento = true;
    const bool caricato = CaricaFile(percorso, direzione);
    FileInCaricamento = false;
    return caricato;
}

bool FrmView::CaricaFile(const QString& percorso, int direzione)
{
    // Between lines the loaders let events run and move the busy bar, each
    // at most as often as its own interval (not once a line).
    const PassoCaricamento passo = [this] {
        MostraCaricamento(true, QStringLiteral("LOADING"));
        waiter().processOnce();
    };
    const TipoRegistrazione tipo = TipoFileRegistrazione(percorso);
    costantiCaricate_.reset();
    if (tipo == TipoRegistrazione::LogRxTx) {
        const bool live = StessoFile(percorso, PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")));
        const bool aperto = live && LogRxTxAperto();
        if (aperto)
            ChiudiLogRxTx();
        // The header's factors decode this recording alone: the live data
        // keep the connected car's.
        const CostantiLog k = CaricaCostantiRxTx(percorso);
        KGmRegistrazione = k.KGm;
        KLambdaRegistrazione = k.KLambda;
        // Cancel keeps what was found before the bad value: a bad rpm factor
        // comes first and leaves the lambda factor at its default.
        if (!k.errore.isEmpty() && !riprova(QStringLiteral("CaricaCostantiRxTx_Err:"), k.errore) && k.erroreKGm)
            KLambdaRegistrazione = KLambdaPredefinito;
        MostraCaricamento(true, QStringLiteral("LOADING"));
        TempoInizioLogRxTx(percorso, &TempoInizioLog);
        // The samples go into the room the buffer has already.
        std::vector<DatiRealTime> vecchi = std::move(campioni.BufferCampioni);
        campioni.BufferCampioni.assign(1, DatiRealTime{});
        RisultatoLog r = CaricaLogRxTx(percorso, direzione, posizioneLog, KGmRegistrazione, KLambdaRegistrazione,
                                       passo, &vecchi);
        if (aperto)
            RiapriLogRxTx();
        if (!r.letto) {
            campioni.BufferCampioni = std::move(vecchi);
            QFile f;
            QString perche;
            riprova(QStringLiteral("CaricaLogRxTx_Err:"),
                    ApriFileLettura(f, percorso, perche) ? QStringLiteral("read error") : perche);
            return false;
        }
        costantiCaricate_ = k;
        campioni.BufferCampioni = std::move(r.campioni);
        campioni.TempiCrescenti = !r.tempiIndietro;
        TempoPrimoCampione = r.TempoPrimoCampione;
        TempoUltimoCampione = r.TempoUltimoCampione;
        PosizioneFinestra = int32_t(std::min<qint64>(r.inizio + 1, INT32_MAX));
        MostraSeek(r.finestre);
        CmdSeekPrev->setEnabled(r.seekPrev);
        CmdSeekNext->setEnabled(r.seekNext);
        // A window with nothing to draw says why.
        const QString nome = QFileInfo(percorso).fileName();
        if (r.campioniLetti == 0)
            MostraMessaggio(TestoPropri(TestoProprio::ViewNessunCampione).arg(nome), QStringLiteral("View"),
                            MsgIcon::Warning, MsgButtons::Ok);
        else if (r.tempiIndietro)
            MostraMessaggio(TestoPropri(TestoProprio::ViewTempiIndietro).arg(nome).arg(r.campioneIndietro),
                            QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
        return true;
    }
    if (tipo == TipoRegistrazione::Testo) {
        MostraCaricamento(true, QStringLiteral("LOADING"));
        // The samples go into the room the buffer has already.
        RisultatoTesto r;
        r.campioni = std::move(campioni.BufferCampioni);
        campioni.BufferCampioni.assign(1, DatiRealTime{});
        if (!CaricaLogTesto(percorso, &r, passo)) {
            campioni.BufferCampioni = std::move(r.campioni);
            return false;
        }
        campioni.BufferCampioni = std::move(r.campioni);
        campioni.TempiCrescenti = !r.tempiIndietro;
        TempoPrimoCampione = r.TempoPrimoCampione;
        TempoUltimoCampione = r.TempoUltimoCampione;
        // A text file has no windows to step through.
        CmdSeekPrev->setEnabled(false);
        CmdSeekNext->setEnabled(false);
        if (r.rigaInterrotta > 0)
            MostraMessaggio(TestoPropri(TestoProprio::ViewLetturaInterrotta).arg(r.rigaInterrotta),
                            QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
        return true;
    }
    return false;
}

void FrmView::CmdSaveLogOsc_Click()
{
    if (occupato())
        return;
    QCoreApplication::processEvents();
    // A recording started meanwhile is saved at its end, not now.
    if (occupato() || Live())
        return;
    SalvaFileView();
}

bool FrmView::SalvaFileView()
{
    if (FileInCaricamento)
        return false;
    if (FileCorrente.isEmpty()) {
        MostraMessaggio(TestoPropri(TestoProprio::ViewNienteDaSalvare), QStringLiteral("View"), MsgIcon::Warning);
        return false;
    }
    // A live recording cut short gets its mark at its end (a recording
    // opened with one has it already).
    const QByteArray marca = RegistrazioneIncompleta && StessoFile(FileCorrente, logLive())
                                 ? RigaMarcaIncompleta(FineLogIncompleto, ErroreLogIncompleto)
                                 : QByteArray();
    QString avviso;
    const QString scelto = copiaScelta(FileCorrente, marca, &avviso);
    if (scelto.isEmpty())
        return false;
    MostraCaricamento(true, QStringLiteral("SAVING"));
    FileCorrente = scelto;
    mostraTitolo(scelto);
    MostraCaricamento(false, QStringLiteral("LOADING"));
    if (RegistrazioneIncompleta)
        MostraMessaggio(TestoPropri(TestoProprio::ViewSalvataggioIncompleto)
                            .arg(QFileInfo(scelto).fileName(), ErroreLogIncompleto)
                            .arg(MsLogIncompleto / 1000),
                        QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
    mostraAvvisoCopia(avviso);
    return true;
}

QString FrmView::copiaScelta(const QString& sorgente, const QByteArray& marca, QString* avviso)
{
    const QString scelto = DialogoSalva(this, cartellaSamples(), QStringLiteral("View Files  (*.vfl)|*.vfl|"));
    rinviaScadenza();
    if (scelto.isEmpty())
        return QString();
    MostraCaricamento(true, QStringLiteral("SAVING"));
    QString errore;
    // Events run during a long save as during a load (no load starts meanwhile).
    const PassoCaricamento passo = [this] {
        MostraCaricamento(true, QStringLiteral("SAVING"));
        waiter().processOnce();
    };
    const bool inCorso = FileInCaricamento;
    FileInCaricamento = true;
    const bool salvato = SalvaCopiaView(sorgente, scelto, logLive(), &errore, passo, marca);
    FileInCaricamento = inCorso;
    if (!salvato) {
        MostraCaricamento(false, QStringLiteral("LOADING"));
        MostraMessaggio(errore, QStringLiteral("View"), MsgIcon::Warning);
        return QString();
    }
    *avviso = errore;
    return scelto;
}

void FrmView::mostraAvvisoCopia(const QString& avviso)
{
    if (avviso.isEmpty())
        return;
    const bool pulizia = avviso.startsWith(QStringLiteral("CleanLogRxTx_Err"));
    MostraMessaggio(avviso, pulizia ? QStringLiteral("CleanLogRxTx_Err") : QStringLiteral("View"), MsgIcon::Critical);
}

void FrmView::OffriParteFinoAlCambio(const QByteArray& marca)
{
    const QString ultimo = PercorsoRoot(QStringLiteral("BIN/RxTx_Last.TXT"));
    // Nothing else starts, stops, saves or closes meanwhile (the live trace
    // goes on, into the new recording).
    const bool inCorso = fineRegistrazione_;
    fineRegistrazione_ = true;
    const auto fine = qScopeGuard([this, inCorso] { fineRegistrazione_ = inCorso; });
    // Yes only keeps the part: it stays the default answer.
    const MsgResult r = MostraDomandaCheConserva(TestoPropri(TestoProprio::ViewRiavvioCilindri).arg(ultimo),
                                                 QStringLiteral("View"), MsgIcon::Question, MsgButtons::YesNo);
    rinviaScadenza();
    if (r != MsgResult::Yes)
        return;
    QString avviso;
    const QString scelto = copiaScelta(ultimo, marca, &avviso);
    MostraCaricamento(false, QStringLiteral("LOADING"));
    if (scelto.isEmpty())
        return;
    int64_t cut = 0;
    QString perche;
    if (!marca.isEmpty() && MarcaIncompleta(marca, &cut, &perche)) {
        int64_t inizio = 0;
        if (!TempoInizioLogRxTx(scelto, &inizio))
            inizio = cut;
        MostraMessaggio(TestoPropri(TestoProprio::ViewSalvataggioIncompleto)
                            .arg(QFileInfo(scelto).fileName(), perche)
                            .arg(std::max<int64_t>(cut - inizio, 0) / 1000),
                        QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
    }
    mostraAvvisoCopia(avviso);
}

void FrmView::EsportaFileFormat() { EsportaCampioniVflf(); }

bool FrmView::EsportaCampioniVflf()
{
    const QString scelto =
        DialogoSalva(this, cartellaSamples(), QStringLiteral("View Files Format (*.vflf)|*.vflf|"));
    rinviaScadenza();
    if (scelto.isEmpty())
        return false;
    QString errore;
    if (!ScriviVflf(scelto, campioni.BufferCampioni, &errore)) {
        MostraMessaggio(errore, QStringLiteral("View"), MsgIcon::Warning);
        return false;
    }
    return true;
}

void FrmView::AzzeraScalaTemporale()
{
    BloccoScroll = true;
    SldSample->setMaximum(0);
    SldSample->setValue(0);
    BloccoScroll = false;
}

void FrmView::CaricaScalaTemporale(bool reset)
{
    Cursore c{SldSample->maximum(), SldSample->pageStep(), SldSample->value()};
    if (!ImpostaScalaTemporale(c, SecondiDivisione, TempoPrimoCampione, TempoUltimoCampione, Live(), reset))
        return;
    BloccoScroll = true;
    SldSample->setMaximum(c.massimo);
    SldSample->setPageStep(c.passoGrande);
    SldSample->setValue(c.valore);
    BloccoScroll = false;
}
