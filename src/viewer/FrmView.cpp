/*
 * Shows the eight channels of engine data as traces in a fixed-size dialog, either recording live
 * or reviewing a recorded traffic log. PctSignalView paints the shared trace image `tracce` with
 * grid dots and a cursor line, and reports mouse moves in twips. FrmView builds its widgets, loads
 * the channel settings, restarts the traffic log and then picks REC or STOP. While recording, an
 * AcquisizioneLive object drives the run through callbacks, which share the sample buffer
 * `campioni`, the channel model `canali` and the trace image with this dialog. The two run
 * buttons, the save prompt at the end of a run and a deferred close keep the order of starting,
 * stopping, saving and closing.
 */
#include "viewer/FrmView.h"

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "requests/Scheduler.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>

#include <cmath>

// Channel names handed to `canali.InizializzaCanali` at every load of the window.
std::array<QString, 8> NomiCanaliView;

namespace {

// Channel settings file under the program root. It is read in Form_Load and written whole by
// SalvaOsciConfig.
QString percorsoOsciConfig() { return PercorsoRoot(QStringLiteral("LNG/OsciConfig.ini")); }

// Trace area position in the window, twips.
constexpr int SinistraTracce = 2175;
// Top edge of the trace area. The channel panel, the right-hand column and the slider row are laid
// out from it.
constexpr int AltoTracce = 585;
// The zero-marker strip is 195 twips wide and ends 15 twips short of the trace area's left edge.
constexpr int SinistraZeri = SinistraTracce - 210;
constexpr int SinistraPannello = 60;
constexpr int LarghezzaEtichetta = 1830;
// Left edge of the right-hand column, 150 twips past the trace area. The window is 1900 twips
// wider still, for the 1800-twip column plus a margin.
constexpr int DestraComandi = SinistraTracce + LarghezzaTracce + 150;

// Builds a label's style sheet from two packed colours. A raised grey border marks the selected
// channel's label, and a thin dark border marks the rest.
QString stileEtichetta(uint32_t testo, uint32_t sfondo, bool rilievo)
{
    const QColor t = ColoreVb(testo);
    const QColor s = ColoreVb(sfondo);
    return QStringLiteral("QLabel { color: %1; background: %2; border: %3; padding-left: 3px; }")
        .arg(t.name(), s.name(), rilievo ? QStringLiteral("2px outset #c0c0c0") : QStringLiteral("1px solid #404040"));
}

} // namespace

// ====================================================================== trace area

PctSignalView::PctSignalView(ImmagineTracce& img, QWidget* parent)
    : QWidget(parent), img_(img), griglia_(PuntiGriglia(img.larghezza(), img.altezza()))
{
    // The name lets the dialog's style sheet and lookups by name find this widget.
    setObjectName(QStringLiteral("PctSignal"));
    setMouseTracking(true);
    // paintEvent covers every pixel of the exposed rectangle with the image, so Qt does not need
    // to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Repaints only the region the image reports as changed since the last call. An empty rectangle
// means nothing was drawn, and nothing is repainted.
void PctSignalView::AggiornaSporco()
{
    const QRect r = img_.PrendiSporco();
    if (!r.isEmpty())
        update(r);
}

// Repaints a 3-pixel strip around the old and the new cursor column, and only when the pixel
// column changes. Moves within one pixel cost nothing.
void PctSignalView::ImpostaCursore(double xTwip)
{
    const int prima = TwipToPixel(cursore_);
    cursore_ = xTwip;
    const int dopo = TwipToPixel(cursore_);
    if (prima != dopo) {
        update(QRect(prima - 1, 0, 3, height()));
        update(QRect(dopo - 1, 0, 3, height()));
    }
}

// Copies just the exposed rectangle of the image, then draws the grid dots that touch it. The
// cursor line goes on last, so it always stays above the traces.
void PctSignalView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect r = e->rect();
    p.drawImage(r.topLeft(), img_.immagine(), r);
    const QColor grigio = ColoreVb(ColoreGriglia);
    const double lato = double(LatoPuntoGriglia) / TwipsPerPixel;
    // Grid points are held in twips and are converted to pixels by dividing by TwipsPerPixel.
    for (const QPointF& g : griglia_) {
        const QRectF punto(g.x() / TwipsPerPixel, g.y() / TwipsPerPixel, lato, lato);
        if (punto.intersects(r))
            p.fillRect(punto, grigio);
    }
    // The cursor line is drawn over its full height on every paint, because the image under it may
    // have been repainted.
    p.setPen(Qt::white);
    const int x = TwipToPixel(cursore_);
    p.drawLine(x, 0, x, height());
}

// Mouse tracking delivers moves without a button held. The pixel x is turned back into twips for
// the cursor read-out.
void PctSignalView::mouseMoveEvent(QMouseEvent* e)
{
    if (onMouseMove)
        onMouseMove(PixelToTwip(int(e->position().x())));
}

// ====================================================================== window

FrmView::FrmView(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmView"));
    setWindowTitle(QStringLiteral("View"));
    // The dialog is a stack object in MostraFrmView, so it must not delete itself when closed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Callbacks through which the acquisition object asks this dialog to act. Those that capture
    // `this` are safe only because the destructor disables acquisition first.
    AzioniAcquisizione a;
    // True only when a link object exists and its WDogPresente flag is set.
    a.ecuAssente = [] { return ObjComm && ObjComm->WDogPresente; };
    a.richiediDati = [] {
        // Sends a CMD_READ_MEM1 request with no payload to the ECU address and waits. Without a
        // link object it returns false.
        return ObjComm && InviaAttendi(*ObjComm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM1, {}));
    };
    a.datiCorrenti = [] {
        // Hands out a copy of the global DatiRT, not a reference to it.
        DatiRealTime d = DatiRT;
        return d;
    };
    // The sample counter is passed by reference, so the drawing code can move it on.
    a.disegnaCampione = [this](int32_t& n) { DisegnaUltimoCampione(n); };
    a.aggiornaCursore = [this] { AggiornaValoriCursore(PctSignal->cursore()); };
    a.mostraCaricamento = [this](bool m, const QString& t) { MostraCaricamento(m, t); };
    a.scriviBlocco2 = [] { ScriviELeggiBlocco2(); };
    a.chiediSalvataggio = [this] { ChiediSalvataggio(); };
    a.chiudi = [this] { QDialog::reject(); };
    a.testoAttesa = [] { return MsgComunicazione; };
    a.controllaLog = [this] { ControllaLogRxTx(); };
    // The acquisition object shares `campioni` with this dialog, so the drawing and save paths
    // read the same buffer it fills.
    acquisizione = std::make_unique<AcquisizioneLive>(campioni, std::move(a), CreaSvegliaPoll(this));
    // Must follow the creation of `acquisizione`, and Form_Load must follow the controls: it sets
    // acquisition flags and may start a live run that uses every widget.
    creaControlli();
    collegaComandi();
    Form_Load();
}

FrmView::~FrmView()
{
    // Stops the acquisition callbacks before the widgets they touch are destroyed. It then puts
    // back block 3's counts if the cylinder frame changed them.
    acquisizione->Abilita(false);
    ripristinaBlocco3();
}

// Restores Blk3's cylinders and coils to the values saved before their first change in
// CmdEscCylCoil_Click. The flag makes this happen at most once, and does nothing if they never
// changed.
void FrmView::ripristinaBlocco3()
{
    if (!blocco3Salvato_)
        return;
    Blk3.Cilindri = cilindriAllApertura_;
    Blk3.Bobine = bobineAllApertura_;
    blocco3Salvato_ = false;
}

void FrmView::creaControlli()
{
    // Width is the right-hand column's start plus 1900 twips, and height is the trace area's
    // bottom plus 900, all turned into pixels.
    setFixedSize(TwipToPixel(DestraComandi + 1900), TwipToPixel(AltoTracce + AltezzaTracce + 900));
    setStyleSheet(QStringLiteral("FrmView { background: #202020; } QLabel#LblCN, QLabel#LblZoomChl, QLabel#LblOffset,"
                                 " QLabel#LblSecDiv { border: 1px solid #808080; qproperty-alignment: AlignCenter; }"));

    // Mode options: 0 records, 1 reviews.
    const char* nomiOpt[2] = {"OptRun_0", "OptRun_1"};
    const char* testiOpt[2] = {"\u25CF REC", "\u25A0 STOP"};
    // REC and STOP are two checkable buttons with no button group. OptRun_Premuto and
    // SelezionaOpzione keep exactly one of them checked.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(testiOpt[i]), this);
        b->setObjectName(QString::fromLatin1(nomiOpt[i]));
        b->setCheckable(true);
        b->setGeometry(TwipRectToPixel(SinistraPannello + i * 915, 90, 900, 420));
        // The click has already toggled the button. OptRun_Premuto decides whether the toggle
        // stands.
        connect(b, &QPushButton::clicked, this, [this, i] { OptRun_Premuto(i); });
        OptRun[size_t(i)] = b;
    }
    OptRun[0]->setStyleSheet(QStringLiteral("QPushButton { color: #c00000; font-weight: bold; }"));

    // Helpers that create a child button or a white label at a twip rectangle.
    auto pulsante = [this](const char* nome, const QString& testo, int x, int y, int w, int h) {
        auto* b = new QPushButton(testo, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setGeometry(TwipRectToPixel(x, y, w, h));
        return b;
    };
    auto etichetta = [this](const char* nome, const QString& testo, int x, int y, int w, int h) {
        auto* l = new QLabel(testo, this);
        l->setObjectName(QString::fromLatin1(nome));
        l->setGeometry(TwipRectToPixel(x, y, w, h));
        l->setStyleSheet(QStringLiteral("color: white;"));
        return l;
    };

    // Right column: files, time scale, channel gain and offset, reset, fuel.
    const int xc = DestraComandi;
    CmdOpen = pulsante("CmdOpen", QStringLiteral("Open"), xc, AltoTracce, 1800, 375);
    CmdReload = pulsante("CmdReload", QStringLiteral("Reload"), xc, AltoTracce + 420, 1800, 375);
    CmdSaveLogOsc = pulsante("CmdSaveLogOsc", QStringLiteral("Save"), xc, AltoTracce + 840, 1800, 375);
    etichetta("LblTitSecDiv", QStringLiteral("TIME / DIV"), xc, AltoTracce + 1440, 1800, 255);
    CmdSecDivM = pulsante("CmdSecDivM", QStringLiteral("-"), xc, AltoTracce + 1710, 420, 375);
    LblSecDiv = etichetta("LblSecDiv", QString(), xc + 450, AltoTracce + 1710, 900, 375);
    CmdSecDivP = pulsante("CmdSecDivP", QStringLiteral("+"), xc + 1380, AltoTracce + 1710, 420, 375);
    LblCN = etichetta("LblCN", QString(), xc, AltoTracce + 2310, 1800, 300);
    etichetta("LblTitZoom", QStringLiteral("GAIN"), xc, AltoTracce + 2700, 1800, 255);
    CmdZoomOut = pulsante("CmdZoomOut", QStringLiteral("-"), xc, AltoTracce + 2970, 420, 375);
    LblZoomChl = etichetta("LblZoomChl", QString(), xc + 450, AltoTracce + 2970, 900, 375);
    CmdZoomIn = pulsante("CmdZoomIn", QStringLiteral("+"), xc + 1380, AltoTracce + 2970, 420, 375);
    etichetta("LblTitOffset", QStringLiteral("OFFSET"), xc, AltoTracce + 3480, 1800, 255);
    CmdDw = pulsante("CmdDw", QStringLiteral("\u25BC"), xc, AltoTracce + 3750, 420, 375);
    LblOffset = etichetta("LblOffset", QString(), xc + 450, AltoTracce + 3750, 900, 375);
    CmdUp = pulsante("CmdUp", QStringLiteral("\u25B2"), xc + 1380, AltoTracce + 3750, 420, 375);
    CmdReset = pulsante("CmdReset", QStringLiteral("Reset"), xc, AltoTracce + 4350, 1800, 375);
    connect(CmdReset, &QPushButton::clicked, this, [this] { CmdReset_Click(); });
    // Picture that acts as a button: eventFilter gives it a raised frame while pressed and asks
    // for block 2 to be written on release.
    PctCommutatore = new QLabel(this);
    PctCommutatore->setObjectName(QStringLiteral("PctCommutatore"));
    PctCommutatore->setGeometry(TwipRectToPixel(xc, AltoTracce + 5100, 1800, 1200));
    PctCommutatore->setAlignment(Qt::AlignCenter);
    PctCommutatore->setFrameStyle(QFrame::Panel | QFrame::Plain);
    // The filter only watches press and release and lets them through.
    PctCommutatore->installEventFilter(this);

    // Zero markers' strip and the trace area.
    PctOffset = new QWidget(this);
    PctOffset->setObjectName(QStringLiteral("PctOffset"));
    PctOffset->setGeometry(TwipRectToPixel(SinistraZeri, AltoTracce, 195, AltezzaTracce));
    PctOffset->setAutoFillBackground(true);
    PctOffset->setStyleSheet(QStringLiteral("background: black;"));
    // The trace view holds a reference to the dialog's `tracce`, so `tracce` must outlive it as a
    // member.
    PctSignal = new PctSignalView(tracce, this);
    PctSignal->setGeometry(TwipRectToPixel(SinistraTracce, AltoTracce, LarghezzaTracce, AltezzaTracce));
    // Ignored while a file is loading. The flag also stops a move from starting a second update
    // while one is still running.
    PctSignal->onMouseMove = [this](double x) {
        if (mouseInCorso_ || FileInCaricamento)
            return;
        mouseInCorso_ = true;
        AggiornaValoriCursore(x);
        mouseInCorso_ = false;
    };

    // Below the trace area: seek buttons around the slider, time read-outs.
    const int yb = AltoTracce + AltezzaTracce + 90;
    CmdSeekPrev = pulsante("CmdSeekPrev", QStringLiteral("<<"), SinistraTracce, yb, 450, 300);
    CmdSeekNext = pulsante("CmdSeekNext", QStringLiteral(">>"), SinistraTracce + LarghezzaTracce - 450, yb, 450, 300);
    CmdSeekPrev->hide();
    CmdSeekNext->hide();
    // Slider over the samples of a reviewed recording. Its value is the position passed to
    // DrawLinee.
    SldSample = new QScrollBar(Qt::Horizontal, this);
    SldSample->setObjectName(QStringLiteral("SldSample"));
    SldSample->setGeometry(TwipRectToPixel(SinistraTracce, yb, LarghezzaTracce, 300));
    // An empty range until a recording is loaded.
    SldSample->setRange(0, 0);
    LblOffsetTime = etichetta("LblOffsetTime", QString(), SinistraTracce, yb + 360, 3000, 300);
    LblSample = etichetta("LblSample", QString(), SinistraTracce + 3150, yb + 360, 3000, 300);

    // Channel panel.
    for (int k = 0; k < NumCanaliView; ++k) {
        // Each channel gets a panel label, a zero marker in the strip and a show mark. All three
        // start at PannelloAlto, and ResizeVisiblePicture spreads them out.
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("LblSignal_%1").arg(k));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->installEventFilter(this);
        LblSignal[size_t(k)] = l;
        auto* z = new QLabel(QStringLiteral(">"), PctOffset);
        z->setObjectName(QStringLiteral("LblZero_%1").arg(k));
        z->setGeometry(TwipRectToPixel(0, 0, 195, AltezzaMarcatoreZero));
        LblZero[size_t(k)] = z;
        auto* m = new QLabel(this);
        m->setObjectName(QStringLiteral("PctMostra_%1").arg(k));
        m->setAlignment(Qt::AlignCenter);
        m->installEventFilter(this);
        // A placeholder position. ResizeVisiblePicture moves enabled labels to their rows.
        LblSignal[size_t(k)]->setGeometry(TwipRectToPixel(SinistraPannello, PannelloAlto, LarghezzaEtichetta, 690));
        m->setGeometry(TwipRectToPixel(SinistraPannello + LarghezzaEtichetta - 255, PannelloAlto, 240, AltezzaPctMostra));
        PctMostra[size_t(k)] = m;
    }
    CmbChnInj = new QComboBox(this);
    CmbChnInj->setObjectName(QStringLiteral("CmbChnInj"));
    // A fixed x near the right of the panel; its y follows the cylinder row that
    // ResizeVisiblePicture computes.
    CmbChnInj->setGeometry(TwipRectToPixel(SinistraPannello + LarghezzaEtichetta - 1050, PannelloAlto, 750, 285));

    // Hidden "Setting" frame.
    Frame1 = new QGroupBox(QStringLiteral("Setting"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwipRectToPixel(15, 30, 3900, 4200));
    Frame1->setAutoFillBackground(true);
    auto* lblName = new QLabel(QStringLiteral("NAME"), Frame1);
    lblName->setObjectName(QStringLiteral("LblName"));
    lblName->setGeometry(TwipRectToPixel(1800, 300, 1800, 255));
    for (int k = 0; k < NumCanaliView; ++k) {
        const auto& d = CanaliPredefiniti[size_t(k)];
        // Each box is titled with the predefined channel's key and drawn in its colour on black.
        auto* c = new QCheckBox(QString::fromLatin1(d.chiave), Frame1);
        c->setObjectName(QStringLiteral("ChkSignal_%1").arg(k));
        c->setGeometry(TwipRectToPixel(120, 600 + k * 405, 1650, 330));
        c->setStyleSheet(QStringLiteral("QCheckBox { color: %1; background: black; }").arg(ColoreVb(d.colore).name()));
        connect(c, &QCheckBox::clicked, this, [this, k] { ChkSignal_Click(k); });
        ChkSignal[size_t(k)] = c;
        auto* t = new QLineEdit(Frame1);
        t->setObjectName(QStringLiteral("TxtSignal_%1").arg(k));
        t->setGeometry(TwipRectToPixel(1800, 600 + k * 405, 1950, 330));
        // A typed name goes straight into the channel model. It reaches the settings file when the
        // frame is closed with Esc.
        connect(t, &QLineEdit::textEdited, this, [this, k](const QString& s) { canali.canali[size_t(k)].nome = s; });
        TxtSignal[size_t(k)] = t;
    }
    CmdEscSet = new QPushButton(QStringLiteral("Esc"), Frame1);
    CmdEscSet->setObjectName(QStringLiteral("CmdEscSet"));
    CmdEscSet->setGeometry(TwipRectToPixel(2850, 3900 - 150, 900, 330));
    connect(CmdEscSet, &QPushButton::clicked, this, [this] { CmdEscSet_Click(); });
    // Opened by releasing S with Ctrl, Shift and Alt held.
    Frame1->hide();

    // Hidden cylinder and coil frame.
    // Its title is shown as written: an "&" is no shortcut mark here.
    Frame2 = new QGroupBox(
        QLatin1Char(' ') + TestoPropri(TestoProprio::ViewCilindriBobine).replace(QLatin1Char('&'), QStringLiteral("&&"))
            + QLatin1Char(' '),
        this);
    // Opened by a right click on channel 5's label, next to that label.
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(TwipRectToPixel(0, 0, 2400, 1500));
    Frame2->setAutoFillBackground(true);
    Label1 = new QLabel(QStringLiteral("CYLINDER"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwipRectToPixel(120, 300, 1100, 255));
    CmbCyl = new QComboBox(Frame2);
    CmbCyl->setObjectName(QStringLiteral("CmbCyl"));
    CmbCyl->setGeometry(TwipRectToPixel(1260, 270, 1000, 315));
    Label2 = new QLabel(QStringLiteral("COIL"), Frame2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(TwipRectToPixel(120, 700, 1100, 255));
    CmbCoil = new QComboBox(Frame2);
    CmbCoil->setObjectName(QStringLiteral("CmbCoil"));
    CmbCoil->setGeometry(TwipRectToPixel(1260, 670, 1000, 315));
    CmdEscCylCoil = new QPushButton(QStringLiteral("Esc"), Frame2);
    CmdEscCylCoil->setObjectName(QStringLiteral("CmdEscCylCoil"));
    CmdEscCylCoil->setGeometry(TwipRectToPixel(1260, 1080, 1000, 330));
    connect(CmdEscCylCoil, &QPushButton::clicked, this, [this] { CmdEscCylCoil_Click(); });
    // Hidden until ApriFrame2 shows it.
    Frame2->hide();

    // Busy indicator over the trace area.
    LblLoading = new QLabel(QStringLiteral("LOADING"), this);
    LblLoading->setObjectName(QStringLiteral("LblLoading"));
    // Centred across the trace area and raised 400 twips above its middle.
    LblLoading->setGeometry(TwipRectToPixel(SinistraTracce + (LarghezzaTracce - IndicatoreCaricamento::LarghezzaEtichetta) / 2,
                               AltoTracce + AltezzaTracce / 2 - 400, IndicatoreCaricamento::LarghezzaEtichetta, 375));
    LblLoading->setAlignment(Qt::AlignCenter);
    LblLoading->setStyleSheet(QStringLiteral("QLabel { background: #ffffc0; color: black; border: 1px solid black; }"));
    ShpLoading = new QFrame(this);
    ShpLoading->setObjectName(QStringLiteral("ShpLoading"));
    ShpLoading->setStyleSheet(QStringLiteral("QFrame { background: #0000c0; }"));
    // Progress bar under the label. It starts 0 wide, and MostraCaricamento sets its width from
    // the indicator state.
    ShpLoading->setGeometry(LblLoading->x() + 3, LblLoading->y() + LblLoading->height(), 0, TwipToPixel(300) / 3);
    LblLoading->hide();
    ShpLoading->hide();
    // Enter presses no button: none is the dialog's default, not even the
    // one with the focus (REC would start the recording again).
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

// ---------------------------------------------------------------------- load

void FrmView::Form_Load()
{
    // A step that fails shows its box and the load goes on.
    auto errore = [this](const QString& descrizione) {
        // At most one error box is shown: once the flag is set, later failing steps stay silent
        // and the load carries on.
        if (erroreCaricamentoMostrato_)
            return;
        erroreCaricamentoMostrato_ = true;
        MostraMessaggio(QStringLiteral("Form_Load_Err: ") + descrizione, TitoloApplicazione, MsgIcon::Critical);
    };
    // A single empty sample, so the drawing code always has one to read.
    campioni.BufferCampioni.assign(1, DatiRealTime{});
    // Reviews start at the log's first window.
    PosizioneFinestra = 1;
    SecondiDivisione = 5.0;
    acquisizione->ChiusuraRichiesta = false;
    {
        const QImage i = CaricaImmagineFile(QStringLiteral("LNG/img4.img"), "The window shows no picture.");
        if (!i.isNull())
            PctCommutatore->setPixmap(QPixmap::fromImage(i).scaled(PctCommutatore->size() - QSize(4, 4),
                                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Keeps PctMostra_Click and CmdEscSet_Click from acting on widgets that are still being filled
    // in.
    FormInCaricamento = true;
    CreaCartellaSamples();
    {
        QString err;
        bool mancante = false;
        // `mancante` reports a missing file apart from a read error, so a missing file is
        // rewritten without an error box.
        const bool ok = canali.LeggiOsciConfig(percorsoOsciConfig(), &err, &mancante);
        if (!ok)
            errore(err);
        // A missing or damaged file is written whole with what stands.
        if (!ok || mancante)
            SalvaOsciConfig();
    }
    // Channel state comes from the settings just read, or from the defaults when the read failed.
    canali.InizializzaCanali(NomiCanaliView);
    for (int k = 0; k < NumCanaliView; ++k) {
        // Signals are blocked, so ChkSignal_Click and its enabling rule do not run while the boxes
        // are filled.
        QSignalBlocker b(ChkSignal[size_t(k)]);
        ChkSignal[size_t(k)]->setChecked(true);
        TxtSignal[size_t(k)]->setText(canali.canali[size_t(k)].nome);
    }
    {
        QSignalBlocker b(CmbChnInj);
        CmbChnInj->clear();
        // Items "1" to "8", with the first selected.
        for (int i = 1; i <= 8; ++i)
            CmbChnInj->addItem(QString::number(i));
        CmbChnInj->setCurrentIndex(0);
    }
    AggiornaSecDiv();
    AggiornaLblZoomOffset();
    PctSignal->ImpostaCursore(0);
    ResizeVisiblePicture();
    CopiaNomiCanali();
    // Both combos offer 1–6 and 8. ApriFrame2 picks the first item not below Blk3's count.
    for (QComboBox* c : {CmbCyl.data(), CmbCoil.data()}) {
        QSignalBlocker b(c);
        c->clear();
        for (const char* v : {"1", "2", "3", "4", "5", "6", "8"})
            c->addItem(QString::fromLatin1(v));
    }
    // Selecting the saved channel also styles the read-outs and shows its gain and offset.
    LblCN->setProperty("Tag", QString::number(canali.CanaleSelezionato));
    LblSignal_Click(canali.CanaleSelezionato);
    PosizionaZeri();
    AggiornaLblZoomOffset();
    CentraForm(this);
    // Offline only when a link exists and is stopped. With no link object, live mode is chosen.
    const bool offline = ObjComm && ObjComm->ComState == ComFermo;
    // The first live start below shares this restart: its header holds the
    // connected car's factor.
    if (!offline)
        K_gm = FattoreGiri();
    // `true` rotates the previous log away before a new one is opened.
    RiavviaLogRxTx(true);
    // Tells OptRun_Click that the first live start can reuse this restart.
    logRiavviatoAlCaricamento_ = true;
    // Offline, STOP is checked and both buttons are locked. OptRun_Click is not run, so no save is
    // requested.
    if (offline) {
        OptRun[1]->setChecked(true);
        OptRun[0]->setChecked(false);
        OptRun[0]->setEnabled(false);
        OptRun[1]->setEnabled(false);
    } else {
        // Runs OptRun_Click(0), which starts the live run.
        SelezionaOpzione(0);
    }
    FormInCaricamento = false;
}

// Closes the traffic log and opens it again: a fresh, rotated log when `ruota` is true, otherwise
// the same one reopened. It then writes a header. Without a log, the header is skipped.
void FrmView::RiavviaLogRxTx(bool ruota)
{
    ChiudiLogRxTx();
    // A log that fails to open is reported later by ControllaLogRxTx, not here.
    const bool aperto = ruota ? ApriLogRxTx() : RiapriLogRxTx();
    if (!aperto)
        return; // the viewer works without a log
    // Microseconds are rounded to whole ms. For example, 1234567 µs is written as 1235.
    const double ms = std::nearbyint(TempoMicrosecondi() / 1000.0);
    // Header line: the time, " O ", a release text, the application title and the local date and
    // time in short form.
    ScriviRigaLogRxTx(QString::number(qint64(ms)) + QStringLiteral(" O ") + QStringLiteral(" Rel. #2.03 (20090714)")
                      + QLatin1Char(' ') + TitoloApplicazione + QLatin1Char(' ')
                      + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    // Each factor goes under its own bracketed heading line, as a number on the line after it.
    ScriviRigaLogRxTx(QStringLiteral("[K_gm]"));
    ScriviNumeroLogRxTx(K_gm);
    ScriviRigaLogRxTx(QStringLiteral("[K_Lambda]"));
    ScriviNumeroLogRxTx(K_Lambda);
}

// Run by the acquisition on each tick. It decides once per run whether the run's log is missing or
// cut short, marks the title and says so in a box. The flags it sets stop it from running again
// until a new run clears them.
void FrmView::ControllaLogRxTx()
{
    // Also at the tick that ends the run (review already chosen): its last
    // entries may be the first the log could not take.
    if (RegistrazioneIncompleta || RegistrazioneAssente)
        return;
    QString perche;
    // The log could not be opened at all.
    if (!LogRxTxAperto()) {
        perche = LogRxTxNonScritto();
    } else if (!ErroreRotazioneLogRxTx().isEmpty()) {
        // The entries of this run would follow the older log's.
        perche = ErroreRotazioneLogRxTx();
    } else {
        // The log opened and rotated, but a later write failed.
        const GuastoLogRxTx g = GuastoScritturaLogRxTx();
        if (!g.guasto)
            return;
        int64_t inizio = 0;
        // The write failed after at least one entry, and the log holds a first live-data reply, so
        // what was written is kept as an incomplete recording.
        if (g.ultimoMs >= 0 && TempoInizioLogRxTx(PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")), &inizio)) {
            RegistrazioneIncompleta = true;
            ErroreLogIncompleto = g.errore;
            FineLogIncompleto = g.ultimoMs;
            // Span kept, from the first reply to the last written entry. For example, 10000 ms to
            // 72500 ms gives 62500, shown as 62 s. A negative span is clamped to 0.
            MsLogIncompleto = std::max<int64_t>(g.ultimoMs - inizio, 0);
            // A mark is appended to the title for the rest of the run.
            setWindowTitle(windowTitle() + TestoPropri(TestoProprio::ViewMarcaIncompleta));
            MostraMessaggio(
                TestoPropri(TestoProprio::ViewLogNonScritto).arg(ErroreLogIncompleto).arg(MsLogIncompleto / 1000),
                QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
            // The time the box was open does not count against a pending reply.
            if (ObjComm)
                ObjComm->LoadWDogSend();
            return;
        }
        // It failed before it held any reply of this run.
        perche = g.errore;
    }
    // No usable part of this run was recorded.
    RegistrazioneAssente = true;
    // Used when no reason was given.
    ErroreLogIncompleto = perche.isEmpty() ? QStringLiteral("cannot open") : perche;
    setWindowTitle(windowTitle() + TestoPropri(TestoProprio::ViewMarcaNonRegistrata));
    MostraMessaggio(TestoPropri(TestoProprio::ViewNonRegistrabile)
                        .arg(PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")), ErroreLogIncompleto),
                    QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
    if (ObjComm)
        ObjComm->LoadWDogSend();
}

// ---------------------------------------------------------------------- modes

bool FrmView::Live() const
{
    // Live means REC is checked. Acquisition can still be enabled after STOP, until
    // ChiediSalvataggio runs.
    return OptRun[0]->isChecked();
}

// An empty path, or a path to a directory, does not count as a file.
bool FrmView::FileExists(const QString& percorso)
{
    if (percorso.isEmpty())
        return false;
    const QFileInfo f(percorso);
    // Both conditions are needed: a directory that exists is still rejected.
    return f.exists() && !f.isDir();
}

// Checks the chosen button, unchecks the other and runs the mode switch, whatever was chosen
// before.
void FrmView::SelezionaOpzione(int indice)
{
    OptRun[size_t(indice)]->setChecked(true);
    OptRun[size_t(1 - indice)]->setChecked(false);
    // The index argument is ignored by OptRun_Click, which reads the mode from the buttons.
    OptRun_Click(indice);
}

// Undoes the click's toggle, and changes nothing else, when the button was already chosen, when
// REC is pressed while the last run is still enabled, or while the dialog is busy.
void FrmView::OptRun_Premuto(int indice)
{
    // The click has toggled the option: unchecked, it was the one chosen.
    QPushButton* b = OptRun[size_t(indice)];
    const bool giaScelta = !b->isChecked();
    // After STOP the acquisition stays enabled until the save prompt has run, so REC waits for it.
    const bool registra = indice == 0 && acquisizione->Abilitato();
    // Flipping the button back restores the state it had before the click.
    if (giaScelta || registra || occupato()) {
        b->setChecked(!b->isChecked());
        return;
    }
    SelezionaOpzione(indice);
}

void FrmView::OptRun_Click(int)
{
    // STOP does not disable acquisition here. It only sets SalvataggioRichiesto, and
    // ChiediSalvataggio later turns acquisition off.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!Live()) {
        // Acquisition stays enabled after this flag is set, until ChiediSalvataggio turns it off.
        acquisizione->SalvataggioRichiesto = true;
    } else {
        acquisizione->SalvataggioRichiesto = false;
        // Live data and the new recording's header take the connected car's
        // engine-speed factor (block 3's counts, the cylinder choice's too),
        // whatever recording was reviewed before.
        K_gm = FattoreGiri();
        RegistrazioneIncompleta = false;
        RegistrazioneAssente = false;
        // A fresh recording: the slider at its start, the log read from its
        // first window when the recording is reviewed.
        AzzeraScalaTemporale();
        // An empty path makes the next review of any file start again at its first window.
        posizioneLog.azzera(QString());
        PosizioneFinestra = 1;
        SldSample->hide();
        CmdReload->setEnabled(false);
        CmdOpen->setEnabled(false);
        CmdSaveLogOsc->setEnabled(false);
        // The seek buttons would reload the log being written into the
        // sweep's buffer.
        CmdSeekPrev->setEnabled(false);
        CmdSeekNext->setEnabled(false);
        AggiornaSecDiv();
        SalvaOsciConfig();
        // Started before the log restart and before Abilita(true) at the end, so no sample is
        // taken until the header is written.
        acquisizione->AvviaAcquisizione();
        // During a run, the current file is the live traffic log itself.
        FileCorrente = PercorsoRoot(QStringLiteral("BIN/RxTx.TXT"));
        setWindowTitle(QStringLiteral("View 1.1 - [- - -]"));
        tracce.Pulisci();
        PctSignal->AggiornaSporco();
        // The first live start of an opening shares the log restart of the
        // load: the traffic from before the viewer stays in RxTx_Last.TXT.
        if (primaPartenzaLive_ && logRiavviatoAlCaricamento_)
            primaPartenzaLive_ = false;
        else
            RiavviaLogRxTx(true);
        // Enabled last, once the log is open and its header written.
        acquisizione->Abilita(true);
    }
    // Hides any loading indicator left from a review.
    MostraCaricamento(false, QStringLiteral("LOADING"));
    QApplication::restoreOverrideCursor();
}

// Ends a run: it disables acquisition, offers to save the run's log, then loads the run's file for
// review. The scope guard puts `fineRegistrazione_` back on every return, and keeps it set if this
// was called while it was already set.
void FrmView::ChiediSalvataggio()
{
    // Nothing else starts, loads, saves or closes until the recording is
    // saved (or not) and shown.
    const bool inCorso = fineRegistrazione_;
    // Set before anything that can show a box, so other actions wait for this one.
    fineRegistrazione_ = true;
    // The guard restores the flag on every exit from this function.
    const auto fine = qScopeGuard([this, inCorso] { fineRegistrazione_ = inCorso; });
    acquisizione->Abilita(false);
    // The sweep's buffer is no recording (its times are the live clock's):
    // the review shows what the run's file holds, or nothing.
    campioni.Svuota();
    TempoPrimoCampione = TempoUltimoCampione = 0;
    SldSample->show();
    CmdReload->setEnabled(true);
    CmdOpen->setEnabled(true);
    CmdSaveLogOsc->setEnabled(true);
    // With no recording, FileCorrente is cleared, so the FileExists test below fails and nothing
    // is loaded.
    if (RegistrazioneAssente) {
        // Nothing of the run was kept (said when it started): nothing to
        // save, and the file where its log should be is not this run's.
        FileCorrente.clear();
    } else if (MostraDomandaCheConserva(QStringLiteral("DO YOU WANT SAVE LAST DATA?"), QStringLiteral("View"),
                                        MsgIcon::None, MsgButtons::YesNo)
               == MsgResult::Yes) {
        // Yes only keeps the recording: it stays the default answer.
        if (ObjComm)
            ObjComm->LoadWDogSend();
        SalvaFileView();
    }
    // Whether or not the log was saved, the run's file is reviewed if it exists.
    if (FileExists(FileCorrente))
        CaricaFileView(FileCorrente, 0);
    // The time scale is rebuilt after the load, and DrawLinee then redraws with it.
    CaricaScalaTemporale(false);
    DrawLinee();
    MostraCaricamento(false, QStringLiteral("LOADING"));
}

// Returns true when a close must wait. While busy it is refused. While live or still enabled, it
// switches to STOP and asks for the save prompt and then a close, which the acquisition's `chiudi`
// action performs.
bool FrmView::chiusuraRinviata()
{
    // Ignores the close while a load or save is running.
    if (occupato())
        return true;
    // Live (or starting), or stopped with the save prompt still to come.
    if (Live() || acquisizione->Abilitato()) {
        // Switching to STOP here runs OptRun_Click(1), which requests the save.
        if (Live())
            SelezionaOpzione(1);
        acquisizione->SalvataggioRichiesto = true;
        // The `chiudi` callback calls QDialog::reject directly, which bypasses this check and
        // avoids a loop.
        acquisizione->ChiusuraRichiesta = true;
        return true;
    }
    return false;
}

void FrmView::reject()
{
    // Esc and the close button both go through the same deferral.
    if (!chiusuraRinviata())
        QDialog::reject();
}

void FrmView::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open until the deferred close runs.
    if (chiusuraRinviata()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Forwards to the loading indicator state and updates the label and bar only when that state
// reports a change. The bar width is kept in twips.
void FrmView::MostraCaricamento(bool mostra, const QString& testo)
{
    // When the indicator reports no change, the widgets are left untouched.
    if (!caricamento.MostraCaricamento(mostra, testo))
        return;
    LblLoading->setText(caricamento.testo);
    LblLoading->setVisible(caricamento.visibile);
    ShpLoading->setVisible(caricamento.visibile);
    // The bar's width follows the indicator state, and its height stays as created.
    ShpLoading->resize(TwipToPixel(caricamento.larghezzaBarra), ShpLoading->height());
    if (caricamento.visibile) {
        LblLoading->raise();
        ShpLoading->raise();
    }
}

// ---------------------------------------------------------------------- drawing

void FrmView::DisegnaUltimoCampione(int32_t& n)
{
    ::DisegnaUltimoCampione(campioni, n, canali, SecondiDivisione, tracce);
    // The free function drew the new sample into `tracce`; only the changed region is repainted.
    PctSignal->AggiornaSporco();
}

// Redraws the whole screen of the review from the slider's sample position with the current scale
// and channels.
void FrmView::DrawLinee()
{
    ::DrawLinee(campioni, SldSample->value(), canali, SecondiDivisione, tracce);
    PctSignal->AggiornaSporco();
    // The read-out follows what is drawn under the cursor (a file just
    // opened, a new scale), not only the mouse.
    AggiornaValoriCursore(PctSignal->cursore());
}

// Moves the cursor and fills the time, channel and sample read-outs from the samples under it.
void FrmView::AggiornaValoriCursore(double x)
{
    PctSignal->ImpostaCursore(x);
    ContestoCursore c;
    // The sweep is read as live until the run's end takes it away (the tick
    // after STOP still takes a sample).
    c.live = Live() || acquisizione->Abilitato();
    c.secondiDivisione = SecondiDivisione;
    c.posizioneMs = SldSample->value();
    // Past the first window, sample times are shifted by how far the window's first sample is from
    // the log's start. For example, 95000 and 20000 give 75000 ms; in the first window the shift
    // is 0.
    c.correzioneMs = PosizioneFinestra > 1 ? double(TempoPrimoCampione - TempoInizioLog) : 0.0;
    // Returns one text for the time, one for the sample and one per channel label.
    const LetturaCursore l = ::AggiornaValoriCursore(campioni, canali, x, c);
    LblOffsetTime->setText(l.tempo);
    for (int k = 0; k < NumCanaliView; ++k)
        LblSignal[size_t(k)]->setText(l.etichette[size_t(k)]);
    // No sample under the cursor (past the recording's end): no sample's
    // number and time either.
    LblSample->setText(l.campione);
}

// ---------------------------------------------------------------------- channels

bool FrmView::SalvaOsciConfig()
{
    // Returns true when the file is written, and then forgets the last error reported. Another
    // failure after a success is reported again.
    QString errore;
    if (canali.SalvaOsciConfig(percorsoOsciConfig(), &errore)) {
        erroreOsciConfigDetto_.clear();
        return true;
    }
    // Said when it happens, once for a reason (each click of a gain button
    // saves); the file keeps what it held.
    if (errore.isEmpty())
        errore = QStringLiteral("write error");
    // The same reason twice in a row shows no second box. Two failing gain clicks with "write
    // error" give one box.
    if (errore == erroreOsciConfigDetto_)
        return false;
    erroreOsciConfigDetto_ = errore;
    MostraMessaggio(TestoPropri(TestoProprio::ViewImpostazioniNonSalvate).arg(percorsoOsciConfig(), errore),
                    QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
    // The time the box was open does not count against a pending reply.
    if (ObjComm)
        ObjComm->LoadWDogSend();
    return false;
}

void FrmView::ResizeVisiblePicture()
{
    // Computes the panel rows from the channel model. Disabled channels are hidden and skip
    // positioning.
    const LayoutPannello l = ::ResizeVisiblePicture(canali);
    for (int k = 0; k < NumCanaliView; ++k) {
        const bool on = canali.canali[size_t(k)].abilitato;
        LblSignal[size_t(k)]->setVisible(on);
        // A zero marker needs its channel both enabled and shown.
        LblZero[size_t(k)]->setVisible(on && canali.canali[size_t(k)].mostrato);
        PctMostra[size_t(k)]->setVisible(on);
        if (!on)
            continue;
        LblSignal[size_t(k)]->setGeometry(TwipRectToPixel(SinistraPannello, l.alto[size_t(k)], LarghezzaEtichetta, l.altezzaRiga));
        PctMostra[size_t(k)]->move(TwipToPixel(SinistraPannello + LarghezzaEtichetta - 255),
                                   TwipToPixel(l.altoMostra[size_t(k)]));
        PctMostra[size_t(k)]->raise();
    }
    // A negative value means no cylinder row to align with.
    if (l.altoCilindri >= 0) {
        // The combo's bottom is lined up with the bottom of a show mark at that row.
        CmbChnInj->move(CmbChnInj->x(), TwipToPixel(l.altoCilindri) - CmbChnInj->height() + TwipToPixel(AltezzaPctMostra));
        CmbChnInj->raise();
    }
    // Show marks are refreshed for all channels, hidden ones included.
    for (int k = 0; k < NumCanaliView; ++k) {
        const bool m = canali.canali[size_t(k)].mostrato;
        PctMostra[size_t(k)]->setText(m ? QStringLiteral("\u25C9") : QString());
        PctMostra[size_t(k)]->setProperty("Tag", m ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Reapplies the selection styles, which the geometry changes do not set.
    LblSignal_Click(canali.CanaleSelezionato);
}

// Puts each channel's name on its label and its colour on the zero marker, name field and show
// mark.
void FrmView::CopiaNomiCanali()
{
    for (int k = 0; k < NumCanaliView; ++k) {
        LblSignal[size_t(k)]->setText(canali.canali[size_t(k)].nome);
        const QColor c = ColoreVb(canali.canali[size_t(k)].colore);
        LblZero[size_t(k)]->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-weight: bold;").arg(c.name()));
        TxtSignal[size_t(k)]->setStyleSheet(QStringLiteral("color: %1; background: black;").arg(c.name()));
        PctMostra[size_t(k)]->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
    }
}

void FrmView::LblSignal_Click(int indice)
{
    // An index read from the settings file could be outside 0–7; it is ignored.
    if (indice < 0 || indice >= NumCanaliView)
        return;
    canali.CanaleSelezionato = indice;
    for (int k = 0; k < NumCanaliView; ++k) {
        const uint32_t c = canali.canali[size_t(k)].colore;
        // The selected channel shows black text on its own colour with a raised border. The others
        // show their colour on black.
        LblSignal[size_t(k)]->setStyleSheet(k == indice ? stileEtichetta(0x000000, c, true)
                                                        : stileEtichetta(c, 0x000000, false));
        // The show mark stays readable on the selected label's colour.
        PctMostra[size_t(k)]->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                                .arg(k == indice ? QStringLiteral("black") : ColoreVb(c).name()));
    }
    const QColor c = ColoreVb(canali.canali[size_t(indice)].colore);
    const QString sfondo = QStringLiteral("color: black; background: %1;").arg(c.name());
    // Gain, offset and name read-outs take the selected channel's colour, so it is clear which
    // channel they refer to.
    for (QLabel* l : {LblZoomChl.data(), LblOffset.data(), LblCN.data()})
        l->setStyleSheet(sfondo);
    LblCN->setText(canali.canali[size_t(indice)].nome);
    LblCN->setProperty("Tag", QString::number(indice));
    // Brings the selected marker above others at the same height.
    LblZero[size_t(indice)]->raise();
    AggiornaLblZoomOffset();
}

// Stores the box's state in the model. When RegolaAbilitazione returns true it shows "NO CHECK!"
// and re-checks channel 0's box without re-entering this handler.
void FrmView::ChkSignal_Click(int indice)
{
    canali.canali[size_t(indice)].abilitato = ChkSignal[size_t(indice)]->isChecked();
    // The box for channel 0 is re-checked with its signals blocked.
    if (canali.RegolaAbilitazione()) {
        MostraMessaggio(QStringLiteral("NO CHECK!"), TitoloApplicazione, MsgIcon::Critical);
        QSignalBlocker b(ChkSignal[0]);
        ChkSignal[0]->setChecked(true);
    }
}

// Toggles whether a channel is drawn, refreshes its mark, saves the settings and redraws a review.
void FrmView::PctMostra_Click(int indice)
{
    // Ignored while the window is loading.
    if (FormInCaricamento)
        return;
    if (canali.CommutaMostra(indice))
        MostraMessaggio(QStringLiteral("NO CHECK!"), TitoloApplicazione, MsgIcon::Critical);
    const bool m = canali.canali[size_t(indice)].mostrato;
    PctMostra[size_t(indice)]->setText(m ? QStringLiteral("\u25C9") : QString());
    PctMostra[size_t(indice)]->setProperty("Tag", m ? QStringLiteral("1") : QStringLiteral("0"));
    // Each toggle is saved at once.
    SalvaOsciConfig();
    LblSignal_Click(canali.CanaleSelezionato);
    PosizionaZeri();
    // Only a review needs a redraw; a live sweep draws new samples with the new setting.
    if (!Live())
        DrawLinee();
}

// Resets the channels' gain and offset through the model, saves, and in review rebuilds the scale
// and redraws.
void FrmView::CmdReset_Click()
{
    canali.Reset();
    PosizionaZeri();
    SalvaOsciConfig();
    AggiornaLblZoomOffset();
    if (!Live()) {
        CaricaScalaTemporale(false);
        DrawLinee();
    }
}

// Zero markers take their channel's offset (twips) as their y in the strip.
void FrmView::PosizionaZeri()
{
    for (int k = 0; k < NumCanaliView; ++k) {
        // The offset is read as twips from the top of the strip.
        LblZero[size_t(k)]->move(0, TwipToPixel(canali.canali[size_t(k)].offset));
        // Visibility follows the model's `disegnabile` for each channel.
        LblZero[size_t(k)]->setVisible(canali.disegnabile(k));
    }
}

// Shows seconds per division with exactly two decimals.
void FrmView::AggiornaSecDiv()
{
    // 0.001 is added before truncating to hundredths, so a value stored just below, such as
    // 0.0999…, still shows 0.10. For 5.0, this gives "5".
    QString t = NumeroSistemaToString(std::trunc((SecondiDivisione + 0.001) * 100.0) / 100.0);
    // Two decimals whatever the value.
    const QChar sep = SeparatoreSistema();
    if (!t.contains(sep))
        t += sep;
    // Pads to two decimals: "5" becomes "5,00" where the separator is a comma.
    while (t.size() - t.indexOf(sep) - 1 < 2)
        t += QLatin1Char('0');
    LblSecDiv->setText(t + QStringLiteral(" s"));
}

// Shows the selected channel's gain and offset.
void FrmView::AggiornaLblZoomOffset()
{
    const Canale& c = canali.canali[size_t(canali.CanaleSelezionato)];
    // A gain below 1 is truncated to three decimals with the same small nudge and padding, so 0.25
    // shows "0.250".
    if (c.guadagno < 1) {
        QString t = NumeroSistemaToString(std::trunc((c.guadagno + 0.000001) * 1000.0) / 1000.0);
        const QChar sep = SeparatoreSistema();
        if (!t.contains(sep))
            t += sep;
        while (t.size() - t.indexOf(sep) - 1 < 3)
            t += QLatin1Char('0');
        LblZoomChl->setText(t);
    } else {
        // A gain of 1 or more is rounded to an integer: 2.6 shows "3".
        LblZoomChl->setText(QString::number(qint64(std::nearbyint(c.guadagno))));
    }
    // The offset is shown rounded to an integer.
    LblOffset->setText(QString::number(qint64(std::nearbyint(c.offset))));
}

// Restarts the live sweep and clears the trace image, repainting what changed.
void FrmView::RiavviaSweep()
{
    campioni.RiavviaSweep();
    tracce.Pulisci();
    PctSignal->AggiornaSporco();
}

// ---------------------------------------------------------------------- frames

bool FrmView::TastoImpostazioni(int tasto, Qt::KeyboardModifiers m)
{
    // Ctrl, Shift and Alt must all be held with S. Other modifiers are masked out and do not
    // matter.
    const Qt::KeyboardModifiers tutti = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    return tasto == Qt::Key_S && (m & tutti) == tutti;
}

void FrmView::keyReleaseEvent(QKeyEvent* e)
{
    // Checked on key release, so the dialog does not react to the key press.
    if (TastoImpostazioni(e->key(), e->modifiers())) {
        Frame1->move(TwipToPixel(15), TwipToPixel(30));
        Frame1->show();
        Frame1->raise();
        return;
    }
    QDialog::keyReleaseEvent(e);
}

void FrmView::CmdEscSet_Click()
{
    if (FormInCaricamento)
        return;
    SalvaOsciConfig();
    Frame1->hide();
    ResizeVisiblePicture();
    LblSignal_Click(canali.CanaleSelezionato);
    PosizionaZeri();
    if (!Live())
        DrawLinee();
    else
        RiavviaSweep();
}

void FrmView::ApriFrame2()
{
    // Picks the first item not below the value. 7 cylinders selects "8". A count above 8 leaves
    // the current item.
    auto preseleziona = [](QComboBox* c, int valore) {
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).toInt() >= valore) {
                c->setCurrentIndex(i);
                return;
            }
    };
    // Preselects from the block 3 counts now in use.
    preseleziona(CmbCyl, Blk3.Cilindri);
    preseleziona(CmbCoil, Blk3.Bobine);
    // The frame opens to the right of channel 5's label, whose right click opens it.
    QLabel* rpm = LblSignal[5];
    Frame2->move(rpm->x() + rpm->width(), rpm->y());
    Frame2->show();
    Frame2->raise();
}

void FrmView::CmdEscCylCoil_Click()
{
    // Nor during a load or a save (the part before a change may be the file
    // being saved).
    if (FormInCaricamento || occupato())
        return;
    // Keeps the counts from before the first change, for ripristinaBlocco3 at close.
    Frame2->hide();
    // Only the first change stores the originals.
    if (!blocco3Salvato_) {
        cilindriAllApertura_ = Blk3.Cilindri;
        bobineAllApertura_ = Blk3.Bobine;
        blocco3Salvato_ = true;
    }
    // Item texts are plain numbers, so toInt gives the counts directly.
    Blk3.Cilindri = int16_t(CmbCyl->currentText().toInt());
    Blk3.Bobine = int16_t(CmbCoil->currentText().toInt());
    const double prima = K_gm;
    // The engine-speed factor is recomputed from the new coil and cylinder counts.
    K_gm = FattoreGiri(Blk3.Bobine, Blk3.Cilindri);
    // In review, samples are redrawn with the new factor and the log is left alone.
    if (!Live()) {
        DrawLinee();
        return;
    }
    // Live, the sweep starts over with the new factor.
    RiavviaSweep();
    // What follows decodes with the new factor, and a recording holds one,
    // in its header: the recording starts again with it, as the trace does,
    // so that it replays as shown. What came before goes to RxTx_Last.TXT,
    // and is offered for saving there.
    if (K_gm != prima) {
        // The run's log holds the part before (nothing when the run could
        // not be recorded: said when it started).
        const bool registrata = !RegistrazioneAssente && LogRxTxAperto() && ErroreRotazioneLogRxTx().isEmpty();
        // Built from the old run's state, before the flags that describe it are cleared.
        const QByteArray marca = RegistrazioneIncompleta ? RigaMarcaIncompleta(FineLogIncompleto, ErroreLogIncompleto)
                                                         : QByteArray();
        RegistrazioneIncompleta = false;
        RegistrazioneAssente = false;
        setWindowTitle(QStringLiteral("View 1.1 - [- - -]"));
        // The rotation moves the part before the change to RxTx_Last.TXT.
        RiavviaLogRxTx(true);
        // Moved whole: a move that failed leaves it where it was, and the
        // next tick says that this run cannot be recorded.
        if (registrata && ErroreRotazioneLogRxTx().isEmpty()
            && FileExists(PercorsoRoot(QStringLiteral("BIN/RxTx_Last.TXT"))))
            OffriParteFinoAlCambio(marca);
    }
}

// Watches the pictures and labels that act as buttons. Only the show marks consume their release.
bool FrmView::eventFilter(QObject* o, QEvent* e)
{
    if (o == PctCommutatore) {
        if (e->type() == QEvent::MouseButtonPress) {
            PctCommutatore->setFrameStyle(QFrame::Panel | QFrame::Raised);
            PctCommutatore->setLineWidth(3);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            PctCommutatore->setFrameStyle(QFrame::Panel | QFrame::Plain);
            PctCommutatore->setLineWidth(1);
            // Runs on release, after the pressed frame style is undone.
            RichiediScriviBlocco2();
        }
        // Lets the picture's own handling go on.
        return false;
    }
    if (o == Label1 && e->type() == QEvent::MouseButtonRelease) {
        Label1_Click();
        return false;
    }
    for (int k = 0; k < NumCanaliView; ++k) {
        if (o == LblSignal[size_t(k)] && e->type() == QEvent::MouseButtonRelease) {
            // The cast holds because the event's type was checked as a mouse release.
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton)
                LblSignal_Click(k);
            else if (m->button() == Qt::RightButton && k == 5)
                ApriFrame2();
            return false;
        }
        if (o == PctMostra[size_t(k)] && e->type() == QEvent::MouseButtonRelease) {
            PctMostra_Click(k);
            // Consumed, so the label does not handle the release itself.
            return true;
        }
    }
    // Everything else goes to the base filter.
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------------- opening

namespace {
// Stored replacement for how the viewer is shown, empty until setMostraFrmView sets one.
std::function<void(QWidget*)>& mostra()
{
    static std::function<void(QWidget*)> f;
    return f;
}
} // namespace

// Installs or replaces the replacement. An empty function brings back the default modal dialog.
void setMostraFrmView(std::function<void(QWidget*)> f) { mostra() = std::move(f); }

// Shows the viewer through the replacement if one is set, otherwise as a window-modal dialog that
// blocks until it closes.
void MostraFrmView(QWidget* owner)
{
    // The replacement receives the owner and nothing else is done here.
    if (mostra()) {
        mostra()(owner);
        return;
    }
    // Lives on this stack frame until exec returns, which is why delete-on-close is off.
    FrmView v(owner);
    v.setWindowModality(Qt::WindowModal);
    v.raise();
    v.exec();
}
