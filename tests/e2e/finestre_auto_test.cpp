// Open windows follow the car on the line: the real main window with its
// real timers, in this process, against the simulated ECU on a
// pseudo-terminal. The Expert, injector and gas level windows and the
// configuration page, open while the cable goes to another car, while a
// configuration file loads and while the factory configuration replaces the
// settings, show what the ECU on the line then holds; a bar or box moved
// then (keys and mouse, as an installer does it) writes exactly that change
// into it and nothing of the values shown before. The previous car's live
// values stay greyed until the new car's first live read. And the open
// windows and the status line's pending-write word follow a change of
// language.

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/PaginaModello.h"
#include "requests/ConfigCommands.h"
#include "service/CasellaValore.h"
#include "service/DialoghiFile.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "service/LogicaExpert.h"
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/ExpertSbloccato.h"
#include "support/FinestraEcuPty.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

void PutU16(QByteArray& b, int i, int v)
{
    b[i] = char(v & 0xFF);
    b[i + 1] = char((v >> 8) & 0xFF);
}

struct Blocchi {
    QByteArray b2, b3, b5;
};

// Another car's settings, made from the first car's: three cylinders (the
// fourth injector off gas), another switch-over temperature, injector 2
// richer, another sensitivity, level thresholds with 3/4 just under 4/4,
// volumetric compensation on with its own reference temperature, other
// pre-injection and timing values.
Blocchi AltraAuto(const Blocchi& a)
{
    Blocchi t = a;
    t.b3[1] = 3;
    for (int i = 3; i < 8; ++i)
        t.b3[14 + (7 - i)] = 0;
    PutU16(t.b3, 2, 45);
    PutU16(t.b3, 22 + 2 * (7 - 1), 30); // 0.24 ms: three steps of the bar
    t.b3[73] = 9;
    const int soglie[6] = {0, 204, 300, 490, 500, 1023};
    for (int k = 0; k < 6; ++k)
        PutU16(t.b3, 40 + 2 * k, soglie[k]);
    t.b3[52] = 1;
    PutU16(t.b3, 57, 60);
    PutU16(t.b5, 3, 250); // 2 ms
    PutU16(t.b5, 9, 125); // 1 ms
    PutU16(t.b5, 11, 20);
    return t;
}

// A configuration file that holds these blocks, with the shipped file's
// tables.
QByteArray FileConfigurazione(const QByteArray& spedito, const Blocchi& b)
{
    QList<QByteArray> righe = spedito.split('\n');
    for (int i = 0; i + 1 < righe.size(); ++i) {
        const QByteArray chiave = righe[i].trimmed();
        if (chiave == "[BLK2]")
            righe[i + 1] = "B2" + b.b2.toHex().toUpper() + "\r";
        else if (chiave == "[BLK3]")
            righe[i + 1] = "B3" + b.b3.toHex().toUpper() + "\r";
        else if (chiave == "[BLK5]")
            righe[i + 1] = "B5" + b.b5.toHex().toUpper() + "\r";
    }
    return righe.join('\n');
}

enum class Evento { AltraAuto, CaricaFile, Fabbrica };

const char* Nome(Evento e)
{
    switch (e) {
    case Evento::AltraAuto: return "another car on the cable";
    case Evento::CaricaFile: return "a configuration file loaded";
    default: return "the factory configuration";
    }
}

struct FinestreSeguonoAuto : FinestraEcuPty {
    QPointer<FrmSetExpert> expert;
    QPointer<FrmInjSet> iniettori;
    QPointer<FrmLevelSetting> livello;

    void SetUp() override
    {
        FinestraEcuPty::SetUp();
        fissaCom1();
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = RitardoScritturaTabCorr = 0;
        RichiestaScritturaBlk2 = RichiestaScritturaBlk3 = RichiestaScritturaBlk5 = false;
        FileConfigInAttesa.clear();
        ModoInjRichiesta = 0;
        FirmwareVerificato = false; // as at a start of the program
    }
    void TearDown() override
    {
        setDialogoFile({});
        FinestraEcuPty::TearDown();
    }

    Blocchi sullaEcu()
    {
        return ecu.conSim([](EcuSim& s) { return Blocchi{s.blocco2, s.blocco3, s.blocco5}; });
    }
    int scritture(uint8_t comando)
    {
        return ecu.conSim([comando](EcuSim& s) { return s.richieste(comando); });
    }

    // The program on the first car, the three windows open from their
    // buttons, the Expert page unlocked.
    void apri()
    {
        ASSERT_NO_FATAL_FAILURE(avvia([](EcuSim& sim) { sim.impostaMatricola("0000111111"); }));
        FrmZB316* w = FinestraPrincipale;
        w->Pannelli->Configurazione->CmdTpyGLS->click();
        w->Pannelli->Configurazione->CmdTpyInj->click();
        livello = w->findChild<FrmLevelSetting*>();
        iniettori = w->findChild<FrmInjSet*>();
        expert = ApriExpertSecondoLivello(w);
        ASSERT_TRUE(livello && iniettori && expert);
        ASSERT_EQ(expert->Livello(), 2);
        ASSERT_TRUE(AttendiEventi([this] { return Discordanze().isEmpty(); }, 5000)) << Discordanze().toStdString();
    }

    // Where the windows and the configuration page do not show what the
    // ECU on the line holds (with no edit pending); empty when they all do.
    QString Discordanze()
    {
        const Blocchi e = sullaEcu();
        const BloccoParametri3 b3 = Blocco3DellEcu(e.b3);
        const BloccoParametri5 b5 = Blocco5DellEcu(e.b5);
        QStringList d;
        auto confronta = [&d](const char* cosa, const QString& mostrato, const QString& atteso) {
            if (mostrato != atteso)
                d << QStringLiteral("%1 shows %2, the ECU holds %3").arg(QLatin1String(cosa), mostrato, atteso);
        };
        auto n = [](double v) { return QString::number(v); };
        for (int k = 0; k < 4; ++k) {
            confronta("a level bar", n(livello->Righe()[size_t(k)].HScrLevel->value()), n(b3.SoglieLivello[size_t(k + 1)]));
        }
        confronta("the injector rows", n(iniettori->RigheMostrate()), n(b3.Cilindri));
        for (int i = 0; i < iniettori->RigheMostrate() && i < 8; ++i) {
            const auto& r = iniettori->Righe()[size_t(i)];
            confronta("a mode list", n(r.CmbSelect->currentIndex()), n(VoceModoInj(b3.ModoInj[size_t(i)], i)));
            confronta("an offset bar", n(r.HScrTime->value()), n(PassiOffsetInj(b3.OffsetGasInj[size_t(i)])));
        }
        for (int i = iniettori->RigheMostrate(); i < int(iniettori->Righe().size()); ++i)
            confronta("a row beyond the cylinders", n(iniettori->Righe()[size_t(i)].CmbSelect->isHidden()), n(1));
        confronta("the sensitivity", n(iniettori->SldBadBit->value()), n(PosizioneSensibilita(b3.BadBit)));
        confronta("volumetric compensation", n(expert->ChkAbilComp->isChecked()), n(b3.SoglieLivello[6] != 0));
        confronta("Temp. Vo", expert->CmbtempVolRef->currentText(),
                  VociTempVolRef().value(PrimoNonSotto(VociTempVolRef(), b3.TempVolRef)));
        QStringList preIniezione;
        for (int i = 0; i < expert->CmbValuePreInj->count(); ++i)
            preIniezione << expert->CmbValuePreInj->itemText(i);
        confronta("Preinj. time", n(expert->CmbValuePreInj->currentIndex()),
                  n(PrimoNonSotto(preIniezione, b5.ValuePreInj - K_Time_Inj)));
        confronta("soh_Tfra_Comm", expert->Txtsoh_Tfra_Comm->text(), NumeroSistemaToString(b5.soh_Tfra_Comm));
        const PaginaConfigurazione* p = FinestraPrincipale->Pannelli->Configurazione;
        confronta("the cylinder list", p->CmbSwtchCilindri->currentText(), n(b3.Cilindri));
        confronta("the switch-over temperature", p->CmbSwtchTemp->currentText(), n(b3.SwtchTemp));
        return d.join(QStringLiteral("; "));
    }

    // Nothing waits to be written.
    static bool Quieto()
    {
        return RitardoScritturaBlk3 == 0 && !RichiestaScritturaBlk3 && RitardoScritturaBlk5 == 0
               && !RichiestaScritturaBlk5 && !RichiestaLetturaBlk3 && !RichiestaLetturaBlk5 && !ConnessioneInCorso
               && FirmwareVerificato && FileConfigInAttesa.isEmpty();
    }

    // An edit made by gesto, then the ECU's block (blocco: 3 or 5) once it
    // was written: it must be the block as it was with cambia applied.
    void modifica(const char* cosa, int blocco, const std::function<void()>& gesto,
                  const std::function<void(QByteArray&)>& cambia)
    {
        SCOPED_TRACE(cosa);
        ASSERT_TRUE(AttendiEventi(Quieto, 20'000));
        const Blocchi prima = sullaEcu();
        QByteArray atteso = blocco == 3 ? prima.b3 : prima.b5;
        const uint8_t comando = blocco == 3 ? CMD_WRT_MEM3 : CMD_WRT_MEM5;
        const int scritte = scritture(comando);
        gesto();
        cambia(atteso);
        ASSERT_TRUE(AttendiEventi([&] { return scritture(comando) > scritte && Quieto(); }, 20'000));
        const Blocchi dopo = sullaEcu();
        EXPECT_EQ((blocco == 3 ? dopo.b3 : dopo.b5).toHex().toStdString(), atteso.toHex().toStdString());
        if (blocco == 3) {
            EXPECT_EQ(dopo.b5, prima.b5);
        } else {
            EXPECT_EQ(dopo.b3, prima.b3);
        }
    }

    void seguiAuto(Evento evento)
    {
        SCOPED_TRACE(Nome(evento));
        ASSERT_NO_FATAL_FAILURE(apri());
        FrmZB316* w = FinestraPrincipale;
        ASSERT_TRUE(AttendiEventi(Quieto, 20'000));
        const Blocchi prima = sullaEcu();
        const Blocchi altra = AltraAuto(prima);
        const QString file = radice.path("LNG/Altra.par");
        radice.write("LNG/Altra.par", FileConfigurazione(radice.read("LNG/Default.Xar"), altra));
        radice.write("LNG/Default.Xar", FileConfigurazione(radice.read("LNG/Default.Xar"), altra));

        // The live values of the car before, as the link breaks, must not
        // show as live once the link is back, until the new car's first live
        // read: a probe that runs every millisecond, in every wait.
        std::optional<double> alDistacco;
        int vivi = 0;
        QTimer sonda;
        QObject::connect(&sonda, &QTimer::timeout, [&] {
            if (!ObjComm || !FinestraPrincipale)
                return;
            const int stato = ObjComm->ComState;
            if (stato == ComErrore || stato == ComChiuso || stato == ComApertura)
                alDistacco = DatiRT.TimeMs;
            else if (alDistacco && DatiRT.TimeMs == *alDistacco && !FinestraPrincipale->Pannelli->Valori->DatiVecchi())
                ++vivi;
        });
        sonda.start(1);

        switch (evento) {
        case Evento::AltraAuto:
            ecu.staccaCavo();
            ecu.conSim([&](EcuSim& s) {
                s.blocco2 = altra.b2;
                s.blocco3 = altra.b3;
                s.blocco5 = altra.b5;
                s.impostaMatricola("0000222222");
                return 0;
            });
            ASSERT_TRUE(AttendiEventi([] { return ConnessioneInCorso; }, 20'000));
            ASSERT_TRUE(ecu.collegaCavo());
            break;
        case Evento::CaricaFile:
            setDialogoFile([file](QWidget*, const RichiestaDialogo&) { return file; });
            w->MnuFileLoadConf->trigger();
            break;
        case Evento::Fabbrica:
            caselle.answers = {MsgResult::Yes, MsgResult::No}; // replace everything; save nothing first
            w->Grafici->Modello->CmdReserVar->click();
            break;
        }
        ASSERT_TRUE(AttendiEventi([] { return FileConfigInAttesa.isEmpty() && !ConnessioneInCorso; }, 30'000));
        ASSERT_TRUE(AttendiEventi(Quieto, 30'000));
        const Blocchi ora = sullaEcu();
        EXPECT_NE(ora.b3, prima.b3);
        EXPECT_NE(ora.b5, prima.b5);
        EXPECT_TRUE(AttendiEventi([this] { return Discordanze().isEmpty(); }, 5000)) << Discordanze().toStdString();
        if (evento == Evento::AltraAuto) {
            EXPECT_TRUE(AttendiEventi([w] { return !w->Pannelli->Valori->DatiVecchi(); }, 10'000));
            EXPECT_EQ(vivi, 0);
            ASSERT_TRUE(alDistacco.has_value());
        }
        sonda.stop();

        // The 3/4 bar one step up (a click on its arrow): held at 4/4 as the
        // car holds it.
        modifica("level bar", 3,
                 [this] {
                     QScrollBar* barra = livello->Righe()[2].HScrLevel;
                     QStyleOptionSlider o;
                     o.initFrom(barra);
                     o.orientation = barra->orientation();
                     o.minimum = barra->minimum();
                     o.maximum = barra->maximum();
                     o.sliderPosition = o.sliderValue = barra->value();
                     o.singleStep = barra->singleStep();
                     o.pageStep = barra->pageStep();
                     const QRect freccia = barra->style()->subControlRect(QStyle::CC_ScrollBar, &o,
                                                                          QStyle::SC_ScrollBarAddLine, barra);
                     QTest::mouseClick(barra, Qt::LeftButton, {}, freccia.center());
                 },
                 [](QByteArray& b) {
                     const int quarti = uint8_t(b[48]) | (uint8_t(b[49]) << 8);
                     const int tre = uint8_t(b[46]) | (uint8_t(b[47]) << 8);
                     PutU16(b, 46, std::min(tre + 16, quarti));
                 });
        // Injector 2's offset moved one key step on its bar: the ECU holds
        // the offset the bar then shows, ten counts a step.
        int passi = 0;
        modifica("offset bar", 3,
                 [this, &passi] {
                     QScrollBar* barra = iniettori->Righe()[1].HScrTime;
                     const int prima = barra->value();
                     barra->setFocus();
                     QTest::keyClick(barra, Qt::Key_Right);
                     passi = barra->value();
                     EXPECT_EQ(std::abs(passi - prima), 5);
                 },
                 [&passi](QByteArray& b) { PutU16(b, 34, uint16_t(int16_t(10 * passi))); });
        // Volumetric compensation clicked with the mouse.
        modifica("volumetric compensation", 3, [this] { QTest::mouseClick(expert->ChkAbilComp, Qt::LeftButton); },
                 [](QByteArray& b) { b[52] = char(b[52] == 0 ? 1 : 0); });
        // A timing box: "3" typed and Enter.
        modifica("timing box", 5,
                 [this] {
                     QLineEdit* box = expert->Txtsoh_Tfra_Comm;
                     box->setFocus();
                     box->selectAll();
                     QTest::keyClicks(box, QStringLiteral("3"));
                     QTest::keyClick(box, Qt::Key_Return);
                 },
                 [](QByteArray& b) { PutU16(b, 3, int(std::nearbyint(3 / K_Time_Inj))); });
        EXPECT_TRUE(Discordanze().isEmpty()) << Discordanze().toStdString();
    }
};

TEST_F(FinestreSeguonoAuto, AnotherCarOnTheCable) { seguiAuto(Evento::AltraAuto); }
TEST_F(FinestreSeguonoAuto, AConfigurationFileLoaded) { seguiAuto(Evento::CaricaFile); }
TEST_F(FinestreSeguonoAuto, TheFactoryConfiguration) { seguiAuto(Evento::Fabbrica); }

// A change of language with the injector and gas level windows open: their
// captions, titles and mode lists, and the status line's pending-write word,
// come in the new language at once; nothing is written for it.
TEST_F(FinestreSeguonoAuto, OpenWindowsFollowAChangeOfLanguage)
{
    ASSERT_NO_FATAL_FAILURE(apri());
    FrmZB316* w = FinestraPrincipale;
    ASSERT_TRUE(AttendiEventi(Quieto, 20'000));
    const int scritte = scritture(CMD_WRT_MEM3) + scritture(CMD_WRT_MEM5) + scritture(CMD_WRT_MEM2);
    const QString tipo = w->Pannelli->Configurazione->CmbTpyInj->currentText();
    struct Lingua {
        int voce;
        const char* iniettore, *titoloIniettori, *benzina, *livelloGas, *predefinito, *inAttesa;
    };
    const Lingua lingue[] = {
        {1, "Iniettore", "Iniettori - ", "Benzina", "Livello gas", "Predefinito", "UPGRADE"},
        {0, "Injector", "Injectors - ", "Petrol", "Gas level", "Default", "UPGRADE"},
    };
    // Writes shown as pending while the language changes.
    w->logica.CaricamentoInCorso = true;
    for (const Lingua& l : lingue) {
        SCOPED_TRACE(l.iniettore);
        w->MnuLngT[l.voce]->trigger();
        EXPECT_EQ(iniettori->LblInjNum->text(), QLatin1String(l.iniettore));
        EXPECT_EQ(iniettori->windowTitle(), QLatin1String(l.titoloIniettori) + tipo);
        EXPECT_EQ(iniettori->Righe()[1].CmbSelect->itemText(2), QLatin1String(l.benzina));
        EXPECT_EQ(iniettori->LblBadBit[1]->text().trimmed(), TestoPropri(TestoProprio::Sensibilita));
        EXPECT_EQ(livello->LblGasLevel->text(), QLatin1String(l.livelloGas));
        EXPECT_EQ(livello->CmdDefaultLevel->text(), QLatin1String(l.predefinito));
        EXPECT_TRUE(livello->windowTitle().startsWith(l.voce == 1 ? QStringLiteral("Livello")
                                                                  : QStringLiteral("Level")))
            << livello->windowTitle().toStdString();
        EXPECT_TRUE(AttendiEventi([&] { return w->TxtStatusBar[0]->text() == QLatin1String(l.inAttesa); }, 2000))
            << w->TxtStatusBar[0]->text().toStdString();
    }
    w->logica.CaricamentoInCorso = false;
    LasciaGirare(1000);
    EXPECT_EQ(scritture(CMD_WRT_MEM3) + scritture(CMD_WRT_MEM5) + scritture(CMD_WRT_MEM2), scritte);
}

} // namespace
