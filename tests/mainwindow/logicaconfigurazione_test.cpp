// The configuration page's rules without the page: the built-in lists that
// stand in for the lists a file lacks.

#include "mainwindow/LogicaConfigurazione.h"
#include "support/TestSupport.h"
#include "util/LineFiles.h"
#include "util/NumeroSistema.h"

#include <gtest/gtest.h>

TEST(ListeConfigurazione, BuiltInListsFollowTheSeparatorAndStayAsMadeWhenACopyIsEdited)
{
    RecordingMessages caselle;
    const RigheConfigurazione senzaListe(true, {QStringLiteral("[X]"), QStringLiteral("1"), QString()});
    struct Caso {
        QChar separatore;
        const char* bar;      // first item of the end-of-gas pressures
        const char* ritardo;  // eleventh item of the end-of-gas delays
        const char* sequenza; // second item of the switch-over sequence
    };
    const Caso casi[] = {{QLatin1Char(','), "0,1", "1,5", "0,5"},
                         {QLatin1Char('.'), "0.1", "1.5", "0.5"},
                         {QLatin1Char(','), "0,1", "1,5", "0,5"}};
    for (const Caso& c : casi) {
        ImpostaSeparatoreSistema(c.separatore);
        ListeConfigurazione l = LeggiListeConfigurazione(senzaListe);
        ASSERT_EQ(l.SwtchBar.size(), 12);
        ASSERT_EQ(l.SwtchDelayPress.size(), 18);
        ASSERT_EQ(l.SwtchSeq.size(), 13);
        EXPECT_EQ(l.SwtchBar[0], QLatin1String(c.bar));
        EXPECT_EQ(l.SwtchDelayPress[10], QLatin1String(c.ritardo));
        EXPECT_EQ(l.SwtchSeq[1], QLatin1String(c.sequenza));
        EXPECT_EQ(l.SwtchRpm.value(1), QStringLiteral("400"));
        EXPECT_EQ(l.SwtchTemp.value(0), QStringLiteral("20"));
        EXPECT_EQ(l.SwtchForce.value(8), QStringLiteral("600"));
        // A user of the lists may change its copy; the next reading does not see it.
        l.SwtchBar[0] = QStringLiteral("x");
        l.SwtchRpm.clear();
        const ListeConfigurazione ancora = LeggiListeConfigurazione(senzaListe);
        EXPECT_EQ(ancora.SwtchBar[0], QLatin1String(c.bar));
        EXPECT_EQ(ancora.SwtchRpm.size(), 15);
    }
    ImpostaSeparatoreSistema(QLatin1Char(','));
    EXPECT_TRUE(caselle.boxes.empty());
}
