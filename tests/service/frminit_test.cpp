// The start-up message window: what it shows for the link's situation.

#include "core/Lingue.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "service/FrmInit.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FrmInit, MessageFollowsTheLink)
{
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    ClsComm comm;
    ObjComm = &comm;
    ModoOffline = true;
    FrmInit f;
    EXPECT_FALSE(ModoOffline); // its load clears it
    const QString lettura = ObjLingue.VoceDizionario(0, ObjLingue.CercaSezione("[FrmInit]") + 1);
    ASSERT_FALSE(lettura.isEmpty());

    struct Caso { bool offline; uint8_t ricerca; bool connessione; bool visibile; QString testo; bool animata; };
    const Caso casi[] = {
        {false, 3, true, true, "SEARCH COM", true},
        {false, 255, true, true, lettura, false},
        {false, 255, false, false, "", false},
        {true, 3, true, false, "", false},
    };
    for (const Caso& c : casi) {
        ModoOffline = c.offline;
        comm.FlagRicercaCom = c.ricerca;
        ConnessioneInCorso = c.connessione;
        f.ElaboraMsgCom();
        EXPECT_EQ(!f.isHidden(), c.visibile) << int(c.ricerca) << c.connessione;
        if (c.visibile)
            EXPECT_EQ(f.Messaggio().section('.', 0, 0), c.testo.section('.', 0, 0));
        if (!c.visibile && !c.offline)
            EXPECT_TRUE(f.Messaggio().isEmpty());
        EXPECT_EQ(f.Timer1()->isActive(), c.animata);
    }

    // Without the current-language file the texts come from the first language.
    ASSERT_TRUE(QFile::remove(root.path("LNG/V5.con")));
    ModoOffline = false;
    FrmInit senzaFile;
    comm.FlagRicercaCom = 255;
    ConnessioneInCorso = true;
    senzaFile.ElaboraMsgCom();
    EXPECT_EQ(senzaFile.Messaggio(), lettura);
    ObjComm = nullptr;
}

} // namespace
