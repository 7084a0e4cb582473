// The hidden search window: its timer goes on (nothing stops it) but sleeps
// instead of waking the program ten times a second; the block's steps and
// the message its ticks would have made are made by the scheduler's ticks as
// they fall due, so the window shows again as it would have been.

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "service/FrmInit.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/Lingue.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FrmInit, AHiddenWindowsBlockGoesOnWithoutItsTimerWakingTheProgram)
{
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    VirtualTime vt;
    ClsComm comm;
    ObjComm = &comm;
    ModoOffline = false;
    ConnessioneInCorso = false;
    FrmInit f;
    auto tick = [&](double us) { // the scheduler's ticks for that long
        for (double t = 0; t < us; t += 14000) {
            vt.clock.advance(14000);
            f.ElaboraMsgCom();
        }
    };

    comm.FlagRicercaCom = 3;
    f.ElaboraMsgCom();
    ASSERT_FALSE(f.isHidden());
    f.Timer1_Timer();
    f.Timer1_Timer();
    EXPECT_EQ(f.Messaggio(), "SEARCH COM");

    // Found: the window hides; its timer stays started but sleeps.
    comm.FlagRicercaCom = 255;
    f.ElaboraMsgCom();
    ASSERT_TRUE(f.isHidden());
    EXPECT_EQ(f.Messaggio(), "");
    EXPECT_TRUE(f.Timer1()->isActive());
    EXPECT_GT(f.Timer1()->remainingTime(), 60 * 1000);

    // A second and a bit later, the ten steps due are made, and the message
    // is back in its label, as the ticks of the hidden window made them.
    BloccoScorrevole atteso = f.Blocco();
    for (int i = 0; i < 10; ++i)
        PassoBlocco(atteso, FrmInit::BinarioLeft, FrmInit::BinarioLarghezza);
    tick(1050e3);
    EXPECT_EQ(f.Blocco().left, atteso.left);
    EXPECT_EQ(f.Blocco().versoSinistra, atteso.versoSinistra);
    EXPECT_EQ(f.Messaggio(), "SEARCH COM");
    // And no step before its time.
    tick(40e3);
    EXPECT_EQ(f.Blocco().left, atteso.left);
    tick(70e3);
    PassoBlocco(atteso, FrmInit::BinarioLeft, FrmInit::BinarioLarghezza);
    EXPECT_EQ(f.Blocco().left, atteso.left);

    // Searching again: shown, ticking every 100 ms.
    comm.FlagRicercaCom = 0;
    f.ElaboraMsgCom();
    EXPECT_FALSE(f.isHidden());
    EXPECT_TRUE(f.Timer1()->isActive());
    EXPECT_EQ(f.Timer1()->interval(), 100);
    ObjComm = nullptr;
}

} // namespace
