#include "link/SendWait.h"

#include "core/EcuDelleScritture.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Frames.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <algorithm>
#include <vector>

bool VistaEsperto = false;

const char* const TestoErrRxCheckSum = "COMUNICATION ERROR: RX CHECK SUM ";
const char* const TestoErrEco = "COMUNICATION ERROR: ECO COMMAND";
const char* const TestoErrExe = "COMUNICATION ERROR: EXE ERR";
const char* const TestoErrTxCheckSum = "COMUNICATION ERROR: TX CHECK SUM";
const char* const TestoErrNonDefinito = "COMUNICATION ERROR: NOT DEFINE";
const char* const TestoErrDati = "COMUNICATION ERROR: DATA LENGTH";
const char* const TestoErrWDog = "COMUNICATION ERROR: WDOG ERR";

namespace {

enum class Esito { InCorso, Riuscita, Fallita, Rifiutata };

struct Attesa {
    uint64_t seriale = 0;
    Esito esito = Esito::InCorso;
};

uint64_t g_prossimoSeriale = 0;
Attesa* g_inVolo = nullptr;          // the waiting request the link is serving
std::vector<uint64_t> g_inAttesa;    // serials of the InviaAttendi calls still waiting
uint64_t g_ultimaConclusa = 0;
bool g_ultimaRifiutata = false;
uint64_t g_rifiutate = 0;
EsitoRichiesta g_ultimoEsito;

void concludiInVolo(Esito e)
{
    if (g_inVolo) {
        g_inVolo->esito = e;
        g_inVolo = nullptr;
    }
}

// The request failed its check: resend it, or give up on it. rifiuto: the
// reply was sound and carried the error status.
void rinviaOFallisci(ClsComm& comm, const char* testo, bool rifiuto = false)
{
    if (RinviaMsg(comm, comm.OutBuffer))
        return;
    concludiInVolo(rifiuto ? Esito::Rifiutata : Esito::Fallita);
    if (rifiuto && comm.RifiutoSenzaRiapertura) {
        // The ECU answered: the link stays on its port, ready.
        comm.ComState = ComPronto;
        if (VistaEsperto)
            MostraAvviso(QString::fromLatin1(testo), TitoloApplicazione, MsgIcon::Critical);
        return;
    }
    if (comm.FlagRicercaCom != 255) {
        // A port that only gives bad replies is passed over like a silent one.
        comm.FlagRicercaCom = uint8_t(comm.FlagRicercaCom + 1);
        comm.CloseComPort();
        comm.ComState = ComApertura;
        return;
    }
    // In error before the box shows: the status line, redrawn while the box
    // is open, says what the box says.
    comm.ComState = ComErrore;
    if (VistaEsperto)
        MostraAvviso(QString::fromLatin1(testo), TitoloApplicazione, MsgIcon::Critical);
}

} // namespace

double LimiteAttesa(const ClsComm& comm)
{
    const double attesa = std::min(std::max(comm.AttesaGlobale_usec, 0.0), MaxAttesaRisposta_usec);
    // Each send may also wait out one reply wait when bytes arrive while it
    // writes; the dispatch of a flash end holds a reply for ten seconds.
    const double tentativo = 2 * attesa + std::max(comm.Idle_usec, 0.0) + 1e6;
    return (std::max<int>(comm.NumReSendEffettivo(), 0) + 1) * tentativo + 15e6;
}

bool AttendiRichiestaPropria(ClsComm& comm)
{
    auto propria = [&] {
        return (comm.ComState == ComInvio || comm.ComState == ComAttesaRisposta) && g_inVolo == nullptr;
    };
    if (propria()) {
        const double attesa = std::min(std::max(comm.AttesaGlobale_usec, 0.0), MaxAttesaRisposta_usec);
        AttesaFinoA([&] { return !propria(); }, attesa + std::max(comm.Idle_usec, 0.0) + 1e6);
    }
    return comm.ComState == ComPronto;
}

uint64_t RichiestaInVolo() { return g_inVolo ? g_inVolo->seriale : 0; }

void AbbandonaRichiestaInVolo() { concludiInVolo(Esito::Fallita); }

bool RichiestaInAttesa(uint64_t seriale)
{
    return seriale != 0 && std::find(g_inAttesa.begin(), g_inAttesa.end(), seriale) != g_inAttesa.end();
}

uint64_t UltimaRichiestaConclusa() { return g_ultimaConclusa; }

bool UltimaRichiestaRifiutata() { return g_ultimaRifiutata; }

uint64_t RichiesteRifiutate() { return g_rifiutate; }

EsitoRichiesta UltimoEsitoInvio() { return g_ultimoEsito; }

RifiutoSenzaChiusura::RifiutoSenzaChiusura(ClsComm& comm) : comm_(comm), prima_(comm.RifiutoSenzaRiapertura)
{
    comm_.RifiutoSenzaRiapertura = true;
}

RifiutoSenzaChiusura::~RifiutoSenzaChiusura() { comm_.RifiutoSenzaRiapertura = prima_; }

bool InviaAttendi(ClsComm& comm, const QByteArray& msg)
{
    Attesa attesa;
    attesa.seriale = ++g_prossimoSeriale;
    bool inviata = false;
    bool esito = false;
    const quint64 ecu = EcuDeiValori;
    try {
        if (comm.SendMsg(msg)) {
            inviata = true;
            // A request the link was serving for nobody is no longer served.
            concludiInVolo(Esito::Fallita);
            g_inVolo = &attesa;
            g_inAttesa.push_back(attesa.seriale);
            // Sleeps until the link pump settles the request: our reply
            // dispatched, or the link closed, stopped, searching, in error,
            // or idle without our reply.
            const bool conclusa = AttesaFinoA(
                [&] {
                    return attesa.esito != Esito::InCorso
                           || (comm.ComState != ComInvio && comm.ComState != ComAttesaRisposta)
                           || g_inVolo != &attesa;
                },
                LimiteAttesa(comm));
            if (!conclusa) {
                // Nobody stepped the link: drop the request and let the link
                // start over.
                comm.ComState = ComChiuso;
            }
            esito = attesa.esito == Esito::Riuscita;
            if (comm.ComState == ComErrore)
                comm.ComState = ComChiuso;
        }
    } catch (...) {
        esito = false;
    }
    if (g_inVolo == &attesa)
        g_inVolo = nullptr;
    if (inviata) {
        g_inAttesa.erase(std::remove(g_inAttesa.begin(), g_inAttesa.end(), attesa.seriale), g_inAttesa.end());
        g_ultimaConclusa = attesa.seriale;
        g_ultimaRifiutata = attesa.esito == Esito::Rifiutata;
        if (g_ultimaRifiutata)
            ++g_rifiutate;
        // Gone out, neither answered nor refused: perhaps carried out.
        g_ultimoEsito = {esito ? EsitoInvio::Risposta
                               : g_ultimaRifiutata ? EsitoInvio::Rifiutata : EsitoInvio::Forse,
                         ecu};
    } else {
        g_ultimoEsito = {EsitoInvio::NonInviata, ecu};
    }
    return esito;
}

void ControllaRisposta(ClsComm& comm)
{
    if (CalcCheckSum(comm.InBuffer) != 0) {
        rinviaOFallisci(comm, TestoErrRxCheckSum);
        return;
    }
    if (!CkEcoComando(comm.InBuffer, comm.OutBuffer)) {
        rinviaOFallisci(comm, TestoErrEco);
        return;
    }
    switch (GetStatoMsg(comm.InBuffer)) {
    case StatoOk: {
        bool accettata = false;
        try {
            accettata = ElaboraRisposta(comm);
        } catch (...) {
            accettata = false;
        }
        if (!accettata) {
            rinviaOFallisci(comm, TestoErrDati);
            return;
        }
        comm.WDogPresente = false;
        comm.RispostaMancata = false;
        comm.SetNumWDogSend(0);
        comm.NumReSendState = 0;
        comm.ComState = ComPronto;
        concludiInVolo(Esito::Riuscita);
        return;
    }
    case StatoExeErr:
        rinviaOFallisci(comm, TestoErrExe, true);
        return;
    case StatoTxCheckSum:
        rinviaOFallisci(comm, TestoErrTxCheckSum);
        return;
    default:
        rinviaOFallisci(comm, TestoErrNonDefinito);
        return;
    }
}

bool RinviaMsg(ClsComm& comm, const QByteArray& msg)
{
    const QByteArray copia = msg;
    comm.CleanInputCom();
    comm.CleanOutputCom();
    comm.InBuffer.clear();
    comm.OutBuffer.clear();
    comm.NumReSendState = int16_t(comm.NumReSendState + 1);
    if (comm.NumReSendState <= comm.NumReSendEffettivo()) {
        comm.ComState = ComPronto;
        comm.SendMsg(copia);
        return true;
    }
    comm.NumReSendState = 0;
    return false;
}
