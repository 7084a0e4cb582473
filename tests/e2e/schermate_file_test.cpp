// Pictures, in English and Italian, of what the settings files say when they
// cannot be used: a configuration file holding a correction the ECU cannot
// hold, a configuration that cannot be saved (and why), an Expert layout file
// that would hide the password box; and the About box with its system line
// (see support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "core/ConfigFiles.h"
#include "link/ClsComm.h"
#include "requests/ConfigFilesEcu.h"
#include "service/FrmSetExpert.h"
#include "service/FrmStartUp.h"

#include <QFile>

TEST_F(Schermate, SettingsFilesRefusedAndAboutBox)
{
    avvia();
    QByteArray par = radice.read("LNG/Default.Xar");
    const qsizetype cor = par.indexOf("[COR]\r\n");
    ASSERT_GT(cor, 0);
    qsizetype riga = cor + 7;
    for (int k = 0; k < 4; ++k)
        riga = par.indexOf("\r\n", riga) + 2;
    par.replace(riga, par.indexOf("\r\n", riga) - riga, "99999");
    radice.write("SAMPLES/fuori.par", par);

    for (const int lingua : {0, 1}) {
        const QString suffisso = lingua == 0 ? QString() : QStringLiteral("-it");
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        {
            FotoMessaggio foto(QStringLiteral("config-out-of-range") + suffisso);
            EXPECT_EQ(CaricaConfigurazione(radice.path("SAMPLES/fuori.par"), *ObjComm),
                      EsitoCaricamento::FileDanneggiato);
            EXPECT_TRUE(foto.Vista());
        }
        {
            FotoMessaggio foto(QStringLiteral("config-not-saved") + suffisso);
            EXPECT_FALSE(SalvaFileConfigurazione(radice.path("nessuna/cartella/auto.par")));
            EXPECT_TRUE(foto.Vista());
        }
        radice.write("LNG/exp.cfg", "[Sessione pagina Expert]\r\n[Name]\r\nTxtPw\r\n[Index]\r\n0\r\n[Left]\r\n"
                                    "99999\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
        {
            FotoMessaggio foto(QStringLiteral("expert-layout-refused") + suffisso);
            FinestraPrincipale->CmdExpert_Click();
            EXPECT_TRUE(foto.Vista());
        }
        QFile::remove(radice.path("LNG/exp.cfg"));
        if (auto* expert = FinestraPrincipale->findChild<FrmSetExpert*>()) {
            LasciaGirare(300);
            salva(expert, QStringLiteral("expert-layout-refused-page") + suffisso);
            expert->close();
        }
        FinestraPrincipale->MnuInfoAbout_Click();
        auto* about = FinestraPrincipale->findChild<FrmStartUp*>();
        ASSERT_NE(about, nullptr);
        LasciaGirare(600);
        salva(about, QStringLiteral("about-system") + suffisso);
        about->close();
        LasciaGirare(300);
    }
    FinestraPrincipale->MnuLngT[0]->trigger();
}
