/*
 * The expert settings window: a password row that, by the level the password gives, opens one
 * frame of compensation, sensor, pre-injection and rpm settings, or that frame plus a second one
 * with the ECU's run/slave switch and two commutation timings. Each user change writes its field
 * into Blk2DaScrivere, Blk3DaScrivere or Blk5DaScrivere and sets that block's RitardoScrittura
 * delay to 1.0; the window itself sends nothing. A timer calls SeguiValori every
 * PeriodoSeguiValori and each window activation calls Aggiorna; both show the ECU's blocks with
 * pending edits merged in, with RiempimentoInCorso set so the user-change handlers ignore what the
 * refresh does. Captions come from the "[FrmSetExpert]" text section; the columns then widen to
 * fit them, and a layout file may move the controls, refused when a level would not fit the
 * screen. Handlers that open a question guard themselves with a QPointer and cancellazione_, so an
 * answer that arrives after the window closed is dropped.
 */
#include "service/FrmSetExpert.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "requests/DomandaPerEcu.h"
#include "service/LayoutExpert.h"
#include "service/LogicaExpert.h"
#include "service/TestiPropri.h"
#include "service/TestiSezione.h"
#include "service/WindowUtils.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"
#include "util/TestiTradotti.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Window title used when the translated title comes back empty.
const QString TitoloDesign = QStringLiteral("SETTING");
// Indispensabili also uses this size as the rectangle that the password box must stay inside.
constexpr int LarghezzaBloccata = 3555; // twips: the password row only
constexpr int AltezzaBloccata = 1050;
constexpr quint32 ColoreModificato = 0x00FFFF; // yellow, 0xBBGGRR
constexpr quint32 ColoreSistemaFinestra = 0x80000005;
// The section holds this many entries; captions use indices up to 22, and entries 13 and 14 are
// the hour-counter texts.
constexpr int NumVociExpert = 23; // the window's entries after its section marker
// Returned by VoceDidascalia for controls without a caption entry; those controls keep the text
// they were built with.
constexpr int NessunaVoce = -1;
// The most minutes a work counter shows as hours (a word with its top bit
// set is an erased counter).
constexpr double MinutiContatoreMassimi = 2147483647.0;

// Pixels to twips, truncated toward zero; DimensioneLivello does its arithmetic in twips.
int Twip(int pixel) { return int(PixelToTwip(pixel)); }

// Returns nothing when no item is selected (index -1) or when the text is not a number in the
// system format, so callers then store nothing.
std::optional<double> NumeroVoce(const QComboBox* c)
{
    double v = 0.0;
    if (c->currentIndex() < 0 || !StringaSistemaToDouble(c->currentText(), &v))
        return std::nullopt;
    return v;
}

// Items and selection are replaced with the box's signals blocked; an index of -1 leaves nothing
// selected.
void Riempi(QComboBox* c, const QStringList& voci, int indice)
{
    const QSignalBlocker blocco(c);
    c->clear();
    c->addItems(voci);
    c->setCurrentIndex(indice);
}

// The items in order, so a freshly built list can be compared with what is shown.
QStringList Voci(const QComboBox* c)
{
    QStringList voci;
    for (int i = 0; i < c->count(); ++i)
        voci.append(c->itemText(i));
    return voci;
}

// A list that already holds these items only has its selection set, and only
// when it differs: a list the user has open stays as it is.
void Mostra(QComboBox* c, const QStringList& voci, int indice)
{
    if (Voci(c) != voci) {
        Riempi(c, voci, indice);
    } else if (c->currentIndex() != indice) {
        const QSignalBlocker blocco(c);
        c->setCurrentIndex(indice);
    }
}

// Acts only on a real difference, with signals blocked; setChecked does not emit clicked, so no
// stored field changes.
void Spunta(QCheckBox* c, bool spuntata)
{
    if (c->isChecked() == spuntata)
        return;
    const QSignalBlocker blocco(c);
    c->setChecked(spuntata);
}

// The 1 or 0 that is written into the blocks' flag fields.
uint8_t Stato(const QCheckBox* c) { return c->isChecked() ? 1 : 0; }

// The picture of the RUN/SLAVE button: two arrows that swap.
QIcon IconaCambioStato(int lato)
{
    // Draws on a transparent square: a green arrow in the upper part pointing right and a red one
    // lower down pointing left, with margins of 18% and tips of 14% of the side. For lato 40 the
    // lines run from x 7.2 to 32.8, at y 14.4 and 25.6.
    QPixmap pm(lato, lato);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double m = lato * 0.18, y1 = lato * 0.36, y2 = lato * 0.64, punta = lato * 0.14;
    p.setPen(QPen(QColor(20, 110, 40), lato / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(m, y1), QPointF(lato - m, y1));
    p.drawLine(QPointF(lato - m, y1), QPointF(lato - m - punta, y1 - punta));
    p.setPen(QPen(QColor(190, 40, 30), lato / 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(lato - m, y2), QPointF(m, y2));
    p.drawLine(QPointF(m, y2), QPointF(m + punta, y2 + punta));
    return QIcon(pm);
}

} // namespace

// Order matters: controls exist before captions load, captions load before AdattaColonneAiTesti
// measures them, and the layout file is applied to the widened positions. Only after that is the
// window locked and shrunk.
FrmSetExpert::FrmSetExpert(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmSetExpert"));
    // The dialog deletes itself on close; the QPointer checks in the handlers rely on this.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TitoloDesign);
    Costruisci();
    timerValori_ = new QTimer(this);
    timerValori_->setInterval(PeriodoSeguiValori);
    connect(timerValori_, &QTimer::timeout, this, [this] { SeguiValori(); });
    timerValori_->start();
    CaricaTestiExpert();
    AdattaColonneAiTesti();
    LayoutExpertDaFile();
    // The window starts locked: an empty password box and both frames hidden, whatever the layout
    // file set.
    TxtPw->clear();
    FrmExp->hide();
    FrmTrueExpert->hide();
    // The locked size replaces any size the layout left; Sblocca resizes on unlock.
    setFixedSize(TwipToPixel(LarghezzaBloccata), TwipToPixel(AltezzaBloccata));
    CentraForm(this);
}

// Builds each control at a fixed pixel position, records it in controlli_ in creation order, and
// connects user actions to the pending blocks.
void FrmSetExpert::Costruisci()
{
    // Positions in pixels inside the parent (15 twips each).
    auto metti = [this](QWidget* w, const char* nome, int x, int y, int l, int a) {
        // The object name is how captions, the layout file and findChild locate the control.
        w->setObjectName(QString::fromLatin1(nome));
        w->setGeometry(x, y, l, a);
        // controlli_ keeps creation order; VerificaLivelli finds the two frames by their index in
        // this list.
        controlli_.append(w);
    };
    auto etichetta = [&](QWidget* padre, const char* nome, const char* testo, int x, int y, int l, int a = 20) {
        auto* w = new QLabel(QString::fromUtf8(testo), padre);
        w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        metti(w, nome, x, y, l, a);
        return w;
    };
    auto spunta = [&](QWidget* padre, const char* nome, const char* testo, int x, int y, int l) {
        auto* w = new QCheckBox(QString::fromUtf8(testo), padre);
        metti(w, nome, x, y, l, 20);
        return w;
    };
    auto combo = [&](QWidget* padre, const char* nome, int x, int y, int l) {
        auto* w = new QComboBox(padre);
        w->setMaxVisibleItems(12);
        metti(w, nome, x, y, l, 22);
        return w;
    };
    auto cornice = [&](QWidget* padre, const char* nome, int x, int y, int l, int a) {
        auto* w = new QGroupBox(padre);
        metti(w, nome, x, y, l, a);
        return w;
    };

    LblPw = etichetta(this, "LblPw", "Password", 8, 12, 62);
    TxtPw = new QLineEdit(this);
    TxtPw->setEchoMode(QLineEdit::Password);
    TxtPw->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    metti(TxtPw, "TxtPw", 72, 10, 154, 22);

    // FrmExp is shown at levels 1 and 2; FrmTrueExpert, built below, is shown only at level 2.
    FrmExp = cornice(this, "FrmExp", 8, 40, 456, 310);
    // The grouping frames first, so that the controls lie over them.
    cornice(FrmExp, "Frame1", 4, 8, 216, 86);
    cornice(FrmExp, "Frame2", 4, 98, 216, 58);
    cornice(FrmExp, "Frame3", 4, 160, 216, 86);
    cornice(FrmExp, "Frame4", 4, 250, 216, 54);
    cornice(FrmExp, "Frame5", 226, 8, 226, 60);
    cornice(FrmExp, "Frame6", 226, 72, 226, 60);
    cornice(FrmExp, "Frame7", 226, 136, 226, 86);
    cornice(FrmExp, "Frame8", 226, 226, 226, 78);

    ChkAbilComp = spunta(FrmExp, "ChkAbilComp", "Compensazione Volumetrica", 12, 14, 204);
    LblPressVo = etichetta(FrmExp, "LblPressVo", "Pres. Vo (mbar)", 12, 40, 118);
    CmbpressVolRef = combo(FrmExp, "CmbpressVolRef", 134, 39, 80);
    LblTempVo = etichetta(FrmExp, "LblTempVo", "Temp. Vo (°C)", 12, 66, 118);
    CmbtempVolRef = combo(FrmExp, "CmbtempVolRef", 134, 65, 80);

    ChkAbilCompRpm = spunta(FrmExp, "ChkAbilCompRpm", "Compensa rpm", 12, 104, 204);
    ChkMaxPower = spunta(FrmExp, "ChkMaxPower", "Max power", 12, 130, 118);
    CmbMaxPowerSoh = combo(FrmExp, "CmbMaxPowerSoh", 134, 129, 80);

    ChkMinRpmAbil = spunta(FrmExp, "ChkMinRpmAbil", "Min power", 12, 166, 204);
    LblMinPowerSoh = etichetta(FrmExp, "LblMinPowerSoh", "Min RPM Hight", 12, 192, 118);
    CmbRpmHight = combo(FrmExp, "CmbRpmHight", 134, 191, 80);
    LblMinPowerSol = etichetta(FrmExp, "LblMinPowerSol", "Min RPM Low", 12, 218, 118);
    CmbRpmLow = combo(FrmExp, "CmbRpmLow", 134, 217, 80);

    // Starts empty; AggiornaOre fills it from the work counters.
    LblTimeWork = etichetta(FrmExp, "LblTimeWork", "", 12, 256, 146, 42);
    CmdClearHoursCnt = new QPushButton(QStringLiteral("Erase"), FrmExp);
    metti(CmdClearHoursCnt, "CmdClearHoursCnt", 160, 264, 54, 26);

    LblTempSens = etichetta(FrmExp, "LblTempSens", "Temper. sensor", 234, 16, 114);
    CmbTypSensTemp = combo(FrmExp, "CmbTypSensTemp", 350, 15, 96);
    LblPressSens = etichetta(FrmExp, "LblPressSens", "Pressure sensor", 234, 42, 114);
    CmbTypSensMap = combo(FrmExp, "CmbTypSensMap", 350, 41, 96);

    LblSafetyCar = etichetta(FrmExp, "LblSafetyCar", "Diagnosis Inj", 234, 80, 114);
    CmbSafetyCar = combo(FrmExp, "CmbSafetyCar", 350, 79, 96);
    LblSogliaInj = etichetta(FrmExp, "LblSogliaInj", "Microinj time (ms)", 234, 106, 114);
    CmbBadBit = combo(FrmExp, "CmbBadBit", 350, 105, 96);

    LblValuePreInj = etichetta(FrmExp, "LblValuePreInj", "Preinj. Time (ms)", 234, 144, 114);
    CmbValuePreInj = combo(FrmExp, "CmbValuePreInj", 350, 143, 96);
    LblTemperUnderPreInj = etichetta(FrmExp, "LblTemperUnderPreInj", "Preinj.Temper (°c)", 234, 170, 114);
    CmbTemperUnderPreInj = combo(FrmExp, "CmbTemperUnderPreInj", 350, 169, 96);
    LblDefTimeSovra = etichetta(FrmExp, "LblDefTimeSovra", "Preinj. Period (s)", 234, 196, 114);
    CmbDefTimeSovra = combo(FrmExp, "CmbDefTimeSovra", 350, 195, 96);

    ChkSingleChComm = spunta(FrmExp, "ChkSingleChComm", "Semi sequential control", 234, 234, 212);

    FrmTrueExpert = cornice(this, "FrmTrueExpert", 472, 40, 200, 310);
    // A text-less button that carries only the drawn arrows.
    CmdChangeStatoEcu = new QPushButton(FrmTrueExpert);
    CmdChangeStatoEcu->setIcon(IconaCambioStato(40));
    CmdChangeStatoEcu->setIconSize(QSize(40, 40));
    metti(CmdChangeStatoEcu, "CmdChangeStatoEcu", 10, 14, 52, 52);
    LblStatoEcu = etichetta(FrmTrueExpert, "LblStatoEcu", "Stato Ecu", 70, 30, 124);
    // The two check boxes in this frame have no text of their own; the labels beside them carry
    // the captions.
    ChknotOsservaRpm = spunta(FrmTrueExpert, "ChknotOsservaRpm", "", 10, 82, 20);
    LblnotOsservaRpm = etichetta(FrmTrueExpert, "LblnotOsservaRpm", "notOsservaRpm", 32, 82, 162);
    ChkversoComm = spunta(FrmTrueExpert, "ChkversoComm", "", 10, 108, 20);
    LblversoComm = etichetta(FrmTrueExpert, "LblversoComm", "versoComm", 32, 108, 162);
    Lblsoh_Tfra_Comm = etichetta(FrmTrueExpert, "Lblsoh_Tfra_Comm", "soh_Tfra_Comm  (x 8 uS)", 10, 142, 184);
    Txtsoh_Tfra_Comm = new QLineEdit(FrmTrueExpert);
    metti(Txtsoh_Tfra_Comm, "Txtsoh_Tfra_Comm", 10, 164, 90, 22);
    LblSoh_Ton_Comm = etichetta(FrmTrueExpert, "LblSoh_Ton_Comm", "Soh_Ton_Comm (x 8 uS)", 10, 198, 184);
    TxtSoh_Ton_Comm = new QLineEdit(FrmTrueExpert);
    metti(TxtSoh_Ton_Comm, "TxtSoh_Ton_Comm", 10, 220, 90, 22);

    // Labels and frames never take focus; every other control takes it by tab and by click.
    for (QWidget* w : controlli_)
        w->setFocusPolicy(qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) ? Qt::NoFocus : Qt::StrongFocus);
    // The filter catches Enter in these three boxes: the password box unlocks, and the timing
    // boxes store their value.
    for (QLineEdit* box : {TxtPw, Txtsoh_Tfra_Comm, TxtSoh_Ton_Comm})
        box->installEventFilter(this);

    // User changes: check boxes by click, combo boxes by activation.
    auto suSpunta = [this](QCheckBox* c, auto scrivi) {
        // clicked comes only from the user, not from setChecked; RiempimentoInCorso also drops
        // clicks that arrive while a fill is running.
        connect(c, &QCheckBox::clicked, this, [this, c, scrivi] {
            if (RiempimentoInCorso)
                return;
            scrivi(Stato(c));
        });
    };
    // Volumetric compensation is stored as element 6 of block 3's SoglieLivello, the array whose
    // elements 1..4 hold the level thresholds.
    suSpunta(ChkAbilComp, [](uint8_t s) { Blk3DaScrivere.SoglieLivello[6] = s; RitardoScritturaBlk3 = 1.0; });
    suSpunta(ChkAbilCompRpm, [](uint8_t s) { Blk2DaScrivere.AbilCompRpm = s; RitardoScritturaBlk2 = 1.0; });
    suSpunta(ChkMaxPower, [](uint8_t s) { Blk3DaScrivere.MaxPower = s; RitardoScritturaBlk3 = 1.0; });
    suSpunta(ChkMinRpmAbil, [](uint8_t s) { Blk5DaScrivere.MinRpmAbil = s; RitardoScritturaBlk5 = 1.0; });
    suSpunta(ChknotOsservaRpm, [](uint8_t s) { Blk5DaScrivere.notOsservaRpm = s; RitardoScritturaBlk5 = 1.0; });
    suSpunta(ChkversoComm, [](uint8_t s) { Blk5DaScrivere.versoComm = s; RitardoScritturaBlk5 = 1.0; });
    // Has its own handler because the change is refused while the ignition key is on.
    connect(ChkSingleChComm, &QCheckBox::clicked, this, [this] { ChkSingleChComm_Click(); });

    auto suScelta = [this](QComboBox* c, auto scrivi) {
        // activated fires only on a user choice, including re-choosing the current item, which
        // stores it again; a negative index is ignored.
        connect(c, &QComboBox::activated, this, [this, c, scrivi](int indice) {
            if (RiempimentoInCorso || indice < 0)
                return;
            scrivi(c, indice);
        });
    };
    // A combo item stored as a number: an item that is not one stores nothing.
    auto numero = [](double& campo, double& ritardo) {
        // Captures the global field and delay by reference, so the handler writes the pending
        // block itself.
        return [&campo, &ritardo](QComboBox* c, int) {
            if (const auto v = NumeroVoce(c)) {
                campo = *v;
                ritardo = 1.0;
            }
        };
    };
    suScelta(CmbMaxPowerSoh, numero(Blk3DaScrivere.MaxPowerSoh, RitardoScritturaBlk3));
    suScelta(CmbpressVolRef, numero(Blk3DaScrivere.PressVolRef, RitardoScritturaBlk3));
    suScelta(CmbtempVolRef, numero(Blk3DaScrivere.TempVolRef, RitardoScritturaBlk3));
    suScelta(CmbDefTimeSovra, numero(Blk5DaScrivere.DefTimeSovra, RitardoScritturaBlk5));
    suScelta(CmbValuePreInj, numero(Blk5DaScrivere.ValuePreInj, RitardoScritturaBlk5));
    suScelta(CmbTemperUnderPreInj, numero(Blk5DaScrivere.TemperUnderPreInj, RitardoScritturaBlk5));
    // The item's index is the sensor code that gets stored.
    suScelta(CmbTypSensTemp, [](QComboBox*, int i) {
        Blk3DaScrivere.TypSensTemp = uint8_t(i);
        RitardoScritturaBlk3 = 1.0;
    });
    // Only indices 0..2 are stored as codes, the same range MostraValori can select.
    suScelta(CmbTypSensMap, [](QComboBox*, int i) {
        if (i <= 2)
            Blk3DaScrivere.TypSensMap = uint8_t(i);
        RitardoScritturaBlk3 = 1.0;
    });
    // Item 0 stores 0 and item 1 stores 1; MostraValori shows any non-zero value as item 1.
    suScelta(CmbSafetyCar, [](QComboBox*, int i) {
        Blk3DaScrivere.SafetyCar = int16_t(i);
        RitardoScritturaBlk3 = 1.0;
    });
    // BadBitDaVoce converts the item's number into the stored code; MostraValori shows code n as
    // item n-1 for n from 1 to 25.
    suScelta(CmbBadBit, [](QComboBox* c, int) {
        if (const auto v = NumeroVoce(c)) {
            Blk3DaScrivere.BadBit = uint8_t(BadBitDaVoce(*v));
            RitardoScritturaBlk3 = 1.0;
        }
    });
    // The two rpm handlers keep the low index from going above the high one.
    suScelta(CmbRpmHight, [this](QComboBox*, int) { CmbRpmHight_Click(); });
    suScelta(CmbRpmLow, [this](QComboBox*, int) { CmbRpmLow_Click(); });

    // Typing only colours the box as modified; the value is stored on Enter, by InvioSoh.
    for (QLineEdit* box : {Txtsoh_Tfra_Comm, TxtSoh_Ton_Comm})
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            if (!RiempimentoInCorso)
                ColoraSoh(box, true);
        });
    connect(CmdClearHoursCnt, &QPushButton::clicked, this, [this] { CmdClearHoursCnt_Click(); });
    connect(CmdChangeStatoEcu, &QPushButton::clicked, this, [this] { CmdChangeStatoEcu_Click(); });
}

namespace {

// Negative and different from NessunaVoce, so it cannot be mistaken for a section index.
constexpr int VoceSensorePressione = -2; // captioned by the program's own text

// The entry after the window's section marker that captions a control (0:
// the first); VoceSensorePressione, or NessunaVoce for a control not
// captioned so.
int VoceDidascalia(const QString& controllo)
{
    // Entries 13 and 14 are missing from this table because they are the hour-counter texts;
    // LblPressSens takes the program's own text instead.
    static const std::pair<const char*, int> didascalie[] = {
        {"ChkAbilComp", 0},     {"LblTempVo", 1},        {"LblPressVo", 2},           {"ChkMinRpmAbil", 3},
        {"LblMinPowerSol", 4},  {"LblMinPowerSoh", 5},   {"ChkMaxPower", 6},          {"ChkAbilCompRpm", 7},
        {"LblTempSens", 8},     {"LblValuePreInj", 9},   {"LblTemperUnderPreInj", 10}, {"LblDefTimeSovra", 11},
        {"LblSogliaInj", 12},   {"CmdClearHoursCnt", 15}, {"LblnotOsservaRpm", 16},   {"LblversoComm", 17},
        {"ChkSingleChComm", 18}, {"Lblsoh_Tfra_Comm", 19}, {"LblSoh_Ton_Comm", 20},   {"LblSafetyCar", 21},
        {"LblStatoEcu", 22},
    };
    if (controllo == QLatin1String("LblPressSens"))
        return VoceSensorePressione;
    for (const auto& d : didascalie)
        if (controllo == QLatin1String(d.first))
            return d.second;
    return NessunaVoce;
}

} // namespace

// Reads the section once and passes it to Didascalia, so it is not read again for each control.
void FrmSetExpert::CaricaTestiExpert()
{
    // The title in capitals, from the main window's "Setting" (the entry
    // that follows the end of the ECU error texts by 25).
    const QString titolo = TestiSezione(QStringLiteral("[END_ERROR_ECU]"), 25).value(24).toUpper();
    setWindowTitle(titolo.isEmpty() ? TitoloDesign : titolo);
    const QStringList t = TestiSezione(QStringLiteral("[FrmSetExpert]"), NumVociExpert);
    // Only controls with a caption entry are changed; labels and buttons (check boxes included)
    // receive the text.
    for (QWidget* w : controlli_) {
        if (VoceDidascalia(w->objectName()) == NessunaVoce)
            continue;
        const QString testo = Didascalia(w->objectName(), t);
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(testo);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(testo);
    }
    // The hour-counter texts that AggiornaOre and the width estimate in AdattaColonneAiTesti use;
    // they are loaded before either runs.
    testoMinutiLavoro1_ = t[13];
    testoMinutiLavoro2_ = t[14];
}

// With no list given, reads the section itself, so a caption can be asked for without the window's
// texts loaded; value() returns an empty string for a missing entry.
QString FrmSetExpert::Didascalia(const QString& controllo, const QStringList& voci)
{
    const int voce = VoceDidascalia(controllo);
    if (voce == VoceSensorePressione)
        return TestoPropri(TestoProprio::ExpertSensorePressione);
    if (voce == NessunaVoce)
        return {};
    return (voci.isEmpty() ? TestiSezione(QStringLiteral("[FrmSetExpert]"), NumVociExpert) : voci).value(voce);
}

// Measures how far the widest caption of each column overflows its control (sx on the left, dx on
// the right). It widens those captions and their frames, moves the combos beside them right,
// shifts the whole right column by sx, and grows FrmExp and moves FrmTrueExpert by sx+dx. Growth
// is never negative and is measured against the current widths, so a language with shorter texts
// leaves the widths as they are.
void FrmSetExpert::AdattaColonneAiTesti()
{
    auto serve = [](QWidget* w) {
        if (auto* c = qobject_cast<QCheckBox*>(w))
            return c->sizeHint().width();
        const auto* l = static_cast<QLabel*>(w);
        // A label needs its text width plus 2 px; a check box needs its size hint, which includes
        // the indicator.
        return l->fontMetrics().size(0, l->text()).width() + 2;
    };
    // 0 when every caption fits; a caption needing 130 px in a 118 px label gives 12.
    auto crescita = [&](std::initializer_list<QWidget*> didascalie) {
        int d = 0;
        for (QWidget* w : didascalie)
            d = std::max(d, serve(w) - w->width());
        return d;
    };
    auto allarga = [](std::initializer_list<QWidget*> ws, int d) {
        for (QWidget* w : ws)
            w->resize(w->width() + d, w->height());
    };
    auto sposta = [](std::initializer_list<QWidget*> ws, int d) {
        for (QWidget* w : ws)
            w->move(w->x() + d, w->y());
    };
    // The grouping frames, found by name among FrmExp's children.
    auto cornice = [this](int n) { return FrmExp->findChild<QGroupBox*>(QStringLiteral("Frame%1").arg(n)); };

    // Left column: captions, then their combo boxes; and the hour counters'
    // caption at its longest (eight digits each), beside the erase button as
    // wide as its text.
    const int bottone = CmdClearHoursCnt->fontMetrics().horizontalAdvance(CmdClearHoursCnt->text()) + 12;
    // The label's width at both counters' largest minutes, the widest text it can show.
    const int oreMassime =
        LblTimeWork->fontMetrics()
            .size(0, TestoOreLavoro(testoMinutiLavoro1_, testoMinutiLavoro2_, MinutiContatoreMassimi,
                                    MinutiContatoreMassimi))
            .width()
        + 2;
    // Takes the larger of the caption overflow and the hour text's overflow of what LblTimeWork
    // keeps once the erase button grows into it. For example, with a 146 px label and a button
    // needing 60 px in 54 px, the label keeps 140, so a 170 px text gives 30.
    const int sx = std::max(crescita({LblPressVo, LblTempVo, ChkMaxPower, LblMinPowerSoh, LblMinPowerSol}),
                            oreMassime - (LblTimeWork->width() - std::max(0, bottone - CmdClearHoursCnt->width())));
    // Right column, whose left edge moves by sx.
    const int dx = crescita({LblTempSens, LblPressSens, LblSafetyCar, LblSogliaInj, LblValuePreInj,
                             LblTemperUnderPreInj, LblDefTimeSovra});
    // Everything in FrmExp at or right of Frame5's left edge is the right column, and it moves by
    // sx before its own growth.
    const int limiteDestra = cornice(5)->x();
    for (QWidget* w : FrmExp->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->x() >= limiteDestra)
            w->move(w->x() + sx, w->y());
    allarga({LblPressVo, LblTempVo, ChkMaxPower, LblMinPowerSoh, LblMinPowerSol, ChkAbilComp, ChkAbilCompRpm,
             ChkMinRpmAbil, LblTimeWork, cornice(1), cornice(2), cornice(3), cornice(4)},
            sx);
    sposta({CmbpressVolRef, CmbtempVolRef, CmbMaxPowerSoh, CmbRpmHight, CmbRpmLow, CmdClearHoursCnt}, sx);
    allarga({LblTempSens, LblPressSens, LblSafetyCar, LblSogliaInj, LblValuePreInj, LblTemperUnderPreInj,
             LblDefTimeSovra, ChkSingleChComm, cornice(5), cornice(6), cornice(7), cornice(8)},
            dx);
    sposta({CmbTypSensTemp, CmbTypSensMap, CmbSafetyCar, CmbBadBit, CmbValuePreInj, CmbTemperUnderPreInj,
            CmbDefTimeSovra},
           dx);
    // FrmExp widens by both growths, and FrmTrueExpert beside it moves right by the same amount.
    allarga({FrmExp}, sx + dx);
    sposta({FrmTrueExpert}, sx + dx);

    // The erase button as wide as its text, growing to the left over the
    // hour counters' label.
    if (const int g = bottone - CmdClearHoursCnt->width(); g > 0) {
        // The button grows leftward by g and the label shrinks by g, which sx already allowed for.
        CmdClearHoursCnt->setGeometry(CmdClearHoursCnt->x() - g, CmdClearHoursCnt->y(), bottone,
                                      CmdClearHoursCnt->height());
        allarga({LblTimeWork}, -g);
    }
}

// Passes the controls, the control that must stay reachable, and a check of both levels. Because
// this runs at construction and at each unlock to level 1, a refusal is reported only once per
// window.
void FrmSetExpert::LayoutExpertDaFile()
{
    const RifiutoLayout rifiuto = ::LayoutExpertDaFile(
        controlli_, Indispensabili(), [this](const QList<PosizioneLayout>& p) { return VerificaLivelli(p); });
    if (!rifiuto || layoutRifiutatoDetto_)
        return;
    layoutRifiutatoDetto_ = true;
    MostraMessaggio(TestoRifiutoLayout(rifiuto, PercorsoLayoutExpert()), windowTitle(), MsgIcon::Warning,
                    MsgButtons::Ok);
}

// The only control that must lie within the locked window's rectangle, so the password can always
// be typed.
QList<ControlloIndispensabile> FrmSetExpert::Indispensabili() const
{
    // The password box inside the locked window.
    return {{TxtPw, QRect(0, 0, TwipToPixel(LarghezzaBloccata), TwipToPixel(AltezzaBloccata))}};
}

// For levels 1 and 2, builds the window size that the proposed frame positions give, centres it
// with the window's margins on the screen, and asks VerificaLivelloLayout whether it fits the
// available area. The first refusal is returned; with no screen there is no refusal.
RifiutoLayout FrmSetExpert::VerificaLivelli(const QList<PosizioneLayout>& posizioni) const
{
    QScreen* schermo = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!schermo)
        return {};
    // The title bar and borders the window has, or, before it was first
    // shown, at least a title bar.
    const QRect interno = geometry(), esterno = frameGeometry();
    QMargins margini(interno.left() - esterno.left(), interno.top() - esterno.top(),
                     esterno.right() - interno.right(), esterno.bottom() - interno.bottom());
    // Before the first show, geometry and frameGeometry can coincide and give zero margins, so a
    // title bar's height is assumed.
    if (margini.top() <= 0)
        margini.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));

    // posizioni is read at these indices, so it must follow controlli_'s order.
    const int exp = int(controlli_.indexOf(FrmExp)), vero = int(controlli_.indexOf(FrmTrueExpert));
    QList<LivelloLayout> livelli(2);
    // Level 1 has FrmExp shown and FrmTrueExpert hidden; level 2 has both frames and every control
    // visible.
    livelli[0].livello = 1;
    livelli[0].cornici = {exp};
    livelli[0].nascosti = {vero};
    livelli[1].livello = 2;
    livelli[1].cornici = {exp, vero};
    livelli[1].tuttiVisibili = true;
    for (LivelloLayout& l : livelli) {
        l.finestra = DimensioneLivello(l.livello, posizioni[exp].geometria, posizioni[vero].geometria);
        l.esterno = RettangoloCentraForm(schermo->geometry(), l.finestra.grownBy(margini));
        // Where the client area's top-left lands once the outer rectangle is centred.
        l.origine = l.esterno.topLeft() + QPoint(margini.left(), margini.top());
        if (RifiutoLayout r = VerificaLivelloLayout(posizioni, controlli_, l, schermo->availableGeometry()))
            return r;
    }
    return {};
}

// 0 when locked, 1 for FrmExp only, 2 for both; it is read from the frames' visibility, so it
// follows Sblocca.
int FrmSetExpert::Livello() const
{
    if (FrmExp->isHidden())
        return 0;
    return FrmTrueExpert->isHidden() ? 1 : 2;
}

// A password of level 0 changes nothing. Otherwise the frames are shown first, then the window is
// resized and centred. Level 1 applies the layout file again against the new size; level 2 calls
// MostraTuttiControlli instead.
void FrmSetExpert::Sblocca()
{
    const int livello = LivelloPassword(TxtPw->text());
    if (livello == 0)
        return; // the text stays in the box
    if (livello == 1) {
        FrmExp->show();
        FrmTrueExpert->hide();
    } else {
        FrmExp->show();
        FrmTrueExpert->show();
    }
    DimensionaPerLivello();
    CentraForm(this);
    if (livello == 1)
        LayoutExpertDaFile();
    else
        MostraTuttiControlli(this);
}

// Works in twips: the left margin equals FrmExp's x and the height adds 495 below FrmExp. At level
// 1 the width repeats the left margin on the right and adds 90; at level 2 it ends at
// FrmTrueExpert's right edge plus 90. FrmExp at x 8 px (120 twips), y 40 (600), 456×310 px
// (6840×4650) gives level 1 as 7170×5745 twips.
QSize FrmSetExpert::DimensioneLivello(int livello, const QRect& frmExp, const QRect& frmTrueExpert)
{
    const int esterno = Twip(frmExp.x());
    const int altezza = Twip(frmExp.y()) + Twip(frmExp.height()) + 495;
    const int larghezza = livello == 1 ? esterno * 2 + Twip(frmExp.width()) + 90
                                       : esterno + Twip(frmTrueExpert.x()) + Twip(frmTrueExpert.width()) + 90;
    // At least 1 px in each direction.
    return {std::max(1, TwipToPixel(larghezza)), std::max(1, TwipToPixel(altezza))};
}

void FrmSetExpert::DimensionaPerLivello()
{
    const int livello = Livello();
    if (livello == 0)
        return; // the password row keeps its size
    setFixedSize(DimensioneLivello(livello, FrmExp->geometry(), FrmTrueExpert->geometry()));
}

// Captions are reloaded before the columns adapt, then the window takes the size of the wider
// frames. The safety list's item texts are replaced in place, which keeps the selection. The hour
// text is rebuilt from the minutes last shown.
void FrmSetExpert::CambioLingua()
{
    CaricaTestiExpert();
    AdattaColonneAiTesti();
    DimensionaPerLivello();
    {
        const QSignalBlocker blocco(CmbSafetyCar);
        const QStringList voci{MsgOpzione0, MsgOpzione1};
        for (int i = 0; i < CmbSafetyCar->count() && i < voci.size(); ++i)
            CmbSafetyCar->setItemText(i, voci[i]);
    }
    AggiornaOre(minutiMostrati_[0], minutiMostrati_[1]);
}

// Runs on each activation. It rebuilds the three pre-injection lists with nothing selected, then
// shows every value with tutto true, so the timing boxes are refilled even when unchanged.
// RiempimentoInCorso stays set so no handler stores anything during the fill.
void FrmSetExpert::Aggiorna()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RiempimentoInCorso = true;
    const ListeExpert liste = ListeComboExpert();
    Riempi(CmbTemperUnderPreInj, liste.TemperUnderPreInj, -1);
    Riempi(CmbValuePreInj, liste.ValuePreInj, -1);
    Riempi(CmbDefTimeSovra, liste.DefTimeSovra, -1);
    MostraValori(true);
    TxtPw->setFocus();
    RiempimentoInCorso = false;
    QApplication::restoreOverrideCursor();
}

// The timer's refresh; it skips while a fill is running and otherwise passes tutto false, so a
// timing box keeps a text being typed.
void FrmSetExpert::SeguiValori()
{
    if (RiempimentoInCorso)
        return;
    RiempimentoInCorso = true;
    MostraValori(false);
    RiempimentoInCorso = false;
}

// Lists whose items are unchanged only get their selection moved (see Mostra), so a list the user
// has open stays open across polls.
void FrmSetExpert::MostraValori(bool tutto)
{
    // What the ECU holds with the edits still on their way merged in.
    const BloccoParametri2 b2 = ConModifiche(Blk2, Blk2DaScrivere);
    const BloccoParametri3 b3 = ConModifiche(Blk3, Blk3DaScrivere);
    const BloccoParametri5 b5 = ConModifiche(Blk5, Blk5DaScrivere);

    QStringList voci = VociPressVolRef();
    int k = PrimoNonSottoOAggiungi(voci, b3.PressVolRef);
    Mostra(CmbpressVolRef, voci, k);
    voci = VociTempVolRef();
    k = PrimoNonSottoOAggiungi(voci, b3.TempVolRef);
    Mostra(CmbtempVolRef, voci, k);
    voci = VociMaxPowerSoh();
    Mostra(CmbMaxPowerSoh, voci, PrimoNonSotto(voci, b3.MaxPowerSoh));
    Spunta(ChkMaxPower, b3.MaxPower != 0);
    // Codes above 1 for the temperature sensor and above 2 for the pressure sensor show no
    // selection.
    Mostra(CmbTypSensTemp, VociTypSensTemp(), b3.TypSensTemp <= 1 ? int(b3.TypSensTemp) : -1);
    Mostra(CmbTypSensMap, VociTypSensMap(), b3.TypSensMap <= 2 ? int(b3.TypSensMap) : -1);
    Spunta(ChkAbilComp, b3.SoglieLivello[6] != 0);
    Spunta(ChkAbilCompRpm, b2.AbilCompRpm != 0);
    // BadBit codes 1..25 map to items 0..24; any other code leaves the list unselected.
    Mostra(CmbBadBit, VociBadBit(), b3.BadBit >= 1 && b3.BadBit <= 25 ? b3.BadBit - 1 : -1);
    Mostra(CmbSafetyCar, {MsgOpzione0, MsgOpzione1}, b3.SafetyCar == 0 ? 0 : 1);
    VisualizzaExpert2(b5, tutto);
    // The hour label follows block 2's counters with pending edits merged in, so an erase shows 0
    // until it is written.
    AggiornaOre(b2.MinutiLavoro1, b2.MinutiLavoro2);
}

void FrmSetExpert::VisualizzaExpert2(const BloccoParametri5& b5, bool tutto)
{
    // Keeps the items Aggiorna put in these lists and moves only the selection; the timer never
    // refills these three lists.
    auto seleziona = [](QComboBox* c, double valore) {
        const int k = PrimoNonSotto(Voci(c), valore);
        if (c->currentIndex() != k) {
            const QSignalBlocker blocco(c);
            c->setCurrentIndex(k);
        }
    };
    seleziona(CmbTemperUnderPreInj, b5.TemperUnderPreInj);
    seleziona(CmbDefTimeSovra, b5.DefTimeSovra);
    // The list is matched against ValuePreInj minus K_Time_Inj.
    seleziona(CmbValuePreInj, b5.ValuePreInj - K_Time_Inj);
    Spunta(ChknotOsservaRpm, b5.notOsservaRpm != 0);
    Spunta(ChkversoComm, b5.versoComm != 0);
    Spunta(ChkSingleChComm, b5.SingleChComm != 0);
    // A box is filled again when its value changed (a text being typed in
    // it stays until then), or at every activation.
    const std::array<std::pair<QLineEdit*, double>, 2> soh{{{Txtsoh_Tfra_Comm, b5.soh_Tfra_Comm},
                                                            {TxtSoh_Ton_Comm, b5.Soh_Ton_Comm}}};
    for (size_t i = 0; i < soh.size(); ++i) {
        // sohMostrati_ holds the value each box was last filled with, compared exactly.
        if (!tutto && soh[i].second == sohMostrati_[i])
            continue;
        MostraSoh(soh[i].first, soh[i].second);
    }
    Mostra(CmbRpmLow, VociRpmLow(), PrimoNonSotto(VociRpmLow(), b5.RpmLow));
    Mostra(CmbRpmHight, VociRpmHight(), PrimoNonSotto(VociRpmHight(), b5.RpmHight));
    Spunta(ChkMinRpmAbil, b5.MinRpmAbil != 0);
}

// Fills the box without textChanged reaching the colour handler, resets its colour, and remembers
// the value for the next poll's comparison.
void FrmSetExpert::MostraSoh(QLineEdit* box, double valore)
{
    {
        const QSignalBlocker blocco(box);
        box->setText(NumeroSistemaToString(valore));
    }
    ColoraSoh(box, false);
    // Slot 0 is Txtsoh_Tfra_Comm; any other box uses slot 1.
    sohMostrati_[box == Txtsoh_Tfra_Comm ? 0 : 1] = valore;
}

// minutiMostrati_ keeps the minutes so CambioLingua can rebuild the text without the blocks; the
// label is set only when its text changes.
void FrmSetExpert::AggiornaOre(double minuti1, double minuti2)
{
    minutiMostrati_ = {minuti1, minuti2};
    const QString testo = TestoOreLavoro(testoMinutiLavoro1_, testoMinutiLavoro2_, minuti1, minuti2);
    if (LblTimeWork->text() != testo)
        LblTimeWork->setText(testo);
}

// Stores the high rpm; when its index falls below the low one's, the low list takes the same index
// and its handler stores that value too.
void FrmSetExpert::CmbRpmHight_Click()
{
    if (const auto v = NumeroVoce(CmbRpmHight))
        Blk5DaScrivere.RpmHight = int32_t(*v);
    if (CmbRpmHight->currentIndex() < CmbRpmLow->currentIndex()) {
        // The low value follows down to 100 rpm below the high one.
        CmbRpmLow->setCurrentIndex(CmbRpmHight->currentIndex());
        CmbRpmLow_Click();
    }
    RitardoScritturaBlk5 = 1.0;
}

// Stores the low rpm; a low index above the high one raises the high list to the same index and
// stores its value as well.
void FrmSetExpert::CmbRpmLow_Click()
{
    if (const auto v = NumeroVoce(CmbRpmLow))
        Blk5DaScrivere.RpmLow = int32_t(*v);
    if (CmbRpmHight->currentIndex() < CmbRpmLow->currentIndex()) {
        CmbRpmHight->setCurrentIndex(CmbRpmLow->currentIndex());
        if (const auto v = NumeroVoce(CmbRpmHight))
            Blk5DaScrivere.RpmHight = int32_t(*v);
    }
    RitardoScritturaBlk5 = 1.0;
}

void FrmSetExpert::ChkSingleChComm_Click()
{
    // Also guards the direct call from the connection in Costruisci.
    if (RiempimentoInCorso)
        return;
    if (DatiRT.Key != 0) {
        // Not with the ignition key on: the box keeps the user's tick until
        // the next refresh, and nothing is stored.
        const CancellazioneRinviabile::Uso uso(this, cancellazione_);
        MostraMessaggio(MsgSingleChComm, windowTitle(), MsgIcon::Critical, MsgButtons::Ok);
        // Called after the box closes, only when a link object exists.
        if (ObjComm)
            ObjComm->LoadWDogSend();
        return;
    }
    // Stored only with the key off.
    Blk5DaScrivere.SingleChComm = Stato(ChkSingleChComm);
    RitardoScritturaBlk5 = 1.0;
}

// On a Yes that still holds, both pending counters are set to -1.0 and the label shows zero hours
// until the write. On No, or on an answer that no longer holds, nothing is stored, and Vale is
// given a callback that names the discarded fields.
void FrmSetExpert::CmdClearHoursCnt_Click()
{
    const QPointer<FrmSetExpert> finestra(this);
    const CancellazioneRinviabile::Uso uso(this, cancellazione_);
    // The answer holds only for the ECU it was asked about.
    const DomandaPerEcu domanda;
    const MsgResult r = domanda.Chiedi(TestoPropri(TestoProprio::ExpertAzzeraOre), windowTitle(), MsgIcon::Question);
    // A window closed while its question was open takes the answer with it.
    if (!finestra || cancellazione_.Chiusa())
        return;
    if (!domanda.Vale(r == MsgResult::Yes, [] {
            NotaModificaScartata(2, {QStringLiteral("MinutiLavoro1"), QStringLiteral("MinutiLavoro2")});
        }))
        return;
    Blk2DaScrivere.MinutiLavoro1 = -1.0;
    Blk2DaScrivere.MinutiLavoro2 = -1.0;
    // The label shows zero at once, before the pending value has been written.
    AggiornaOre(0.0, 0.0);
    RitardoScritturaBlk2 = 1.0;
}

// The question's text depends on the current StatoEcu (1 chooses the ExpertInRun text). A Yes that
// still holds only sets RichiestaCambioStatoEcu; the window sends nothing itself.
void FrmSetExpert::CmdChangeStatoEcu_Click()
{
    const DomandaPerEcu domanda;
    const QString testo = TestoPropri(Blk2.StatoEcu == 1 ? TestoProprio::ExpertInRun : TestoProprio::ExpertInSlave);
    const QPointer<FrmSetExpert> finestra(this);
    const CancellazioneRinviabile::Uso uso(this, cancellazione_);
    const MsgResult r = domanda.Chiedi(testo, windowTitle(), MsgIcon::Question);
    if (!finestra || cancellazione_.Chiusa())
        return;
    if (domanda.Vale(r == MsgResult::Yes, [] { NotaModificaScartata(2, {QStringLiteral("StatoEcu")}); }))
        RichiestaCambioStatoEcu = true;
}

void FrmSetExpert::ColoraSoh(QLineEdit* box, bool modificato)
{
    QPalette p = box->palette();
    // ColoreVb resolves the colour against the application palette, so an unmodified box returns
    // to the palette's colour.
    p.setColor(QPalette::Base, ColoreVb(modificato ? ColoreModificato : ColoreSistemaFinestra, QApplication::palette()));
    box->setPalette(p);
}

// The pointer to a member lets one routine store either timing field.
void FrmSetExpert::InvioSoh(QLineEdit* box, double BloccoParametri5::*campo)
{
    // The box shows what is stored (a rounded value as the whole number it
    // became), or again what it showed before for a text it refuses.
    if (const auto v = ValoreSoh(box->text())) {
        Blk5DaScrivere.*campo = *v;
        RitardoScritturaBlk5 = 1.0;
    }
    MostraSoh(box, ConModifiche(Blk5, Blk5DaScrivere).*campo);
}

// Acts on the release of Enter and then always passes the event on, except when the window closed
// during Sblocca.
bool FrmSetExpert::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == TxtPw) {
                // Its box about a refused layout file waits: the window may
                // be closed meanwhile.
                const QPointer<FrmSetExpert> finestra(this);
                const CancellazioneRinviabile::Uso uso(this, cancellazione_);
                Sblocca();
                // After a close the window may be gone, so nothing further touches it.
                if (!finestra || cancellazione_.Chiusa())
                    return true;
            } else if (o == Txtsoh_Tfra_Comm)
                InvioSoh(Txtsoh_Tfra_Comm, &BloccoParametri5::soh_Tfra_Comm);
            else if (o == TxtSoh_Ton_Comm)
                InvioSoh(TxtSoh_Ton_Comm, &BloccoParametri5::Soh_Ton_Comm);
        }
    }
    return QDialog::eventFilter(o, e);
}

bool FrmSetExpert::event(QEvent* e)
{
    // Each activation refreshes the lists and values, and can reset a selection the user made
    // elsewhere.
    if (e->type() == QEvent::WindowActivate)
        Aggiorna();
    // Enter in a box must not press a default button of the dialog.
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            return true;
    }
    return QDialog::event(e);
}

// Closes first, then marks cancellazione_ closed, so a handler whose box returns afterwards sees
// Chiusa and drops its answer.
void FrmSetExpert::done(int r)
{
    QDialog::done(r);
    cancellazione_.Chiudi();
}
