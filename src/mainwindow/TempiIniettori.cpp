/*
 * Smooths each cylinder's petrol time and gas addition from DatiRT on every run. It derives the
 * means and the first-cylinder values into file-scope globals, shifts them into 17-entry histories
 * and returns the texts and bar values to show. PannelloIniettori lays out eight rows of number
 * label and two bars, and a selector with two time boxes under them. IstanzaInj sets the visible
 * rows and the selector items, CmbInj_Click highlights the chosen row, and AggiornaTempiIniettori
 * runs the calculation and writes the result to the widgets. The globals carry over between runs,
 * so each smoothed value depends on every earlier call until AzzeraTempiIniettori clears them.
 */
#include "mainwindow/TempiIniettori.h"

#include "core/Records.h"
#include "service/CasellaValore.h"
#include "service/UCtrlBar.h"
#include "service/WindowUtils.h"
#include "util/GlobFunct.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <stdexcept>

std::array<double, 9> TempiInjBnzMedi{};
std::array<double, 9> TempiInjGasAggMedi{};
double MediaTempiBnzMedi = 0;
double MediaTempiBnz = 0;
double MediaTempiGas = 0;
double TempoBnzInj1 = 0;
double TempoGasInj1 = 0;
std::array<double, 17> StoricoMediaBnz{};
std::array<double, 17> StoricoMediaGas{};
std::array<double, 17> StoricoBnzInj1{};
std::array<double, 17> StoricoGasInj1{};

// This also clears the smoothed values, so the next run starts from half of the raw time.
void AzzeraTempiIniettori()
{
    TempiInjBnzMedi.fill(0);
    TempiInjGasAggMedi.fill(0);
    MediaTempiBnzMedi = MediaTempiBnz = MediaTempiGas = 0;
    TempoBnzInj1 = TempoGasInj1 = 0;
    StoricoMediaBnz.fill(0);
    StoricoMediaGas.fill(0);
    StoricoBnzInj1.fill(0);
    StoricoGasInj1.fill(0);
}

namespace {

// This is the count of rows, bars and loop steps. The nine-element arrays only use their first
// eight entries.
constexpr int NumIniettori = 8;

// Cylinder i counts on gas for the boxes and the means.
bool CilindroAGas(int i)
{
    if (i < 0 || i >= NumIniettori)
        return false;
    const uint8_t m = Blk3.ModoInj[size_t(i)];
    // A cylinder counts as on gas only when its mode is one of the two gas modes and
    // Blk2.RichiestaAlim is 3 as well. An index out of range gives false.
    return (m == ModoInjGas || m == ModoInjGasAlt) && Blk2.RichiestaAlim == 3;
}

// A gas bar is drawn in the transition mode too, whatever the fuel asked for.
bool BarraGas(int i)
{
    // Unlike CilindroAGas, this has no range check. Callers pass 0 to 7.
    const uint8_t m = Blk3.ModoInj[size_t(i)];
    return m == ModoInjTransizione2 || m == ModoInjGas || m == ModoInjGasAlt;
}

// A time as shown in the boxes ("03,52"); empty (the box keeps its text)
// when the value cannot be written.
QString TestoTempo(double ms)
{
    try {
        // If FormattaNumero throws, the empty result makes AggiornaTempiIniettori leave that box's
        // old text in place.
        return FormattaNumero(ms, 2, 2);
    } catch (const std::exception&) {
        return QString();
    }
}

template <size_t N>
void Scorri(std::array<double, N>& storico, double nuovo)
{
    // The copy runs from the end, so each value moves one place older and the oldest value (N-1)
    // is dropped. Example with N=17: entry 15 goes to 16, ..., entry 0 goes to 1, and the new
    // value goes to 0.
    for (size_t k = N - 1; k > 0; --k)
        storico[k] = storico[k - 1];
    storico[0] = nuovo;
}

} // namespace

VistaTempiIniettori CalcolaTempiIniettori(int voceCmbInj)
{
    VistaTempiIniettori v;

    // 1. Each run halves the distance to the latest value.
    for (int i = 0; i < NumIniettori; ++i) {
        const size_t k = size_t(i);
        // Example: a smoothed 2.0 and a raw 4.0 give 3.0. Another raw 4.0 then gives 3.5.
        TempiInjGasAggMedi[k] = (DatiRT.TempiInjGasAgg[k] + TempiInjGasAggMedi[k]) / 2;
        TempiInjBnzMedi[k] = (DatiRT.TempiInjBnz[k] + TempiInjBnzMedi[k]) / 2;
    }

    // 2. Bars.
    for (int i = 0; i < NumIniettori; ++i) {
        const size_t k = size_t(i);
        // With the key off, the bars are emptied, but the smoothing above has still run.
        if (DatiRT.Key == 0) {
            v.barraBnz[k] = v.barraGas[k] = 0;
        } else {
            v.barraBnz[k] = ValoreBarra(TempiInjBnzMedi[k]);
            // The gas bar stacks the gas addition on the smoothed petrol time, so it is never
            // shorter than the petrol bar of the same row.
            v.barraGas[k] = BarraGas(i) ? ValoreBarra(TempiInjBnzMedi[k] + TempiInjGasAggMedi[k]) : 0;
        }
    }

    // 3. First cylinder.
    MediaTempiBnzMedi = MediaTempiBnz = MediaTempiGas = 0;
    TempoGasInj1 = 0;
    // The petrol time of cylinder 1 is taken whatever the fuel. The gas time stays 0 unless the
    // cylinder counts as on gas.
    TempoBnzInj1 = TempiInjBnzMedi[0];
    if (CilindroAGas(0))
        TempoGasInj1 = TempiInjBnzMedi[0] + TempiInjGasAggMedi[0];

    // 4. Sums over the cylinders the arrays hold.
    const int cilindri = Blk3.Cilindri;
    // The sums cover at most the eight array entries. The means below divide by Blk3.Cilindri
    // itself.
    const int n = std::clamp(cilindri, 0, NumIniettori);
    for (int i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        MediaTempiBnzMedi += TempiInjBnzMedi[k];
        MediaTempiBnz += DatiRT.TempiInjBnz[k];
        // The gas mean sums raw petrol plus gas only over cylinders on gas, but it is divided by
        // all cylinders. Example: 4 cylinders, 2 on gas at 5 ms each, gives 10 / 4 = 2.5.
        if (CilindroAGas(i))
            MediaTempiGas += DatiRT.TempiInjBnz[k] + DatiRT.TempiInjGasAgg[k];
    }

    // 5. Means; nothing to show with the key off.
    if (cilindri >= 1 && DatiRT.Key != 0) {
        MediaTempiBnzMedi /= cilindri;
        MediaTempiBnz /= cilindri;
        MediaTempiGas /= cilindri;
    } else {
        MediaTempiBnzMedi = MediaTempiBnz = MediaTempiGas = 0;
        TempoBnzInj1 = TempoGasInj1 = 0;
    }

    // 6. Parameters panel.
    if (Blk2.CutOff != 0) {
        v.TxtInjTimeGas1 = v.TxtInjTimePet1 = QStringLiteral("C.OFF");
    } else {
        v.TxtInjTimeGas1 = TestoTempo(TempoGasInj1);
        v.TxtInjTimePet1 = TestoTempo(TempoBnzInj1);
    }

    // 7. Main display, by the selector.
    if (voceCmbInj == 0) {
        v.TxtInjTimeGas0 = TestoTempo(MediaTempiGas);
        v.TxtInjTimePet0 = TestoTempo(MediaTempiBnz);
    } else if (voceCmbInj >= 1 && DatiRT.Key == 0) {
        v.TxtInjTimeGas0 = v.TxtInjTimePet0 = TestoTempo(0);
    } else if (voceCmbInj >= 1 && voceCmbInj <= NumIniettori) {
        const int i = voceCmbInj - 1;
        const size_t k = size_t(i);
        v.TxtInjTimeGas0 = TestoTempo(CilindroAGas(i) ? TempiInjBnzMedi[k] + TempiInjGasAggMedi[k] : 0.0);
        v.TxtInjTimePet0 = TestoTempo(TempiInjBnzMedi[k]);
    }

    // 8. Gas cut-off.
    if (Blk2.CutOff == 1)
        v.TxtInjTimeGas0 = v.TxtInjTimePet0 = QStringLiteral("C.OFF");

    // 9. History.
    Scorri(StoricoMediaBnz, MediaTempiBnz);
    Scorri(StoricoMediaGas, MediaTempiGas);
    Scorri(StoricoBnzInj1, TempoBnzInj1);
    Scorri(StoricoGasInj1, TempoGasInj1);
    return v;
}

// ------------------------------------------------------------------ the panel

namespace {
// Positions are given in twips and divided by 15 with integer division. Example: 120 gives 8 px
// and 315 gives 21 px.
constexpr int Tw = 15; // twips per pixel
QRect Twip(int left, int top, int width, int height)
{
    return QRect(left / Tw, top / Tw, width / Tw, height / Tw);
}
} // namespace

// Index 1 of both time-box arrays stays null here until the window sets it.
PannelloIniettori::PannelloIniettori(QWidget* parent) : CorniceInCache<QGroupBox>(parent)
{
    setObjectName(QStringLiteral("FrmInj"));
    for (int i = 0; i < NumIniettori; ++i) {
        auto* l = new QLabel(QString::number(i + 1), this);
        l->setObjectName(QStringLiteral("LblInj_%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        LblInj[size_t(i)] = l;
        auto* p = new UCtrlBar(this);
        p->setObjectName(QStringLiteral("InjPetBar_%1").arg(i));
        InjPetBar[size_t(i)] = p;
        auto* g = new UCtrlBar(this);
        g->setObjectName(QStringLiteral("InjGasBar_%1").arg(i));
        InjGasBar[size_t(i)] = g;
    }
    LblInjTPetrol = new QLabel(this);
    LblInjTPetrol->setObjectName(QStringLiteral("LblInjTPetrol"));
    LblInjTGas = new QLabel(this);
    LblInjTGas->setObjectName(QStringLiteral("LblInjTGas"));
    LblInjCmb = new QLabel(QStringLiteral("Injectors time"), this);
    LblInjCmb->setObjectName(QStringLiteral("LblInjCmb"));
    for (int k = 0; k < 2; ++k) {
        // Index 0 of the two boxes lives here; the window hands in index 1.
        auto* box = new CasellaValore(this);
        box->setAlignment(Qt::AlignCenter);
        (k == 0 ? TxtInjTimePet : TxtInjTimeGas)[0] = box;
        box->setObjectName(k == 0 ? QStringLiteral("TxtInjTimePet_0") : QStringLiteral("TxtInjTimeGas_0"));
    }
    CmbInj = new QComboBox(this);
    CmbInj->setObjectName(QStringLiteral("CmbInj"));
    // activated fires only on a user's pick. IstanzaInj calls CmbInj_Click itself after rebuilding
    // the items.
    connect(CmbInj, &QComboBox::activated, this, [this] { CmbInj_Click(); });
    DisponiRighe();
    for (int i = 0; i < NumIniettori; ++i) {
        InjPetBar[size_t(i)]->Configura(21, 0, 1, ColoreSistemaFacciaPulsante, 0, 0);
        InjGasBar[size_t(i)]->Configura(21, 0, 1, ColoreSistemaFacciaPulsante, 0xFFFF00, 0);
    }
}

void PannelloIniettori::DisponiRighe()
{
    // Rows 1 to 4 in the first column, rows 5 to 8 (engines of more than four
    // cylinders) in a second column beside it.
    const int cima = 150;
    for (int i = 0; i < NumIniettori; ++i) {
        // Example: i=5 gives column 1, row 1, dx 2550 and top 150+540+1140 = 1830 twips, so the
        // label sits at (178, 122) px.
        const int colonna = i / 4, riga = i % 4;
        const int dx = colonna * 2550;
        const int top = cima + 540 + 1140 * riga;
        LblInj[size_t(i)]->setGeometry(Twip(120 + dx, top, 315, 1035));
        InjPetBar[size_t(i)]->setGeometry(Twip(480 + dx, top, 1890, 495));
        InjGasBar[size_t(i)]->setGeometry(Twip(480 + dx, top + 540, 1890, 495));
    }
    // Under the rows: the selector and the two times it chooses.
    const int sotto = cima + 540 + 1140 * 4 + 120;
    LblInjCmb->setGeometry(Twip(120, sotto, 1650, 300));
    CmbInj->setGeometry(Twip(120, sotto + 330, 1650, 435));
    LblInjTPetrol->setGeometry(Twip(1890, sotto, 1560, 300));
    TxtInjTimePet[0]->setGeometry(Twip(1890, sotto + 330, 1560, 435));
    LblInjTGas->setGeometry(Twip(3570, sotto, 1560, 300));
    TxtInjTimeGas[0]->setGeometry(Twip(3570, sotto + 330, 1560, 435));
    // The minimum size is (5100+240)/15 = 356 px wide and (5370+900)/15 = 418 px high, enough for
    // both columns.
    setMinimumSize(Twip(0, 0, 2550 * 2 + 240, sotto + 900).size());
}

// NInj above 8 shows all eight rows but still adds the later items. For those items
// CalcolaTempiIniettori gives empty texts. Zero or a negative count hides every row and leaves
// only "Inj_##".
void PannelloIniettori::IstanzaInj(int NInj)
{
    for (int i = 0; i < NumIniettori; ++i) {
        const bool vedi = i < NInj;
        InjGasBar[size_t(i)]->setVisible(vedi);
        InjPetBar[size_t(i)]->setVisible(vedi);
        LblInj[size_t(i)]->setVisible(vedi);
    }
    for (int i = 0; i < NumIniettori; ++i) {
        InjGasBar[size_t(i)]->setValore(0);
        InjPetBar[size_t(i)]->setValore(0);
    }
    // The blocker keeps the clear and refill from reaching other connections to the selector's
    // signals. The highlight is then redrawn once by hand at the end.
    const QSignalBlocker blocco(CmbInj);
    CmbInj->clear();
    CmbInj->addItem(QStringLiteral("Inj_##"));
    for (int i = 1; i <= NInj; ++i)
        CmbInj->addItem(QStringLiteral("Inj_%1").arg(i));
    CmbInj->setCurrentIndex(0);
    CmbInj_Click();
}

void PannelloIniettori::CmbInj_Click()
{
    const int voce = CmbInj->currentIndex();
    for (int i = 0; i < NumIniettori; ++i) {
        QLabel* l = LblInj[size_t(i)];
        // Item 0 ("Inj_##") matches no row, so every label loses its frame and goes back to the
        // button face.
        const bool scelto = voce == i + 1;
        l->setFrameShape(scelto ? QFrame::Box : QFrame::NoFrame);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, ColoreVb(scelto ? 0xFFFF : ColoreSistemaFacciaPulsante, palette()));
        l->setPalette(p);
    }
}

void PannelloIniettori::AggiornaTempiIniettori()
{
    // The selector's current index chooses what the two boxes under the rows show.
    const VistaTempiIniettori v = CalcolaTempiIniettori(CmbInj->currentIndex());
    for (int i = 0; i < NumIniettori; ++i) {
        InjPetBar[size_t(i)]->setValore(v.barraBnz[size_t(i)]);
        InjGasBar[size_t(i)]->setValore(v.barraGas[size_t(i)]);
    }
    // A null box or an empty text is skipped, so that box keeps its previous text.
    auto metti = [](CasellaValore* box, const QString& testo) {
        if (box && !testo.isEmpty())
            box->setText(testo);
    };
    metti(TxtInjTimeGas[1], v.TxtInjTimeGas1);
    metti(TxtInjTimePet[1], v.TxtInjTimePet1);
    metti(TxtInjTimeGas[0], v.TxtInjTimeGas0);
    metti(TxtInjTimePet[0], v.TxtInjTimePet0);
}
