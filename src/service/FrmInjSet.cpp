/*
 * Shows the per-injector settings window: for each cylinder, its petrol and gas times, a
 * gas-offset bar with its value, and a mode selector, plus an injector-sensitivity slider under
 * the rows. The free functions in the rules part hold the arithmetic and choices: mode to selector
 * item, offset to bar steps and back, sensitivity code to slider position and text, and whether a
 * mode choice is posted or refused. The window reads the program state (Blk3, Blk2, DatiRT) and
 * writes only pending values (Blk3DaScrivere, RitardoScritturaBlk3) and mode requests
 * (ModoInjTarget, InjRichiesto, ModoInjRichiesta); the scheduler carries them out. A 500 ms timer
 * runs SeguiBlocco and refreshes the times from the two averaged arrays the owner passes by
 * pointer. RiempimentoInCorso is set while the window writes its own controls, so their handlers
 * ignore those changes.
 */
#include "service/FrmInjSet.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// At most eight rows; the time arrays have nine entries, but only indices below the shown rows are
// read.
constexpr int NumIniettori = 8;
// Bar steps, in both directions from zero; PassiOffsetInj clamps into this range.
constexpr int OffsetMin = -50;
constexpr int OffsetMax = 50;

// Row colours after the design grey of row 0.
constexpr quint32 ColoriRighe[NumIniettori] = {0x808080, 0xFFFF, 0xFF00FF, 0xFF0000,
                                               0xFF00,   0xFF,   0x80FF,   0xC0C0FF};

// Columns of a row (twips, inside the frame).
constexpr int XShp = 120, WShp = 1020;
constexpr int XLbl = 180, WLbl = 900;
constexpr int XPetrol = 1260, WTempo = 840;
constexpr int XGas = 2160;
constexpr int XOffset = 3120, WOffset = 720;
constexpr int XBarra = 3900, WBarra = 2160;
constexpr int XX = 6120, WX = 375;
constexpr int XModo = 6555, WModo = 1725;
constexpr int AltezzaControllo = 345;
// The frame's width; the window is 240 twips wider, 120 on each side.
constexpr int LarghezzaFrame = 8400;
constexpr int TopIntestazioni = 240;
constexpr int TopRiga0 = 720;
constexpr int AltezzaStriscia = 435;
constexpr int MargineStriscia = 90;

// A QFrame paints no background of its own; auto-fill makes the palette's Window colour show.
void Colora(QWidget* w, quint32 colore)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColoreVb(colore));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The row label's text stays readable on its row colour.
void ColoraTesto(QLabel* l, quint32 sfondo)
{
    QPalette p = l->palette();
    const QColor c = ColoreVb(sfondo);
    // Weighted brightness from 0 to 255. Example: pure blue (0,0,255) gives about 29, under 110,
    // so white text; yellow (255,255,0) gives about 226, so black.
    const double luminanza = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    p.setColor(QPalette::WindowText, luminanza < 110 ? Qt::white : Qt::black);
    l->setPalette(p);
}

} // namespace

// ------------------------------------------------------------------ rules

int VoceModoInj(uint8_t modo, int riga)
{
    // Selector items are 0 gas, 1 alternate gas, 2 petrol; any mode other than alternate gas or
    // petrol shows as item 0. Row 0 has no petrol item, so petrol there gives -1, an empty
    // selection.
    if (modo == ModoInjGasAlt)
        return 1;
    if (modo != ModoInjBenzina)
        return 0;
    return riga > 0 ? 2 : -1;
}

int PassiOffsetInj(double offsetMs)
{
    // One step is K_Time_Inj times ten; the ratio is rounded to the nearest step. Example: an
    // offset worth 3.4 steps gives 3, one worth 70 steps gives 50, and NaN gives 0.
    const double passi = std::nearbyint(offsetMs / (K_Time_Inj * 10.0));
    if (std::isnan(passi))
        return 0;
    if (passi < OffsetMin)
        return OffsetMin;
    if (passi > OffsetMax)
        return OffsetMax;
    return int(passi);
}

double OffsetInjDaPassi(int passi)
{
    // The inverse of PassiOffsetInj: any step from -50 to 50 turned into an offset and back gives
    // the same step.
    return K_Time_Inj * 10.0 * passi;
}

QString TestoSensibilitaInj(int badBit)
{
    // Code 1 is zero time; each further code adds StepBadBit_us microseconds. The result is in
    // milliseconds, rounded to one decimal.
    const double ms = (badBit - 1) * double(StepBadBit_us) / 1000.0;
    return NumeroSistemaToString(std::nearbyint(ms * 10.0) / 10.0);
}

ScalaSensibilitaInj ScalaSensibilita(int codiceLetto)
{
    // A read code outside the valid range widens the scale by one position on that side so it can
    // be shown. Example with 1..25: a read 0 gives a scale 0..25, a read 30 gives 1..26.
    return {codiceLetto < BadBitMinimo ? BadBitMinimo - 1 : BadBitMinimo,
            codiceLetto > BadBitMassimo ? BadBitMassimo + 1 : BadBitMassimo};
}

// Any code beyond the range lands on the extra position just outside it.
int PosizioneSensibilita(int codice) { return std::clamp(codice, BadBitMinimo - 1, BadBitMassimo + 1); }

int CodiceSensibilita(int posizione, int codiceLetto)
{
    // An extra position stands for the code read, so leaving the slider there asks for no change.
    return posizione < BadBitMinimo || posizione > BadBitMassimo ? codiceLetto : posizione;
}

SceltaModoInj ValutaSceltaModoInj(int voce, int riga)
{
    SceltaModoInj s;
    // A row outside 0..7 gets the default result, which neither posts nor refuses.
    if (riga < 0 || riga >= NumIniettori)
        return s;
    const uint8_t modo = Blk3.ModoInj[size_t(riga)];
    switch (voce) {
    case 0:
        // Gas is posted even when the injector already runs on gas.
        s = {SceltaModoInj::Posta, ModoInjGas};
        break;
    case 1:
        if (modo == ModoInjGasAlt)
            break;
        // Alternate gas is refused unless the supply state is 3; if the injector already is on it,
        // nothing happens.
        if (Blk2.StatoAlim != 3)
            s.esito = SceltaModoInj::Rifiuta;
        else
            s = {SceltaModoInj::Posta, ModoInjGasAlt};
        break;
    case 2:
        // Petrol is posted only for an injector not already on petrol.
        if (modo != ModoInjBenzina)
            s = {SceltaModoInj::Posta, ModoInjBenzina};
        break;
    default:
        break;
    }
    return s;
}

TempiRigaInj TempiVisualizzatiInj(int i, const std::array<double, 9>& bnzMedi,
                                  const std::array<double, 9>& gasAggMedi)
{
    // While DatiRT.Key is zero, or for a row outside 0..7, both boxes show "0".
    if (DatiRT.Key == 0 || i < 0 || i >= NumIniettori)
        return {QStringLiteral("0"), QStringLiteral("0")};
    const uint8_t modo = Blk3.ModoInj[size_t(i)];
    // The gas time is the petrol time plus the added gas time, shown only when the injector's mode
    // is a gas one and the requested supply is 3; otherwise "0".
    const bool suGas = (modo == ModoInjGas || modo == ModoInjGasAlt) && Blk2.RichiestaAlim == 3;
    const double bnz = bnzMedi[size_t(i)];
    return {FormattaNumero(bnz, 2, 2),
            suGas ? FormattaNumero(bnz + gasAggMedi[size_t(i)], 2, 2) : QStringLiteral("0")};
}

// ------------------------------------------------------------------ window

FrmInjSet::FrmInjSet(QWidget* owner, const QString& tipoIniettore, const std::array<double, 9>* bnzMedi,
                     const std::array<double, 9>* gasAggMedi)
    : QDialog(owner), bnzMedi_(bnzMedi), gasAggMedi_(gasAggMedi)
{
    setObjectName(QStringLiteral("FrmInjSet"));
    // Closing deletes the window; the handlers that let events run check a QPointer for this.
    // Non-modal, so the main window stays usable beside it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    CmdBack = new QPushButton(this);
    CmdBack->setObjectName(QStringLiteral("CmdBack"));
    // Kept disabled; DimensionaFinestra sizes it to the whole client area as the background panel.
    CmdBack->setEnabled(false);
    FrmInj = new QFrame(this);
    FrmInj->setObjectName(QStringLiteral("FrmInj"));
    FrmInj->setFrameShape(QFrame::Box);
    FrmInj->setFrameShadow(QFrame::Sunken);

    const auto intestazione = [this](const char* nome, const QString& testo, int left, int larghezza) {
        auto* l = new QLabel(testo, FrmInj);
        l->setObjectName(QLatin1String(nome));
        l->setAlignment(Qt::AlignCenter);
        PosizionaTwip(l, left, TopIntestazioni, larghezza, AltezzaRiga);
        return l;
    };
    LblInjNum = intestazione("LblInjNum", QStringLiteral("Injector"), XShp, WShp);
    LblTimePetrol = intestazione("LblTimePetrol", QStringLiteral("Pet (ms)"), XPetrol, WTempo);
    LblTime = intestazione("LblTime", QStringLiteral("Gas (ms)"), XGas, WTempo);
    // Spans the offset box, the bar and the X button: 6120 + 375 - 3120 = 3375 twips.
    LblEnricht = intestazione("LblEnricht", QStringLiteral("OffSet"), XOffset, XX + WX - XOffset);
    LblInjSet = intestazione("LblInjSet", QStringLiteral("Mode"), XModo, WModo);

    for (int k = 0; k < 3; ++k) {
        LblBadBit[size_t(k)] = new QLabel(FrmInj);
        LblBadBit[size_t(k)]->setObjectName(QStringLiteral("LblBadBit%1").arg(k));
    }
    // The strip is label 0 (a sunken panel), label 1 the caption and label 2 the sensitivity
    // value; the slider sits on top of it.
    LblBadBit[0]->setText(QStringLiteral(" "));
    LblBadBit[0]->setFrameShape(QFrame::Panel);
    LblBadBit[0]->setFrameShadow(QFrame::Sunken);
    LblBadBit[1]->setText(QLatin1Char(' ') + TestoPropri(TestoProprio::Sensibilita));
    LblBadBit[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SldBadBit = new QSlider(Qt::Horizontal, FrmInj);
    SldBadBit->setObjectName(QStringLiteral("SldBadBit"));
    // The starting range; MostraSensibilita widens it by one position when the read code falls
    // outside it.
    SldBadBit->setRange(BadBitMinimo, BadBitMassimo);
    SldBadBit->setPageStep(5);
    SldBadBit->setTickPosition(QSlider::TicksBelow);
    SldBadBit->setTickInterval(1);
    // Fires on drags and on value changes made in code; MostraSensibilita blocks the signal when
    // it moves the slider itself.
    connect(SldBadBit, &QSlider::valueChanged, this, [this] { SldBadBit_Scroll(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &FrmInjSet::Timer1_Timer);

    // Row 0 is built before the cylinder count is known, so the window has a size even if that
    // count is out of range.
    CreaRiga(0); // the design row
    DimensionaFinestra(1);

    // Load.
    CaricaIconaFinestra(this);
    // Held for the whole load, so the handlers of the values being filled in do nothing.
    RiempimentoInCorso = true;
    CaricaTestiIniettori(tipoIniettore);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DisponiIniettori(Blk3.Cilindri);
    VisualizzaIniettori();
    // A request in course (a cylinder-count change, another injector's mode)
    // is left to the scheduler: the focus rule keeps a second choice out
    // until it ends.
    MostraSensibilita();
    Timer1->start();
    QApplication::restoreOverrideCursor();
    RiempimentoInCorso = false;
}

void FrmInjSet::CaricaTestiIniettori(const QString& tipoIniettore)
{
    const int k = ObjLingue.CercaSezione(QStringLiteral("[FrmInj]"));
    const int l = ObjLingue.IdLingua();
    const auto voce = [&](int n) { return ObjLingue.VoceDizionario(l, k + n); };
    // LblTimePetrol is not in the list and keeps its fixed caption.
    for (QLabel* c : {LblInjNum, LblTime, LblEnricht, LblInjSet})
        c->setText(Didascalia(c->objectName()));
    // The selector items follow this order: item 0 TestoModo3, item 1 TestoModo4, item 2
    // TestoModo0, matching VoceModoInj.
    TestoModo3 = voce(5);
    TestoModo0 = voce(6);
    TestoModo4 = voce(7);
    tipoIniettore_ = tipoIniettore;
    setWindowTitle(voce(8) + QStringLiteral(" - ") + tipoIniettore);
}

void FrmInjSet::CambioLingua(const QString& tipoIniettore)
{
    CaricaTestiIniettori(tipoIniettore);
    LblBadBit[1]->setText(QLatin1Char(' ') + TestoPropri(TestoProprio::Sensibilita));
    // The selectors' items in the new language, each on the mode it showed.
    for (int i = 0; i < righeMostrate_; ++i) {
        QComboBox* c = righe_[size_t(i)].CmbSelect;
        const QSignalBlocker blocco(c);
        // Only the texts change, so each selector keeps its current index.
        const QStringList testi{TestoModo3, TestoModo4, TestoModo0};
        for (int v = 0; v < c->count() && v < testi.size(); ++v)
            c->setItemText(v, testi[v]);
    }
}

void FrmInjSet::MostraTipo(const QString& tipoIniettore)
{
    // The texts are reloaded only when the type differs from the one shown.
    if (tipoIniettore != tipoIniettore_)
        CaricaTestiIniettori(tipoIniettore);
}

QString FrmInjSet::Didascalia(const QString& controllo)
{
    // The entry after the section marker that captions each column.
    static const std::pair<const char*, int> didascalie[] = {
        {"LblInjNum", 1}, {"LblTime", 2}, {"LblEnricht", 3}, {"LblInjSet", 4},
    };
    // An unknown control name gets an empty caption.
    for (const auto& d : didascalie)
        if (controllo == QLatin1String(d.first))
            return ObjLingue.VoceDizionario(ObjLingue.IdLingua(),
                                            ObjLingue.CercaSezione(QStringLiteral("[FrmInj]")) + d.second);
    return {};
}

void FrmInjSet::CreaRiga(int i)
{
    Riga r;
    const QString n = QString::number(i);
    r.ShpBack = new QFrame(FrmInj);
    r.ShpBack->setObjectName(QStringLiteral("ShpBack") + n);
    r.ShpBack->setFrameShape(QFrame::Box);
    Colora(r.ShpBack, ColoriRighe[0]);
    r.LblInj = new QLabel(QStringLiteral("Inj ##"), FrmInj);
    r.LblInj->setObjectName(QStringLiteral("LblInj") + n);
    r.LblInj->setAlignment(Qt::AlignCenter);
    QFont f = r.LblInj->font();
    f.setBold(true);
    r.LblInj->setFont(f);
    const auto casella = [&](const QString& nome) {
        auto* t = new QLineEdit(FrmInj);
        t->setObjectName(nome + n);
        t->setReadOnly(true);
        t->setAlignment(Qt::AlignCenter);
        return t;
    };
    r.TxtInjFuelPetrol = casella(QStringLiteral("TxtInjFuelPetrol"));
    r.TxtInjFuelGas = casella(QStringLiteral("TxtInjFuelGas"));
    r.TxtInjGas = casella(QStringLiteral("TxtInjGas"));
    r.HScrTime = new QScrollBar(Qt::Horizontal, FrmInj);
    r.HScrTime->setObjectName(QStringLiteral("HScrTime") + n);
    r.HScrTime->setRange(OffsetMin, OffsetMax);
    r.HScrTime->setSingleStep(5);
    r.HScrTime->setPageStep(50);
    r.CmdDefaultTime = new QPushButton(QStringLiteral("X"), FrmInj);
    r.CmdDefaultTime->setObjectName(QStringLiteral("CmdDefaultTime") + n);
    r.CmdDefaultTime->setAutoDefault(false);
    r.CmbSelect = new QComboBox(FrmInj);
    r.CmbSelect->setObjectName(QStringLiteral("CmbSelect") + n);
    // The filter lets a mode request in course block focus, clicks, keys and wheel on this
    // selector (eventFilter).
    r.CmbSelect->installEventFilter(this);

    // Served once the list has finished its own key or click: the refusal's
    // box may see the window closed, and the list with it, while it is open.
    connect(r.CmbSelect, &QComboBox::activated, this, [this, i] { CmbSelect_Click(i); }, Qt::QueuedConnection);
    // Also fires when code sets the value; those places hold RiempimentoInCorso so HScrTime_Change
    // ignores it.
    connect(r.HScrTime, &QScrollBar::valueChanged, this, [this, i] { HScrTime_Change(i); });
    connect(r.CmdDefaultTime, &QPushButton::clicked, this, [this, i] { CmdDefaultTime_Click(i); });

    // Only the label is placed here; DisponiIniettori places the row's other controls.
    PosizionaTwip(r.LblInj, XLbl, TopRiga0, WLbl, AltezzaRiga);
    righe_.push_back(r);
}

void FrmInjSet::DisponiIniettori(int n)
{
    // An out-of-range count changes nothing and shows as many rows as exist.
    if (n < 1 || n > NumIniettori) {
        righeMostrate_ = int(righe_.size());
        return;
    }
    // Rows are only ever added, never destroyed; rows past the count are hidden and reused if it
    // grows again.
    for (int i = int(righe_.size()); i < n; ++i)
        CreaRiga(i);
    // Rows of injectors beyond the count (a car with fewer cylinders) go
    // out of sight: nothing can be chosen for an injector that is not there.
    for (int i = n; i < int(righe_.size()); ++i) {
        const Riga& r = righe_[size_t(i)];
        for (QWidget* w : {static_cast<QWidget*>(r.ShpBack), static_cast<QWidget*>(r.LblInj),
                           static_cast<QWidget*>(r.TxtInjFuelPetrol), static_cast<QWidget*>(r.TxtInjFuelGas),
                           static_cast<QWidget*>(r.TxtInjGas), static_cast<QWidget*>(r.HScrTime),
                           static_cast<QWidget*>(r.CmdDefaultTime), static_cast<QWidget*>(r.CmbSelect)})
            w->setVisible(false);
    }
    righeMostrate_ = n;
    int topLabel = TopRiga0;
    for (int i = 0; i < n; ++i) {
        Riga& r = righe_[size_t(i)];
        // Each row is AltezzaRiga + 330 twips below the one before; row 2's label sits at 720 + 2
        // × (AltezzaRiga + 330).
        if (i > 0)
            topLabel += AltezzaRiga + 330;
        r.LblInj->setText(QStringLiteral("Inj #%1").arg(i + 1));
        // The controls start 30 twips above the label, so the label sits inside its coloured
        // frame.
        const int top = topLabel - 30;
        PosizionaTwip(r.LblInj, XLbl, topLabel, WLbl, AltezzaRiga);
        PosizionaTwip(r.ShpBack, XShp, top, WShp, AltezzaControllo);
        PosizionaTwip(r.TxtInjFuelGas, XGas, top, WTempo, AltezzaControllo);
        PosizionaTwip(r.TxtInjFuelPetrol, XPetrol, top, WTempo, AltezzaControllo);
        PosizionaTwip(r.TxtInjGas, XOffset, top, WOffset, AltezzaControllo);
        PosizionaTwip(r.HScrTime, XBarra, top, WBarra, AltezzaControllo);
        PosizionaTwip(r.CmdDefaultTime, XX, top, WX, AltezzaControllo);
        PosizionaTwip(r.CmbSelect, XModo, top, WModo, AltezzaControllo);
        // Row 0 keeps the grey given in CreaRiga.
        if (i > 0) {
            Colora(r.ShpBack, ColoriRighe[i]);
            ColoraTesto(r.LblInj, ColoriRighe[i]);
        }
        for (QWidget* w : {static_cast<QWidget*>(r.ShpBack), static_cast<QWidget*>(r.LblInj),
                           static_cast<QWidget*>(r.TxtInjFuelPetrol), static_cast<QWidget*>(r.TxtInjFuelGas),
                           static_cast<QWidget*>(r.TxtInjGas), static_cast<QWidget*>(r.HScrTime),
                           static_cast<QWidget*>(r.CmdDefaultTime), static_cast<QWidget*>(r.CmbSelect)})
            w->setVisible(true);
        // Keeps the label over the coloured frame that shares its place.
        r.LblInj->raise();
    }

    DimensionaFinestra(n);
}

void FrmInjSet::DimensionaFinestra(int n)
{
    // One row pitch per row plus 1275 twips for the headings and the sensitivity strip; the client
    // area is 450 twips taller and 8400 + 240 = 8640 wide.
    altezzaFrame_ = (AltezzaRiga + 330) * n + 1275;
    const int altezzaBack = altezzaFrame_ + 450;
    // The window's client area is the background panel; the outer height
    // (frame height + 1350) adds the system's title bar and borders.
    const int larghezzaFinestra = LarghezzaFrame + 240;
    PosizionaTwip(CmdBack, 0, 0, larghezzaFinestra, altezzaBack);
    PosizionaTwip(FrmInj, 120, 120, LarghezzaFrame, altezzaFrame_);
    setFixedSize(TwipToPixel(larghezzaFinestra), TwipToPixel(altezzaBack));

    // The strip inside the frame's border, as far from its bottom edge as
    // from its sides (flush with the edge, its lower border would be hidden).
    const int striscia = altezzaFrame_ - AltezzaStriscia - MargineStriscia;
    // The strip's top is altezzaFrame_ - 435 - 90, so its bottom sits 90 twips above the frame's
    // bottom edge.
    PosizionaTwip(LblBadBit[0], 60, striscia, LarghezzaFrame - 120, AltezzaStriscia);
    PosizionaTwip(LblBadBit[1], XLbl, striscia + 105, XPetrol - XLbl + 240, AltezzaRiga);
    PosizionaTwip(SldBadBit, XGas - 300, striscia + 30, XX - XGas + 300, AltezzaStriscia - 60);
    PosizionaTwip(LblBadBit[2], XX, striscia + 105, 900, AltezzaRiga);
    SldBadBit->raise();
    LblBadBit[1]->raise();
    LblBadBit[2]->raise();
}

void FrmInjSet::SelezionaVoce(int i)
{
    Riga& r = righe_[size_t(i)];
    const int voce = i < NumIniettori ? VoceModoInj(BloccoMostrato().ModoInj[size_t(i)], i) : -1;
    // The index is set only when it differs.
    if (r.CmbSelect->currentIndex() != voce)
        r.CmbSelect->setCurrentIndex(voce);
}

void FrmInjSet::VisualizzaIniettori()
{
    for (int i = 0; i < righeMostrate_; ++i) {
        // Set per row and cleared after it, so each row is filled with its handlers idle.
        RiempimentoInCorso = true;
        Riga& r = righe_[size_t(i)];
        {
            const QSignalBlocker blocco(r.CmbSelect);
            r.CmbSelect->clear();
            r.CmbSelect->addItem(TestoModo3);
            r.CmbSelect->addItem(TestoModo4);
            // Only rows after the first get the petrol item.
            if (i > 0)
                r.CmbSelect->addItem(TestoModo0);
            SelezionaVoce(i);
        }
        MostraOffset(i);
        RiempimentoInCorso = false;
    }
}

BloccoParametri3 FrmInjSet::BloccoMostrato()
{
    // The read block with the pending writes of Blk3DaScrivere applied to it, so the controls show
    // what is about to be written.
    return ConModifiche(Blk3, Blk3DaScrivere);
}

void FrmInjSet::MostraOffset(int i)
{
    Riga& r = righe_[size_t(i)];
    const double offset = BloccoMostrato().OffsetGasInj[size_t(i)];
    const int passi = PassiOffsetInj(offset);
    // What the box showed for this offset stays (the bar's handler writes it
    // rounded to the thousandth).
    if (offset != offsetMostrato_[size_t(i)] || r.TxtInjGas->text().isEmpty()) {
        r.TxtInjGas->setText(NumeroSistemaToString(offset));
        offsetMostrato_[size_t(i)] = offset;
    }
    // The bar is moved with the guard held and the guard's earlier state restored, so
    // HScrTime_Change does not write the value back.
    if (r.HScrTime->value() != passi) {
        const bool prima = RiempimentoInCorso;
        RiempimentoInCorso = true;
        r.HScrTime->setValue(passi);
        RiempimentoInCorso = prima;
    }
}

namespace {
QString TestoCodiceSensibilita(int codice)
{
    return codice >= BadBitMinimo && codice <= BadBitMassimo ? TestoSensibilitaInj(codice) : QStringLiteral("-");
}
} // namespace

void FrmInjSet::MostraSensibilita()
{
    // A code outside 1..25 shows at the slider's extra position and no
    // sensitivity; nothing counts as a choice until the user moves it.
    const ScalaSensibilitaInj scala = ScalaSensibilita(Blk3.BadBit);
    const int codice = BloccoMostrato().BadBit;
    // Example with 1..25 and a read code 0: with no pending code the slider sits at 0 and the
    // label shows "-"; a pending 10 puts it at 10.
    const int posizione = std::clamp(PosizioneSensibilita(codice), scala.minimo, scala.massimo);
    if (SldBadBit->minimum() != scala.minimo || SldBadBit->maximum() != scala.massimo
        || SldBadBit->value() != posizione) {
        const QSignalBlocker blocco(SldBadBit);
        SldBadBit->setRange(scala.minimo, scala.massimo);
        SldBadBit->setValue(posizione);
    }
    const QString testo = TestoCodiceSensibilita(CodiceSensibilita(posizione, Blk3.BadBit));
    if (LblBadBit[2]->text() != testo)
        LblBadBit[2]->setText(testo);
}

void FrmInjSet::SeguiBlocco()
{
    // The rows follow the car's cylinder count.
    const int n = Blk3.Cilindri;
    // Only a valid count that differs from the rows shown rebuilds them; the selectors are then
    // refilled.
    if (n >= 1 && n <= NumIniettori && n != righeMostrate_) {
        RiempimentoInCorso = true;
        DisponiIniettori(n);
        RiempimentoInCorso = false;
        VisualizzaIniettori();
    }
    // A mode request in course keeps the selectors as chosen; once it ends
    // they show the mode the car holds (or is about to hold).
    if (ModoInjRichiesta == 0) {
        for (int i = 0; i < righeMostrate_; ++i) {
            const QSignalBlocker blocco(righe_[size_t(i)].CmbSelect);
            SelezionaVoce(i);
        }
    }
    // A bar whose move is being taken (its handler lets events run with the
    // bar disabled) is left to it.
    for (int i = 0; i < righeMostrate_ && i < NumIniettori; ++i)
        if (righe_[size_t(i)].HScrTime->isEnabled())
            MostraOffset(i);
    MostraSensibilita();
}

void FrmInjSet::CmbSelect_Click(int i)
{
    // Ignores selections made while the window fills its controls, and rows not shown.
    if (RiempimentoInCorso || i < 0 || i >= righeMostrate_)
        return;
    RiempimentoInCorso = true;
    Riga& r = righe_[size_t(i)];
    QLineEdit* primoGas = righe_[0].TxtInjFuelGas;
    const SceltaModoInj s = ValutaSceltaModoInj(r.CmbSelect->currentIndex(), i);
    if (s.esito == SceltaModoInj::Posta) {
        // The request is left to the scheduler through these globals; a non-zero ModoInjRichiesta
        // makes eventFilter block every selector until it ends.
        ModoInjTarget = s.target;
        InjRichiesto = quint8(i);
        ModoInjRichiesta = 1;
    } else if (s.esito == SceltaModoInj::Rifiuta) {
        // Focus leaves the selector before the message box opens.
        primoGas->setFocus();
        const QPointer<FrmInjSet> finestra(this);
        const CancellazioneRinviabile::Uso uso(this, cancellazione_);
        MostraMessaggio(MsgModoIniettore, windowTitle(), MsgIcon::Critical, MsgButtons::Ok);
        if (ObjComm)
            ObjComm->LoadWDogSend();
        // Closed while the box was open: nothing of it is left to put back.
        if (!finestra)
            return;
        // Closed but not yet deleted: only the guard is reset.
        if (cancellazione_.Chiusa()) {
            RiempimentoInCorso = false;
            return;
        }
        const QSignalBlocker blocco(r.CmbSelect);
        // After a refusal the selector goes back to the mode being shown.
        SelezionaVoce(i);
    }
    // Focus always ends on row 0's gas box, so no selector keeps it.
    primoGas->setFocus();
    RiempimentoInCorso = false;
}

void FrmInjSet::CmbSelect_GotFocus(int)
{
    // Any request in course (one injector, or the cylinder choice's group)
    // is served alone.
    if (ModoInjRichiesta != 0 && !righe_.empty())
        righe_[0].TxtInjFuelGas->setFocus();
}

bool FrmInjSet::eventFilter(QObject* o, QEvent* e)
{
    for (int i = 0; i < int(righe_.size()); ++i) {
        if (o != righe_[size_t(i)].CmbSelect)
            continue;
        if (e->type() == QEvent::FocusIn) {
            CmbSelect_GotFocus(i);
        } else if (ModoInjRichiesta != 0
                   && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick
                       || e->type() == QEvent::KeyPress || e->type() == QEvent::Wheel)) {
            // A request in course: the selector neither opens nor changes.
            CmbSelect_GotFocus(i);
            // The event is consumed, so the selector never sees it.
            return true;
        }
        // Only the first matching row is checked; other objects and events go on to QDialog's
        // filter.
        break;
    }
    return QDialog::eventFilter(o, e);
}

void FrmInjSet::keyPressEvent(QKeyEvent* e)
{
    // No key closes the window (Esc included), and Enter presses no button.
    e->ignore();
}

void FrmInjSet::done(int r)
{
    QDialog::done(r);
    cancellazione_.Chiudi();
}

void FrmInjSet::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // Each time the window becomes active it follows the block and refills every selector.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        SeguiBlocco();
        VisualizzaIniettori();
    }
}

void FrmInjSet::HScrTime_Change(int i)
{
    if (RiempimentoInCorso || i < 0 || i >= righeMostrate_ || i >= NumIniettori)
        return;
    Riga& r = righe_[size_t(i)];
    // Disabled while its value is handled, so SeguiBlocco does not overwrite the bar in the
    // meantime.
    r.HScrTime->setEnabled(false);
    // The events that run here may close the window: the bar's value is
    // then gone with it.
    const QPointer<FrmInjSet> finestra(this);
    const CancellazioneRinviabile::Uso uso(this, cancellazione_);
    waiter().processOnce();
    if (!finestra || cancellazione_.Chiusa())
        return;
    const double offset = OffsetInjDaPassi(r.HScrTime->value());
    // Only the pending copy changes; the scheduler writes it after the delay set below.
    Blk3DaScrivere.OffsetGasInj[size_t(i)] = offset;
    r.TxtInjGas->setText(NumeroSistemaToString(std::nearbyint(offset * 1000.0) / 1000.0));
    offsetMostrato_[size_t(i)] = offset;
    RitardoScritturaBlk3 = 4.0;
    waiter().processOnce();
    if (finestra && !cancellazione_.Chiusa())
        r.HScrTime->setEnabled(true);
}

void FrmInjSet::CmdDefaultTime_Click(int i)
{
    if (i < 0 || i >= righeMostrate_)
        return;
    QScrollBar* b = righe_[size_t(i)].HScrTime;
    // The middle of -50..50 is 0, a zero offset; setting it runs HScrTime_Change through
    // valueChanged, but only if the bar was not already at 0.
    b->setValue(int(std::nearbyint(b->minimum() + (b->maximum() - b->minimum()) / 2.0)));
}

void FrmInjSet::SldBadBit_Scroll()
{
    // The label and the to-write copy follow the slider wherever it stops.
    const int v = CodiceSensibilita(SldBadBit->value(), Blk3.BadBit);
    LblBadBit[2]->setText(TestoCodiceSensibilita(v));
    // A code different from the one read becomes pending and arms the write.
    if (v != Blk3.BadBit) {
        Blk3DaScrivere.BadBit = uint8_t(v);
        RitardoScritturaBlk3 = 1.0;
        return;
    }
    // Back at the value read: nothing of it is to be written, and a write
    // armed for it alone goes nowhere.
    Blk3DaScrivere.BadBit = NessunaModificaByte;
    DisarmaSenzaModifiche(3);
}

void FrmInjSet::Timer1_Timer()
{
    SeguiBlocco();
    if (!bnzMedi_ || !gasAggMedi_)
        return;
    // Goes through row Blk3.Cilindri, but never past the rows shown.
    for (int i = 0; i <= Blk3.Cilindri && i < righeMostrate_; ++i) {
        const TempiRigaInj t = TempiVisualizzatiInj(i, *bnzMedi_, *gasAggMedi_);
        righe_[size_t(i)].TxtInjFuelGas->setText(t.gas);
        righe_[size_t(i)].TxtInjFuelPetrol->setText(t.petrol);
    }
}
