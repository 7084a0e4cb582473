/*
 * Builds the Map page on the widget it is given: a column of three group boxes (file buttons,
 * tuning commands with the RPM combo, and a legend), the GraficoMappa chart, and two read-only
 * boxes over the chart. Positions are design twips converted to pixels. Disponi re-fits the column
 * and chart to the page's size and rebuilds the chart's grid. Clicks are handed to Comandi, and
 * most of them run through ConClessidra and then call the MarcatoriCambiati hook. RidisegnaMappa
 * is the shared flag that lets AggiornaMappa re-plot the samples once after each layout change.
 */
#include "mapmodel/PaginaMappa.h"

#include "core/MappedPoints.h"
#include "core/Records.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "mapmodel/GeometriaGrafici.h"
#include "mapmodel/GraficoMappa.h"
#include "mapmodel/LayoutPagine.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Design positions and sizes (twips).
constexpr double LarghezzaColonna = 2500;
constexpr double AltoFrmMapCmd = 120;
constexpr double AltezzaFrmMapCmd = 795;
constexpr double AltoFrmMapTuning = 1020;
constexpr double AltezzaFrmMapTuning = 4320;
constexpr double AltoFrmLegendaMap = 5430;
constexpr double AltezzaFrmLegendaMap = 960;
constexpr double SinistraFrmMap = 120;
constexpr double AltoFrmMap = 120;
constexpr double LatoSegnoLegenda = 105;

// Creates a W parented to genitore, so Qt deletes it with its parent, and gives it an object name
// so it can be looked up by name.
template <class W>
W* Nuovo(QWidget* genitore, const char* nome)
{
    W* w = new W(genitore);
    w->setObjectName(QString::fromLatin1(nome));
    return w;
}

// A legend row: the sample label's colour, then its text.
QWidget* RigaLegenda(QWidget* genitore, const char* nome, unsigned colore)
{
    // The sample is a fixed square LatoSegnoLegenda twips wide, painted through the palette's
    // Window role; autoFillBackground is needed for that colour to show. The label has stretch 1
    // so it takes the rest of the row, and its text is not set here.
    auto* riga = new QWidget(genitore);
    auto* lay = new QHBoxLayout(riga);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* segno = new QFrame(riga);
    segno->setFixedSize(TwipToPixel(LatoSegnoLegenda), TwipToPixel(LatoSegnoLegenda));
    segno->setAutoFillBackground(true);
    QPalette p = segno->palette();
    p.setColor(QPalette::Window, ColoreVb(colore));
    segno->setPalette(p);
    lay->addWidget(segno);
    lay->addWidget(Nuovo<QLabel>(riga, nome), 1);
    return riga;
}

} // namespace

// The page is the QObject parent, so this object is destroyed with the page. Each widget gets its
// geometry in twips, and MostraStato at the end brings the check and enabled states into line with
// Comandi.
PaginaMappa::PaginaMappa(QWidget* pagina) : QObject(pagina), pagina_(pagina)
{
    FrmMapCmd = Nuovo<QGroupBox>(pagina, "FrmMapCmd");
    auto* file = new QHBoxLayout(FrmMapCmd);
    CmdMapOpen = Nuovo<QPushButton>(FrmMapCmd, "CmdMapOpen");
    CmdMapOpen->setText(QStringLiteral("Open"));
    CmdMapSave = Nuovo<QPushButton>(FrmMapCmd, "CmdMapSave");
    CmdMapSave->setText(QStringLiteral("Save"));
    file->addWidget(CmdMapOpen);
    file->addWidget(CmdMapSave);

    FrmMapTuning = Nuovo<QGroupBox>(pagina, "FrmMapTuning");
    auto* cmd = new QVBoxLayout(FrmMapTuning);
    CmdMapRead = Nuovo<QPushButton>(FrmMapTuning, "CmdMapRead");
    ChkAbilAcqVacum = Nuovo<QCheckBox>(FrmMapTuning, "ChkAbilAcqVacum");
    CmdMapCompute = Nuovo<QPushButton>(FrmMapTuning, "CmdMapCompute");
    CmdMapClrGas = Nuovo<QPushButton>(FrmMapTuning, "CmdMapClrGas");
    CmdMapClrPet = Nuovo<QPushButton>(FrmMapTuning, "CmdMapClrPet");
    CmdShpMapMod = Nuovo<QPushButton>(FrmMapTuning, "CmdShpMapMod");
    // The order of addWidget calls is the top-to-bottom order of the buttons in the frame.
    for (QWidget* w : std::initializer_list<QWidget*>{CmdMapRead, ChkAbilAcqVacum, CmdMapCompute, CmdMapClrGas,
                                                      CmdMapClrPet, CmdShpMapMod})
        cmd->addWidget(w);
    auto* giri = Nuovo<QGroupBox>(FrmMapTuning, "FrmRPM");
    auto* layGiri = new QVBoxLayout(giri);
    layGiri->addWidget(Nuovo<QLabel>(giri, "LblShoRpm"));
    CmbShoRpm = Nuovo<QComboBox>(giri, "CmbShoRpm");
    layGiri->addWidget(CmbShoRpm);
    cmd->addWidget(giri);
    cmd->addStretch(1);

    FrmLegendaMap = Nuovo<QGroupBox>(pagina, "FrmLegendaMap");
    auto* legenda = new QVBoxLayout(FrmLegendaMap);
    legenda->addWidget(RigaLegenda(FrmLegendaMap, "LblMapPetrol", ColoreCampioneBnz));
    legenda->addWidget(RigaLegenda(FrmLegendaMap, "LblMapGas", ColoreCampioneGas));

    FrmMap = new GraficoMappa(pagina);
    TxtMapPetrol = Nuovo<QLineEdit>(pagina, "TxtMapPetrol");
    TxtMapPressure = Nuovo<QLineEdit>(pagina, "TxtMapPressure");
    for (QLineEdit* e : {TxtMapPetrol, TxtMapPressure}) {
        e->setReadOnly(true);
        e->setFrame(false);
        e->setFocusPolicy(Qt::NoFocus);
        // Low enough to stay between the frame's top and the chart's top border.
        e->setFixedSize(TwipToPixel(1800), TwipToPixel(270));
    }

    FrmMapCmd->setGeometry(TwipRectToPixel(0, AltoFrmMapCmd, LarghezzaColonna, AltezzaFrmMapCmd));
    FrmMapTuning->setGeometry(TwipRectToPixel(0, AltoFrmMapTuning, LarghezzaColonna, AltezzaFrmMapTuning));
    FrmLegendaMap->setGeometry(TwipRectToPixel(0, AltoFrmLegendaMap, LarghezzaColonna, AltezzaFrmLegendaMap));
    // The chart starts with zero width and height; only Disponi gives it a size.
    FrmMap->setGeometry(TwipRectToPixel(SinistraFrmMap, AltoFrmMap, 0, 0));
    // TxtMapPetrol sits 60 twips right of and 30 twips below the chart's corner, and Disponi never
    // moves it. TxtMapPressure is placed only by Disponi.
    TxtMapPetrol->move(TwipToPixel(SinistraFrmMap + 60), TwipToPixel(AltoFrmMap + 30));
    // The smallest page that holds the column beside a chart (see Disponi).
    pagina->setMinimumSize(TwipToPixel(LarghezzaColonna + 225 + 450 + SinistraFrmMap + LarghezzaMinimaGrafico),
                           TwipToPixel(AltoFrmLegendaMap + AltezzaFrmLegendaMap + 120));

    connect(ChkAbilAcqVacum, &QCheckBox::clicked, this, &PaginaMappa::ChkAbilAcqVacum_Click);
    connect(CmdMapRead, &QPushButton::clicked, this, &PaginaMappa::CmdMapRead_Click);
    connect(CmdMapClrGas, &QPushButton::clicked, this, &PaginaMappa::CmdMapClrGas_Click);
    connect(CmdMapClrPet, &QPushButton::clicked, this, &PaginaMappa::CmdMapClrPet_Click);
    connect(CmdShpMapMod, &QPushButton::clicked, this, &PaginaMappa::CmdShpMapMod_Click);
    connect(CmdMapCompute, &QPushButton::clicked, this, &PaginaMappa::CmdMapCompute_Click);
    connect(CmdMapOpen, &QPushButton::clicked, this, &PaginaMappa::CmdMapOpen_Click);
    connect(CmdMapSave, &QPushButton::clicked, this, &PaginaMappa::CmdMapSave_Click);
    MostraStato();
}

// The layout is computed in twips from the page's size and the command column's width. The three
// frames then move sideways only, keeping their y. After that the chart's variables and grid are
// rebuilt for the frame's new size, and the title box is placed. Setting RidisegnaMappa before
// AggiornaMappa(false) makes PlottaMatricePuntiMap run once for the new size.
void PaginaMappa::Disponi()
{
    const LayoutMappa l = CalcolaLayoutMappa(PixelToTwip(pagina_->width()), PixelToTwip(pagina_->height()),
                                             PixelToTwip(FrmMapCmd->width()));
    const int sinistra = TwipToPixel(l.SinistraComandi);
    for (QWidget* f : std::initializer_list<QWidget*>{FrmMapCmd, FrmMapTuning, FrmLegendaMap})
        f->move(sinistra, f->y());
    FrmMap->resize(TwipToPixel(l.LarghezzaFrmMap), TwipToPixel(l.AltezzaFrmMap));

    // The chart for the frame's new size.
    InizVarMap(GraficoMap, int(PixelToTwip(FrmMap->width())), int(PixelToTwip(FrmMap->height())));
    FrmMap->DisponiGrigliaMap();
    // The title box as wide as its text, and clear of the X labels.
    TxtMapPressure->setFixedWidth(TxtMapPressure->fontMetrics().horizontalAdvance(TxtMapPressure->text()) + 12);
    const QRect f = FrmMap->geometry();
    const PosizioneTwip titolo =
        PosizioneTitoloMap(QRectF(PixelToTwip(f.x()), PixelToTwip(f.y()), PixelToTwip(f.width()),
                                  PixelToTwip(f.height())),
                           QSizeF(PixelToTwip(TxtMapPressure->width()), PixelToTwip(TxtMapPressure->height())),
                           FrmMap->RettangoliEtichetteX());
    TxtMapPressure->move(TwipToPixel(titolo.Left), TwipToPixel(titolo.Top));
    // Both boxes overlap the chart, so they are raised above it again after it is resized.
    TxtMapPressure->raise();
    TxtMapPetrol->raise();
    RidisegnaMappa = true;
    AggiornaMappa(false);
}

// The flag is cleared first, so each layout or map update that sets it gives exactly one
// rescale-and-place pass.
void PaginaMappa::PlottaMatricePuntiMap()
{
    if (!RidisegnaMappa)
        return;
    RidisegnaMappa = false;
    CalcolaPassoScalaMappa();
    FrmMap->PosizionaCampioni();
}

// MaxYMappaPerCampioni gives the Y maximum the current petrol and gas samples need. When it equals
// the present maximum, the grid is left as it is and not rebuilt.
void PaginaMappa::CalcolaPassoScalaMappa()
{
    const double massimo = MaxYMappaPerCampioni(GraficoMap.MaxYMap, Y_TinjBnz, Y_TinjGas);
    if (massimo == GraficoMap.MaxYMap)
        return;
    ImpostaMaxYMap(GraficoMap, massimo);
    FrmMap->DisponiGrigliaMap();
}

// The live point is computed from the vacuum reading and the given mean petrol time, scaled
// against the chart's current X and Y maxima.
void PaginaMappa::VisualizzaPuntoInjTimeMap(double tempoMedioBnz)
{
    FrmMap->PosizionaPuntoLive(
        ValorePuntoLiveMappa(DatiRT.Vacuum, tempoMedioBnz, GraficoMap.MaxXMap, GraficoMap.MaxYMap));
}

// The check box is set only when it differs from Comandi.AutoTuning. Read and the RPM combo share
// one enable flag.
void PaginaMappa::MostraStato()
{
    if (ChkAbilAcqVacum->isChecked() != Comandi.AutoTuning)
        ChkAbilAcqVacum->setChecked(Comandi.AutoTuning);
    CmdMapRead->setEnabled(Comandi.LetturaAbilitata);
    CmbShoRpm->setEnabled(Comandi.LetturaAbilitata);
    CmdMapCompute->setEnabled(Comandi.ComputeAbilitato);
}

// The wait cursor stays for the action plus a blocking 250000 µs (250 ms) wait before it is
// restored.
void PaginaMappa::ConClessidra(const std::function<void()>& azione)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    azione();
    AttesaMicrosecondi(250000);
    QApplication::restoreOverrideCursor();
}

// With no hook installed, a marker change does nothing.
void PaginaMappa::Marcatori()
{
    if (MarcatoriCambiati)
        MarcatoriCambiati();
}

// While the page is busy the click is dropped before Comandi or MostraStato run.
void PaginaMappa::ChkAbilAcqVacum_Click()
{
    if (Occupata())
        return;
    Comandi.ChkAbilAcqVacum_Click(ChkAbilAcqVacum->isChecked());
    MostraStato();
}

void PaginaMappa::CmdMapRead_Click() { Comandi.CmdMapRead_Click(); }

// Markers are refreshed only when Comandi reports that the chosen RPM row changed something.
void PaginaMappa::CmbShoRpm_Click()
{
    if (Occupata())
        return;
    ConClessidra([this] {
        if (Comandi.CmbShoRpm_Click(CmbShoRpm->currentIndex()))
            Marcatori();
    });
}

void PaginaMappa::CmdMapClrGas_Click()
{
    ConClessidra([this] {
        Comandi.CmdMapClrGas_Click();
        Marcatori();
    });
}

void PaginaMappa::CmdMapClrPet_Click()
{
    ConClessidra([this] {
        Comandi.CmdMapClrPet_Click();
        Marcatori();
    });
}

void PaginaMappa::CmdShpMapMod_Click()
{
    ConClessidra([this] {
        Comandi.NascondiShpMapMod();
        Marcatori();
    });
}

void PaginaMappa::CmdMapCompute_Click()
{
    ConClessidra([this] { AggiornaMappa(true); });
}

// compute is true only from the Compute button, and only then are the markers refreshed. Disponi
// and file opening pass false.
void PaginaMappa::AggiornaMappa(bool compute)
{
    Comandi.AggiornaMappa(compute, VistaEsperto);
    MostraStato();
    PlottaMatricePuntiMap();
    if (compute)
        Marcatori();
}

// A missing dialog hook gives an empty name, which is passed to ApriFileMappa as it is. The
// watchdog send is reloaded after the modal dialog. The map is re-plotted here only while the link
// state is ComChiuso or ComFermo.
void PaginaMappa::CmdMapOpen_Click()
{
    const QString nome = DialogoFile ? DialogoFile(false) : QString();
    if (ObjComm)
        ObjComm->LoadWDogSend();
    // The scale starts again from 8 ms only for a file that was loaded: a
    // refused one leaves samples and scale as they were.
    if (!ComandiMappa::ApriFileMappa(nome))
        return;
    ImpostaMaxYMap(GraficoMap, MaxYMappaMinimo);
    FrmMap->DisponiGrigliaMap();
    if (ObjComm && (ObjComm->ComState == ComChiuso || ObjComm->ComState == ComFermo))
        AggiornaMappa(false);
}

// Pending events are handled once before the save dialog opens. An empty name, when there is no
// dialog hook, still goes to SalvaFileMappa.
void PaginaMappa::CmdMapSave_Click()
{
    waiter().processOnce();
    const QString nome = DialogoFile ? DialogoFile(true) : QString();
    if (ObjComm)
        ObjComm->LoadWDogSend();
    ComandiMappa::SalvaFileMappa(nome);
}
