// The Device submenu against the link on the virtual clock: a port item
// switches the link to that port and writes the link settings, a search finds
// the simulated ECU where it sits, OFFLINE stops the link and a port choice
// brings it back.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "support/LogicaSuBanco.h"
#include "mainwindow/SceltaPorta.h"
#include "mainwindow/StatoCom.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "support/GuiApp.h"

#include <gtest/gtest.h>

namespace {

// The link pump shows its status line as the window does.
struct VistaStato : VistaPrincipale {
    BarraStatoCom barra;
    QStringList testiRicerca;
    LogicaPrincipale* logica = nullptr;
    void AggiornaStatoCom() override
    {
        barra.Aggiorna(IngressiStatoCom::Da(*ObjComm, false), TempoMicrosecondi());
        const QString t = barra.TxtStatusBar[0].testo;
        if (!t.isEmpty() && (testiRicerca.isEmpty() || testiRicerca.back() != t))
            testiRicerca << t;
    }
};

struct Porte : ::testing::Test {
    BancoLink banco;
    QMenu* device = nullptr;
    QTimer timer1, timer2;
    MenuPorte menu;
    VistaStato vista;
    LogicaPrincipale logica{vista};

    void SetUp() override
    {
        guiApp();
        device = new QMenu();
        menu.MnuDevice = device;
        menu.MnuOffLine = device->addAction(QStringLiteral(" OFFLINE"));
        menu.MnuOffLine->setCheckable(true);
        for (int j = 0; j <= 9; ++j) {
            QAction* a = device->addAction(TestoVoceDispositivo(j));
            a->setCheckable(true);
            menu.MnuDevCom << a;
        }
        menu.MnuDevCom[1]->setChecked(true);
        menu.Timer1 = &timer1;
        menu.Timer2 = &timer2;
        ObjComm = &banco.comm;
        PathFirmwareDefault = banco.radice.path("BIN/6W4410_C.frh");
        FirmwareVerificato = RichiestaUscita = RichiestaOffline = ModoOffline = false;
        AzzeraRichiesteScrittura();
        ImpostaDefaultRecord();
        logica.StatoIniziale();
        banco.porte.com.presenti = {1, 2, 3, 4, 9};
        banco.porte.usb.presenti = {0};
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
        delete device;
    }
    // The main window's timers instead of the bare link pump.
    void timerFinestra() { AvviaTimerSuBanco(banco, logica); }
    // The one ECU sits behind this port only.
    void ecuSu(bool usb, int porta)
    {
        banco.suCom.clear();
        banco.suUsb.clear();
        (usb ? banco.suUsb : banco.suCom)[porta] = &banco.ecu;
        banco.porte.usb.adapters = usb ? 1 : 0;
    }
    int voceSpuntata() const
    {
        int voce = -1, n = 0;
        for (int j = 0; j < menu.MnuDevCom.size(); ++j)
            if (menu.MnuDevCom[j]->isChecked()) {
                voce = j;
                ++n;
            }
        return n > 1 ? -2 : voce;
    }
    QString impostazioni() const { return QString::fromLatin1(banco.radice.read("BIN/SetCom.ini")); }
};

TEST_F(Porte, PortItemSwitchesTheLinkAndWritesTheSettings)
{
    struct Caso { int voce; bool ecuSulPrecedente; };
    const Caso casi[] = {{3, true}, {0, true}, {9, false}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.voce);
        ecuSu(false, 1);
        banco.comm.UsbCom = 0;
        banco.comm.SetComPort(1);
        ASSERT_TRUE(banco.connetti());
        if (!c.ecuSulPrecedente)
            banco.suCom.clear(); // the ECU went away from the current port
        banco.comm.FlagRicercaCom = 3; // a search was running
        menu.MnuOffLine->setChecked(true);
        timer1.start(1000);
        timer2.start(1000);

        const double inizio = TempoMicrosecondi();
        MnuDevCom_Click(menu, banco.comm, c.voce);
        const double durata = TempoMicrosecondi() - inizio;
        // The switch waits for the link to settle on the old port, at most 4 s.
        if (c.ecuSulPrecedente) {
            EXPECT_LT(durata, AttesaSceltaPorta_us);
        } else {
            EXPECT_GE(durata, AttesaSceltaPorta_us);
        }

        const bool usb = c.voce == 0;
        EXPECT_EQ(banco.comm.FlagRicercaCom, 255);
        EXPECT_EQ(banco.comm.UsbCom, usb ? 1 : 0);
        EXPECT_EQ(banco.comm.ComPort(), c.voce);
        EXPECT_EQ(banco.comm.ComState, ComChiuso);
        EXPECT_EQ(voceSpuntata(), c.voce);
        EXPECT_FALSE(menu.MnuOffLine->isChecked());
        EXPECT_TRUE(device->isEnabled());
        EXPECT_TRUE(timer1.isActive() && timer2.isActive()); // running again
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // The settings file names the chosen port, and so does the next start.
        const QString ini = impostazioni();
        EXPECT_TRUE(ini.contains(QStringLiteral("[UsbCom]\r\n%1\r\n").arg(usb ? 1 : 0))) << ini.toStdString();
        if (!usb) {
            EXPECT_TRUE(ini.contains(QStringLiteral("[Comport]\r\n%1\r\n").arg(c.voce))) << ini.toStdString();
        }
        ClsComm letto;
        letto.ReadSetCom();
        EXPECT_EQ(letto.UsbCom, usb ? 1 : 0);
        EXPECT_EQ(letto.ComPort(), c.voce);
        EXPECT_EQ(letto.FlagRicercaCom, 255);

        // The link opens the new port and the ECU behind it answers.
        ecuSu(usb, usb ? 0 : c.voce);
        ASSERT_TRUE(banco.connetti());
        EXPECT_EQ((usb ? banco.porte.usb : banco.porte.com).opened, usb ? 0 : c.voce);
        EXPECT_FALSE((usb ? banco.porte.com : banco.porte.usb).isOpen());
        EXPECT_TRUE(banco.caselle.boxes.empty());
        timer1.stop();
        timer2.stop();
    }
}

TEST_F(Porte, SearchFindsTheEcuOnThePortItSitsOn)
{
    struct Caso { bool usb; int porta; const char* testo; };
    const Caso casi[] = {{false, 4, "SEARCH COMUNICATION PORT: COM 2"}, {true, 0, "SEARCH COMUNICATION PORT: USB"}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.porta);
        timerFinestra();
        banco.comm.UsbCom = 0;
        banco.comm.SetComPort(9); // nobody there
        banco.comm.FlagRicercaCom = 255;
        banco.comm.FirmwareEcu = QStringLiteral("old identity");
        ecuSu(c.usb, c.porta);
        // COM2 opens but nobody answers there; the cable, when there is none,
        // cannot be opened.
        banco.porte.com.presenti = {2, 4};
        banco.porte.usb.presenti = {c.usb ? 0 : 99};
        vista.testiRicerca.clear();

        MnuSearcCom_Click(menu, banco.comm);
        EXPECT_EQ(banco.comm.FlagRicercaCom, 0);
        EXPECT_TRUE(banco.comm.FirmwareEcu.isEmpty());
        EXPECT_EQ(banco.comm.ComState, ComChiuso);
        EXPECT_EQ(voceSpuntata(), 0);
        EXPECT_FALSE(timer1.isActive()); // the timers are not touched
        const QByteArray prima = banco.radice.read("BIN/SetCom.ini");

        // The firmware check accepts the ECU found and fixes its port.
        ASSERT_TRUE(banco.finoA([] { return FirmwareVerificato; }, 120'000'000))
            << banco.log().right(2000).toStdString();
        EXPECT_EQ(banco.comm.FlagRicercaCom, 255);
        EXPECT_EQ(banco.comm.UsbCom, c.usb ? 1 : 0);
        EXPECT_EQ(banco.comm.ComPort(), c.porta);
        EXPECT_FALSE(banco.comm.FirmwareEcu.isEmpty());
        EXPECT_TRUE(vista.testiRicerca.contains(QString::fromLatin1(c.testo)))
            << vista.testiRicerca.join('|').toStdString();
        EXPECT_NE(banco.radice.read("BIN/SetCom.ini"), prima);
        ClsComm letto;
        letto.ReadSetCom();
        EXPECT_EQ(letto.UsbCom, c.usb ? 1 : 0);
        EXPECT_EQ(letto.ComPort(), c.porta);
        EXPECT_EQ(letto.FlagRicercaCom, 255);
        FirmwareVerificato = false;
    }
}

TEST_F(Porte, OfflineStopsTheLinkAndAPortChoiceBringsItBack)
{
    timerFinestra();
    ecuSu(false, 1);
    ASSERT_TRUE(banco.connetti());

    MnuOffLine_Click(menu);
    EXPECT_TRUE(RichiestaOffline);
    EXPECT_TRUE(menu.MnuOffLine->isChecked());
    EXPECT_EQ(voceSpuntata(), -1);
    logica.TickTimer1();
    EXPECT_EQ(banco.comm.ComState, ComFermo);
    EXPECT_TRUE(ModoOffline);
    const QByteArray ini = banco.radice.read("BIN/SetCom.ini");

    ecuSu(false, 2);
    MnuDevCom_Click(menu, banco.comm, 2);
    EXPECT_FALSE(ModoOffline);
    EXPECT_FALSE(menu.MnuOffLine->isChecked());
    ASSERT_TRUE(banco.connetti());
    EXPECT_EQ(banco.porte.com.opened, 2);
    EXPECT_NE(banco.radice.read("BIN/SetCom.ini"), ini);
}

TEST_F(Porte, APortChosenAfterOfflineWithdrawsTheUntakenRequest)
{
    ecuSu(false, 1);
    ASSERT_TRUE(banco.connetti());
    // OFFLINE asked for while the pump cannot take it yet (a procedure holds
    // the ECU in SLAVE), then the user picks a port.
    StatoProceduraBlocco2 = 2;
    MnuOffLine_Click(menu);
    logica.TickTimer1();
    ASSERT_TRUE(RichiestaOffline);
    StatoProceduraBlocco2 = 0;
    MnuDevCom_Click(menu, banco.comm, 1);
    logica.TickTimer1();
    EXPECT_NE(banco.comm.ComState, ComFermo);
    EXPECT_FALSE(ModoOffline);
    EXPECT_TRUE(banco.connetti());
}

TEST_F(Porte, TimersStoppedDuringTheSwitchStayStopped)
{
    ecuSu(false, 1);
    ASSERT_TRUE(banco.connetti());
    timer1.start(1000);
    timer2.start(1000);
    // The window begins to unload while the switch waits for the link.
    banco.aOgniPasso = [this] {
        timer1.stop();
        timer2.stop();
    };
    MnuDevCom_Click(menu, banco.comm, 2);
    EXPECT_FALSE(timer1.isActive());
    EXPECT_FALSE(timer2.isActive());
    EXPECT_TRUE(device->isEnabled());
    EXPECT_EQ(banco.comm.ComPort(), 2);
}

} // namespace
