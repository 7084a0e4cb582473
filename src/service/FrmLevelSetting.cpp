/*
 * Shows and edits the four gas-level thresholds of block 3, with one row per level that holds a
 * lamp, a volt box, a unit label and a 0..1023 bar. The rows show the thresholds as the ECU holds
 * them, with the pending edits merged in. A bar edit goes only into Blk3DaScrivere and arms
 * RitardoScritturaBlk3; the window itself never writes to the ECU. ControlliPronti keeps the bar
 * handler off while code is filling the bars. The flag is false from the start of each refill
 * until the refill ends. Every 500 ms the timer updates the sensor voltage and the lamps, then
 * re-reads block 3 so that a new car or a loaded configuration shows at once. On an inverted
 * sensor, row k reads threshold element 4-k instead of k+1.
 */
#include "service/FrmLevelSetting.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/TypeTables.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int NumRighe = 4;
constexpr quint32 ColoreLampada = 0xFF00; // green

// Design sizes (twips, inside the frame).
constexpr int AltezzaRiga = 285;   // row label height
// Vertical distance from one row to the next: 285 + 225 = 510 twips.
constexpr int Passo = AltezzaRiga + 225;
constexpr int TopTitolo = 120;
constexpr int XLbl = 120, WLbl = 660;
constexpr int XVolt = 900, WVolt = 840;
constexpr int XUnita = 1800, WUnita = 780;
constexpr int XBarra = 2640, WBarra = 3000;
constexpr int AltezzaControllo = 345;
constexpr int LarghezzaFrame = 5760;
constexpr int AltezzaFrameDesign = 1530; // the heading, one row and the Default button line
constexpr int AltezzaDefault = 375;

} // namespace

// ------------------------------------------------------------------ rules

const LevelGasType* TipoLivelloCorrente()
{
    return RigaLevelGasType(IndiceLevelGasType(Blk3.TpyGLS));
}

// Maps row k to its element of SoglieLivello, and only elements 1..4 are reached. Example: row 0
// gives element 1 on a normal sensor and element 4 on an inverted one.
int ElementoBarraLivello(int k, bool invertito)
{
    return invertito ? NumRighe - k : k + 1;
}

// Element 5 of the type's table acts as the full scale. A threshold is scaled in proportion to it
// against VoltFondoScala, and a zero full scale gives "-" rather than a division by zero.
QString TestoVoltSoglia(const LevelGasType& tipo, double soglia)
{
    const int fondoScala = tipo.Soglie[5];
    if (fondoScala == 0)
        return QStringLiteral("-");
    return FormattaNumero(tipo.VoltFondoScala / fondoScala * soglia, 2, 1);
}

// Converts raw sensor counts to volts through K_VLevel_Sens divided by 1000.
QString TestoVoltSensore(double conteggi)
{
    return FormattaNumero(K_VLevel_Sens / 1000.0 * conteggi, 3, 1);
}

// Holds bar i between its neighbours so that the thresholds stay ordered: rising from row 0 upward
// on a normal sensor, and falling on an inverted one. The neighbour above is checked last, so it
// wins when the neighbours themselves are crossed. Example (normal): bars {100,300,200,…} with i=1
// give 200.
int ClampaBarraLivello(const std::array<int, 4>& barre, int i, bool invertito)
{
    int v = barre[size_t(i)];
    if (!invertito) {
        if (i > 0 && v < barre[size_t(i - 1)])
            v = barre[size_t(i - 1)];
        if (i < NumRighe - 1 && barre[size_t(i + 1)] < v)
            v = barre[size_t(i + 1)];
    } else {
        if (i > 0 && v > barre[size_t(i - 1)])
            v = barre[size_t(i - 1)];
        if (i < NumRighe - 1 && v < barre[size_t(i + 1)])
            v = barre[size_t(i + 1)];
    }
    return v;
}

// A lamp is lit when the reading passes its row's threshold: above it on a normal sensor, below it
// on an inverted one. An unlit row 0 blinks instead of going dark, to mark a tank below the first
// level. Example: thresholds 200,400,600,800 with reading 500 light rows 0 and 1; reading 100
// makes row 0 blink.
std::array<StatoLampada, 4> LampadeLivello(double r, const std::array<int16_t, 7>& soglie, bool invertito)
{
    std::array<StatoLampada, 4> l{};
    for (int k = 0; k < NumRighe; ++k) {
        // Row k compares with threshold k+1 (normal) or 4-k (inverted).
        const double s = soglie[size_t(ElementoBarraLivello(k, invertito))];
        const bool sopra = invertito ? r < s : r > s;
        l[size_t(k)] = sopra ? StatoLampada::Accesa : (k == 0 ? StatoLampada::Lampeggia : StatoLampada::Spenta);
    }
    return l;
}

// ------------------------------------------------------------------ window

FrmLevelSetting::FrmLevelSetting(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmLevelSetting"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Level"));

    CmdBack = new QPushButton(this);
    CmdBack->setObjectName(QStringLiteral("CmdBack"));
    CmdBack->setEnabled(false);
    FrmLevel = new QFrame(this);
    FrmLevel->setObjectName(QStringLiteral("FrmLevel"));
    FrmLevel->setFrameShape(QFrame::Box);
    FrmLevel->setFrameShadow(QFrame::Sunken);
    LblGasLevel = new QLabel(QStringLiteral("Gas level"), FrmLevel);
    LblGasLevel->setObjectName(QStringLiteral("LblGasLevel"));
    LblGasLevel->setAlignment(Qt::AlignCenter);
    QFont grassetto = LblGasLevel->font();
    grassetto.setBold(true);
    LblGasLevel->setFont(grassetto);
    PosizionaTwip(LblGasLevel, XLbl, TopTitolo, LarghezzaFrame - 2 * XLbl, AltezzaRiga);
    CmdDefaultLevel = new QPushButton(QStringLiteral("Default"), FrmLevel);
    CmdDefaultLevel->setObjectName(QStringLiteral("CmdDefaultLevel"));
    CmdDefaultLevel->setAutoDefault(false);
    connect(CmdDefaultLevel, &QPushButton::clicked, this, [this] { CmdDefaultLevel_Click(); });
    LblSensVal = new QLabel(FrmLevel);
    LblSensVal->setObjectName(QStringLiteral("LblSensVal"));
    LblSensVal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblSensVal->setFrameShape(QFrame::Panel);
    LblSensVal->setFrameShadow(QFrame::Sunken);
    LblSensVolt = new QLabel(QStringLiteral("V"), FrmLevel);
    LblSensVolt->setObjectName(QStringLiteral("LblSensVolt"));
    PosizionaTwip(FrmLevel, 120, 120, LarghezzaFrame, AltezzaFrameDesign);
    // Only row 0 is made here; DisponiControlliLivello creates the other three.
    CreaRiga(0); // the design row

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &FrmLevelSetting::Timer1_Timer);

    // Load.
    const int indice = IndiceLevelGasType(Blk3.TpyGLS);
    // With index 0 no type id is recorded, so the title carries no type name.
    if (indice > 0)
        IdTipoVisualizzato = TabLevelGasType[indice].Id;
    CaricaIconaFinestra(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CaricaTestiLivello();
    AttesaMicrosecondi(100000.0);
    DisponiControlliLivello();
    VisualizzaSoglieLivello();
    QApplication::restoreOverrideCursor();
    // The filter goes on every child, so Escape released in any control closes the window.
    // Children created after this line would not get it.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The timer starts only once the rows are laid out and filled, because its tick reads them.
    Timer1->start();
}

void FrmLevelSetting::CambioLingua() { CaricaTestiLivello(); }

// Dictionary entries follow the "[FrmLevel]" marker: +1 is the title, +2 the heading, +3 the
// Default button. With no type and an empty title, the design title "Level" stays.
void FrmLevelSetting::CaricaTestiLivello()
{
    const int k = ObjLingue.CercaSezione(QStringLiteral("[FrmLevel]"));
    const int l = ObjLingue.IdLingua();
    const int indice = IndiceLevelGasType(Blk3.TpyGLS);
    const QString titolo = ObjLingue.VoceDizionario(l, k + 1);
    if (indice > 0)
        setWindowTitle(titolo + QStringLiteral(" - ") + TabLevelGasType[indice].Nome);
    else if (!titolo.isEmpty())
        setWindowTitle(titolo); // the design title in the language in use

    LblGasLevel->setText(Didascalia(LblGasLevel->objectName()));
    CmdDefaultLevel->setText(ObjLingue.VoceDizionario(l, k + 3));
}

QString FrmLevelSetting::Didascalia(const QString& controllo)
{
    // The heading over the thresholds: the second entry after the marker.
    if (controllo != QLatin1String("LblGasLevel"))
        return {};
    return ObjLingue.VoceDizionario(ObjLingue.IdLingua(), ObjLingue.CercaSezione(QStringLiteral("[FrmLevel]")) + 2);
}

void FrmLevelSetting::CreaRiga(int k)
{
    Riga r;
    const QString n = QString::number(k);
    r.ShpLevAct = new QFrame(FrmLevel);
    r.ShpLevAct->setObjectName(QStringLiteral("ShpLevAct") + n);
    r.ShpLevAct->setFrameShape(QFrame::Box);
    QPalette p = r.ShpLevAct->palette();
    p.setColor(QPalette::Window, ColoreVb(ColoreLampada));
    r.ShpLevAct->setPalette(p);
    r.LblLevel = new QLabel(QStringLiteral("4/4"), FrmLevel);
    r.LblLevel->setObjectName(QStringLiteral("LblLevel") + n);
    r.LblLevel->setAlignment(Qt::AlignCenter);
    r.TxtLevel = new QLineEdit(FrmLevel);
    r.TxtLevel->setObjectName(QStringLiteral("TxtLevel") + n);
    r.TxtLevel->setReadOnly(true);
    r.TxtLevel->setAlignment(Qt::AlignRight);
    r.LblMisura = new QLabel(QStringLiteral(".."), FrmLevel);
    r.LblMisura->setObjectName(QStringLiteral("LblMisura") + n);
    r.HScrLevel = new QScrollBar(Qt::Horizontal, FrmLevel);
    r.HScrLevel->setObjectName(QStringLiteral("HScrLevel") + n);
    r.HScrLevel->setRange(0, 1023);
    r.HScrLevel->setSingleStep(16);
    r.HScrLevel->setPageStep(100);
    connect(r.HScrLevel, &QScrollBar::valueChanged, this, [this, k] { HScrLevel_Change(k); });
    righe_.push_back(r);
}

// Creates any missing rows and places all four. The first call turns the single design row into
// four.
void FrmLevelSetting::DisponiControlliLivello()
{
    const LevelGasType* tipo = TipoLivelloCorrente();
    const int sottoTitolo = TopTitolo + AltezzaRiga + 150;
    for (int k = 0; k < NumRighe; ++k) {
        if (k >= int(righe_.size()))
            CreaRiga(k);
        Riga& r = righe_[size_t(k)];
        // Row 0 (1/4) goes at the bottom and row 3 (4/4) at the top. Example: sottoTitolo =
        // 120+285+150 = 555, so row 3 sits at 555 and row 0 at 555 + 3×510 = 2085.
        const int top = Passo * (NumRighe - 1 - k) + sottoTitolo;
        r.LblLevel->setText(QStringLiteral("%1/4").arg(k + 1));
        PosizionaTwip(r.LblLevel, XLbl, top, WLbl, AltezzaRiga);
        PosizionaTwip(r.ShpLevAct, XLbl, top, WLbl, AltezzaRiga);
        // The 345-high controls start 30 twips above the 285-high labels, which roughly centres
        // them on the row.
        PosizionaTwip(r.TxtLevel, XVolt, top - 30, WVolt, AltezzaControllo);
        PosizionaTwip(r.LblMisura, XUnita, top, WUnita, AltezzaRiga);
        PosizionaTwip(r.HScrLevel, XBarra, top - 30, WBarra, AltezzaControllo);
        // The lamp is sent behind its level label, so the "k/4" text stays readable on it.
        r.ShpLevAct->lower();
        if (tipo)
            r.LblMisura->setText(tipo->Misura);
        for (QWidget* w : {static_cast<QWidget*>(r.LblLevel), static_cast<QWidget*>(r.ShpLevAct),
                           static_cast<QWidget*>(r.TxtLevel), static_cast<QWidget*>(r.LblMisura),
                           static_cast<QWidget*>(r.HScrLevel)})
            w->setVisible(true);
    }

    // The design height holds one row, and each of the three added rows adds one Passo: 1530 +
    // 1530 = 3060.
    const int altezzaFrame = AltezzaFrameDesign + 3 * Passo;
    FrmLevel->setAutoFillBackground(true);
    QPalette p = FrmLevel->palette();
    p.setColor(QPalette::Window, ColoreVb(ColoreSistemaFacciaPulsante));
    FrmLevel->setPalette(p);
    PosizionaTwip(FrmLevel, 120, 120, LarghezzaFrame, altezzaFrame);
    const int topDefault = altezzaFrame - AltezzaDefault - 60;
    PosizionaTwip(CmdDefaultLevel, XBarra + WBarra - 1500, topDefault, 1500, AltezzaDefault);
    PosizionaTwip(LblSensVal, XVolt, topDefault + 15, WVolt, AltezzaControllo);
    PosizionaTwip(LblSensVolt, XUnita, topDefault + 45, WUnita, AltezzaRiga);
    // The client area is the background panel; the outer height (panel +
    // 600) adds the system's title bar and borders.
    const int larghezza = LarghezzaFrame + 240;
    const int altezzaBack = altezzaFrame + 240;
    // CmdBack is disabled and covers the whole client area, so it serves only as the background.
    PosizionaTwip(CmdBack, 0, 0, larghezza, altezzaBack);
    setFixedSize(TwipToPixel(larghezza), TwipToPixel(altezzaBack));
}

void FrmLevelSetting::MostraSoglie(const LevelGasType& tipo, const int16_t* soglie)
{
    const bool invertito = tipo.Invertito != 0;
    // Recorded so that bar edits use the orientation the bars were filled with.
    invertitoMostrato_ = invertito;
    for (int k = 0; k < NumRighe; ++k) {
        const int e = ElementoBarraLivello(k, invertito);
        // A threshold outside 0..1023 shows at the bar's end; the bar's
        // handler is off while the window fills. Only what differs is set.
        QScrollBar* barra = righe_[size_t(k)].HScrLevel;
        // setValue clamps to the range by itself. Comparing against the clamped value avoids a
        // setValue, and with it a valueChanged, when nothing would move. The volt box still shows
        // the unclamped threshold.
        if (barra->value() != std::clamp(int(soglie[e]), barra->minimum(), barra->maximum()))
            barra->setValue(soglie[e]);
        const QString volt = TestoVoltSoglia(tipo, soglie[e]);
        if (righe_[size_t(k)].TxtLevel->text() != volt)
            righe_[size_t(k)].TxtLevel->setText(volt);
    }
}

std::array<int16_t, 7> FrmLevelSetting::SoglieMostrate()
{
    return ConModifiche(Blk3, Blk3DaScrivere).SoglieLivello;
}

void FrmLevelSetting::VisualizzaSoglieLivello()
{
    // If there is no type, the early return leaves ControlliPronti false, so the bars stay inert
    // until a poll finds a type.
    ControlliPronti = false;
    const LevelGasType* tipo = TipoLivelloCorrente();
    if (!tipo)
        return;
    MostraSoglie(*tipo, SoglieMostrate().data());
    ControlliPronti = true;
}

void FrmLevelSetting::HScrLevel_Change(int i)
{
    if (!ControlliPronti || i < 0 || i >= int(righe_.size()))
        return;
    const LevelGasType* tipo = TipoLivelloCorrente();
    if (!tipo)
        return; // the type left the table: no thresholds to edit
    // The bars keep the orientation they were filled in until the next poll
    // refills them for a changed type.
    const bool invertito = invertitoMostrato_;
    Riga& r = righe_[size_t(i)];
    // The bar stays disabled while its edit is handled, and the clamped value is set under a
    // signal blocker. Without the blocker, setting the value would re-enter this handler.
    r.HScrLevel->setEnabled(false);
    std::array<int, 4> barre{};
    for (int k = 0; k < NumRighe; ++k)
        barre[size_t(k)] = righe_[size_t(k)].HScrLevel->value();
    const int v = ClampaBarraLivello(barre, i, invertito);
    if (v != barre[size_t(i)]) {
        const QSignalBlocker blocco(r.HScrLevel);
        r.HScrLevel->setValue(v);
    }
    const size_t e = size_t(ElementoBarraLivello(i, invertito));
    r.TxtLevel->setFocus();
    r.TxtLevel->setText(TestoVoltSoglia(*tipo, v));
    // The pending value is compared with the car's block, not with the merged view. Returning a
    // bar to the car's value therefore clears its pending edit.
    if (v != Blk3.SoglieLivello[e]) {
        Blk3DaScrivere.SoglieLivello[e] = int16_t(v);
        RitardoScritturaBlk3 = 4.0;
    } else {
        // Back at the threshold the car holds: nothing of it is to be
        // written, and a write armed for it alone goes nowhere.
        Blk3DaScrivere.SoglieLivello[e] = NessunaModificaInteger;
        DisarmaSenzaModifiche(3);
    }
    r.HScrLevel->setEnabled(true);
}

void FrmLevelSetting::CmdDefaultLevel_Click()
{
    // This runs before the lookup, so the defaults read below come from the table as it leaves it.
    IniziaLevelGasType();
    ControlliPronti = false;
    const LevelGasType* tipo = TipoLivelloCorrente();
    if (!tipo)
        return; // no row for the sensor: nothing to take the defaults from
    MostraSoglie(*tipo, tipo->Soglie.data());
    // All seven elements are copied, including 0, 5 and 6, which no bar edits. The write is armed
    // with a shorter delay than a bar edit (1.0 against 4.0).
    for (size_t e = 0; e < tipo->Soglie.size(); ++e)
        Blk3DaScrivere.SoglieLivello[e] = tipo->Soglie[e];
    RitardoScritturaBlk3 = 1.0;
    ControlliPronti = true;
}

bool FrmLevelSetting::LampadaAccesa(int k) const
{
    // A lamp counts as lit when its frame fills its green background; rows out of range read as
    // unlit.
    return k >= 0 && k < int(righe_.size()) && righe_[size_t(k)].ShpLevAct->autoFillBackground();
}

void FrmLevelSetting::AccendiLampada(int k, bool accesa)
{
    QFrame* l = righe_[size_t(k)].ShpLevAct;
    // The lamp is repainted only when its state really changes.
    if (l->autoFillBackground() != accesa) {
        l->setAutoFillBackground(accesa);
        l->update();
    }
}

void FrmLevelSetting::AggiornaIndicatoriLivello()
{
    const LevelGasType* tipo = TipoLivelloCorrente();
    if (!tipo)
        return; // no orientation to read the lamps by
    // Lamps compare against the thresholds the car holds, not the pending edits.
    const auto lampade = LampadeLivello(DatiRT.LivelloSens, Blk3.SoglieLivello, tipo->Invertito != 0);
    for (int k = 0; k < NumRighe && k < int(righe_.size()); ++k) {
        switch (lampade[size_t(k)]) {
        case StatoLampada::Accesa: AccendiLampada(k, true); break;
        case StatoLampada::Spenta: AccendiLampada(k, false); break;
        // Each 500 ms poll toggles a blinking lamp, which gives a full on-off cycle every second.
        case StatoLampada::Lampeggia: AccendiLampada(k, !LampadaAccesa(k)); break;
        }
    }
}

void FrmLevelSetting::keyPressEvent(QKeyEvent* e)
{
    // Keys act when released; Enter is no default button here.
    e->ignore();
}

void FrmLevelSetting::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        close();
}

bool FrmLevelSetting::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        close();
        // The key release is consumed so the child control does not handle Escape too.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void FrmLevelSetting::Timer1_Timer()
{
    LblSensVal->setText(TestoVoltSensore(DatiRT.LivelloSens));
    AggiornaIndicatoriLivello();
    // SeguiBlocco runs last, after the sensor and lamps, so a type change found there takes effect
    // in the next tick's lamps.
    SeguiBlocco();
}

void FrmLevelSetting::SeguiBlocco()
{
    const LevelGasType* tipo = TipoLivelloCorrente();
    if (tipo && tipo->Id != IdTipoVisualizzato) {
        // Another sensor type (chosen on the configuration page, or another
        // car's): its name in the title and its unit on the rows as well.
        IdTipoVisualizzato = tipo->Id;
        CaricaTestiLivello();
        for (const Riga& r : righe_)
            r.LblMisura->setText(tipo->Misura);
    }
    // The thresholds the car holds with the edits on their way, wherever a
    // bar or volt box shows another (a new car, a loaded configuration).
    VisualizzaSoglieLivello();
}
