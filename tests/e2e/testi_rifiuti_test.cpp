// The refusal of a configuration file names a block's field by the caption
// its control shows in the real main window, in English and in Italian, never
// by the program's own name for it.

#include "core/ConfigFiles.h"
#include "link/ClsComm.h"
#include "mainwindow/DidascalieCampi.h"
#include "requests/ConfigFilesEcu.h"
#include "support/FinestraEcuPty.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"

#include <QAction>

namespace {

struct TestiRifiuti : FinestraEcuPty {};

} // namespace

TEST_F(TestiRifiuti, AFieldIsNamedByItsCaption)
{
    avvia();
    const QByteArray fabbrica = radice.read("LNG/Default.Xar");
    const qsizetype da = fabbrica.indexOf("B3");
    ASSERT_GT(da, 0);
    const qsizetype a = fabbrica.indexOf("\r\n", da);
    const int riga = int(fabbrica.left(da).count("\r\n")) + 1;
    struct Caso {
        const char* campo;    // the program's own name
        int byte;             // in the block's payload
        const char* parola;   // put there, low byte first
        const char* soglia;   // the threshold, after the caption, in English and Italian
        const char* sogliaIt;
    };
    const Caso casi[] = {
        {"Cilindri", 1, "09", nullptr, nullptr},
        {"Bobine", 0, "00", nullptr, nullptr},
        {"SwtchRpm", 4, "0000", nullptr, nullptr},
        // 2 coils and 4 cylinders (the factory file's switch-over
        // temperature kept), word FFFE: a speed the word cannot carry back.
        {"SwtchRpm", 0, "02042300FEFF", nullptr, nullptr},
        {"SoglieLivello", 40 + 2 * 5, "0080", ", threshold 6", ", soglia 6"},
    };
    for (int lingua : {0, 1}) {
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        AttendiEventi([] { return false; }, 200);
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.campo) + (lingua ? " it" : " en"));
            QByteArray payload = HexToStringa(QString::fromLatin1(fabbrica.mid(da + 2, a - da - 2)));
            const QByteArray parola = HexToStringa(QString::fromLatin1(c.parola));
            payload.replace(c.byte, parola.size(), parola);
            QByteArray file = fabbrica;
            file.replace(da, a - da, "B3" + StringaToHex(payload).toLatin1());
            radice.write("SAMPLES/campo.par", file);
            caselle.boxes.clear();
            EXPECT_EQ(CaricaConfigurazione(radice.path("SAMPLES/campo.par"), *ObjComm), EsitoCaricamento::FileDanneggiato);
            ASSERT_EQ(caselle.boxes.size(), 1u);
            const QString& testo = caselle.boxes[0].text;
            const QString didascalia = DidascaliaCampo(3, QString::fromLatin1(c.campo));
            ASSERT_FALSE(didascalia.isEmpty());
            const QString soglia = c.soglia ? QString::fromUtf8(lingua ? c.sogliaIt : c.soglia) : QString();
            EXPECT_TRUE(testo.contains(QLatin1Char('"') + didascalia + soglia + QLatin1Char('"'))) << testo.toStdString();
            EXPECT_TRUE(testo.contains((lingua ? QStringLiteral("Riga %1: ") : QStringLiteral("Line %1: ")).arg(riga)))
                << testo.toStdString();
            if (didascalia != QLatin1String(c.campo)) {
                EXPECT_FALSE(testo.contains(QLatin1String(c.campo))) << testo.toStdString();
            }
        }
    }
    FinestraPrincipale->MnuLngT[0]->trigger();
}
