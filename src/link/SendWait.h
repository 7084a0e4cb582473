#pragma once
// Sending a request and waiting for its reply, the check of a complete reply
// and the resend of the last request.
//
// Every feature sends through InviaAttendi: it hands the frame to the link
// object and then waits in the event loop while the link pump steps the link
// state machine, which receives the reply, checks it (ControllaRisposta),
// resends it within the allowance (RinviaMsg) and dispatches a good one.
//
// InviaAttendi reports success only when this request's own reply arrived,
// passed its checks and was dispatched. Every other ending (the allowance used
// up, a time-out during a port search, a port change, going offline, the
// program closing) is a failure: callers keep their request flags raised, so
// nothing the user asked for is dropped.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>

class ClsComm;

// Expert view: link errors are shown in message boxes while it is set.
// Switched by the main window's hidden hot key; false at start.
extern bool VistaEsperto;

// Sends the request frame and waits for its outcome. True only when its reply
// was good and has been dispatched (its data stands in the data model or the
// reply queue). False when the link refused the frame or the request failed
// for any reason; a link left in the error state is moved to closed (0), so
// that the state machine reopens the port.
bool InviaAttendi(ClsComm& comm, const QByteArray& msg);

// Waits, in the event loop, while the link serves a request of its own (the
// keep-alive, the watch of the line): until its reply is in or its deadline
// has passed, and the link has stepped on. True when the link is then ready.
bool AttendiRichiestaPropria(ClsComm& comm);

// The longest a waiting InviaAttendi waits for its request's outcome: every
// allowed send with its full reply wait, plus a margin. Only a link that is
// not being stepped gets there; the request is then dropped (false) and the
// link closed so that it starts over.
double LimiteAttesa(const ClsComm& comm);

// Checks the complete reply in InBuffer against the request in OutBuffer:
// checksum, echoed command, status, and the dispatcher's acceptance of its
// data. A good reply is dispatched and the link becomes idle; a bad one is
// resent within the allowance, and after the last resend the request fails
// (a fixed port goes to the error state, a port search moves on to the next
// port).
void ControllaRisposta(ClsComm& comm);

// Resends msg while the resend allowance lasts. True: a resend was started;
// false: the allowance is used up, nothing was sent.
bool RinviaMsg(ClsComm& comm, const QByteArray& msg);

// Texts of the expert-view boxes.
extern const char* const TestoErrRxCheckSum;  // "COMUNICATION ERROR: RX CHECK SUM "
extern const char* const TestoErrEco;         // "COMUNICATION ERROR: ECO COMMAND"
extern const char* const TestoErrExe;         // "COMUNICATION ERROR: EXE ERR"
extern const char* const TestoErrTxCheckSum;  // "COMUNICATION ERROR: TX CHECK SUM"
extern const char* const TestoErrNonDefinito; // "COMUNICATION ERROR: NOT DEFINE"
extern const char* const TestoErrDati;        // a reply whose data its decoder refused
extern const char* const TestoErrWDog;        // "COMUNICATION ERROR: WDOG ERR"

// ---------------------------------------------------------------------------
// Which waiting request the link is serving. The state machine and the reply
// check use these; features never need them.

// Serial number of the request whose reply the link awaits for a waiting
// InviaAttendi; 0 when none (idle, or the link's own keep-alive).
uint64_t RichiestaInVolo();
// The request in flight failed for good or was dropped (port closed, search
// moved on, offline): its InviaAttendi returns false.
void AbbandonaRichiestaInVolo();
// True while the InviaAttendi of that serial is still waiting.
bool RichiestaInAttesa(uint64_t seriale);
// Serial of the InviaAttendi that returned last (0 before the first).
uint64_t UltimaRichiestaConclusa();
// The InviaAttendi that returned last failed because the ECU answered its
// last send with the error status: it refuses that request. False after a
// success, and after a failure by silence, a bad reply or a link that went
// away: those say nothing of what the ECU allows.
bool UltimaRichiestaRifiutata();
// Requests refused so far (each counted once, when its InviaAttendi ends):
// a caller that sends several tells by it whether any was refused.
uint64_t RichiesteRifiutate();

// A request that went out has three outcomes, never two: answered (its
// reply good and dispatched), refused (the ECU answered its last send with
// the error status: it did not carry it out), or perhaps (sent, and its reply
// lost, garbled or cut off by a break of the line, a port change, going
// offline or the close: the ECU may have carried it out). NonInviata: the
// link did not take the frame, nothing went out.
enum class EsitoInvio { NonInviata, Risposta, Rifiutata, Forse };
struct EsitoRichiesta {
    EsitoInvio esito = EsitoInvio::NonInviata;
    // The car it went to: the number of the ECU whose values the program
    // held as it went out (EcuDeiValori, core/EcuDelleScritture.h).
    quint64 ecu = 0;
};
// The outcome of the InviaAttendi that returned last, beside its result.
EsitoRichiesta UltimoEsitoInvio();

// While it lives, a request the ECU refuses leaves the link idle on its port
// instead of closing it (ClsComm::RifiutoSenzaRiapertura).
class RifiutoSenzaChiusura {
public:
    explicit RifiutoSenzaChiusura(ClsComm& comm);
    ~RifiutoSenzaChiusura();
    RifiutoSenzaChiusura(const RifiutoSenzaChiusura&) = delete;
    RifiutoSenzaChiusura& operator=(const RifiutoSenzaChiusura&) = delete;

private:
    ClsComm& comm_;
    bool prima_;
};
