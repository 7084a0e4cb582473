// A request's bytes go out whole: a timer handler that falls due while a
// request is being sent runs once its last byte is out, never between two of
// its bytes. On the link bench (virtual clock) the handler falls due at the
// request's first byte and is one of: a handler that takes 300 ms, one that
// waits 300 ms letting events run, one that sends a request of its own (the
// calibration tick's status read). Each of the program's senders - the main
// scheduler, the calibration tick, the signal viewer's live poll, the firmware
// update window - must see its request answered at its first try, the ECU
// must see no request cut or spread, and no link step may run inside a send.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/AggiornamentoFirmware.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"
#include "viewer/FrmView.h"
#include "viewer/SvegliaManuale.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Gestore { Lungo, Attesa, Invio };

const char* Nome(Gestore g)
{
    switch (g) {
    case Gestore::Lungo: return "a handler that takes 300 ms";
    case Gestore::Attesa: return "a handler that waits 300 ms";
    case Gestore::Invio: return "a handler that sends its own request";
    }
    return "";
}

// The handler: due at the first byte of a request with the command watched
// (at most `volte` times), run at the next event pass.
struct Intruso {
    BancoLink& banco;
    Gestore tipo;
    uint8_t comando;
    int volte = 1;
    int eseguito = 0;
    int durante = 0; // runs that found a request still being sent
    bool dovuto = false;
    bool inCorso = false;

    std::function<void(uint8_t)> scrivi;
    std::function<void()> passo;

    Intruso(BancoLink& b, Gestore t, uint8_t c, int v = 1)
        : banco(b), tipo(t), comando(c), volte(v), scrivi(b.porte.com.onWrite), passo(b.aOgniPasso)
    {
        banco.porte.com.onWrite = [this](uint8_t byte) {
            scrivi(byte);
            const QByteArray& f = banco.comm.OutBuffer;
            if (!inCorso && eseguito < volte && banco.comm.ComState == ComInvio && f.size() > 3
                && uint8_t(f[3]) == comando)
                dovuto = true;
        };
        banco.aOgniPasso = [this] {
            if (passo)
                passo();
            esegui();
        };
    }
    ~Intruso()
    {
        banco.porte.com.onWrite = scrivi;
        banco.aOgniPasso = passo;
    }

    void esegui()
    {
        if (!dovuto || inCorso)
            return;
        dovuto = false;
        inCorso = true;
        ++eseguito;
        if (banco.comm.ComState == ComInvio)
            ++durante;
        switch (tipo) {
        case Gestore::Lungo:
            banco.tempo.clock.advance(300'000);
            break;
        case Gestore::Attesa:
            AttesaMicrosecondi(300'000);
            break;
        case Gestore::Invio:
            InviaAttendi(banco.comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM2, {}));
            break;
        }
        inCorso = false;
    }
};

int RichiesteServite(const EcuSim& ecu)
{
    int n = 0;
    for (int c = 0; c < 256; ++c)
        n += ecu.richieste(uint8_t(c));
    return n;
}

// What every sender must find, whatever the handler: the handler ran, after
// the frame; every frame sent reached the ECU whole and tight and was
// answered at its first try; no link step ran inside a send.
void Verifica(BancoLink& banco, const Intruso& h, int serviteAllInizio)
{
    EXPECT_GE(h.eseguito, 1);
    EXPECT_EQ(h.durante, 0);
    EXPECT_EQ(banco.ecu.richiesteInterrotte(), 0);
    EXPECT_EQ(banco.ecu.richiesteSparse(), 0);
    EXPECT_LE(banco.ecu.pausaMassimaInRichiestaUs(), 1000.0);
    const QString log = banco.log();
    EXPECT_FALSE(log.contains(QLatin1String(" C 2\r\n"))) << "a link step ran inside a send";
    EXPECT_FALSE(log.contains(QLatin1String(" D "))) << "a send was cut";
    const int inviate = int(log.count(QLatin1String(" T ")));
    EXPECT_EQ(RichiesteServite(banco.ecu) - serviteAllInizio, inviate)
        << "every frame sent was served once: no resend";
}

// A fresh bench, connected, its log counted from here.
struct Banco {
    BancoLink banco;
    int servite = 0;
    Banco()
    {
        ObjComm = &banco.comm;
        EXPECT_TRUE(banco.connetti());
        banco.ecu.azzeraConteggi();
        ChiudiLogRxTx();
        banco.radice.remove(QStringLiteral("BIN/RxTx.TXT"));
        ApriLogRxTx();
        servite = RichiesteServite(banco.ecu);
    }
    ~Banco() { ObjComm = nullptr; }
};

constexpr Gestore Tutti[] = {Gestore::Lungo, Gestore::Attesa, Gestore::Invio};

TEST(InvioIntero, MainSchedulerRequestAndTableWrite)
{
    for (Gestore g : Tutti) {
        SCOPED_TRACE(Nome(g));
        Banco b;
        PreparaLogicaSuBanco(b.banco);
        FirmwareVerificato = true;
        RichiestaLetturaTabCorr = false;
        RichiestaLetturaBlk3 = true;
        {
            Intruso h(b.banco, g, CMD_READ_MEM3);
            GestioneRichiesteEcu(b.banco.comm);
            EXPECT_FALSE(RichiestaLetturaBlk3) << "the read was answered";
            EXPECT_EQ(b.banco.ecu.richieste(CMD_READ_MEM3), 1);
            Verifica(b.banco, h, b.servite);
        }
        // The correction table goes in frames of about a hundred bytes.
        Intruso h(b.banco, g, CMD_WRT_TBL_COR, 2);
        EXPECT_TRUE(AggiornaTabellaCorrezione(b.banco.comm));
        EXPECT_EQ(h.eseguito, 2);
        Verifica(b.banco, h, b.servite);
        FirmwareVerificato = false;
    }
}

struct VistaMinima : VistaTaratura {};

TEST(InvioIntero, CalibrationTickStatusReads)
{
    for (Gestore g : Tutti) {
        SCOPED_TRACE(Nome(g));
        Banco b;
        VistaMinima vista;
        LogicaTaratura tara(vista);
        StatoTaratura = 0;
        // Due at the live-data read; the handler's own read of block 2 is
        // served beside the tick's.
        Intruso h(b.banco, g, CMD_READ_MEM1);
        tara.Timer3_Timer();
        EXPECT_EQ(b.banco.ecu.richieste(CMD_READ_MEM1), 1) << "one attempt";
        EXPECT_EQ(b.banco.ecu.richieste(CMD_READ_MEM2), g == Gestore::Invio ? 2 : 1);
        Verifica(b.banco, h, b.servite);
    }
}

TEST(InvioIntero, ViewerLivePoll)
{
    guiApp();
    setFabbricaSvegliaPoll([](QObject*) { return std::make_unique<SvegliaManuale>(); });
    for (Gestore g : Tutti) {
        SCOPED_TRACE(Nome(g));
        Banco b;
        ImpostaDefaultConfigScale();
        FrmView w(nullptr);
        ASSERT_TRUE(w.Live());
        const int prima = b.banco.ecu.richieste(CMD_READ_MEM1);
        Intruso h(b.banco, g, CMD_READ_MEM1, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(w.acquisizione->Timer1_Timer());
        EXPECT_EQ(b.banco.ecu.richieste(CMD_READ_MEM1) - prima, 3);
        EXPECT_EQ(w.campioni.NumeroCampioni, 3);
        Verifica(b.banco, h, b.servite);
    }
    setFabbricaSvegliaPoll({});
}

TEST(InvioIntero, FirmwareUpdateFrames)
{
    for (Gestore g : Tutti) {
        SCOPED_TRACE(Nome(g));
        BancoLink banco;
        ObjComm = &banco.comm;
        PathFirmwareDefault = banco.radice.path("BIN/6W4410_C.frh");
        FirmwareVerificato = false;
        ImpostaDefaultRecord();
        banco.ecu.chiave = false;
        banco.ecu.motoreAcceso = false;
        banco.ecu.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
        ASSERT_TRUE(banco.connetti());
        ASSERT_TRUE(LeggiFirmware(banco.comm));
        banco.ecu.azzeraConteggi();
        ChiudiLogRxTx();
        banco.radice.remove(QStringLiteral("BIN/RxTx.TXT"));
        ApriLogRxTx();
        AggiornamentoFirmware logica(banco.comm);
        logica.chiudi = [] {};
        // Due during the first zone writes, the longest frames.
        Intruso h(banco, g, CMD_WRT_FLASH_ZONE, 3);
        logica.Avanti();
        ASSERT_EQ(logica.PassoUpdate, 1) << logica.Stato.messaggio.toStdString();
        logica.Avanti();
        EXPECT_EQ(logica.Esito(), EsitoAggiornamento::Completato) << logica.Stato.messaggio.toStdString();
        EXPECT_EQ(h.eseguito, 3);
        Verifica(banco, h, 0);
        ObjComm = nullptr;
        FirmwareVerificato = false;
    }
}

} // namespace
