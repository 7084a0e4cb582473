// The ECU error button: the mask of the errors that the configuration or the
// shown value boxes make meaningless, the scan for a nameable error, and the
// button against the simulated ECU's error memory.

#include "core/ErroriEcu.h"
#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "mainwindow/FrmZB316.h"
#include "mainwindow/IndicatoreErrori.h"

#include <QApplication>
#include <QPushButton>

#include "support/GuiApp.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

void testiErrori(int n)
{
    TestiErroriEcu.clear();
    for (int i = 0; i < n; ++i)
        TestiErroriEcu << QStringLiteral("Error %1?-|on").arg(i);
}

TEST(IndicatoreErrori, MaskAndScan)
{
    struct Caso {
        const char* nome;
        int byte;            // the one error byte set (-1 none)
        uint8_t valore;
        int testi;           // number of error texts
        int16_t emptyGas, lambdaType;
        ControlliMascheraErrori controlli;
        bool pulsante;
        bool azzerato;       // the byte was cleared in the link object
    };
    const ControlliMascheraErrori tutti{true, true, true};
    const Caso casi[] = {
        {"present 8, no end-of-gas detection", 8, 1, 32, 0, 1, tutti, false, true},
        {"present 8, end-of-gas detection", 8, 1, 32, 1, 1, tutti, true, false},
        {"stored 5 always masked", 37, 1, 32, 1, 1, tutti, false, true},
        {"present 4 always masked", 4, 2, 32, 1, 1, tutti, false, true},
        {"stored 8 within the texts", 40, 1, 32, 1, 1, tutti, true, false},
        {"255 alone is no error", 3, 255, 32, 1, 1, tutti, false, false},
        {"nothing set", -1, 0, 32, 1, 1, tutti, false, false},
        {"present 20 beyond 16 texts", 20, 1, 16, 1, 1, tutti, false, false},
        {"stored 20 within 16 texts", 32 + 15, 1, 16, 1, 1, tutti, true, false},
        {"stored beyond 16 texts", 32 + 16, 1, 16, 1, 1, tutti, false, false},
        {"present 9, vacuum shown", 9, 1, 32, 1, 1, tutti, true, false},
        {"present 9, vacuum hidden", 9, 1, 32, 1, 1, {false, true, true}, false, true},
        {"stored 11, gas temperature hidden", 43, 1, 32, 1, 1, {true, false, true}, false, true},
        {"present 12, lambda type set", 12, 1, 32, 1, 1, tutti, true, false},
        {"present 12, no lambda type", 12, 1, 32, 1, 0, tutti, false, true},
        {"present 12, lambda list hidden", 12, 1, 32, 1, 1, {true, true, false}, false, true},
    };
    ObjComm = nullptr; // nothing is sent: the bytes are the ones held
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ClsComm comm;
        if (c.byte >= 0)
            comm.SetErrInj(c.byte, c.valore);
        testiErrori(c.testi);
        Blk3.EmptyGas = c.emptyGas;
        Blk3.LambdaType = c.lambdaType;
        EXPECT_EQ(CaricaErroriEcu(comm, c.controlli), c.pulsante);
        if (c.byte >= 0) {
            EXPECT_EQ(comm.ErrInj(c.byte), c.azzerato ? 0 : c.valore);
        }
    }
}

TEST(IndicatoreErrori, TheFirstErrorDecidesAndTheMaskFollowsTheWindow)
{
    ObjComm = nullptr;
    ClsComm comm;
    testiErrori(16);
    Blk3.EmptyGas = 1;
    Blk3.LambdaType = 1;
    // Present 20 (no text) comes before stored 1 (with text): the scan stops
    // at the first error, and that one cannot be named.
    comm.SetErrInj(20, 1);
    comm.SetErrInj(33, 1);
    EXPECT_FALSE(CaricaErroriEcu(comm, {true, true, true}));

    // A box shown again unmasks its error at the next call.
    ClsComm c2;
    c2.SetErrInj(9, 1);
    EXPECT_FALSE(CaricaErroriEcu(c2, {false, true, true}));
    c2.SetErrInj(9, 1);
    EXPECT_TRUE(CaricaErroriEcu(c2, {true, true, true}));
    EXPECT_EQ(MascheraErroriEcu[9], 0);
    EXPECT_EQ(MascheraErroriEcu[41], 0);
    EXPECT_EQ(MascheraErroriEcu[4 + 32], 1);
}

TEST(IndicatoreErrori, ButtonShowsWithCaptionAndColour)
{
    guiApp();
    QPushButton b(QStringLiteral("Errori"));
    b.hide();
    MsgErrori = QStringLiteral("Errors");
    MostraCmdErrInj(&b, true);
    EXPECT_FALSE(b.isHidden());
    EXPECT_EQ(b.text(), "Errors");
    // The colour as drawn: 0x80C0FF read as 0xBBGGRR.
    b.resize(80, 24);
    const QImage bild = b.grab().toImage();
    EXPECT_EQ(bild.pixelColor(4, 4), QColor(0xFF, 0xC0, 0x80));
    EXPECT_EQ(bild.pixelColor(bild.width() - 5, bild.height() - 5), QColor(0xFF, 0xC0, 0x80));
    MostraCmdErrInj(&b, false);
    EXPECT_TRUE(b.isHidden());
    MostraCmdErrInj(nullptr, true); // no button, nothing breaks
}

TEST(IndicatoreErrori, ErrorInTheSimulatedEcuShowsTheButton)
{
    guiApp();
    BancoLink banco;
    ObjComm = &banco.comm;
    ASSERT_TRUE(banco.connetti());
    testiErrori(32);
    MsgErrori = QStringLiteral("Errors");
    Blk3.EmptyGas = 1;
    Blk3.LambdaType = 1;
    {
        FrmZB316 w;
        banco.ecu.errori.fill(0);
        w.CaricaErroriEcu();
        EXPECT_TRUE(w.CmdErrInj->isHidden());

        banco.ecu.errori[3] = 1;      // present error 3
        banco.ecu.errori[32 + 5] = 1; // stored error 5: always masked
        w.CaricaErroriEcu();
        EXPECT_FALSE(w.CmdErrInj->isHidden());
        EXPECT_EQ(w.CmdErrInj->text(), "Errors");
        EXPECT_EQ(banco.comm.ErrInj(3), 1);
        EXPECT_EQ(banco.comm.ErrInj(37), 0);

        // A failed request keeps the bytes of the last good reply.
        banco.suCom.clear();
        banco.ecu.errori.fill(0);
        w.CaricaErroriEcu();
        EXPECT_FALSE(w.CmdErrInj->isHidden());

        // The error gone from the ECU: the button hides.
        banco.comm.ComState = ComChiuso;
        banco.suCom[1] = &banco.ecu;
        ASSERT_TRUE(banco.connetti());
        w.CaricaErroriEcu();
        EXPECT_TRUE(w.CmdErrInj->isHidden());
    }
    ObjComm = nullptr;
}

} // namespace
