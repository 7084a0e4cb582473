#include "link/LinkStateMachine.h"

#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/PortDriver.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <algorithm>
#include <limits>

int UltimoComStateLog = 0;
int32_t NumDispositiviUsb = 0;
int32_t NumDispositiviUsbPrec = 0;

namespace {

bool g_inPasso = false;

// Runs one action of a step; a failure inside it skips just that action.
template <typename F>
void azione(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

bool ricerca(const ClsComm& comm) { return comm.FlagRicercaCom != 255; }

void chiuso(ClsComm& comm)
{
    AbbandonaRichiestaInVolo();
    // Whatever answers on the port opened again may be another ECU.
    ++comm.Silenzi;
    azione([&] { comm.CloseComPort(); });
    azione([&] { AttesaMicrosecondi(PausaChiusura_usec); });
    comm.ComState = ComApertura;
    comm.WDogPresente = true;
}

// A request of the link's own (no InviaAttendi waits for it), with the
// plain reply deadline whatever a long operation stretched it to.
void inviaPropria(ClsComm& comm, const QByteArray& msg)
{
    azione([&] { comm.CleanInputCom(); });
    azione([&] { comm.CleanOutputCom(); });
    comm.InBuffer.clear();
    comm.OutBuffer.clear();
    const double attesa = comm.AttesaGlobale_usec;
    comm.AttesaGlobale_usec_Default();
    azione([&] { comm.SendMsg(msg); });
    comm.AttesaGlobale_usec = attesa;
    azione([&] { comm.Silenzio(comm.PeriodoQuiete_ms(), true); });
}

void inviaEco(ClsComm& comm) { inviaPropria(comm, MsgEco()); }

void pronto(ClsComm& comm)
{
    bool silenzio = false;
    azione([&] { silenzio = comm.Silenzio(comm.PeriodoQuiete_ms(), false); });
    if (!silenzio)
        return;
    // A watched line is looked at whatever the ECU's mode: a boot loader
    // answers its mode byte too.
    if (comm.SorveglianzaLinea())
        inviaPropria(comm, MsgModoEcu());
    else if (comm.EcuState == EcuRun || comm.EcuState == EcuSlave)
        inviaEco(comm);
}

// The request in flight is the watch's own read: what answers a resend after
// a silence may be another ECU, and the silence is all it was sent to see.
bool sorveglianzaInVolo(const ClsComm& comm)
{
    return comm.SorveglianzaLinea() && RichiestaInVolo() == 0 && comm.OutBuffer == MsgModoEcu();
}

void attesaRisposta(ClsComm& comm)
{
    bool inTempo = false;
    bool sostituita = false; // the port's name leads to another device now
    azione([&] { inTempo = comm.CkWDogSend(); });
    if (inTempo) {
        comm.RicezioneFallita = false;
        azione([&] { comm.ReciveMsg(); });
        if (!comm.RicezioneFallita) {
            bool completa = false;
            azione([&] { completa = comm.CtrlEndRecive(); });
            if (completa) {
                azione([&] { ControllaRisposta(comm); });
                azione([&] { comm.Silenzio(comm.PeriodoQuiete_ms(), true); });
            }
            return;
        }
        // The port failed under us (a pulled cable): waiting out the reply
        // deadline and resending on it cannot help, and every pump tick would
        // log the failed call again. Give the request up now; the port is
        // closed and opened again.
        comm.RispostaMancata = true;
        ++comm.Silenzi;
    } else {
        comm.RispostaMancata = true; // the reply deadline passed
        ++comm.Silenzi;
        // The port's link now leads to another device (the ECU came back on
        // a new terminal while we sent to what the name led to meanwhile):
        // resending here cannot reach it. Give up now; the port is opened
        // again under its name.
        azione([&] { sostituita = comm.PortaSostituita(); });
        bool rinviato = false;
        if (!sostituita && !comm.NessunRinvioDopoSilenzio && !sorveglianzaInVolo(comm))
            azione([&] { rinviato = RinviaMsg(comm, comm.OutBuffer); });
        if (rinviato)
            return;
        comm.NumReSendState = 0;
    }
    AbbandonaRichiestaInVolo();
    if (!ricerca(comm)) {
        // The link is in error before the box shows, so that the status line,
        // redrawn while the box is open, says what the box says.
        comm.InBuffer.clear();
        comm.WDogPresente = true;
        comm.SetNumWDogSend(comm.NumWDogSend() + 1);
        azione([&] { comm.TimeCom_RSet(); });
        comm.ComState = ComErrore;
        if (VistaEsperto)
            azione([&] {
                MostraAvviso(QString::fromLatin1(TestoErrWDog), TitoloApplicazione, MsgIcon::Critical);
            });
    } else {
        // A port whose name now leads elsewhere is tried again under its
        // name; any other moves the search on.
        if (!sostituita)
            comm.FlagRicercaCom = uint8_t(comm.FlagRicercaCom + 1);
        azione([&] { comm.CloseComPort(); });
        comm.ComState = ComApertura;
    }
}

void contaAdattatori(ClsComm& comm)
{
    int32_t numero = 0;
    int stato = -1;
    azione([&] { stato = ContaDispositiviUsb(numero); });
    if (stato != 0 || numero < 1) {
        NumDispositiviUsb = 0;
        IndiceDispositivoUsb = 0;
        NumDispositiviUsbPrec = 0;
        return;
    }
    NumDispositiviUsb = numero;
    if (IndiceDispositivoUsb < NumDispositiviUsb - 1 && NumDispositiviUsb == NumDispositiviUsbPrec) {
        ++IndiceDispositivoUsb;
    } else {
        IndiceDispositivoUsb = 0;
        NumDispositiviUsbPrec = NumDispositiviUsb;
    }
    comm.NumReSendState = 0;
}

void apertura(ClsComm& comm)
{
    AbbandonaRichiestaInVolo();
    if (ricerca(comm)) {
        // The adapters come before COM1 while some remain untried.
        if (comm.FlagRicercaCom == 1 && IndiceDispositivoUsb < NumDispositiviUsb - 1)
            comm.FlagRicercaCom = 0;
        if (comm.FlagRicercaCom != 0) {
            comm.UsbCom = 0;
            comm.SetComPort(comm.FlagRicercaCom);
        } else {
            comm.UsbCom = 1;
            comm.SetComPort(0);
        }
    }
    if (comm.UsbCom == 1)
        contaAdattatori(comm);
    bool aperta = false;
    azione([&] { aperta = comm.SetComm(); });
    if (aperta) {
        comm.ComState = ComPronto;
        inviaEco(comm);
        return;
    }
    comm.ComState = ComChiuso;
    // No ECU can answer on a port that does not open.
    comm.RispostaMancata = true;
    ++comm.Silenzi;
    if (ricerca(comm)) {
        azione([&] { AttesaMicrosecondi(PausaAperturaFallita_usec); });
        comm.FlagRicercaCom = comm.FlagRicercaCom >= 9 ? 0 : uint8_t(comm.FlagRicercaCom + 1);
    }
}

void fermo(ClsComm& comm)
{
    AbbandonaRichiestaInVolo();
    bool chiusa = true;
    azione([&] { chiusa = comm.CloseComPort(); });
    if (!chiusa)
        azione([&] { AttesaMicrosecondi(PausaChiusura_usec); });
    comm.WDogPresente = false;
    comm.RispostaMancata = false;
    ++comm.Silenzi;
    comm.InBuffer.clear();
    comm.OutBuffer.clear();
}

} // namespace

QByteArray MsgEco() { return CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_GET_ECO, QByteArrayLiteral("ECO")); }

QByteArray MsgModoEcu()
{
    return CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM_ZONE, QByteArray::fromHex("0000013A") + char(1));
}

SorveglianzaAttiva::SorveglianzaAttiva(ClsComm& comm) : comm_(comm) { comm_.AvviaSorveglianza(true); }

SorveglianzaAttiva::~SorveglianzaAttiva() { comm_.AvviaSorveglianza(false); }

SenzaRinvio::SenzaRinvio(ClsComm& comm) : comm_(comm), prima_(comm.NessunRinvioDopoSilenzio)
{
    comm_.NessunRinvioDopoSilenzio = true;
}

SenzaRinvio::~SenzaRinvio() { comm_.NessunRinvioDopoSilenzio = prima_; }

void GestioneComunicazione(ClsComm& comm)
{
    if (g_inPasso)
        return;
    g_inPasso = true;
    try {
        if (comm.ComState != UltimoComStateLog) {
            azione([&] { ScriviLogRxTx(QStringLiteral("C "), QString::number(comm.ComState)); });
            UltimoComStateLog = comm.ComState;
        }
        switch (comm.ComState) {
        case ComChiuso:
            chiuso(comm);
            break;
        case ComPronto:
            pronto(comm);
            break;
        case ComAttesaRisposta:
            attesaRisposta(comm);
            break;
        case ComErrore:
            AbbandonaRichiestaInVolo();
            comm.ComState = ComChiuso;
            break;
        case ComApertura:
            apertura(comm);
            break;
        case ComFermo:
            fermo(comm);
            break;
        default:
            break;
        }
    } catch (...) {
    }
    g_inPasso = false;
}

PassoLinkAtteso ProssimoPassoLink(const ClsComm& comm, double ora)
{
    constexpr double mai = std::numeric_limits<double>::infinity();
    constexpr double passoMinimo = 1000.0;
    switch (comm.ComState) {
    case ComPronto:
        // The keep-alive, or the watch's read, falls due once the quiet is
        // over (Silenzio).
        if (comm.SorveglianzaLinea() || comm.EcuState == EcuRun || comm.EcuState == EcuSlave)
            return {std::max(comm.ScadenzaSilenzio + 1.0, ora), false};
        return {mai, false};
    case ComInvio:
        // The sender steps itself; it leaves the link waiting for the reply.
        return {mai, false};
    case ComAttesaRisposta:
        // Nothing is read before the reply's idle time is over; then the
        // reply's bytes or its deadline wake the step.
        if (ora < comm.ScadenzaIdle)
            return {std::min(comm.ScadenzaIdle, comm.ScadenzaWDog), false};
        if (const int mancano = ByteRispostaMancanti(comm.InBuffer); mancano > 0) {
            const double arrivati = comm.UltimaRicezione + mancano * TempoByteLinea_usec;
            if (ora < arrivati)
                return {std::min(arrivati, comm.ScadenzaWDog), false};
        }
        return {std::max(comm.ScadenzaWDog, ora), true};
    case ComFermo:
        // Stopped: once the port is closed, only an outside change gives
        // work.
        return {comm.IsOpen() ? ora + passoMinimo : mai, false};
    default:
        return {ora + passoMinimo, false};
    }
}

int ByteRispostaMancanti(const QByteArray& ricevuti)
{
    const int n = int(ricevuti.size());
    if (n == 0 || uint8_t(ricevuti.at(0)) != HeaderRisposta || (n > 1 && uint8_t(ricevuti.at(1)) != IndirizzoPc))
        return 0;
    if (n < 3)
        return 3 - n;
    return std::max(0, GetLenMsg(ricevuti) + 2 - n);
}

void AzzeraStatoGestioneComunicazione()
{
    UltimoComStateLog = 0;
    NumDispositiviUsb = 0;
    NumDispositiviUsbPrec = 0;
    IndiceDispositivoUsb = 0;
}
