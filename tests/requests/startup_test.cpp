/*
 * Runs Main on a temporary tree's BIN folder. It checks that the root path, decimal separator,
 * language files and link object are set before the main-window hook is called once, and that a
 * tree with no settings or dictionary still starts on defaults. Each test deletes the link object
 * Main leaves in ObjComm.
 */
#include "core/Records.h"
#include "link/ClsComm.h"
#include "requests/Startup.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Startup, FillsTheProgramStateInOrderThenShowsTheWindow)
{
    TempRoot root;
    const QString radice = root.root();
    // These are set opposite to what Main must produce (4 cylinders, a comma), so the checks below
    // pass only if Main wrote them.
    Blk3.Cilindri = 0;
    SeparatoreDecimale = QStringLiteral(".");
    int finestre = 0;
    bool statoVisto = false;
    MostraFinestraPrincipale = [&] {
        ++finestre;
        // The window's load sees the whole program state.
        statoVisto = Blk3.Cilindri == 4 && ObjComm != nullptr && ObjLingue.UboundLingue() == 1
                     && PathRoot == radice;
    };
    Main(radice + QStringLiteral("/BIN"));
    // Cleared because the lambda refers to this test's locals.
    MostraFinestraPrincipale = nullptr;

    EXPECT_EQ(finestre, 1);
    EXPECT_TRUE(statoVisto);
    EXPECT_EQ(PathRoot, radice);
    EXPECT_EQ(SeparatoreDecimale, ",");
    EXPECT_EQ(ObjLingue.PathDizionario(), root.path("LNG/V5.diz"));
    EXPECT_EQ(ObjLingue.PathAttualeLingua(), root.path("LNG/V5.con"));
    EXPECT_EQ(ObjLingue.NomeLingua(0), "English");
    ASSERT_NE(ObjComm, nullptr);
    EXPECT_EQ(ObjComm->ComState, ComApertura);
    delete ObjComm;
    ObjComm = nullptr;
}

TEST(Startup, MissingFilesDoNotStopTheStart)
{
    TempRoot root(false); // an empty tree: no settings, no dictionary
    Main(root.root() + QStringLiteral("/BIN"));
    EXPECT_EQ(ObjLingue.VoceDizionario(0, 0), "");
    EXPECT_EQ(Blk3.Cilindri, 4);
    ASSERT_NE(ObjComm, nullptr);
    delete ObjComm;
    ObjComm = nullptr;
}

} // namespace
