#pragma once
// Test bench of the link on the virtual clock: fake COM and cable drivers with
// simulated ECUs behind chosen ports, the link object in a private copy of the
// installation tree, the traffic log open, and the link pump stepping once per
// virtual millisecond of every wait.

#include "ecusim/EcuSim.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/FakePortDriver.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "support/TestSupport.h"

#include <QFile>

#include <functional>
#include <map>

// The link as the tests set it up: traffic log open, settings read, the ECU
// on COM1, a fixed port (no search), no data recording.
inline void LinkSuCom1(ClsComm& comm)
{
    ApriLogRxTx();
    comm.ReadSetCom();
    comm.UsbCom = 0;
    comm.SetComPort(1);
    comm.FlagRicercaCom = 255;
    comm.MemoDatiCom = false;
}

struct BancoLink {
    VirtualTime tempo;
    TempRoot radice;
    RecordingMessages caselle;
    RecordingScelte scelte;
    FakePorts porte;
    EcuSim ecu;
    ClsComm comm;
    std::map<int, EcuSim*> suCom; // COM port -> the ECU behind it
    std::map<int, EcuSim*> suUsb; // adapter index -> the ECU behind it
    bool pompa = true;
    std::function<void()> aOgniPasso;

    // The ECU on COM1, a fixed port, no search.
    BancoLink()
    {
        SvuotaCodaRisposte();
        AzzeraStatoGestioneComunicazione();
        VistaEsperto = false;
        LinkSuCom1(comm);
        ecu.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        suCom[1] = &ecu;
        porte.com.presenti = {1};
        porte.com.onWrite = [this](uint8_t b) { versoEcu(porte.com, suCom, b); };
        porte.usb.onWrite = [this](uint8_t b) { versoEcu(porte.usb, suUsb, b); };
        porte.com.onClose = [this] { scollega(suCom); };
        porte.usb.onClose = [this] { scollega(suUsb); };
        tempo.waiter.onStep = [this] { passo(); };
    }

    ~BancoLink()
    {
        tempo.waiter.onStep = nullptr;
        ChiudiLogRxTx();
        VistaEsperto = false;
    }

    // One tick: the ECUs put their due bytes on the line, the pump steps.
    void passo()
    {
        consegna(porte.com, suCom);
        consegna(porte.usb, suUsb);
        if (pompa)
            GestioneComunicazione(comm);
        if (aOgniPasso)
            aOgniPasso();
    }

    void corri(double us) { AttesaMicrosecondi(us); }

    // Runs until the condition holds or the time is up; true when it held.
    bool finoA(const std::function<bool()>& cond, double maxUs)
    {
        const double fine = TempoMicrosecondi() + maxUs;
        while (!cond()) {
            if (TempoMicrosecondi() >= fine)
                return false;
            AttesaMicrosecondi(1000);
        }
        return true;
    }

    // Opens the port and waits until the ECU answered the opening echo.
    bool connetti() { return finoA([this] { return comm.ComState == ComPronto; }, 2'000'000); }

    QString log() const { return QString::fromLatin1(radice.read("BIN/RxTx.TXT")); }

private:
    static void versoEcu(FakePortDriver& d, std::map<int, EcuSim*>& ecus, uint8_t b)
    {
        const auto it = ecus.find(d.opened);
        if (it != ecus.end())
            it->second->ricevi(QByteArray(1, char(b)), TempoMicrosecondi());
    }
    static void consegna(FakePortDriver& d, std::map<int, EcuSim*>& ecus)
    {
        const auto it = ecus.find(d.opened);
        if (it == ecus.end())
            return;
        const QByteArray out = it->second->preleva(TempoMicrosecondi());
        if (!out.isEmpty())
            d.peerSend(out);
    }
    static void scollega(std::map<int, EcuSim*>& ecus)
    {
        for (auto& [porta, e] : ecus)
            e->scollega();
    }
};
