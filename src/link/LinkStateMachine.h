#pragma once
// The link state machine: one call of GestioneComunicazione does one step.
// The main window's link pump calls it with the one link object whenever the
// step has work (see ProssimoPassoLink and link/RisveglioLink.h): when the
// awaited reply's bytes arrive, when a deadline falls due, and every
// millisecond while the port is being opened, closed or stopped. It opens and closes the port, searches the USB-serial adapters
// and COM1..COM9 for the ECU, sends the keep-alive echo, receives and checks
// replies, resends requests whose reply did not come in time and gives up on
// them. Features never call it: they send with InviaAttendi and wait while
// the timer steps the machine.

#include <QByteArray>

#include <cstdint>

class ClsComm;

// The state last written to the traffic log.
extern int UltimoComStateLog;
// USB-serial adapters found at the last count and at the count before it.
// (The index of the adapter to open next, IndiceDispositivoUsb, is declared
// with the link object.)
extern int32_t NumDispositiviUsb;
extern int32_t NumDispositiviUsbPrec;

// Pause after closing the port, and after a failed opening while searching.
constexpr double PausaChiusura_usec = 400000;
constexpr double PausaAperturaFallita_usec = 200000;
// Keep-alive echo after this much silence while the ECU is in RUN or SLAVE.
constexpr int PeriodoKeepAlive_ms = 4000;

// While the line is watched: the link's own read after this much quiet.
constexpr int PeriodoSorveglianza_ms = 400;

// The keep-alive request: CMD_GET_ECO with the data "ECO".
QByteArray MsgEco();
// The ECU's mode byte (run, slave, programming, flash write), which a
// running ECU and a boot loader both answer: what the watch of the line
// sends.
QByteArray MsgModoEcu();

// Keeps the line watched while it lives (ClsComm::AvviaSorveglianza).
class SorveglianzaAttiva {
public:
    explicit SorveglianzaAttiva(ClsComm& comm);
    ~SorveglianzaAttiva();
    SorveglianzaAttiva(const SorveglianzaAttiva&) = delete;
    SorveglianzaAttiva& operator=(const SorveglianzaAttiva&) = delete;

private:
    ClsComm& comm_;
};

// While it lives, the link sends no request again after a silence
// (ClsComm::NessunRinvioDopoSilenzio).
class SenzaRinvio {
public:
    explicit SenzaRinvio(ClsComm& comm);
    ~SenzaRinvio();
    SenzaRinvio(const SenzaRinvio&) = delete;
    SenzaRinvio& operator=(const SenzaRinvio&) = delete;

private:
    ClsComm& comm_;
    bool prima_;
};

// One step of the link state machine. A step that lets events run (the
// pauses) is never entered again from inside itself.
void GestioneComunicazione(ClsComm& comm);

// When the next step has work, at time ora (microseconds of
// TempoMicrosecondi): `quando` is the absolute time of the next deadline
// (ora + 1 ms for the states that work on every step: closed, opening, error,
// stopped with the port still open; infinity when only an outside change can
// give work), and
// `suiByte` is true when bytes arriving on the port are work as well (a reply
// is awaited and its idle time is over). Once part of a reply is in, the
// rest cannot come sooner than the line carries it: the step is due when it
// can have come (from the last bytes read), not at every byte.
struct PassoLinkAtteso {
    double quando;
    bool suiByte;
};
PassoLinkAtteso ProssimoPassoLink(const ClsComm& comm, double ora);

// Time one byte takes on the line (38400 baud, 10 bits a byte).
constexpr double TempoByteLinea_usec = 10e6 / 38400;
// Bytes of the awaited reply still to come after those in `ricevuti`: up to
// its length byte, then up to its end; 0 when nothing is in yet or the
// bytes are not a reply's start (then every byte is news).
int ByteRispostaMancanti(const QByteArray& ricevuti);

// Puts the module state back to its start values (a fresh link object).
void AzzeraStatoGestioneComunicazione();
