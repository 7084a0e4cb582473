/*
 * Checks that PercorsoRoot joins the global PathRoot with a relative name and folds repeated
 * slashes, trailing slashes, "." and ".." segments, whatever side they sit on. An empty root gives
 * an absolute path and a relative root stays relative. Backslashes and non-ASCII names pass
 * through unchanged, and PercorsoProgramma puts a name under BIN.
 */
#include "util/Paths.h"

#include <gtest/gtest.h>

TEST(Paths, PathsBelowTheRootAreCleanWhateverTheRootAndTheNameLookLike)
{
    struct Caso { const char* radice; const char* relativo; const char* atteso; };
    const Caso casi[] = {
        {"/opt/vt", "BIN/Handle.ini", "/opt/vt/BIN/Handle.ini"},
        {"/opt/vt", "/BIN/SetCom.ini", "/opt/vt/BIN/SetCom.ini"},
        {"/opt/vt/", "LNG/Lingua.ini", "/opt/vt/LNG/Lingua.ini"},
        {"/opt//vt/./x/..", "BIN/RxTx.TXT", "/opt/vt/BIN/RxTx.TXT"},
        {"/opt/vt", "BIN/../LNG/f.ini", "/opt/vt/LNG/f.ini"},
        {"/opt/vt", "BIN//./f.ini", "/opt/vt/BIN/f.ini"},
        {"/opt/vt", "BIN/", "/opt/vt/BIN"},
        {"/opt/vt", "", "/opt/vt"},
        {"/opt/vt", "..", "/opt"},
        {"/", "BIN/f.ini", "/BIN/f.ini"},
        {"", "BIN/f.ini", "/BIN/f.ini"},
        {"tree", "BIN/f.ini", "tree/BIN/f.ini"},
        {"./tree", "BIN/f.ini", "tree/BIN/f.ini"},
        {"/opt/vt", "BIN\\f.ini", "/opt/vt/BIN\\f.ini"},
        {"/opt/vt", "BIN/Ünïcode ë.ini", "/opt/vt/BIN/Ünïcode ë.ini"},
    };
    // PathRoot is global, so it is saved here and put back at the end. EXPECT does not abort, so
    // that restore always runs.
    const QString prima = PathRoot;
    for (const Caso& c : casi) {
        PathRoot = QString::fromUtf8(c.radice);
        // The streamed root and name identify which case failed.
        EXPECT_EQ(PercorsoRoot(QString::fromUtf8(c.relativo)), QString::fromUtf8(c.atteso))
            << c.radice << " + " << c.relativo;
    }
    PathRoot = QStringLiteral("/opt/vt");
    EXPECT_EQ(PercorsoProgramma(QStringLiteral("VESKAR_TQL")), QStringLiteral("/opt/vt/BIN/VESKAR_TQL"));
    PathRoot = prima;
}
