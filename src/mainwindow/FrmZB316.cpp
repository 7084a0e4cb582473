#include "mainwindow/FrmZB316.h"

#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/RisveglioLink.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/IndicatoreErrori.h"
#include "mainwindow/MessaggiQt.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mainwindow/StatoComVista.h"
#include "mainwindow/TempiIniettori.h"
#include "mainwindow/TestiLingua.h"
#include "mainwindow/VistaTaraturaMain.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/GeometriaGrafici.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/VistaGraficoModello.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Startup.h"
#include "service/CorniceInCache.h"
#include "service/FrmInit.h"
#include "service/FrmInjSet.h"
#include "service/FrmUpdate.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"
#include "util/MessageService.h"
#include "util/Paths.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

FrmZB316* FinestraPrincipale = nullptr;

namespace {
// Longest time a close or an OFFLINE request waits for a procedure of ours to
// put the ECU back in RUN.
constexpr double AttesaMaxSlave_us = 30e6;
} // namespace

FrmZB316::FrmZB316()
{
    setObjectName(QStringLiteral("FrmZB316"));
    FinestraPrincipale = this;
    CostruisciControlli();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(1);
    // The link pump runs when the port has bytes or a deadline falls due.
    new RisveglioLink(
        Timer1, [] { return ObjComm; }, [this](double ora) { return logica.ProssimoTickTimer1(ora); },
        [this] { logica.TickTimer1(); }, this);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer2->setInterval(14);
    connect(Timer2, &QTimer::timeout, this, [this] { logica.TickTimer2(); });

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(250);
    vistaTaratura = new VistaTaraturaMain(*this);
    Calibrazione = new LogicaTaratura(*vistaTaratura);
    vistaTaratura->logica = Calibrazione;
    Calibrazione->StoricoBnz = &StoricoMediaBnz;
    connect(Timer3, &QTimer::timeout, this, [this] { Calibrazione->Timer3_Timer(); });
    connect(Grafici->CmdCalStart, &QPushButton::clicked, this, [this] { Calibrazione->CmdCalStart_Click(); });
    connect(Grafici->CmdCalCancel, &QPushButton::clicked, this, [this] { Calibrazione->CmdCalCancel_Click(); });

    timerChiusura_ = new QTimer(this);
    timerChiusura_->setInterval(5);
    connect(timerChiusura_, &QTimer::timeout, this, [this] { PassoChiusura(); });

    // A box shown from inside a link step (the expert view's error boxes)
    // finds the status line saying what the box says.
    ImpostaPrimaDiOgniMessaggio([this] { AggiornaStatoCom(); });
}

FrmZB316::~FrmZB316()
{
    ImpostaPrimaDiOgniMessaggio(nullptr);
    delete Calibrazione;
    delete vistaTaratura;
    if (FinestraPrincipale == this)
        FinestraPrincipale = nullptr;
}

void FrmZB316::CostruisciControlli()
{
    MnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MnuFileLoadConf = MnuFile->addAction(QStringLiteral("Load configuration"));
    MnuFileSaveConf = MnuFile->addAction(QStringLiteral("Save configuration"));
    MnuFile->addSeparator();
    MnuFileEsc = MnuFile->addAction(QStringLiteral("&Esc"));
    connect(MnuFileEsc, &QAction::triggered, this, [this] { MnuFileEsc_Click(); });

    MnuView = menuBar()->addMenu(QStringLiteral("&View"));
    const char* const viste[5] = {"General", "Configuration", "Calibration", "Modeling", "Map"};
    const char* const tasti[5] = {"F2", "F3", "F5", "F6", "F7"};
    const int ordine[5] = {4, 3, 2, 1, 0}; // menu element 4 first, as designed
    for (int i : ordine) {
        MnuViewTab[i] = MnuView->addAction(QString::fromLatin1(viste[i]));
        MnuViewTab[i]->setShortcut(QKeySequence(QString::fromLatin1(tasti[i])));
    }
    MnuPjct = menuBar()->addMenu(QStringLiteral("&Project"));
    MnuDevice = MnuPjct->addMenu(QStringLiteral("De&vice")); // the device items sit under Project
    MnuOffLine = MnuDevice->addAction(QStringLiteral(" OFFLINE"));
    MnuOffLine->setCheckable(true);
    MnuSearcCom = MnuDevice->addAction(QStringLiteral(" SEARCH COM"));
    MnuDevice->addSeparator();
    for (int j = 0; j < 2; ++j) {
        QAction* a = MnuDevice->addAction(TestoVoceDispositivo(j));
        a->setCheckable(true);
        MnuDevCom << a;
    }
    MnuLng = menuBar()->addMenu(QStringLiteral("&Language"));
    QAction* lng0 = MnuLng->addAction(QStringLiteral("LINGUA - ..."));
    lng0->setCheckable(true);
    MnuLngT << lng0;
    MnuInfo = menuBar()->addMenu(QStringLiteral("&?"));
    MnuInfoHelp = MnuInfo->addAction(QStringLiteral("Help"));
    MnuInfoHelp->setShortcut(QKeySequence(QStringLiteral("F1")));
    MnuInfoAbout = MnuInfo->addAction(QStringLiteral("&About"));

    // The client area is laid out by the resize handler (PagineMain), in
    // twips: the tab control, the parameters panel under the chart pages and
    // the status strip along the bottom.
    auto* centro = new QWidget(this);
    SstMain = new CorniceInCache<QTabWidget>(centro);
    SstMain->setObjectName(QStringLiteral("SstMain"));
    for (int t = 0; t < 5; ++t) {
        auto* pagina = new QWidget(SstMain);
        SstMain->addTab(pagina, QString());
    }
    SstMain->setCurrentIndex(4);
    CmdParametri = new QPushButton(centro);
    CmdParametri->setObjectName(QStringLiteral("CmdParametri"));
    CmdParametri->setFocusPolicy(Qt::NoFocus);
    // ---- live values, injector bars, configuration page
    Pannelli = new PannelliPrincipali(SstMain->widget(4), SstMain->widget(3), centro, this);
    // ----
    Grafici = new PagineGrafici(SstMain->widget(0), SstMain->widget(1), SstMain->widget(2), this);
    CostruisciComandi();
    CmdBarBack = new QFrame(centro);
    CmdBarBack->setObjectName(QStringLiteral("CmdBarBack"));
    CmdBarBack->setFrameShape(QFrame::Panel);
    CmdBarBack->setFrameShadow(QFrame::Raised);
    CmdBarBack->setAutoFillBackground(true);
    setCentralWidget(centro);
    CostruisciBarraStato(centro);
    Pannelli->Valori->TxtStatusBar2 = TxtStatusBar[2]; // live values: connection time
    Pannelli->Valori->ChkAbilAcqVacum = Grafici->ChkAbilAcqVacum; // Auto Tuning needs the vacuum box
}

void FrmZB316::Form_Load()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);

    CaricaIconaFinestra(this);

    RiempiMnuLingue();
    CaricaTestiLingua(ObjLingue.IdLingua());

    for (int j = 2; j <= 9; ++j) {
        QAction* a = MnuDevice->addAction(TestoVoceDispositivo(j));
        a->setCheckable(true);
        MnuDevCom << a;
    }
    if (ObjComm) {
        const int scelta = VoceDispositivoScelta(ObjComm->UsbCom, ObjComm->ComPort());
        if (scelta >= 0 && scelta < MnuDevCom.size())
            MnuDevCom[scelta]->setChecked(true);
    }
    // ---- device menu handlers (user actions only)
    connect(MnuOffLine, &QAction::triggered, this, [this] {
        MenuPorte m = MenuDispositivo();
        MnuOffLine_Click(m);
    });
    connect(MnuSearcCom, &QAction::triggered, this, [this] {
        MenuPorte m = MenuDispositivo();
        if (ObjComm)
            MnuSearcCom_Click(m, *ObjComm);
    });
    for (int j = 0; j < MnuDevCom.size(); ++j) {
        connect(MnuDevCom[j], &QAction::triggered, this, [this, j] {
            MenuPorte m = MenuDispositivo();
            if (ObjComm)
                MnuDevCom_Click(m, *ObjComm, j);
        });
    }
    // ----
    ConnettiComandi(); // File, View, ? menus, window buttons, tab strip

    logica.StatoIniziale();
    CaricaRecordETabelle();
    Pannelli->Carica(); // live values, injector rows, configuration lists

    // The model starts from the factory line: slope 1, offset 0, no shifts.
    DisponiMatriceModDefault(LineaMod);

    PathFirmwareDefault = PercorsoRoot(QStringLiteral("BIN/6W4410_C.frh"));

    frmInit = new FrmInit(this);
    frmInit->show();
    frmInit->Timer1()->stop();
    frmInit->hide();

    RiavviaLogTraffico();

    // Designed for a 1024 x 768 screen; the layout follows any size.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        resize(QSize(1024, 740).boundedTo(r.size()));
        move(r.center() - rect().center());
    } else {
        resize(1024, 740);
    }
    layout()->activate();
    Pagine.AltezzaBaseSstMain = PixelToTwip(SstMain->height());
    Pagine.CheckTab();
    DisponiFrmMain();
    Pagine.Ridimensiona();
    // The charts from their frames, and the model on the Mod chart.
    InizVarMap(GraficoMap, int(PixelToTwip(Grafici->FrmMap->width())), int(PixelToTwip(Grafici->FrmMap->height())));
    PaginaModello& modello = *Grafici->Modello;
    modello.Grafico.Disponi(int(PixelToTwip(modello.FrmMod->width())), int(PixelToTwip(modello.FrmMod->height())));
    modello.PlottaMatricePuntiMod(false);
    modello.AggiornaStatoPuntoMod();
    modello.PlottaLineaRifMod();
    modello.DeselezionaPuntiMod();
    MostraVistaEsperto(VistaEsperto);
    ImpostaDimensioneMinima();
    QApplication::restoreOverrideCursor();
}

void FrmZB316::RiempiMnuLingue()
{
    for (int i = 0; i <= ObjLingue.UboundLingue(); ++i) {
        if (i > 0) {
            QAction* a = MnuLng->addAction(QString());
            a->setCheckable(true);
            MnuLngT << a;
        }
        MnuLngT[i]->setVisible(true);
        // A language without a name keeps an item that can be seen.
        const QString nome = ObjLingue.NomeLingua(i);
        MnuLngT[i]->setText(nome.isEmpty() ? QStringLiteral("MnuLngT_%1").arg(i) : nome);
        connect(MnuLngT[i], &QAction::triggered, this, [this, i] { MnuLngT_Click(i); });
    }
}

void FrmZB316::CaricaTestiLingua(int IdLingua)
{
    IdLingua = LinguaValida(IdLingua); // an index beyond the dictionary: the first language
    for (int i = 0; i < MnuLngT.size(); ++i)
        MnuLngT[i]->setChecked(i == IdLingua);
    if (ObjLingue.IdLingua() != IdLingua)
        ObjLingue.setIdLingua(IdLingua);
    // The texts follow the choice even when the current-language file could
    // not be written (or is missing): a window without captions helps nobody.
    const int L = LinguaMostrata = IdLingua;
    // A caption the dictionary does not hold shows the control's name: the
    // menus stay whole whatever the dictionary holds.
    auto voce = [L](int n, const char* chiave) { return DidascaliaLingua(L, n, QString::fromLatin1(chiave)); };
    ImpostaLinguaTestiPropri(ObjLingue.NomeLingua(L)); // our texts outside the dictionary, Qt's dialogs

    const int E = ApplicaMessaggiLingua(L);
    setWindowTitle(TitoloApplicazione);
    MnuFileLoadConf->setText(voce(1, "MnuFileLoadConf"));
    MnuFileSaveConf->setText(voce(2, "MnuFileSaveConf"));
    MnuFileEsc->setText(voce(3, "MnuFileEsc"));
    MnuView->setTitle(voce(4, "MnuView"));
    const int viste[5] = {2, 3, 4, 0, 1};
    const char* const chiaviViste[5] = {"MnuViewTab_2", "MnuViewTab_3", "MnuViewTab_4", "MnuViewTab_0", "MnuViewTab_1"};
    for (int k = 0; k < 5; ++k) {
        MnuViewTab[viste[k]]->setText(voce(5 + k, chiaviViste[k]));
    }
    MnuViewTab[4]->setVisible(SstMain->isTabVisible(0));
    // The tabs are captioned like the View items that select them (item i
    // selects tab 4 - i), so that every page can be found by its name.
    for (int k = 0; k < 5; ++k)
        SstMain->setTabText(k, MnuViewTab[4 - k]->text().remove(QLatin1Char('&')));
    MnuPjct->setTitle(voce(10, "MnuPjct"));
    MnuDevice->setTitle(voce(11, "MnuDevice"));
    MnuLng->setTitle(voce(12, "MnuLng"));
    CmdErrInj->setText(voce(E + 1, "CmdErrInj"));
    ApplicaTestiControlli(this, TestiControlliLingua(L, E)); // the other controls' captions, by name
    ApplicaTestiControlli(SstMain, TestiPropriControlli()); // and those the dictionary has no entry for
    DisponiPannelloParametri(); // the panel's captions sized to their new texts
}

// ---- live values, injector bars, configuration page

void FrmZB316::VisualizzaRpm() { Pannelli->Valori->VisualizzaRpm(); }
void FrmZB316::AggiornaTempiIniettori() { Pannelli->Iniettori->AggiornaTempiIniettori(); }
void FrmZB316::VisualizzaLambda() { Pannelli->Valori->VisualizzaLambda(); }
void FrmZB316::VisualizzaLivelloGas() { Pannelli->Valori->VisualizzaLivelloGas(); }
void FrmZB316::AggiornaIndicatoriStato() { Pannelli->Valori->AggiornaIndicatoriStato(); }
void FrmZB316::VisualizzaPressione() { Pannelli->Valori->VisualizzaPressione(); }
void FrmZB316::VisualizzaTemperature() { Pannelli->Valori->VisualizzaTemperature(); }
void FrmZB316::VisualizzaTensione() { Pannelli->Valori->VisualizzaTensione(); }
void FrmZB316::SeguiConfigurazione()
{
    if (Pannelli->Configurazione->SeguiValori() && frmInjSet)
        frmInjSet->MostraTipo(Pannelli->Configurazione->CmbTpyInj->currentText());
}
void FrmZB316::CambiaCilindri()
{
    Pannelli->Configurazione->CambiaCilindri();
    // The injector window's title names the type the page shows now.
    if (frmInjSet)
        frmInjSet->MostraTipo(Pannelli->Configurazione->CmbTpyInj->currentText());
}
void FrmZB316::AbilitaIniettoriCilindri() { Pannelli->Configurazione->AbilitaIniettoriCilindri(); }

// ----

// ---- link status line, device menu, ECU error indicator

void FrmZB316::AggiornaStatoCom()
{
    if (!ObjComm)
        return;
    const int voce =
        BarraStato.Aggiorna(IngressiStatoCom::Da(*ObjComm, logica.CaricamentoInCorso), TempoMicrosecondi());
    const std::array<CasellaStato, 2> ora{BarraStato.TxtStatusBar[0], BarraStato.TxtStatusBar[1]};
    if (!BarraMostrata || !(*BarraMostrata == ora)) {
        MostraBarraStato(BarraStato, TxtStatusBar);
        BarraMostrata = ora;
    }
    // Live values shown while the ECU does not answer, or offline, are not
    // live: greyed until a good reply comes. Those from before a break of the
    // link are no ECU's on the line now (another car may answer there):
    // greyed until its first live data have been read.
    const int stato = ObjComm->ComState;
    const bool interrotto = stato == ComFermo || stato == ComChiuso || stato == ComApertura || stato == ComErrore;
    if (interrotto)
        DatiRTPrimaDellInterruzione = DatiRT.TimeMs;
    else if (DatiRTPrimaDellInterruzione && DatiRT.TimeMs != *DatiRTPrimaDellInterruzione)
        DatiRTPrimaDellInterruzione.reset();
    Pannelli->Valori->SegnaDatiVecchi(ObjComm->RispostaMancata || interrotto || DatiRTPrimaDellInterruzione);
    if (voce < 0)
        return;
    for (int j = 0; j < MnuDevCom.size(); ++j) {
        if (MnuDevCom[j]->isChecked() != (j == voce))
            MnuDevCom[j]->setChecked(j == voce);
    }
}

void FrmZB316::CaricaErroriEcu()
{
    if (ObjComm)
        MostraCmdErrInj(CmdErrInj, ::CaricaErroriEcu(*ObjComm, ControlliMascheraDa(this)));
}

MenuPorte FrmZB316::MenuDispositivo()
{
    MenuPorte m;
    m.MnuDevice = MnuDevice;
    m.MnuOffLine = MnuOffLine;
    m.MnuDevCom = MnuDevCom;
    m.Timer1 = Timer1;
    m.Timer2 = Timer2;
    return m;
}

// ----

void FrmZB316::ElaboraMsgCom()
{
    if (frmInit)
        frmInit->ElaboraMsgCom();
}

int FrmZB316::TabCorrente()
{
    return SstMain->currentIndex();
}

EsitoAggiornamento FrmZB316::EseguiAggiornamento(bool recupero, const PianoRecupero& piano, FineAggiornamento* fine)
{
    Timer2->stop();
    FineAggiornamento propria;
    const EsitoAggiornamento esito = MostraFrmUpdate(this, recupero, piano, fine ? fine : &propria);
    if (fase_ == Fase::Aperta)
        Timer2->start();
    if (SenzaDomande() && esito != EsitoAggiornamento::Completato && esito != EsitoAggiornamento::NonAvviato) {
        // A signal ended the program while the update was under way: it ends
        // with an error status, and what became of the update is said on
        // standard error, as every box after a signal. The firmware check
        // says it itself after an update cut short for which it asked the
        // words (Interrotto); every other end is said here.
        codiceUscita_ = 1;
        if (!fine || esito != EsitoAggiornamento::Interrotto) {
            const FineAggiornamento& f = fine ? *fine : propria;
            MostraMessaggio(f.copieAuto.isEmpty()
                                ? TestoPropri(TestoProprio::RecUscita) + (f.nota.isEmpty() ? QString() : "\r\n" + f.nota)
                                : TestoUscitaInterrotta(f),
                            QStringLiteral(" Firmware "), MsgIcon::Critical, MsgButtons::Ok);
        }
    }
    return esito;
}

void FrmZB316::CursorePredefinito()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void FrmZB316::AggiornaMatriceMod(bool forza) { Grafici->Modello->AggiornaMatriceMod(forza); }

void FrmZB316::VisualizzaPuntoInjTimeMod()
{
    Grafici->Modello->VisualizzaPuntoInjTimeMod(StoricoBnzInj1, StoricoGasInj1);
}

void FrmZB316::ColoraAlfaOffset() { Grafici->Modello->ColoraAlfaOffset(); }

void FrmZB316::PlottaCurvaMod() { Grafici->Modello->PlottaCurvaMod(); }

bool FrmZB316::TastoPremuto() { return Grafici->Modello->TastoPremuto(); }

void FrmZB316::AggiornaAttesaModello() { Grafici->Modello->MostraAttesa(ModelloInAttesa()); }

// ------------------------------------------------------------------ closing

void FrmZB316::closeEvent(QCloseEvent* e)
{
    if (chiusuraProgramma_) {
        e->accept();
        return;
    }
    // The user's close only asks for the exit: the main scheduler unloads the
    // window at the end of its next tick. With nothing to write the link
    // stops at once; an edit on its way to the ECU, or a request on the wire,
    // keeps it up for the unload, which starts now and writes first.
    e->ignore();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool daScrivere = LogicaPrincipale::ChiusuraDaAttendere();
    if (ObjComm && !logica.SlaveInCorso() && !daScrivere) {
        ObjComm->ComState = ComFermo;
        ObjComm->CloseComPort();
    }
    RichiestaUscita = true;
    if (daScrivere)
        Scarica(); // no scheduler tick sends anything before the writes
    waiter().processOnce();
    QApplication::restoreOverrideCursor();
    if (fase_ == Fase::Aperta && !Timer2->isActive())
        Scarica(); // the scheduler is not running: nobody else would unload
}

namespace {

// What waits for an answer is answered as a user would who wants nothing
// more: boxes with their answer that starts nothing, menus closed, dialogs
// cancelled as with Esc (a busy one may refuse: it is asked again later).
void CongedaFinestreInAttesa()
{
    ChiudiMessaggiAperti();
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isModal() && d->isVisible() && !qobject_cast<QMessageBox*>(d))
            d->reject();
}

} // namespace

void FrmZB316::FineSenzaDomande()
{
    ImpostaSenzaDomande(true);
    CongedaFinestreInAttesa();
    if (timerCongedo_)
        return; // asked before: the end is under way
    timerCongedo_ = new QTimer(this);
    timerCongedo_->setInterval(200);
    connect(timerCongedo_, &QTimer::timeout, this, [] { CongedaFinestreInAttesa(); });
    timerCongedo_->start();
    if (fase_ != Fase::Aperta)
        return; // the unload is under way
    close();   // what the close box does: the link stopped unless our procedure still holds SLAVE
    Scarica(); // and the unload now, whether or not the scheduler runs
}

void FrmZB316::Scarica()
{
    if (fase_ != Fase::Aperta)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Timer2->stop();
    fase_ = Fase::ScritturaPendenti;
    scadenzaSlave_ = TempoMicrosecondi() + AttesaMaxSlave_us;
    timerChiusura_->start();
}

// Runs from its own timer; the window goes only once every wait that was
// open has unwound.
void FrmZB316::PassoChiusura()
{
    if (fase_ == Fase::ScritturaPendenti) {
        // What is pending goes to the ECU first, while the link still runs
        // (bounded: see requests/ScritturaInChiusura.h).
        Timer3->stop();
        // A calibration tick under way sends nothing more that the close
        // would wait for: its stop runs next, inside the close's bound.
        if (Calibrazione && Calibrazione->TickInCorso() && RichiestaInVolo() != 0)
            AbbandonaRichiestaInVolo();
        const bool libero = NessunaAttesaAperta() && !logica.Timer1Occupato && !logica.Timer2Occupato;
        if (!logica.PassoScritturaInChiusura(libero, Calibrazione))
            return;
        fase_ = Fase::AttesaSlave;
    }
    if (fase_ == Fase::AttesaSlave) {
        // A procedure of ours that switched the ECU to SLAVE goes back to RUN
        // first: the link keeps running until it has.
        Timer3->stop();
        if (EcuTenutaInSlave) {
            if (rilascioInCorso_)
                return;
            rilascioInCorso_ = true;
            logica.RilasciaSlave();
            rilascioInCorso_ = false;
        }
        if (StatoProceduraBlocco2 == 2 && ObjComm && ObjComm->ComState != ComFermo
            && TempoMicrosecondi() < scadenzaSlave_)
            return;
        if (ObjComm)
            ObjComm->ComState = ComFermo;
        Timer1->stop();
        Timer2->stop();
        fase_ = Fase::AttesaUscite;
    }
    if (fase_ != Fase::AttesaUscite)
        return;
    if (!NessunaAttesaAperta() || logica.Timer1Occupato || logica.Timer2Occupato)
        return;
    timerChiusura_->stop();
    if (ObjComm) {
        ObjComm->CloseComPort();
        ObjComm->ComState = ComFermo;
    }
    if (frmInit) {
        frmInit->close();
        frmInit->deleteLater();
        frmInit = nullptr;
    }
    delete ObjComm;
    ObjComm = nullptr;
    ChiudiLogRxTx();
    CursorePredefinito();
    // With the port and its lock given back: what the ECU did not get is
    // named (after a signal on standard error, no box being shown then).
    if (const QString perse = logica.TestoNonScritte(); !perse.isEmpty())
        MostraMessaggio(perse, TitoloApplicazione, MsgIcon::Warning);
    fase_ = Fase::Chiusa;
    chiusuraProgramma_ = true;
    close();
    // (quit() alone cannot carry a status.)
    if (codiceUscita_ != 0)
        QCoreApplication::exit(codiceUscita_);
    else
        QCoreApplication::quit();
}

void FrmZB316::NominaModificheScartate(const QString& testo)
{
    // Shown from the event loop: the scheduler's tick that found it goes on.
    QTimer::singleShot(0, this, [testo] { MostraMessaggio(testo, TitoloApplicazione, MsgIcon::Warning); });
}

void FrmZB316::NominaRichiesteRifiutate(const QString& testo)
{
    QTimer::singleShot(0, this, [testo] { MostraMessaggio(testo, TitoloApplicazione, MsgIcon::Warning); });
}

void FrmZB316::RichiediRilascioSlave()
{
    if (rilascioInCorso_)
        return;
    rilascioInCorso_ = true;
    QTimer::singleShot(0, this, [this] {
        logica.RilasciaSlave();
        rilascioInCorso_ = false;
    });
}

// ------------------------------------------------------------------ activation

void FrmZB316::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // The status line's colours are resolved against the palette.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        BarraMostrata.reset();
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !boxDizionario_)
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void FrmZB316::Form_Activate()
{
    const int n = VerificaDizionario();
    if (n < 0)
        return;
    boxDizionario_ = true;
    // The language whose entries differ, and the file (a dictionary cut
    // short ends one early).
    MostraMessaggio(QStringLiteral("Dictionary error: ") + ObjLingue.NomeLingua(n) + QStringLiteral("\r\n")
                        + QDir::toNativeSeparators(ObjLingue.PathDizionario()),
                    QString(), MsgIcon::Critical, MsgButtons::Ok);
    // The window becomes active again as the box goes: that is not a new
    // activation.
    QTimer::singleShot(300, this, [this] { boxDizionario_ = false; });
}

// ------------------------------------------------------------------ start

void InstallaAvvioFinestraPrincipale()
{
    ScegliLinguaAvvio = [] { ImpostaLinguaTestiPropri(ObjLingue.NomeLingua(LinguaValida(ObjLingue.IdLingua()))); };
    MostraFinestraPrincipale = [] {
        InstallaContaAttese();
        auto* w = new FrmZB316();
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->Form_Load();
        w->show();
        w->Timer1->start();
        w->Timer2->start();
    };
}
