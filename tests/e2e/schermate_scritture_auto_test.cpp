// Pictures of what the program says about writes and the car they are for,
// in English and Italian: the question about a car that tells no serial
// after a break, with an edit waiting; a configuration load cut short by a
// silence and one given up at a refusal; a load written after it waited for
// its car; and the edits dropped for another car, a queued configuration and
// a clear of the sampled points among them, and a gas level threshold with
// an injector type; a correction table cut short in one car as the cable
// went to another (named as perhaps written in part), and made whole when
// that car is back. See support/Schermate.h;
// scripts/screens.sh runs them.

#include "core/ConfigFiles.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "ecusim/EcuSim.h"
#include "link/Frames.h"
#include "support/Schermate.h"

#include <QAction>

#include <array>
#include <functional>

namespace {

const char* const Lingue[2] = {"en", "it"};

struct SchermateAuto : Schermate {
    void lingua(int l)
    {
        FinestraPrincipale->MnuLngT[l]->trigger();
        LasciaGirare(300);
    }
    // A file of the car's own settings with a switch-over temperature of its own.
    QString file()
    {
        const BloccoParametri3 b3 = Blk3;
        Blk3.SwtchTemp = Blk3.SwtchTemp == 40 ? 45 : 40;
        const QString f = radice.path(QStringLiteral("auto.par"));
        EXPECT_TRUE(SalvaFileConfigurazione(f));
        Blk3 = b3;
        return f;
    }
    // The cable pulled, the writes made pending, and the cable plugged into a
    // car with another serial (each language's row its own): the picture
    // (name & language) of the box that names them as dropped.
    void scrittureAdAltraAuto(const QString& nome, int l, const std::function<void()>& inSospeso)
    {
        const FotoMessaggio foto(nome + QLatin1String(Lingue[l]));
        ecu.staccaCavo();
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        inSospeso();
        ecu.conSim([l](EcuSim& sim) {
            sim.impostaMatricola(l == 0 ? "0000654321" : "0000123456");
            return 0;
        });
        ASSERT_TRUE(ecu.collegaCavo());
        EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 60'000));
        ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
    }
};

TEST_F(SchermateAuto, TheQuestionAboutACarThatTellsNoSerial)
{
    avvia([](EcuSim& sim) { sim.datiCollaudo = QByteArray(16, ' '); });
    for (int l : {0, 1}) {
        lingua(l);
        const FotoMessaggio foto(QStringLiteral("car-question-") + QLatin1String(Lingue[l]));
        ecu.staccaCavo();
        Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
        RitardoScritturaBlk3 = 1.0;
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 30'000));
        // (Enter answers No: the edit is dropped, and that box is not kept.)
        const FotoMessaggio nome(QStringLiteral("car-question-dropped-") + QLatin1String(Lingue[l]));
        EXPECT_TRUE(AttendiSchermata([&] { return nome.Vista(); }, 30'000));
    }
}

TEST_F(SchermateAuto, ALoadCutShortOrGivenUp)
{
    avvia();
    const QString f = file();
    struct Caso {
        const char* nome;
        TipoGuasto guasto;
    };
    for (const Caso& c : {Caso{"load-cut-short-", TipoGuasto::Perso}, Caso{"load-given-up-", TipoGuasto::Stato}}) {
        for (int l : {0, 1}) {
            lingua(l);
            {
                const FotoMessaggio foto(QLatin1String(c.nome) + QLatin1String(Lingue[l]));
                ecu.conSim([&](EcuSim& sim) {
                    Guasto g;
                    g.tipo = c.guasto;
                    g.comando = CMD_WRT_MEM5;
                    sim.aggiungiGuasto(g);
                    return 0;
                });
                FileConfigInAttesa = f;
                EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 60'000));
            }
            // (The boxes that follow are answered unseen.)
            ecu.conSim([](EcuSim& sim) {
                sim.azzeraGuasti();
                return 0;
            });
            ASSERT_TRUE(AttendiSchermata([] { return FileConfigInAttesa.isEmpty(); }, 60'000));
            ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
        }
    }
}

TEST_F(SchermateAuto, ALoadWrittenAfterItWaitedAndOneDroppedForAnotherCar)
{
    avvia();
    const QString f = file();
    for (int l : {0, 1}) {
        lingua(l);
        {
            const FotoMessaggio foto(QStringLiteral("load-written-later-") + QLatin1String(Lingue[l]));
            ecu.staccaCavo();
            ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
            FileConfigInAttesa = f;
            LasciaGirare(2000);
            ASSERT_TRUE(ecu.collegaCavo());
            EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 60'000));
        }
        {
            // The file and a clear of the gas samples, as the cable goes to another car.
            ASSERT_NO_FATAL_FAILURE(scrittureAdAltraAuto(QStringLiteral("edits-dropped-load-"), l, [&f] {
                FileConfigInAttesa = f;
                RichiestaCancPuntiGas = true;
            }));
        }
    }
}

// A gas level threshold moved and an injector type chosen, pending as the
// cable goes to another car: the drop names each by its own caption.
TEST_F(SchermateAuto, ALevelThresholdAndAnInjectorTypeDroppedForAnotherCar)
{
    avvia();
    for (int l : {0, 1}) {
        lingua(l);
        ASSERT_NO_FATAL_FAILURE(scrittureAdAltraAuto(QStringLiteral("edits-dropped-level-"), l, [] {
            Blk3DaScrivere.SoglieLivello[2] = int16_t(Blk3.SoglieLivello[2] + 16);
            Blk3DaScrivere.TpyInj = Blk3.TpyInj == 0 ? 1 : 0;
            RitardoScritturaBlk3 = 4.0;
        }));
    }
}

TEST_F(SchermateAuto, ATableCutShortInOneCarAndMadeWholeWhenItIsBack)
{
    avvia();
    for (int l : {0, 1}) {
        lingua(l);
        const auto vecchia = ecu.conSim([](EcuSim& sim) { return sim.tabellaCorrezione; });
        const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
        std::array<int16_t, 192> tagliata{};
        {
            // The cable goes as the table's first part reaches the car (its
            // reply lost) and comes back in another car holding the old table.
            const FotoMessaggio foto(QStringLiteral("table-cut-dropped-") + QLatin1String(Lingue[l]));
            ecu.impostaRicollegamento(1500);
            ecu.allaStaccata([&](EcuSim& sim) {
                tagliata = sim.tabellaCorrezione;
                sim.impostaMatricola("0000654321");
                sim.tabellaCorrezione = vecchia;
            });
            ecu.conSim([](EcuSim& sim) {
                sim.aggiungiGuasto({TipoGuasto::Cavo, CMD_WRT_TBL_COR, 1, 1.0});
                return 0;
            });
            LineaMod.Alfa += 0.05f;
            RitardoScritturaTabCorr = 2.0;
            EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 60'000));
            ecu.allaStaccata(nullptr);
        }
        ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
        {
            // The first car back, its table cut.
            const FotoMessaggio foto(QStringLiteral("table-cut-made-whole-") + QLatin1String(Lingue[l]));
            ecu.impostaRicollegamento(0);
            ecu.staccaCavo();
            ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
            ecu.conSim([&](EcuSim& sim) {
                sim.datiCollaudo = collaudo;
                sim.tabellaCorrezione = tagliata;
                return 0;
            });
            ASSERT_TRUE(ecu.collegaCavo());
            EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 60'000));
        }
        ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
    }
}

} // namespace
