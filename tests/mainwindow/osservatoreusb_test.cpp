// The USB cable watch in the main scheduler, against the simulated ECU behind
// the cable on the virtual clock: a change in the number of cables reopens
// the link and the ECU is checked again.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "support/LogicaSuBanco.h"
#include "mainwindow/OsservatoreUsb.h"

#include <gtest/gtest.h>

namespace {

struct VistaUsb : VistaPrincipale {
    void ControlloDispositiviUsb() override
    {
        if (ObjComm)
            ControllaDispositiviUsb(*ObjComm);
    }
};

struct CavoUsb : ::testing::Test {
    BancoLink banco;
    VistaUsb vista;
    LogicaPrincipale logica{vista};
    int passi = 0;
    int accettazioni = 0; // times the firmware check accepted the ECU
    bool accettata = false;

    void SetUp() override
    {
        PreparaLogicaSuBanco(banco);
        AzzeraRichiesteScrittura();
        ImpostaDefaultRecord();
        logica.StatoIniziale();
        NumDispositiviUsbVisti = 0;
        // The ECU sits behind the one cable.
        banco.comm.UsbCom = 1;
        IndiceDispositivoUsb = 0;
        banco.suCom.clear();
        banco.porte.com.presenti = {99};
        banco.suUsb[0] = &banco.ecu;
        banco.porte.usb.presenti = {0};
        banco.porte.usb.adapters = 1;
        banco.pompa = false;
        banco.aOgniPasso = [this] {
            logica.TickTimer1();
            if (++passi % 14 == 0)
                logica.TickTimer2();
            if (FirmwareVerificato && !accettata)
                ++accettazioni;
            accettata = FirmwareVerificato;
        };
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
    }
    bool finoA(const std::function<bool()>& c, double us) { return banco.finoA(c, us); }
};

TEST_F(CavoUsb, ACableChangeReopensTheLinkAndTheEcuIsCheckedAgain)
{
    ASSERT_TRUE(finoA([] { return FirmwareVerificato; }, 20e6));
    EXPECT_EQ(accettazioni, 1);
    const int aperture = banco.porte.usb.openCalls;

    // The first run after the check sees the one cable against the starting
    // 0: the link reopens once and the ECU is accepted again.
    ASSERT_TRUE(finoA([this] { return accettazioni == 2; }, 20e6));
    EXPECT_EQ(NumDispositiviUsbVisti, 1);
    EXPECT_EQ(banco.porte.usb.openCalls, aperture + 1);
    banco.corri(5e6);
    EXPECT_EQ(accettazioni, 2); // later runs change nothing
    EXPECT_EQ(banco.porte.usb.openCalls, aperture + 1);

    // A second cable plugged in, then pulled out again: each change reopens
    // the link once and the ECU is checked again.
    for (int32_t cavi : {2, 1}) {
        SCOPED_TRACE(cavi);
        const int prima = accettazioni;
        const int apertePrima = banco.porte.usb.openCalls;
        banco.porte.usb.adapters = cavi;
        ASSERT_TRUE(finoA([&] { return accettazioni == prima + 1; }, 20e6));
        EXPECT_EQ(NumDispositiviUsbVisti, cavi);
        banco.corri(3e6);
        EXPECT_EQ(accettazioni, prima + 1);
        EXPECT_EQ(banco.porte.usb.openCalls, apertePrima + 1);
    }

    // The cable in use pulled out, then plugged in again. The request on
    // the line when the cable goes fails only after its resends.
    banco.porte.usb.pullCable();
    banco.porte.usb.presenti = {99};
    ASSERT_TRUE(finoA([] { return !FirmwareVerificato; }, 120e6));
    banco.corri(2e6);
    banco.porte.usb.presenti = {0};
    banco.porte.usb.adapters = 1;
    const int primaDelCavo = accettazioni;
    ASSERT_TRUE(finoA([&] { return accettazioni == primaDelCavo + 1; }, 30e6));
    ASSERT_TRUE(finoA([] { return NumDispositiviUsbVisti == 1 && FirmwareVerificato; }, 30e6));
    EXPECT_EQ(banco.comm.UsbCom, 1);
    EXPECT_EQ(banco.porte.usb.opened, 0);
}

} // namespace
