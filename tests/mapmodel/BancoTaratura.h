#pragma once
// The automatic calibration on the virtual clock against the simulated ECU:
// the calibration logic on the link bench with a stand-in for its page, the
// main window's table writes beside its ticks, and a car whose engine runs
// and answers the fuel requests.

#include "core/Calibration.h"
#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/GraficoModello.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"

#include <gtest/gtest.h>

#include <memory>

struct VistaProva : VistaTaratura {
    bool timer = false;
    bool caricamento = false;
    int tipo = 0;
    int mostrati = 0;
    void SchermoCambiato() override { ++mostrati; }
    void AttivaTimer(bool a) override { timer = a; }
    int LarghezzaBarraPasso() override { return 3000; }
    bool CaricamentoInCorso() override { return caricamento; }
    int IndiceTipoIniettore() override { return tipo; }
};

struct Taratura : ::testing::Test {
    BancoLink banco;
    VistaProva vista;
    std::array<double, 17> storico{};
    std::unique_ptr<LogicaTaratura> tara;
    double ultimaLettura = -1;
    double prossimoTick = 0;

    void SetUp() override
    {
        ObjComm = &banco.comm;
        ASSERT_TRUE(banco.connetti());
        banco.comm.FirmwareEcu = QStringLiteral("013315032009 TQL16 VESKAR 6W4410");
        FirmwareVerificato = true;
        ParametriTaratura = ParametriTaraturaDefault();
        TabTipoInj = {TipoInj{QStringLiteral("Prova"), 1, 0, 0, 0, 8.0, 0.0, QString()}};
        AzzeraRichiesteScrittura();
        RitardoScritturaTabCorr = 0;
        EcuTenutaInSlave = false;
        StatoTaratura = 0;
        ModelloDallaEcu = true; // the ECU's table was read and shown
        DisponiMatriceModDefault(LineaMod);
        TabCorrezione.fill(0);
        TabCorrezioneEcu.fill(0);
        TInjRifMin = OffsetFineMin = 0;
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 2));
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 3));
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 5));
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 1));
        // The main window's refresh: the mean petrol time of every fresh
        // live-data decode goes into the history.
        banco.aOgniPasso = [this] {
            slot0();
            if (DatiRT.TimeMs == ultimaLettura)
                return;
            ultimaLettura = DatiRT.TimeMs;
            const int n = std::clamp<int>(Blk3.Cilindri, 1, 8);
            double somma = 0;
            for (int c = 0; c < n; ++c)
                somma += DatiRT.TempiInjBnz[size_t(c)];
            std::copy_backward(storico.begin(), storico.end() - 1, storico.end());
            storico[0] = somma / n;
        };
        tara = std::make_unique<LogicaTaratura>(vista);
        tara->StoricoBnz = &storico;
        banco.ecu.azzeraConteggi();
        prossimoTick = TempoMicrosecondi();
    }

    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        tara.reset();
        ObjComm = nullptr;
        StatoTaratura = 0;
        EcuTenutaInSlave = false;
    }

    // The main window's Timer2 inside every wait, as it runs within the
    // calibration's: every 50 ms its slot 0 counts an armed table write down,
    // renders the line into the table and writes it.
    bool timer2 = false;
    bool timer2Occupato = false;
    // As the program's slot 0: a table write the calibration does not allow
    // now waits (the ECU does not answer) or was disarmed (another car).
    static bool tabellaPermessa()
    {
        if (!ScritturaTabellaPermessa || ScritturaTabellaPermessa())
            return true;
        if (RitardoScritturaTabCorr > 0)
            RitardoScritturaTabCorr = 10.0;
        return false;
    }
    double prossimoSlot0 = 0;
    void slot0()
    {
        if (!timer2 || timer2Occupato || TempoMicrosecondi() < prossimoSlot0)
            return;
        timer2Occupato = true;
        prossimoSlot0 = TempoMicrosecondi() + 50'000;
        if (RitardoScritturaTabCorr > 1 && ModelloDallaEcu) {
            RitardoScritturaTabCorr -= 1;
            if (RitardoScritturaTabCorr < 2 && !tabellaPermessa()) {
            } else if (RitardoScritturaTabCorr < 2) {
                CalcolaCorrezione(TabCorrezione, LineaMod);
                if (!AggiornaTabellaCorrezione(banco.comm))
                    RitardoScritturaTabCorr = 10.0;
                else if (RitardoScritturaTabCorr < 2)
                    RitardoScritturaTabCorr = 0;
            }
        }
        timer2Occupato = false;
    }

    // The main scheduler's share between two ticks: an armed table write
    // builds the table from the line and sends it.
    void scheduler()
    {
        if (timer2 || RitardoScritturaTabCorr < 2.0) {
        } else if (!tabellaPermessa()) {
        } else {
            CalcolaCorrezione(TabCorrezione, LineaMod);
            RitardoScritturaTabCorr = AggiornaTabellaCorrezione(banco.comm) ? 0 : 10.0;
        }
    }

    // One Timer3 period: the tick when the timer runs, then the time up to
    // the next period (a tick that overran its period starts the next one
    // at once).
    void tick()
    {
        scheduler();
        if (vista.timer)
            tara->Timer3_Timer();
        prossimoTick += TickTaraturaUs;
        if (TempoMicrosecondi() < prossimoTick)
            banco.corri(prossimoTick - TempoMicrosecondi());
        else
            prossimoTick = TempoMicrosecondi();
    }

    bool finoA(const std::function<bool()>& cond, int maxTick)
    {
        for (int i = 0; i < maxTick; ++i) {
            if (cond())
                return true;
            tick();
        }
        return cond();
    }

    int scritture(uint8_t cmd) const { return banco.ecu.richieste(cmd); }
    // Block-2 writes the ECU took, oldest first (their data bytes).
    QList<QByteArray> scrittureBlocco2() const
    {
        QList<QByteArray> r;
        for (const QByteArray& f : banco.ecu.storico())
            if (f.size() > 4 && uint8_t(f[3]) == CMD_WRT_MEM2)
                r << f.mid(4, LunghezzaBlocco2);
        return r;
    }
};

// ---------------------------------------------------------------- the car

// The installer drives: idle at the start, the target speed while step 02
// asks for it, idle again from step 03 on.
struct TaraturaAuto : Taratura {
    double giriMax = 2500;
    bool guida = true;

    void SetUp() override
    {
        Taratura::SetUp();
        AbilSommaTempoInj = 0;
        banco.ecu.ritardoCommutazioneUs = 500'000;
        banco.ecu.accendiAuto(AutoSim{});
    }
    void offsetVero(double o) { banco.ecu.automobile()->offsetMs = o; }
    void giri(double g) { banco.ecu.automobile()->copione[0].giri = g; }
    void avanti()
    {
        if (guida) {
            const int s = StatoTaratura == TaraStatoPausa ? tara->StatoTaraSalvato : StatoTaratura;
            giri(s >= TaraStatoAttesaRpmMax && s <= TaraStatoPausaMax ? giriMax : 900);
        }
        tick();
    }
    bool corriFinoA(const std::function<bool()>& cond, int maxTick = 2000)
    {
        for (int i = 0; i < maxTick; ++i) {
            if (cond())
                return true;
            avanti();
        }
        return cond();
    }
    bool avvia()
    {
        tara->CmdCalStart_Click();
        return StatoTaratura == TaraStatoInizio;
    }
    QStringList registro() const
    {
        const QString t = QString::fromLatin1(banco.radice.read(QStringLiteral("BIN/TaraCorr.txt")));
        return t.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    static int conta(const QStringList& righe, const QString& inizio)
    {
        int n = 0;
        for (const QString& r : righe)
            n += r.startsWith(QLatin1Char('"') + inizio);
        return n;
    }
};

