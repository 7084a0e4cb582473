// The main window's menus, hot key, fuel logos and window buttons, its pages
// and its layout on a resize.

#include "mainwindow/FrmZB316.h"

#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/MappedPoints.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/SendWait.h"
#include "mainwindow/IndicatoreErrori.h"
#include "mainwindow/Menu.h"
#include "mainwindow/OsservatoreUsb.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mainwindow/StatoComVista.h"
#include "mainwindow/TempiIniettori.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/VistaGraficoModello.h"
#include "requests/CorrectionTableEcu.h"
#include "service/CasellaValore.h"
#include "service/DialoghiFile.h"
#include "service/FrmErrEcu.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "service/FrmStartUp.h"
#include "service/UCtrlBar.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"
#include "util/Paths.h"
#include "viewer/FrmView.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// A palette background is painted only when autoFillBackground is on, so both are set together.
// The logo frames and CmdErrInj get their colours through this.
void ColoreSfondo(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The fuel logo: a badge that switches petrol and gas when clicked.
QPixmap DisegnoLogo(int lato)
{
    // Draws a square of side lato: a rounded gradient badge with "BNZ" in the upper band and "GAS"
    // in the lower. Between them is a line with barbs at opposite ends, one pointing up on the
    // left and one down on the right. At 96 pixels the text is 24 pixels high and the corner
    // radius is 16.
    QPixmap pm(lato, lato);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, lato);
    g.setColorAt(0, QColor(30, 110, 200));
    g.setColorAt(1, QColor(10, 50, 120));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, lato - 2, lato - 2), lato / 6.0, lato / 6.0);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(lato / 4);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, lato * 0.08, lato, lato * 0.4), Qt::AlignCenter, QStringLiteral("BNZ"));
    p.setPen(QColor(255, 220, 0));
    p.drawText(QRectF(0, lato * 0.52, lato, lato * 0.4), Qt::AlignCenter, QStringLiteral("GAS"));
    // The pen grows with the side but never drops below one pixel: 96 / 24 gives 4, and 44 / 24
    // gives about 1.8.
    p.setPen(QPen(Qt::white, std::max(1.0, lato / 24.0)));
    const double y = lato * 0.5;
    p.drawLine(QPointF(lato * 0.2, y), QPointF(lato * 0.8, y));
    p.drawLine(QPointF(lato * 0.2, y), QPointF(lato * 0.3, y - lato * 0.07));
    p.drawLine(QPointF(lato * 0.8, y), QPointF(lato * 0.7, y + lato * 0.07));
    return pm;
}

// The viewer button's picture: a trace on a screen.
QPixmap DisegnoOscilloscopio(int larghezza, int altezza)
{
    QPixmap pm(larghezza, altezza);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 20, 20));
    p.setPen(QPen(QColor(120, 120, 120), 2));
    p.drawRoundedRect(QRectF(1, 1, larghezza - 2, altezza - 2), 4, 4);
    p.setPen(QPen(QColor(40, 90, 40), 1));
    // k = 1 to 3 draws three vertical and three horizontal grid lines at the quarters, 4 pixels in
    // from the border.
    for (int k = 1; k < 4; ++k) {
        p.drawLine(QPointF(larghezza * k / 4.0, 4), QPointF(larghezza * k / 4.0, altezza - 4));
        p.drawLine(QPointF(4, altezza * k / 4.0), QPointF(larghezza - 4, altezza * k / 4.0));
    }
    QPainterPath traccia;
    for (int x = 4; x < larghezza - 4; ++x) {
        // Two full sine periods fit across the inner width larghezza - 8, with an amplitude of a
        // third of the height around the middle. At 72 × 48 the trace runs from x 4 to 67 with y
        // between 8 and 40.
        const double y = altezza / 2.0 - (altezza / 3.0) * std::sin((x - 4) * 2 * 3.14159265 / (larghezza - 8) * 2);
        // The first x starts the path and every later x extends it, so the trace is one connected
        // line.
        if (x == 4)
            traccia.moveTo(x, y);
        else
            traccia.lineTo(x, y);
    }
    p.setPen(QPen(QColor(60, 255, 60), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(traccia);
    return pm;
}

// The window is built only while the QPointer is null, on first use or after Qt destroyed it and
// reset the pointer. Later clicks reuse the same instance, and extra arguments go to W's
// constructor only at that first build. inPrimoPiano also raises and activates it.
template <class W, class... Argomenti>
void MostraFinestra(QPointer<W>& finestra, QWidget* owner, bool inPrimoPiano, const Argomenti&... argomenti)
{
    if (!finestra)
        finestra = new W(owner, argomenti...);
    finestra->show();
    if (inPrimoPiano) {
        finestra->raise();
        finestra->activateWindow();
    }
}

} // namespace

// ------------------------------------------------------------------ controls

void FrmZB316::CostruisciComandi()
{
    // The General page's right-hand column: the fuel logo, the viewer, the
    // Expert window and the ECU error button.
    QWidget* generale = SstMain->widget(TabGenerale);
    auto* colonna = new QVBoxLayout;
    ShpLevel = new QFrame(generale);
    ShpLevel->setObjectName(QStringLiteral("ShpLevel"));
    ImgLogo = new QLabel(ShpLevel);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setPixmap(DisegnoLogo(96));
    ImgLogo->setAlignment(Qt::AlignCenter);
    // The logo sits 60 twips inside ShpLevel as a 1440-twip square. DisponiFrmMain sizes the frame
    // around it later.
    ImgLogo->setGeometry(TwipRectToPixel(60, 60, 1440, 1440));
    ImgLogo->setCursor(Qt::PointingHandCursor);
    // A QLabel reports no clicks, so eventFilter handles the press and release on the logo.
    ImgLogo->installEventFilter(this);
    colonna->addWidget(ShpLevel, 0, Qt::AlignHCenter);
    CmdView = new QPushButton(generale);
    CmdView->setObjectName(QStringLiteral("CmdView"));
    CmdView->setIcon(QIcon(DisegnoOscilloscopio(72, 48)));
    CmdView->setIconSize(QSize(72, 48));
    CmdView->setMinimumSize(96, 60);
    colonna->addWidget(CmdView, 0, Qt::AlignHCenter);
    CmdExpert = new QPushButton(QStringLiteral("Expert"), generale);
    CmdExpert->setObjectName(QStringLiteral("CmdExpert_0"));
    CmdExpert->setMinimumWidth(96);
    colonna->addWidget(CmdExpert, 0, Qt::AlignHCenter);
    CmdErrInj = new QPushButton(QStringLiteral("Errori"), generale);
    CmdErrInj->setObjectName(QStringLiteral("CmdErrInj"));
    CmdErrInj->setMinimumWidth(96);
    ColoreSfondo(CmdErrInj, QColor(255, 80, 80));
    // Stays hidden until MostraCmdErrInj shows it.
    CmdErrInj->hide();
    colonna->addWidget(CmdErrInj, 0, Qt::AlignHCenter);
    colonna->addStretch(1);
    // The column joins the General page only if that page's layout is a QBoxLayout. Otherwise its
    // widgets stay children of the page with no layout.
    if (auto* lay = qobject_cast<QBoxLayout*>(generale->layout()))
        lay->addLayout(colonna);

    // The parameters panel's logo, inside its frame at the right-hand end.
    QWidget* pannello = Pannelli->Valori->FrmParametri;
    ShpLevelS = new QFrame(pannello);
    ShpLevelS->setObjectName(QStringLiteral("ShpLevelS"));
    // ImgLogoS is a child of the panel, not of ShpLevelS. DisponiFrmMain places the frame around
    // it in the panel's coordinates and raises the logo above it.
    ImgLogoS = new QLabel(pannello);
    ImgLogoS->setObjectName(QStringLiteral("ImgLogoS"));
    ImgLogoS->setPixmap(DisegnoLogo(44));
    ImgLogoS->setAlignment(Qt::AlignCenter);
    // Only the vertical place is final here. DisponiPannelloParametri sets x from the panel's
    // right edge.
    ImgLogoS->setGeometry(TwipRectToPixel(0, 360, 720, 720));
    ImgLogoS->setCursor(Qt::PointingHandCursor);
    ImgLogoS->installEventFilter(this);
}

void FrmZB316::CostruisciBarraStato(QWidget* centro)
{
    for (int i = 0; i < 3; ++i) {
        auto* t = new CasellaValore(centro);
        t->setObjectName(QStringLiteral("TxtStatusBar_%1").arg(i));
        t->setFocusPolicy(Qt::NoFocus);
        // The three boxes are kept in TxtStatusBar[0..2], and ImpostaBarraStato gives them their
        // geometry later.
        TxtStatusBar[size_t(i)] = t;
    }
    // Fills the boxes once from a default-constructed BarraStatoCom, before any status arrives.
    MostraBarraStato(BarraStatoCom{}, TxtStatusBar);
}

void FrmZB316::ConnettiComandi()
{
    connect(MnuFileLoadConf, &QAction::triggered, this, [this] { MnuFileLoadConf_Click(); });
    connect(MnuFileSaveConf, &QAction::triggered, this, [this] { MnuFileSaveConf_Click(); });
    // The model page's open, reset and save commands are callbacks, not signals, and run the same
    // code as the File menu.
    Grafici->Modello->cmdModOpen = [this] { MnuFileLoadConf_Click(); };
    Grafici->Modello->cmdReserVar = [this] { ComandoConfigurazioneDefault(AzioniConfig()); };
    Grafici->Modello->cmdModSave = [this] { MnuFileSaveConf_Click(); };
    // i is captured by value, so each of the five actions keeps its own index.
    for (int i = 0; i < 5; ++i)
        connect(MnuViewTab[i], &QAction::triggered, this, [this, i] { MnuViewTab_Click(i); });
    connect(MnuInfoHelp, &QAction::triggered, this, [this] { MnuInfoHelp_Click(); });
    connect(MnuInfoAbout, &QAction::triggered, this, [this] { MnuInfoAbout_Click(); });
    // Only the user's changes arrive here (a click or a key on the strip):
    // the program selects its tabs with the notification blocked, through
    // PagineMain, which prepares the page itself.
    connect(SstMain, &QTabWidget::currentChanged, this, [this] { SstMain_Click(); });
    // activated fires only on the user's choice, so filling the combo in code does not run
    // CmbShoRpm_Click.
    connect(Grafici->CmbShoRpm, &QComboBox::activated, this, [this] { CmbShoRpm_Click(); });
    // The lambda captures nothing and reads the global each time, so the map page always sees its
    // current value.
    Grafici->Mappa->RiempimentoInCorso = [] { return RiempimentoInCorso; };
    Grafici->Mappa->DialogoFile = [this](bool salva) {
        const QString filtro = QStringLiteral("Map Files (*.cal)|*.cal|");
        // salva picks the save dialog, otherwise the open dialog; both start in PathRoot.
        return salva ? DialogoSalva(this, PathRoot, filtro) : DialogoApri(this, PathRoot, filtro);
    };
    connect(CmdErrInj, &QPushButton::clicked, this, [this] { CmdErrInj_Click(); });
    connect(CmdExpert, &QPushButton::clicked, this, [this] { CmdExpert_Click(); });
    connect(CmdView, &QPushButton::clicked, this, [this] { CmdView_Click(); });
    connect(Pannelli->Configurazione->CmdTpyGLS, &QPushButton::clicked, this, [this] { CmdTpyGLS_Click(); });
    connect(Pannelli->Configurazione->CmdTpyInj, &QPushButton::clicked, this, [this] { CmdTpyInj_Click(); });
    // An application-wide filter lets eventFilter see the key releases of every widget, which is
    // what makes the hot key work from any control.
    qApp->installEventFilter(this);
}

void FrmZB316::DisponiFrmMain()
{
    QWidget* f = Pannelli->Valori->FrmParametri;
    // CmdParametri keeps its width and is made 75 twips taller than the parameters frame.
    // CalcolaPannello puts the frame 15 twips below the button's top.
    CmdParametri->resize(CmdParametri->width(), f->height() + TwipToPixel(75));
    Pannelli->Valori->BarLambda->Configura(10, 0, 1, 0, 0xFF00, 2);
    Pannelli->Valori->BarLambda->setValore(0);
    // The frame starts 60 twips left of and above the logo and is 105 twips larger each way. That
    // leaves a black border of 60 twips on the top and left and 45 on the bottom and right.
    auto cornice = [](QFrame* forma, QLabel* logo) {
        forma->setGeometry(logo->x() - TwipToPixel(60), logo->y() - TwipToPixel(60),
                           logo->width() + TwipToPixel(105), logo->height() + TwipToPixel(105));
        ColoreSfondo(forma, Qt::black);
        logo->setFrameStyle(QFrame::NoFrame);
        // The frame is a sibling created before the logo, so the logo is raised to stay on top.
        logo->raise();
    };
    // The General page's logo sits in its frame: the frame takes the size.
    ShpLevel->setFixedSize(ImgLogo->width() + TwipToPixel(105), ImgLogo->height() + TwipToPixel(105));
    ImgLogo->move(TwipToPixel(60), TwipToPixel(60));
    ColoreSfondo(ShpLevel, Qt::black);
    ImgLogo->setFrameStyle(QFrame::NoFrame);
    cornice(ShpLevelS, ImgLogoS);
    // Sets the default message only when the label is empty, so a message already shown is kept.
    if (Grafici->LblCalMsg->text().isEmpty())
        Grafici->LblCalMsg->setText(MsgTara01);
}

void FrmZB316::ImpostaDimensioneMinima()
{
    ensurePolished(); // sizes at the fonts of the style, before the first show
    // The minimum is the tabs' own hint plus one margin of width and twenty margins of height,
    // plus the panel. This matches GeometriaSstMain, which takes those margins off the client area
    // for the tabs.
    const QSize schede = SstMain->minimumSizeHint();
    centralWidget()->setMinimumSize(schede.width() + TwipToPixel(MargineLayout),
                                    schede.height() + TwipToPixel(20 * MargineLayout) +
                                        Pannelli->Valori->FrmParametri->height());
}

// ------------------------------------------------------------------ File menu

AzioniConfigurazione FrmZB316::AzioniConfig()
{
    // A fresh bundle of callbacks for each command. Through it the configuration code can switch
    // Timer2, change cylinders, redraw the model page, retitle the window and open dialogs.
    AzioniConfigurazione a;
    a.abilitaTimer2 = [this](bool on) {
        if (on)
            Timer2->start();
        else
            Timer2->stop();
    };
    a.cambiaCilindri = [this] { CambiaCilindri(); };
    a.ridisegnaModello = [this] {
        // Order: the reference line, then the point matrix without animation, then the point
        // state.
        PlottaLineaRifMod();
        PlottaMatricePuntiMod(false);
        AggiornaStatoPuntoMod();
    };
    a.aggiornaTitolo = [this] { setWindowTitle(TitoloApplicazione); };
    a.dialogoApri = [this] { return DialogoApri(this, PathRoot, QString::fromLatin1(FiltroFileConfigurazione)); };
    a.dialogoSalva = [this] { return DialogoSalva(this, PathRoot, QString::fromLatin1(FiltroFileConfigurazione)); };
    return a;
}

void FrmZB316::MnuFileLoadConf_Click() { ComandoCaricaConfigurazione(AzioniConfig()); }

void FrmZB316::MnuFileSaveConf_Click() { ComandoSalvaConfigurazione(AzioniConfig()); }

// Only raises RichiestaUscita; nothing is closed here.
void FrmZB316::MnuFileEsc_Click() { RichiestaUscita = true; }

bool FrmZB316::ApriConfigurazione(const QString& nomeFile)
{
    AzioniConfigurazione a = AzioniConfig();
    // Timer2's state is sampled before loading. The replacement callback always honours a stop,
    // but restarts the timer only if it was active at this moment and the phase is still Aperta.
    const bool timer2Attivo = Timer2->isActive();
    a.abilitaTimer2 = [this, timer2Attivo](bool on) {
        // The scheduler runs again only when it ran before (an unload may
        // have stopped it meanwhile).
        if (!on)
            Timer2->stop();
        else if (timer2Attivo && fase_ == Fase::Aperta)
            Timer2->start();
    };
    return ::ApriConfigurazione(nomeFile, a);
}

// ------------------------------------------------------------------ View menu and pages

void FrmZB316::MnuViewTab_Click(int Index)
{
    // Indexes outside 0 to 4 are ignored.
    if (Index < 0 || Index > 4)
        return;
    waiter().processOnce();
    // Menu order is the reverse of tab order: item 0 selects tab 4, and item 4 selects tab 0.
    Pagine.SelezionaTab(4 - Index);
}

void FrmZB316::SstMain_Click()
{
    // The strip is disabled while CheckTab prepares the page, so no further click can switch tabs
    // midway.
    SstMain->setEnabled(false);
    Pagine.CheckTab();
    SstMain->setEnabled(true);
}

void FrmZB316::ScegliTab(int t)
{
    // blockSignals returns the previous state, which is restored afterwards, so an outer block
    // stays in force. While blocked, currentChanged does not fire and SstMain_Click does not run.
    const bool bloccati = SstMain->blockSignals(true);
    SstMain->setCurrentIndex(t);
    SstMain->blockSignals(bloccati);
}

bool FrmZB316::Minimizzata() { return isMinimized(); }
// Sizes go out in twips, the unit Layout.cpp works in. The inner sizes are the central widget's,
// and the outer sizes include the window frame.
double FrmZB316::LarghezzaInterna() { return PixelToTwip(centralWidget()->width()); }
double FrmZB316::AltezzaInterna() { return PixelToTwip(centralWidget()->height()); }
double FrmZB316::LarghezzaEsterna() { return PixelToTwip(frameGeometry().width()); }
double FrmZB316::AltezzaEsterna() { return PixelToTwip(frameGeometry().height()); }

RettangoloTwip FrmZB316::GeometriaSst()
{
    const QRect g = SstMain->geometry();
    return {PixelToTwip(g.x()), PixelToTwip(g.y()), PixelToTwip(g.width()), PixelToTwip(g.height())};
}

void FrmZB316::ImpostaGeometriaSst(const RettangoloTwip& r) { SstMain->setGeometry(TwipRectToPixel(r)); }
double FrmZB316::AltezzaFrmParametri() { return PixelToTwip(Pannelli->Valori->FrmParametri->height()); }
double FrmZB316::AltezzaCmdParametri() { return PixelToTwip(CmdParametri->height()); }

void FrmZB316::ImpostaPannello(const GeometriaPannello& g)
{
    CmdParametri->setGeometry(TwipRectToPixel(g.CmdParametri));
    Pannelli->Valori->FrmParametri->setGeometry(TwipRectToPixel(g.FrmParametri));
}

void FrmZB316::MostraPannello(bool visibile)
{
    CmdParametri->setVisible(visibile);
    Pannelli->Valori->FrmParametri->setVisible(visibile);
    // The frame lies inside the button's rectangle, so it is raised to stay visible above it.
    if (visibile)
        Pannelli->Valori->FrmParametri->raise();
}

void FrmZB316::ImpostaBarraStato(const GeometriaBarraStato& g)
{
    CmdBarBack->setGeometry(TwipRectToPixel(g.CmdBarBack));
    for (size_t i = 0; i < 3; ++i) {
        TxtStatusBar[i]->setGeometry(TwipRectToPixel(g.TxtStatusBar[i]));
        // Each box overlaps CmdBarBack and is raised above it.
        TxtStatusBar[i]->raise();
    }
    CmdBarBack->show();
}

void FrmZB316::DisponiPannelloParametri()
{
    // The outer width is passed truncated to whole twips. The logo and its frame are then placed
    // from the panel's right edge: with a 9000-twip panel, the logo goes to 8070 and the frame to
    // 8025.
    Pannelli->Valori->DisponiPannelloParametri(int(LarghezzaEsterna()));
    const double larghezza = PixelToTwip(Pannelli->Valori->FrmParametri->width());
    ImgLogoS->move(TwipToPixel(larghezza - 930), ImgLogoS->y());
    ShpLevelS->move(TwipToPixel(larghezza - 975), ShpLevelS->y());
    ShpLevelS->raise();
    ImgLogoS->raise();
}

void FrmZB316::Fuoco(const QString& controllo)
{
    // findChild searches all descendants by object name and takes the first match. A missing or
    // disabled control is left alone.
    if (auto* w = findChild<QWidget*>(controllo); w && w->isEnabled())
        w->setFocus();
}

// Qt stacks override cursors, so each call needs its own restore.
void FrmZB316::Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void FrmZB316::DisponiTabMappa()
{
    // The combo is filled before the page is laid out.
    RiempiCmbShoRpm(Grafici->CmbShoRpm);
    Grafici->DisponiTabMappa();
}

void FrmZB316::CmbShoRpm_Click() { Grafici->Mappa->CmbShoRpm_Click(); }

void FrmZB316::MostraBandaMappa() { MostraBandaCmbShoRpm(Grafici->CmbShoRpm); }

void FrmZB316::AggiornaMappa(bool compute) { Grafici->Mappa->AggiornaMappa(compute); }

void FrmZB316::VisualizzaPuntoInjTimeMap() { Grafici->Mappa->VisualizzaPuntoInjTimeMap(MediaTempiBnzMedi); }

void FrmZB316::AggiornaLblCalRpm()
{
    QLabel* l = Pannelli->Valori->LblCalRpm;
    const bool opaca = LblCalRpmOpaca(AutoTuning(), DatiRT.Giri, Blk5.GiriMappaturaMin, Blk5.GiriMappaturaMax);
    // Nothing changes while the background state already matches. Going transparent only turns off
    // the fill and keeps the palette.
    if (l->autoFillBackground() == opaca)
        return;
    if (opaca) {
        // Light green behind the caption: the engine runs inside the sampling band.
        QPalette p = l->palette();
        p.setColor(QPalette::Window, ColoreVb(0x80FF80));
        l->setPalette(p);
    }
    l->setAutoFillBackground(opaca);
}

void FrmZB316::DisponiTabModello(bool animato) { Grafici->DisponiTabModello(animato); }
void FrmZB316::DisponiTabTaratura() { Grafici->DisponiTabTaratura(); }
void FrmZB316::PlottaLineaRifMod() { Grafici->PlottaLineaRifMod(); }
void FrmZB316::PlottaMatricePuntiMod(bool cinema) { Grafici->PlottaMatricePuntiMod(cinema); }
void FrmZB316::AggiornaStatoPuntoMod() { Grafici->AggiornaStatoPuntoMod(); }
void FrmZB316::DeselezionaPuntiMod() { Grafici->DeselezionaPuntiMod(); }
void FrmZB316::MostraFrmMod() { Grafici->Modello->FrmMod->setVisible(true); }
void FrmZB316::MostraFrmMap() { Grafici->FrmMap->setVisible(true); }

void FrmZB316::LeggiTabellaCorrezione()
{
    // Without a link object nothing is read.
    if (ObjComm)
        ::LeggiTabellaCorrezione(*ObjComm);
}

// Without a link object the state reported is ComFermo.
int FrmZB316::ComState() { return ObjComm ? int(ObjComm->ComState) : int(ComFermo); }
int FrmZB316::StatoTaratura() { return ::StatoTaratura; }
// Auto-tuning follows a checkbox on the graphs page.
bool FrmZB316::AutoTuning() { return Grafici->ChkAbilAcqVacum->isChecked(); }

void FrmZB316::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // LarghezzaInterna and AltezzaInterna dereference the central widget, so resizing waits until
    // it exists.
    if (centralWidget())
        Pagine.Ridimensiona();
}

// ------------------------------------------------------------------ Language and ? menus

void FrmZB316::MnuLngT_Click(int Index)
{
    waiter().processOnce();
    // Texts are loaded first, then the panels and each open child window are relabelled. A window
    // that is not open has a null pointer and is skipped.
    CaricaTestiLingua(Index);
    Pannelli->CambioLingua(); // lambda types, configuration lists and their selections
    if (frmSetExpert)
        frmSetExpert->CambioLingua();
    if (frmErrEcu)
        frmErrEcu->CambioLingua();
    if (frmInjSet)
        frmInjSet->CambioLingua(Pannelli->Configurazione->CmbTpyInj->currentText());
    if (frmLevelSetting)
        frmLevelSetting->CambioLingua();
    Grafici->LblCalMsg->setText(MsgTara01);
    // New texts change the size hints, so the minimum size is recomputed.
    ImpostaDimensioneMinima();
}

void FrmZB316::MnuInfoHelp_Click() { waiter().processOnce(); }

void FrmZB316::MnuInfoAbout_Click()
{
    waiter().processOnce();
    // The Windows version and the firmware are read before the About text is built from them.
    VersioneWindows versione;
    LeggiVersioneWindows(versione);
    if (ObjComm)
        LeggiFirmware(*ObjComm);
    if (!frmStartUp)
        frmStartUp = new FrmStartUp(this);
    frmStartUp->setWindowTitle(TitoloApplicazione);
    // Without a link the window shows the text its version label already holds, and no firmware
    // update is offered.
    frmStartUp->Apri(ObjComm ? TestoAbout(EtichetteAbout(LinguaMostrata), *ObjComm, Blk2, versione)
                             : frmStartUp->LblVersioneVal->text(),
                     ObjComm && OffriAggiornamentoFirmware(*ObjComm));
}

// ------------------------------------------------------------------ hot key and logos

void FrmZB316::Form_KeyUp(int tasto, Qt::KeyboardModifiers modificatori)
{
    if (TastoVistaEsperto(tasto, modificatori))
        MostraVistaEsperto(CommutaVistaEsperto());
}

void FrmZB316::MostraVistaEsperto(bool esperto)
{
    Grafici->Modello->MostraVistaEsperto(esperto); // curve, idle point
    Pannelli->Valori->CkbStatoEcu->setVisible(esperto);
    Pannelli->Valori->CkbStatoAlim->setVisible(esperto);
    // The Expert button exists only in the expert view.
    CmdExpert->setVisible(esperto);
}

void FrmZB316::ImgLogo_MouseDown(QLabel* logo)
{
    // The pressed look is a raised panel with a 2-pixel line, with the frame around the pressed
    // logo in button colour. Release restores the black frame and then calls RilascioLogo.
    logo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    logo->setLineWidth(2);
    ColoreSfondo(logo == ImgLogo ? ShpLevel : ShpLevelS, palette().color(QPalette::Button));
}

void FrmZB316::ImgLogo_MouseUp(QLabel* logo)
{
    logo->setFrameStyle(QFrame::NoFrame);
    ColoreSfondo(logo == ImgLogo ? ShpLevel : ShpLevelS, Qt::black);
    RilascioLogo();
}

bool FrmZB316::eventFilter(QObject* o, QEvent* e)
{
    if ((o == ImgLogo || o == ImgLogoS) && e->type() == QEvent::MouseButtonPress) {
        ImgLogo_MouseDown(static_cast<QLabel*>(o));
        // Press and release on a logo are consumed here and go no further.
        return true;
    }
    if ((o == ImgLogo || o == ImgLogoS) && e->type() == QEvent::MouseButtonRelease) {
        ImgLogo_MouseUp(static_cast<QLabel*>(o));
        return true;
    }
    // The hot key works whichever control of the window has the focus. It is
    // taken here, so that it does not travel on to the parents (which would
    // see it again).
    if (e->type() == QEvent::KeyRelease && o->isWidgetType() && static_cast<QWidget*>(o)->window() == this) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Auto-repeats are skipped, so holding the key toggles the view only once. window() ==
        // this leaves out key releases in separate top-level windows.
        if (!k->isAutoRepeat() && TastoVistaEsperto(k->key(), k->modifiers())) {
            Form_KeyUp(k->key(), k->modifiers());
            k->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

// ------------------------------------------------------------------ window buttons

void FrmZB316::CmdErrInj_Click()
{
    // nuova is read before MostraFinestra, so ErroriCancellati is connected once per window
    // instance, and again only for a rebuilt window. This window is neither raised nor activated.
    const bool nuova = !frmErrEcu;
    MostraFinestra(frmErrEcu, this, false);
    if (nuova)
        connect(frmErrEcu, &FrmErrEcu::ErroriCancellati, this, [this] { MostraCmdErrInj(CmdErrInj, false); });
}
void FrmZB316::CmdExpert_Click() { MostraFinestra(frmSetExpert, this, true); }
void FrmZB316::CmdTpyGLS_Click() { MostraFinestra(frmLevelSetting, this, true); }
void FrmZB316::CmdTpyInj_Click()
{
    // The injector type text and the two averaged time arrays reach the window only when it is
    // built. A window already open keeps its first arguments.
    MostraFinestra(frmInjSet, this, true, Pannelli->Configurazione->CmbTpyInj->currentText(), &TempiInjBnzMedi,
                   &TempiInjGasAggMedi);
}

void FrmZB316::CmdView_Click()
{
    // The wait cursor comes first. Offline, the viewer opens at once; otherwise the Tag on CmdView
    // marks the request, which OscilloscopioRichiesto reads.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (ModoOffline) {
        ApriOscilloscopio();
        return;
    }
    CmdView->setProperty("Tag", TagOscilloscopioRichiesto);
}

bool FrmZB316::OscilloscopioRichiesto()
{
    return CmdView->property("Tag").toString() == TagOscilloscopioRichiesto;
}

void FrmZB316::ApriOscilloscopio()
{
    QString tag = CmdView->property("Tag").toString();
    AzioniOscilloscopio a;
    // Unlike ApriConfigurazione, this restarts Timer2 whenever the phase is Aperta, whatever its
    // earlier state.
    a.abilitaTimer2 = [this](bool on) {
        if (!on)
            Timer2->stop();
        else if (fase_ == Fase::Aperta)
            Timer2->start();
    };
    a.cursorePredefinito = [this] { CursorePredefinito(); };
    a.didascalieCanali = [this] {
        const PannelloValori* v = Pannelli->Valori;
        QStringList d;
        // The viewer gets the captions of these eight value labels, in this order.
        for (const QLabel* l : {v->LblCalRpm, v->LblCalVacuum, v->LblCalInjTp, v->LblCalInjTg, v->LblCalTempVap,
                                v->LblCalTempGas, v->LblCalPres, v->LblCalLambda})
            d << l->text();
        return d;
    };
    a.mostraViewer = [this] { MostraFrmView(this); };
    ::ApriOscilloscopio(logica.Timer1Occupato, ObjComm, tag, a);
    // The tag is written back to CmdView after the call.
    CmdView->setProperty("Tag", tag);
}

// ------------------------------------------------------------------ USB device watch

void FrmZB316::ControlloDispositiviUsb()
{
    // Without a link object no devices are checked.
    if (ObjComm)
        ControllaDispositiviUsb(*ObjComm);
}
