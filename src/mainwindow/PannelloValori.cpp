/*
 * Builds and updates the live-values area of the General page and the parameters panel under the
 * tab control: lamps along the top, value boxes with captions, the lambda bar and the four-segment
 * gas gauge, all placed in twips and converted to pixels. The Visualizza methods copy the
 * real-time data DatiRT and blocks Blk2 and Blk3 into the boxes, most values going to both the
 * page's box (slot 0) and the panel's (slot 1). On/off and blink states live in the widgets
 * themselves: a lamp's checked state, a frame's autoFillBackground and a segment's Acceso.
 * SegnaDatiVecchi greys every live widget while data are stale.
 */
#include "mainwindow/PannelloValori.h"

#include "core/Records.h"
#include "core/TypeTables.h"
#include "link/ClsComm.h"
#include "service/CorniceInCache.h"
#include "service/UCtrlBar.h"
#include "service/WindowUtils.h"
#include "util/GlobFunct.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

// Running rpm average shown in the boxes: each reading is averaged with the previous average, and
// it restarts from 0 while the key is off.
int32_t GiriMedi = 0;

namespace {

constexpr int Tw = 15; // twips per pixel
QRect Twip(int left, int top, int width, int height)
{
    // Integer division drops the remainder: 1000 twips become 66 pixels.
    return QRect(left / Tw, top / Tw, width / Tw, height / Tw);
}

// Colours of the indicators (0xBBGGRR).
constexpr quint32 ColoreLivello = 0x00C000;      // gauge segments
constexpr quint32 ColoreCalComm = 0x0080FF;      // level warning of the panel
constexpr quint32 ColoreCarburanteInUso = 0x80FFFF; // caption of the time of the fuel in use
constexpr quint32 Verde = 0x00FF00;
constexpr quint32 Rosso = 0x0000FF;

// FormattaNumero, or an empty text when the value cannot be written (the
// box then keeps what it shows).
QString Formatta(double v, long decimali, long cifre)
{
    try {
        return FormattaNumero(v, decimali, cifre);
    } catch (const std::exception&) {
        return QString();
    }
}

void Metti(CasellaValore* box, const QString& testo)
{
    if (box && !testo.isEmpty())
        box->setText(testo);
}

CasellaValore* NuovoBox(QWidget* genitore, const QString& nome)
{
    auto* b = new CasellaValore(genitore);
    b->setObjectName(nome);
    b->setAlignment(Qt::AlignCenter);
    return b;
}

QLabel* NuovaLabel(QWidget* genitore, const QString& nome, const QString& testo = QString())
{
    auto* l = new QLabel(testo, genitore);
    l->setObjectName(nome);
    return l;
}

} // namespace

PannelloValori::PannelloValori(QWidget* principale, QWidget* genitorePannello, QObject* parent)
    : QObject(parent), Principale(principale)
{
    CostruisciPrincipale(principale);
    FrmParametri = new CorniceInCache<QGroupBox>(genitorePannello);
    FrmParametri->setObjectName(QStringLiteral("FrmParametri"));
    CostruisciPannello();
}

void PannelloValori::CostruisciPrincipale(QWidget* w)
{
    // The lamps along the top.
    const char* const nomi[5] = {"CkbKey", "CkbeV_01", "CkbeV_02", "CkbStatoAlim", "CkbStatoEcu"};
    const char* const testi[5] = {"KEY", "EV 1", "EV 2", "BNZ", "SLV"};
    QPushButton** lampade[5] = {&CkbKey, &CkbeV_01, &CkbeV_02, &CkbStatoAlim, &CkbStatoEcu};
    // Lamps are 1050 twips (70 pixels) wide, one every 1140 twips, so the fifth starts at 4680.
    for (int k = 0; k < 5; ++k) {
        auto* b = new QPushButton(QString::fromLatin1(testi[k]), w);
        b->setObjectName(QString::fromLatin1(nomi[k]));
        b->setCheckable(true);
        // They only show states: clicks and keys are swallowed and the focus
        // passes on (their tool tips still show).
        b->installEventFilter(this);
        b->setGeometry(Twip(120 + k * 1140, 120, 1050, 435));
        *lampade[k] = b;
        // Every lamp starts off, which also gives it its first style sheet.
        ImpostaLampada(b, false);
    }

    QFont grande = w->font();
    grande.setPointSize(14);
    grande.setBold(true);

    // One row: a caption 90 twips lower than its box so it sits near the box's middle, and a
    // large-font box at 2280; a pair gets the box in slot 0, the supply voltage has a single box.
    auto riga = [&](int top, QLabel*& caption, const char* nome, std::array<CasellaValore*, 2>* coppia,
                    CasellaValore** singolo, const char* nomeBox) {
        caption = NuovaLabel(w, QString::fromLatin1(nome));
        caption->setGeometry(Twip(120, top + 90, 2100, 315));
        CasellaValore* b = NuovoBox(w, QString::fromLatin1(nomeBox));
        b->setGeometry(Twip(2280, top, 1500, 495));
        b->setFont(grande);
        if (coppia)
            (*coppia)[0] = b;
        else
            *singolo = b;
    };
    riga(780, LblParRpm, "LblParRpm", &TxtRpm, nullptr, "TxtRpm_0");
    riga(1380, LblParTmpVap, "LblParTmpVap", &TxtTmpVap, nullptr, "TxtTmpVap_0");
    riga(1980, LblParTmpGas, "LblParTmpGas", &TxtTmpGas, nullptr, "TxtTmpGas_0");
    riga(2580, LblParPressure, "LblParPressure", &TxtPressure, nullptr, "TxtPressure_0");
    riga(3180, LblParLambda, "LblParLambda", &TxtLambda, nullptr, "TxtLambda_0");
    // The row at 3780 is left for the lambda bar, so the supply row comes at 4380.
    riga(4380, LblSupVoltage, "LblSupVoltage", nullptr, &TxtSupply, "TxtSupply");

    for (int k = 0; k < 2; ++k) {
        LblParGradi[size_t(k)] = NuovaLabel(w, QStringLiteral("LblParGradi_%1").arg(k));
        // The degree captions sit 90 twips below the two temperature boxes at 1380 and 1980.
        LblParGradi[size_t(k)]->setGeometry(Twip(3840, 1470 + k * 600, 700, 315));
    }
    LblParBar = NuovaLabel(w, QStringLiteral("LblParBar"));
    LblParBar->setGeometry(Twip(3840, 2670, 700, 315));
    LblParLambdaMv = NuovaLabel(w, QStringLiteral("LblParLambdaMv"));
    LblParLambdaMv->setGeometry(Twip(3840, 3270, 700, 315));
    LblParV = NuovaLabel(w, QStringLiteral("LblParV"), QStringLiteral("V"));
    LblParV->setGeometry(Twip(3840, 4470, 700, 315));

    LblLambdaLean = NuovaLabel(w, QStringLiteral("LblLambdaLean"), QStringLiteral("Lean"));
    LblLambdaLean->setGeometry(Twip(120, 3780, 700, 300));
    BarLambda = new UCtrlBar(w);
    BarLambda->setObjectName(QStringLiteral("BarLambda"));
    BarLambda->setGeometry(Twip(840, 3780, 2940, 300));
    LblLambdaRich = NuovaLabel(w, QStringLiteral("LblLambdaRich"), QStringLiteral("Rich"));
    LblLambdaRich->setGeometry(Twip(3840, 3780, 700, 300));
    LblLambdaRich->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Positions 0 to 10, one moving segment, green on black.
    BarLambda->Configura(10, 0, 1, 0, 0xFF00, 2);
    BarLambda->setValore(0);

    // The gas level gauge: four segments stacked, segment 0 at the bottom.
    for (int k = 0; k < 4; ++k) {
        auto* f = new SegmentoLivello(w);
        f->setObjectName(QStringLiteral("ShpGasLev_%1").arg(k));
        QPalette p = f->palette();
        // A disabled segment (stale data) takes the palette's Mid colour instead of green.
        p.setColor(QPalette::Window, ColoreVb(ColoreLivello));
        p.setColor(QPalette::Disabled, QPalette::Window, p.color(QPalette::Disabled, QPalette::Mid));
        f->setPalette(p);
        // Segment 0 gets top 3180 and segment 3 top 1380, so segment 0 is the lowest.
        f->setGeometry(Twip(4800, 3180 - k * 600, 900, 495));
        ShpGasLev[size_t(k)] = f;
    }
    // 5850 by 5000 twips give a minimum of 390 by 333 pixels.
    w->setMinimumSize(Twip(0, 0, 5850, 5000).size());
}

void PannelloValori::CostruisciPannello()
{
    QWidget* f = FrmParametri;
    // 1275 twips give a fixed height of 85 pixels.
    f->setMinimumHeight(1275 / Tw);
    f->setFixedHeight(1275 / Tw);
    const char* const caption[8] = {"LblCalRpm", "LblCalVacuum", "LblCalInjTp", "LblCalInjTg",
                                    "LblCalTempVap", "LblCalTempGas", "LblCalPres", "LblCalLambda"};
    QLabel** lbl[8] = {&LblCalRpm, &LblCalVacuum, &LblCalInjTp, &LblCalInjTg,
                       &LblCalTempVap, &LblCalTempGas, &LblCalPres, &LblCalLambda};
    for (int k = 0; k < 8; ++k) {
        *lbl[k] = NuovaLabel(f, QString::fromLatin1(caption[k]));
        (*lbl[k])->setAlignment(Qt::AlignCenter);
        (*lbl[k])->setGeometry(Twip(30 + k * 1200, 270, 1140, 330));
    }
    LblCalRpm->setText(QStringLiteral("R.P.M."));
    TxtRpm[1] = NuovoBox(f, QStringLiteral("TxtRpm_1"));
    TxtPressure[1] = NuovoBox(f, QStringLiteral("TxtPressure_1"));
    TxtInjTimePet[1] = NuovoBox(f, QStringLiteral("TxtInjTimePet_1"));
    TxtInjTimeGas[1] = NuovoBox(f, QStringLiteral("TxtInjTimeGas_1"));
    TxtTmpVap[1] = NuovoBox(f, QStringLiteral("TxtTmpVap_1"));
    TxtTmpGas[1] = NuovoBox(f, QStringLiteral("TxtTmpGas_1"));
    TxtVacuum = NuovoBox(f, QStringLiteral("TxtVacuum"));
    TxtLambda[1] = NuovoBox(f, QStringLiteral("TxtLambda_1"));
    const std::array<CasellaValore*, 8> colonne{TxtRpm[1], TxtPressure[1], TxtInjTimePet[1], TxtInjTimeGas[1],
                                            TxtTmpVap[1], TxtTmpGas[1], TxtVacuum, TxtLambda[1]};
    for (int k = 0; k < 8; ++k)
        colonne[size_t(k)]->setGeometry(Twip(60 + k * 1200, 630, 1110, 555));
    ShpCalComm = new QFrame(f);
    ShpCalComm->setObjectName(QStringLiteral("ShpCalComm"));
    ShpCalComm->setFrameShape(QFrame::Box);
    QPalette p = ShpCalComm->palette();
    p.setColor(QPalette::Window, ColoreVb(ColoreCalComm));
    p.setColor(QPalette::Disabled, QPalette::Window, p.color(QPalette::Disabled, QPalette::Mid));
    ShpCalComm->setPalette(p);
    // The frame starts transparent; its fill flag is the on/off state that blinking toggles and
    // the level display tests.
    ShpCalComm->setAutoFillBackground(false);
    for (QLabel* l : {LblCalInjTp, LblCalInjTg}) {
        QPalette q = l->palette();
        q.setColor(QPalette::Window, ColoreVb(ColoreCarburanteInUso));
        l->setPalette(q);
    }
    // A resize of the panel lays its columns out again through eventFilter.
    f->installEventFilter(this);
}

void PannelloValori::DisponiPannelloParametri(int larghezzaFinestraTwips)
{
    // Layout is worked in twips: the pixel width times 15.
    const int larghezza = FrmParametri->width() * Tw;
    // The level warning frame sits at the right, 1035 twips from the panel's edge.
    ShpCalComm->setGeometry(Twip(larghezza - 1035, 270, 900, 915));
    const double sinistraCal = larghezza - 1035;
    // Eight columns share the width left of the frame, each w wide plus a 90 gap: a 10000-twip
    // panel gives sinistraCal 8965 and w = (8965 - 60) / 8 - 90 = 1023.125.
    const double w = (sinistraCal - 60) / 8 - 90;
    // A panel too narrow for any column keeps its previous layout.
    if (w <= 0)
        return;
    const std::array<CasellaValore*, 8> valori{TxtRpm[1], TxtPressure[1], TxtInjTimePet[1], TxtInjTimeGas[1],
                                           TxtTmpVap[1], TxtTmpGas[1], TxtVacuum, TxtLambda[1]};
    const std::array<QLabel*, 8> didascalie{LblCalRpm, LblCalVacuum, LblCalInjTp, LblCalInjTg,
                                            LblCalTempVap, LblCalTempGas, LblCalPres, LblCalLambda};
    // Windows at least 15360 twips (1024 pixels) wide get the larger fonts.
    const bool grandi = larghezzaFinestraTwips >= 15360;
    // The boxes keep the vertical position they were given at construction.
    const int top = TxtRpm[1]->y() * Tw;
    // The captions' size, a point smaller at a time (7 at least) while the
    // longest caption is wider than its column: longer captions of other
    // languages and narrow windows would otherwise run into the next one.
    QFont fc = didascalie[0]->font();
    fc.setPointSize(grandi ? 12 : 10);
    auto piuLarga = [&] {
        int l = 0;
        for (QLabel* c : didascalie)
            l = std::max(l, (QFontMetrics(fc).horizontalAdvance(c->text()) + 4) * Tw);
        return l;
    };
    // Each step measures the captions again with the smaller font, against a column w + 60 wide.
    while (fc.pointSize() > 7 && piuLarga() > w + 60)
        fc.setPointSize(fc.pointSize() - 1);
    for (int n = 0; n < 8; ++n) {
        CasellaValore* v = valori[size_t(n)];
        // Column n starts at 60 + n * (w + 90); with w 1023.125, column 1 starts at 1173.
        v->setGeometry(Twip(int(60 + n * (w + 90)), top, int(w), v->height() * Tw));
        QLabel* c = didascalie[size_t(n)];
        c->setFont(fc);
        // Centred over its column, and never narrower than its text at this
        // font (longer captions of other languages would be clipped).
        const int colonna = int(w + 60);
        const int testo = (QFontMetrics(fc).horizontalAdvance(c->text()) + 4) * Tw;
        const int larga = std::max(colonna, testo);
        // A caption wider than its column spreads evenly on both sides: a 1200-twip caption over a
        // 1083 column starts 58 twips left of 30 + n * (w + 90).
        c->setGeometry(Twip(int(30 + n * (w + 90)) + (colonna - larga) / 2, c->y() * Tw, larga, c->height() * Tw));
        QFont fv = v->font();
        // Values use 20 points in large windows and 16 otherwise.
        fv.setPointSize(grandi ? 20 : 16);
        v->setFont(fv);
    }
}

bool PannelloValori::eventFilter(QObject* o, QEvent* e)
{
    if (o == CkbKey || o == CkbeV_01 || o == CkbeV_02 || o == CkbStatoAlim || o == CkbStatoEcu) {
        switch (e->type()) {
        case QEvent::FocusIn:
            // Focus arriving on a lamp moves on to the rpm box; the focus event itself still goes
            // through.
            if (TxtRpm[0])
                TxtRpm[0]->setFocus();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Returning true discards the event, so a click or key never toggles the lamp; only
            // ImpostaLampada does.
            return true;
        default:
            return false;
        }
    }
    if (o == FrmParametri && e->type() == QEvent::Resize)
        DisponiPannelloParametri(FrmParametri->window()->frameGeometry().width() * Tw);
    return QObject::eventFilter(o, e);
}

// ------------------------------------------------------------------ values

void PannelloValori::VisualizzaRpm()
{
    if (DatiRT.Key == 0) {
        GiriMedi = 0;
        TxtRpm[0]->setText(QStringLiteral("0000"));
    } else {
        // Key on, average 800 and reading 1000 give 900; the text is zero-padded and cut to its
        // last four characters, so 900 shows as 0900 and 12345 as 2345.
        GiriMedi = int32_t(std::nearbyint((double(DatiRT.Giri) + double(GiriMedi)) / 2.0));
        const QString t = QStringLiteral("0000") + QString::number(GiriMedi);
        TxtRpm[0]->setText(t.right(4));
    }
    // The panel's box copies the page's text.
    TxtRpm[1]->setText(TxtRpm[0]->text());
}

void PannelloValori::VisualizzaTemperature()
{
    TxtTmpVap[0]->setText(QString::number(DatiRT.TempVap));
    TxtTmpVap[1]->setText(TxtTmpVap[0]->text());
    TxtTmpGas[0]->setText(QString::number(DatiRT.TempGas));
    TxtTmpGas[1]->setText(TxtTmpGas[0]->text());
}

void PannelloValori::VisualizzaTensione()
{
    // Supplies below 1 are shown as 0.
    Metti(TxtSupply, Formatta(DatiRT.Supply >= 1.0 ? DatiRT.Supply : 0.0, 1, 1));
}

void PannelloValori::VisualizzaPressione()
{
    // Readings are divided by 1000; readings below 0.01 show as 0.
    const double p = DatiRT.PressVap >= 0.01 ? DatiRT.PressVap / 1000 : 0.0;
    // With EmptyGas 0 both pressure boxes show dashes instead of a value.
    const QString t = Blk3.EmptyGas == 0 ? QStringLiteral("- - -") : Formatta(p, 3, 1);
    Metti(TxtPressure[0], t);
    Metti(TxtPressure[1], t);

    // The vacuum box, its caption and the checkbox follow Blk2.AbilAcqVacum; each is changed only
    // when its state differs, so a call with nothing changed leaves them alone.
    const bool vuoto = Blk2.AbilAcqVacum == 1;
    if (TxtVacuum->isHidden() == vuoto)
        TxtVacuum->setHidden(!vuoto);
    if (LblCalPres->isHidden() == vuoto)
        LblCalPres->setHidden(!vuoto);
    if (ChkAbilAcqVacum && ChkAbilAcqVacum->isEnabled() != vuoto)
        ChkAbilAcqVacum->setEnabled(vuoto);
    // The vacuum value is formatted only while it is shown.
    if (!vuoto)
        return;
    const double v = DatiRT.Vacuum >= 0.01 ? DatiRT.Vacuum / 1000 : 0.0;
    Metti(TxtVacuum, Formatta(v, 3, 1));
}

void PannelloValori::VisualizzaLambda()
{
    QWidget* gruppo[] = {TxtLambda[0], TxtLambda[1], LblParLambda, LblCalLambda,
                         LblLambdaLean, LblLambdaRich, BarLambda, LblParLambdaMv};
    // Lambda type 0 hides the whole group; the first box's visibility stands for the group, so the
    // group is hidden or shown only on a change.
    if (Blk3.LambdaType == 0) {
        if (!TxtLambda[0]->isHidden())
            for (QWidget* w : gruppo)
                w->hide();
        return;
    }
    if (TxtLambda[0]->isHidden())
        for (QWidget* w : gruppo)
            w->show();
    Metti(TxtLambda[0], Formatta(DatiRT.Lambda, 3, 1));
    TxtLambda[1]->setText(TxtLambda[0]->text());

    // A lambda type without a table row shows position 0 in red.
    const TipoLambda* t = RigaTipoLambda(Blk3.LambdaType);
    if (!t) {
        // A type without a row of the table: nothing to place the value on.
        BarLambda->setValore(0);
        BarLambda->setForeColor(Rosso);
        return;
    }
    const auto& V = t->Valori;
    const float L = float(DatiRT.Lambda);
    // pos stays 10 only when no band matches, as with a NaN reading.
    int pos = 10;
    // V[0] against V[1] decides whether the type's values rise or fall. Rising: a reading at or
    // under V[1] is position 0, above V[10] is 9, otherwise i with V[i] < L <= V[i+1]; V[1..3] =
    // 0.2, 0.3, 0.4 and L 0.35 give 2. Falling values mirror this.
    if (V[0] <= V[1]) {
        if (L <= V[1])
            pos = 0;
        else if (L > V[10])
            pos = 9;
        else
            for (int i = 1; i <= 9; ++i)
                if (V[size_t(i)] < L && L <= V[size_t(i + 1)]) {
                    pos = i;
                    break;
                }
    } else {
        if (L > V[1])
            pos = 0;
        else if (L <= V[10])
            pos = 9;
        else
            for (int i = 1; i <= 9; ++i)
                if (V[size_t(i + 1)] < L && L <= V[size_t(i)]) {
                    pos = i;
                    break;
                }
    }
    BarLambda->setValore(int16_t(pos));
    // Positions 0 to 4 are drawn green, 5 and above red.
    BarLambda->setForeColor(pos < 5 ? Verde : Rosso);
}

void PannelloValori::LampeggiaIndicatore()
{
    // Segment 0 is inverted and the others follow it; the panel's shape
    // blinks with them.
    SegmentoLivello* s0 = ShpGasLev[0];
    s0->setAcceso(!s0->Acceso());
    for (int k = 1; k < 4; ++k)
        ShpGasLev[size_t(k)]->setAcceso(s0->Acceso());
    // The panel's frame toggles by its own fill flag, independently of the segments.
    ImpostaSfondo(ShpCalComm, !ShpCalComm->autoFillBackground());
}

void PannelloValori::VisualizzaLivelloGas()
{
    // Four codes are handled: 65535 draws the gauge from the sensor reading, 255 blinks on every
    // second call, 3855 on every call and 0 switches everything off; any other code leaves the
    // gauge as it is.
    const double codice = DatiRT.LivelloGas;
    if (codice == 65535) {
        if (ShpCalComm->autoFillBackground())
            ImpostaSfondo(ShpCalComm, false);
        const LevelGasType* tipo = RigaLevelGasType(IndiceLevelGasType(Blk3.TpyGLS));
        // Without a gas level type row for Blk3.TpyGLS it returns here, so the fuel captions below
        // are not updated on this call.
        if (!tipo)
            return;
        const double R = DatiRT.LivelloSens;
        const auto& S = Blk3.SoglieLivello;
        SegmentoLivello* s0 = ShpGasLev[0];
        if (tipo->Invertito == 0) {
            // Segment k lights when the reading passes threshold S[k + 1]; an inverted sensor
            // reads the thresholds from the other end, so its segment 3 lights under S[1]. Segment
            // 0 below its threshold flips on every call instead of going dark.
            s0->setAcceso(R > S[1] || !s0->Acceso());
            ShpGasLev[1]->setAcceso(R > S[2]);
            ShpGasLev[2]->setAcceso(R > S[3]);
            ShpGasLev[3]->setAcceso(R > S[4]);
        } else {
            s0->setAcceso(R < S[4] || !s0->Acceso());
            ShpGasLev[1]->setAcceso(R < S[3]);
            ShpGasLev[2]->setAcceso(R < S[2]);
            ShpGasLev[3]->setAcceso(R < S[1]);
        }
    } else if (codice == 255) {
        // LampeggioLivello halves the rate: the indicator flips on every second call.
        LampeggioLivello = !LampeggioLivello;
        if (LampeggioLivello)
            LampeggiaIndicatore();
    } else if (codice == 3855) {
        LampeggiaIndicatore();
    } else if (codice == 0) {
        for (SegmentoLivello* f : ShpGasLev)
            f->setAcceso(false);
        if (ShpCalComm->autoFillBackground())
            ImpostaSfondo(ShpCalComm, false);
    }

    // The caption of the time of the fuel in use stands out.
    const bool gas = Blk2.StatoAlim == 3;
    // StatoAlim 3 fills the gas time caption and clears the petrol one; any other state does the
    // reverse, each changed only when it differs.
    if (LblCalInjTg->autoFillBackground() != gas)
        ImpostaSfondo(LblCalInjTg, gas);
    if (LblCalInjTp->autoFillBackground() == gas)
        ImpostaSfondo(LblCalInjTp, !gas);
}

void PannelloValori::AggiornaIndicatoriStato()
{
    // A lamp changes only on its off or on value; any other state leaves it as it is.
    auto lampada = [this](QPushButton* l, int stato, int spento, int acceso) {
        const bool on = LampadaAccesa(l);
        if (stato == spento && on)
            ImpostaLampada(l, false);
        else if (stato == acceso && !on)
            ImpostaLampada(l, true);
    };
    lampada(CkbKey, DatiRT.Key, 0, 1);
    lampada(CkbeV_01, DatiRT.EV1, 0, 1);
    lampada(CkbeV_02, DatiRT.EV2, 0, 1);

    const bool alim = LampadaAccesa(CkbStatoAlim);
    if (Blk2.StatoAlim == 0 && alim) {
        ImpostaLampada(CkbStatoAlim, false);
        CkbStatoAlim->setText(QStringLiteral("BNZ"));
        // The supply lamp's caption and MaskColorStatoAlim change together with it.
        MaskColorStatoAlim = 0xFFFF00;
    } else if (Blk2.StatoAlim == 3 && !alim) {
        ImpostaLampada(CkbStatoAlim, true);
        CkbStatoAlim->setText(QStringLiteral("GAS"));
        MaskColorStatoAlim = 0xFFFFFF;
    }
    const bool ecu = LampadaAccesa(CkbStatoEcu);
    // StatoEcu 1 turns the ECU lamp off as SLV, 0 turns it on as RUN; other values leave it.
    if (Blk2.StatoEcu == 1 && ecu) {
        ImpostaLampada(CkbStatoEcu, false);
        CkbStatoEcu->setText(QStringLiteral("SLV"));
    } else if (Blk2.StatoEcu == 0 && !ecu) {
        ImpostaLampada(CkbStatoEcu, true);
        CkbStatoEcu->setText(QStringLiteral("RUN"));
    }

    if (TxtStatusBar2 && ObjComm) {
        const double giorni = ObjComm->TimeCom();
        // TimeCom gives days, turned into seconds and wrapped into one day: 1.5 days shows Time:
        // 12:00:00, -0.25 days shows 18:00:00, and a non-finite value shows 0:00:00.
        long long s = std::isfinite(giorni) ? (long long)std::nearbyint(giorni * 86400.0) : 0;
        s = ((s % 86400) + 86400) % 86400;
        TxtStatusBar2->setText(QStringLiteral("Time: %1:%2:%3")
                                       .arg(s / 3600)
                                       .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                       .arg(s % 60, 2, 10, QLatin1Char('0')));
    }
}

void PannelloValori::SegnaDatiVecchi(bool vecchi)
{
    // Only a change of state touches the widgets.
    if (vecchi == datiVecchi_)
        return;
    datiVecchi_ = vecchi;
    std::vector<QWidget*> vivi{TxtVacuum, TxtSupply, BarLambda, ShpCalComm,
                               CkbKey, CkbeV_01, CkbeV_02, CkbStatoAlim, CkbStatoEcu};
    for (const auto* coppia : {&TxtRpm, &TxtTmpVap, &TxtTmpGas, &TxtPressure, &TxtLambda, &TxtInjTimePet, &TxtInjTimeGas})
        for (CasellaValore* b : *coppia)
            vivi.push_back(b);
    for (SegmentoLivello* f : ShpGasLev)
        vivi.push_back(f);
    // Entries not set yet are skipped.
    for (QWidget* w : vivi)
        if (w)
            w->setEnabled(!vecchi);
}

bool PannelloValori::LampadaAccesa(const QPushButton* lampada)
{
    // The checked state is the lamp's on/off state.
    return lampada->isChecked();
}

void PannelloValori::ImpostaLampada(QPushButton* l, bool accesa)
{
    l->setChecked(accesa);
    // A lamp on takes the button shadow colour, off the button face colour.
    const quint32 c = accesa ? ColoreSistemaOmbraPulsante : ColoreSistemaFacciaPulsante;
    l->setProperty("coloreVb", QVariant::fromValue(c));
    // The theme's colours, from the application's palette: the lamp's own
    // palette already carries the colours of its last style sheet.
    // A disabled lamp (stale data) is drawn off, with greyed text.
    const QPalette tema = QApplication::palette(l);
    l->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; }"
                                    " QPushButton:disabled { background-color: %4; color: %5; }")
                         .arg(ColoreVb(c, tema).name(), tema.color(QPalette::ButtonText).name(),
                              ColoreVb(0x808080).name(), ColoreVb(ColoreSistemaFacciaPulsante, tema).name(),
                              tema.color(QPalette::Disabled, QPalette::ButtonText).name()));
}

void PannelloValori::ImpostaSfondo(QWidget* w, bool opaco)
{
    // The fill flag is the on/off state that the blink and level code read back; update schedules
    // the repaint.
    w->setAutoFillBackground(opaco);
    w->update();
}
