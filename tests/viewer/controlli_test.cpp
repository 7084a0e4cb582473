// The viewer's display controls: the steps of the seconds per division with
// their buttons, the gain and offset limits, the time slider's set-up; then
// the same controls in the window, with their labels, the zero markers, the
// settings file, the seek buttons' switch, the cylinder selector and the
// seek that never runs while live.

#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"
#include "support/ViewSuBanco.h"
#include "util/NumeroSistema.h"
#include "viewer/ControlliView.h"
#include "viewer/FrmView.h"
#include "viewer/RegistrazioniView.h"
#include "viewer/SvegliaManuale.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

namespace {

// Stepping down from 20 gives 10, 7.5, 5, 2 and 1, and each step says which buttons to enable. At
// 1, down is disabled, and a further call changes nothing.
TEST(ControlliView, SecondsPerDivisionStepsAndButtons)
{
    double v = 20;
    bool giu = true, su = false;
    for (double atteso : {10.0, 7.5, 5.0, 2.0, 1.0}) {
        const PassoSecDiv p = SecDivGiu(v, giu, su);
        EXPECT_TRUE(p.cambiato);
        EXPECT_EQ(p.valore, atteso);
        EXPECT_TRUE(p.abilitaSu);
        EXPECT_EQ(p.abilitaGiu, atteso > 1) << atteso;
        // Each result feeds the next call, as the window's button state would.
        v = p.valore, giu = p.abilitaGiu, su = p.abilitaSu;
    }
    PassoSecDiv fermo = SecDivGiu(1, true, false);
    EXPECT_FALSE(fermo.cambiato);
    EXPECT_EQ(fermo.valore, 1);
    EXPECT_FALSE(fermo.abilitaGiu);
    EXPECT_TRUE(fermo.abilitaSu);

    // Stepping up retraces the same values to 20, where up is disabled.
    for (double atteso : {2.0, 5.0, 7.5, 10.0, 20.0}) {
        const PassoSecDiv p = SecDivSu(v, giu, su);
        EXPECT_TRUE(p.cambiato);
        EXPECT_EQ(p.valore, atteso);
        EXPECT_TRUE(p.abilitaGiu);
        EXPECT_EQ(p.abilitaSu, atteso < 20) << atteso;
        v = p.valore, giu = p.abilitaGiu, su = p.abilitaSu;
    }
    fermo = SecDivSu(20, false, true);
    EXPECT_FALSE(fermo.cambiato);
    EXPECT_FALSE(fermo.abilitaSu);
    EXPECT_TRUE(fermo.abilitaGiu);
}

TEST(ControlliView, GainAndOffsetLimits)
{
    struct Caso { double da, a; bool in; };
    // ZoomIn doubles with a ceiling of 2048, so 1536 gives 2048, not 3072. ZoomOut halves with a
    // floor of 0.125.
    for (const Caso& c : {Caso{1536, 2048, true}, Caso{2048, 2048, true}, Caso{64, 128, true},
                          Caso{0.25, 0.125, false}, Caso{0.125, 0.125, false}, Caso{1, 0.5, false}})
        EXPECT_EQ(c.in ? ZoomIn(c.da) : ZoomOut(c.da), c.a) << c.da;

    // Up moves by 73.125 with a floor of -105: from -73.125 the next step would be -146.25, so it
    // stops at -105.
    EXPECT_EQ(OffsetSu(0), -73.125);
    EXPECT_EQ(OffsetSu(-73.125), -105);
    // The down limit is the height 7170 less 240 less 15. A step from 10 below it stops at the
    // limit.
    const double tetto = 7170 - 240 - 15;
    EXPECT_EQ(OffsetGiu(0, 7170, 240), 73.125);
    EXPECT_EQ(OffsetGiu(tetto - 10, 7170, 240), tetto);
    EXPECT_EQ(OffsetGiu(tetto, 7170, 240), tetto);
}

// From the first and last sample times at 5 s per division, the maximum is the span less a
// six-division screen of 30000 ms, floored at 0. The large step is three divisions (15000), the
// value is clamped to the maximum, and reset or live sets it to 0.
TEST(ControlliView, SliderSetUp)
{
    struct Caso {
        int64_t primo, ultimo;
        bool live, reset;
        Cursore prima, dopo;
        bool cambiato;
    };
    for (const Caso& c : {
             Caso{100, 101, false, true, {500, 7, 300}, {500, 7, 300}, false},     // span of 1 ms
             // The maximum puts the last sample at the screen's end (six
             // divisions of 5 s): never past the recording.
             Caso{100, 60100, false, false, {90000, 1, 70000}, {30000, 15000, 30000}, true}, // smaller maximum
             Caso{100, 60100, false, false, {90000, 1, 500}, {30000, 15000, 500}, true},
             Caso{100, 60100, false, true, {90000, 1, 500}, {30000, 15000, 0}, true},
             Caso{100, 60100, true, false, {90000, 1, 500}, {30000, 15000, 0}, true},
             // Shorter than a screen: nothing to scroll.
             Caso{100, 20100, false, false, {90000, 1, 500}, {0, 15000, 0}, true},
             // Times of a clock up for more than 2^31 and 2^32 ms.
             Caso{2147484648, 2147634648, false, true, {0, 0, 0}, {120000, 15000, 0}, true},
             Caso{4294968296, 4295118296, false, false, {0, 0, 0}, {120000, 15000, 0}, true}}) {
        Cursore s = c.prima;
        EXPECT_EQ(ImpostaScalaTemporale(s, 5.0, c.primo, c.ultimo, c.live, c.reset), c.cambiato);
        EXPECT_EQ(s.massimo, c.dopo.massimo);
        EXPECT_EQ(s.passoGrande, c.dopo.passoGrande);
        EXPECT_EQ(s.valore, c.dopo.valore) << c.prima.valore;
    }
    Cursore s;
    ImpostaScalaTemporale(s, 7.5, 0, 100000, false, true);
    EXPECT_EQ(s.passoGrande, 22500) << "three divisions of 7.5 s";
}

} // namespace

namespace {

// A live-data reply line whose groups differ from cylinder to cylinder.
QByteArray rigaRisposta(qint64 ms, int seme)
{
    // The frame is five fixed header bytes, 85 bytes that vary with the seed (the mask keeps each
    // below 0x80), and an XOR of all previous bytes. It is written as a quoted line with the ms
    // time, " R " and uppercase hex.
    QByteArray b;
    b.append(char(0x42)).append(char(0x01)).append(char(85)).append(char(0x0C)).append(char(0));
    for (int i = 0; i < 85; ++i)
        b.append(char((i * 37 + seme * 11) & 0x7F));
    uint8_t x = 0;
    for (char c : b)
        x ^= uint8_t(c);
    b.append(char(x));
    return "\"" + QByteArray::number(ms) + " R " + b.toHex().toUpper() + "\"\r\n";
}

// A traffic log of `righe` replies 100 ms apart, padded to at least `minimo`
// bytes with one long line at its end.
QByteArray logRisposte(int righe, qint64 minimo = 0)
{
    // The log opens with a transmitted line at 10 ms, before any reply.
    QByteArray b = "\"10 T 41020C4D\"\r\n";
    for (int i = 0; i < righe; ++i)
        b += rigaRisposta(1000 + 100 * i, i);
    if (b.size() < minimo)
        b += "\"" + QByteArray(minimo - b.size() - 3, 'x') + "\r\n";
    return b;
}

struct ControlliFinestra : ViewSuBanco {
    void TearDown() override
    {
        ViewSuBanco::TearDown();
        // Tests switch the separator to a point, so the comma is put back after each one.
        ImpostaSeparatoreSistema(QLatin1Char(','));
    }
    // A recording of 600 replies (59.9 s) loaded for review.
    QString carica(FrmView& w, qint64 minimo = 0)
    {
        // The file is loaded from position 0, the slider is set up with a reset, and the traces
        // are drawn.
        const QString p = banco->radice.path(QStringLiteral("SAMPLES/prova.vfl"));
        banco->radice.write(QStringLiteral("SAMPLES/prova.vfl"), logRisposte(600, minimo));
        w.FileCorrente = p;
        EXPECT_TRUE(w.CaricaFileView(p, 0));
        w.CaricaScalaTemporale(true);
        w.DrawLinee();
        return p;
    }
};

TEST_F(ControlliFinestra, SecondsPerDivisionButtonsLabelAndSlider)
{
    offline();
    FrmView w(nullptr);
    carica(w);
    EXPECT_EQ(w.SldSample->maximum(), 59900 - 30000) << "less a screen of six divisions";
    struct Passo { bool su; double valore; bool giu, suAbilitato; };
    // From 5 s: down to 2, then 1, then a press that stays at 1 with down disabled. Then up to 20,
    // where the extra press stays, and down to 10 and 7.5.
    for (const Passo& p : {Passo{false, 2, true, true}, Passo{false, 1, false, true}, Passo{false, 1, false, true},
                           Passo{true, 2, true, true}, Passo{true, 5, true, true}, Passo{true, 7.5, true, true},
                           Passo{true, 10, true, true}, Passo{true, 20, true, false}, Passo{true, 20, true, false},
                           Passo{false, 10, true, true}, Passo{false, 7.5, true, true}}) {
        if (p.su)
            w.CmdSecDivP_Click();
        else
            w.CmdSecDivM_Click();
        EXPECT_EQ(w.SecondiDivisione, p.valore);
        EXPECT_EQ(w.CmdSecDivM->isEnabled(), p.giu) << p.valore;
        EXPECT_EQ(w.CmdSecDivP->isEnabled(), p.suAbilitato) << p.valore;
        // Page step is three divisions: at 7.5 s it is 22500 ms.
        EXPECT_EQ(w.SldSample->pageStep(), int(p.valore * 3000)) << "half a screen follows the scale";
        EXPECT_EQ(w.SldSample->maximum(), std::max(0, 59900 - int(p.valore * 6000))) << "so does the end";
    }
    // The label has two decimals in the system separator, a comma here and a point after the
    // switch.
    EXPECT_EQ(w.LblSecDiv->text(), "7,50 s");
    ImpostaSeparatoreSistema(QLatin1Char('.'));
    w.AggiornaSecDiv();
    EXPECT_EQ(w.LblSecDiv->text(), "7.50 s");
}

TEST_F(ControlliFinestra, GainAndOffsetButtonsLabelsMarkersAndSettingsFile)
{
    offline();
    ImpostaSeparatoreSistema(QLatin1Char('.'));
    FrmView w(nullptr);
    // Clicking channel 2's label selects it, so the zoom and offset buttons act on it.
    w.LblSignal_Click(2);
    Canale& c = w.canali.canali[2];
    struct Zoom { double da; bool in; double a; const char* etichetta; };
    // Gains of 1 and above show as integers; those below 1 show three decimals, as 0.5 shows as
    // "0.500".
    for (const Zoom& z : {Zoom{1536, true, 2048, "2048"}, Zoom{2048, true, 2048, "2048"}, Zoom{32, true, 64, "64"},
                          Zoom{1, false, 0.5, "0.500"}, Zoom{0.25, false, 0.125, "0.125"},
                          Zoom{0.125, false, 0.125, "0.125"}}) {
        c.guadagno = z.da;
        (z.in ? w.CmdZoomIn : w.CmdZoomOut)->click();
        EXPECT_EQ(c.guadagno, z.a);
        EXPECT_EQ(w.LblZoomChl->text(), z.etichetta);
    }
    c.offset = 0;
    w.CmdUp->click();
    EXPECT_EQ(c.offset, -73.125);
    // The offset label is rounded: -73.125 shows "-73", 1357.5 shows "1358" and 1138.125 shows
    // "1138".
    EXPECT_EQ(w.LblOffset->text(), "-73");
    w.CmdUp->click();
    EXPECT_EQ(c.offset, -105);
    // The zero marker's top is the offset converted from twips to pixels.
    EXPECT_EQ(w.LblZero[2]->y(), TwipToPixel(-105)) << "the marker's top is the offset";
    c.offset = OffsetMassimo - 10;
    w.CmdDw->click();
    EXPECT_EQ(c.offset, OffsetMassimo);
    EXPECT_EQ(w.LblZero[2]->y(), TwipToPixel(OffsetMassimo));

    CanaliView letti;
    // Reading the file back shows each click was saved, including the last one at the limit.
    ASSERT_TRUE(letti.LeggiOsciConfig(banco->radice.path(QStringLiteral("LNG/OsciConfig.ini")), nullptr));
    EXPECT_EQ(letti.canali[2].guadagno, 0.125) << "every change is saved";
    EXPECT_EQ(letti.canali[2].offset, OffsetMassimo);

    for (const auto& [offset, etichetta] : {std::pair{1357.5, "1358"}, std::pair{1138.125, "1138"}}) {
        c.offset = offset;
        w.AggiornaLblZoomOffset();
        EXPECT_EQ(w.LblOffset->text(), etichetta);
    }
}

TEST_F(ControlliFinestra, CylinderLabelSwitchesTheSeekButtonsAndTheSliderFollows)
{
    offline();
    FrmView w(nullptr);
    // The seek buttons start hidden. Clicking Label1 shows them and the slider narrows to fit
    // between them; a second click restores its full width.
    const QRect prima = w.CmdSeekPrev->geometry(), dopo = w.CmdSeekNext->geometry();
    EXPECT_TRUE(w.CmdSeekNext->isHidden());
    QTest::mouseClick(w.Label1, Qt::LeftButton);
    EXPECT_FALSE(w.CmdSeekPrev->isHidden());
    EXPECT_FALSE(w.CmdSeekNext->isHidden());
    EXPECT_EQ(w.SldSample->x(), prima.right() + 1);
    EXPECT_EQ(w.SldSample->geometry().right() + 1, dopo.x());
    QTest::mouseClick(w.Label1, Qt::LeftButton);
    EXPECT_TRUE(w.CmdSeekPrev->isHidden());
    EXPECT_TRUE(w.CmdSeekNext->isHidden());
    EXPECT_EQ(w.SldSample->x(), prima.x());
    EXPECT_EQ(w.SldSample->geometry().right(), dopo.right());
}

TEST_F(ControlliFinestra, CylinderSelectorAndSliderRedrawTheRecording)
{
    offline();
    FrmView w(nullptr);
    carica(w);
    const QImage cilindro1 = w.tracce.immagine().copy();
    // Index 3 is the fourth cylinder, so the injection traces change.
    emit w.CmbChnInj->activated(3);
    EXPECT_EQ(w.canali.CilindroSelezionato, 3);
    EXPECT_NE(w.tracce.immagine(), cilindro1) << "the injection channels show cylinder 4";

    // The slider scrolls the recording; a change the program makes itself
    // (the set-up after a load) does not redraw through it.
    const QImage inizio = w.tracce.immagine().copy();
    w.SldSample->setValue(30000);
    EXPECT_NE(w.tracce.immagine(), inizio);
    const QImage meta = w.tracce.immagine().copy();
    // With BloccoScroll set, a slider change made by the program does not redraw.
    w.BloccoScroll = true;
    w.SldSample->setValue(0);
    EXPECT_EQ(w.tracce.immagine(), meta);
    w.BloccoScroll = false;

    // Set-up rules: a smaller maximum pulls the value down to it; a span of
    // 1 ms leaves the slider as it was.
    w.SldSample->setValue(50000);
    // A span of 50000 ms gives a maximum of 20000, which pulls the value from 50000 down to 20000.
    w.TempoUltimoCampione = w.TempoPrimoCampione + 50000;
    w.CaricaScalaTemporale(false);
    EXPECT_EQ(w.SldSample->value(), 20000);
    // A 1 ms span changes nothing, even with reset, so both maximum and value stay at 20000.
    w.TempoUltimoCampione = w.TempoPrimoCampione + 1;
    w.CaricaScalaTemporale(true);
    EXPECT_EQ(w.SldSample->maximum(), 20000);
    EXPECT_EQ(w.SldSample->value(), 20000);
}

TEST_F(ControlliFinestra, SeekNeverRunsWhileLiveAndTheScaleRestartsTheSweep)
{
    online();
    FrmView w(nullptr);
    ASSERT_TRUE(w.Live());
    // Review: the end of the recording asks to save (No) and shows it.
    w.SelezionaOpzione(1);
    banco->caselle.answers = {MsgResult::No};
    w.acquisizione->Timer1_Timer();
    ASSERT_FALSE(w.Live());
    // A log longer than DimensioneFinestraLog enables the seek buttons.
    carica(w, DimensioneFinestraLog + 1);
    ASSERT_FALSE(w.CmdSeekNext->isHidden());
    ASSERT_TRUE(w.CmdSeekNext->isEnabled());

    // Back to live, both seek buttons are disabled. Calling their handlers directly leaves the
    // sweep's buffer, count and last sample unchanged.
    w.SelezionaOpzione(0);
    ASSERT_TRUE(w.Live());
    EXPECT_FALSE(w.CmdSeekNext->isEnabled());
    EXPECT_FALSE(w.CmdSeekPrev->isEnabled());
    ASSERT_TRUE(w.acquisizione->Timer1_Timer());
    const int32_t n = w.campioni.NumeroCampioni;
    const DatiRealTime ultimo = w.campioni.BufferCampioni[size_t(n)];
    w.CmdSeekNext_Click();
    w.CmdSeekPrev_Click();
    EXPECT_EQ(w.campioni.BufferCampioni.size(), size_t(UltimoIndiceLive) + 1) << "the sweep's buffer stays";
    EXPECT_EQ(w.campioni.NumeroCampioni, n);
    EXPECT_EQ(w.campioni.BufferCampioni[size_t(n)], ultimo);

    // Changing seconds per division while live restarts the sweep: the count becomes -1, element 1
    // is cleared, and the next tick stores element 0.
    w.CmdSecDivP_Click();
    EXPECT_EQ(w.campioni.NumeroCampioni, -1) << "the next sample starts a new sweep";
    EXPECT_EQ(w.campioni.BufferCampioni[1], DatiRealTime{});
    ASSERT_TRUE(w.acquisizione->Timer1_Timer());
    EXPECT_EQ(w.campioni.NumeroCampioni, 0);
}

} // namespace
