#pragma once
// Who is on the line, beyond its firmware identity: the ECU's mode byte and
// its test-data record (its serial). The start-up check asks before it offers
// a recovery, and the update window asks again before every erase and every
// write-back of saved settings.

#include <QByteArray>
#include <QString>

class ClsComm;

struct EsameEcu {
    bool letto = false;          // it answered its test data or its mode byte
    bool collaudoLetto = false;  // it answered its test data: it runs its firmware
    QString matricola;           // its serial (MatricolaCollaudo); "" when it cannot tell it
    QByteArray collaudo;         // the test-data reply as it came
    bool programmazione = false; // its mode byte says programming or flash write
    bool altraPorta = false;     // a search moved on meanwhile: this ECU is gone
    bool modoLetto = false;      // its mode byte was read (then the link's own idea of it is not needed)
};

// The ECU's mode byte tells whether an update left it in its boot loader
// (which answers no normal request); an ECU that runs its firmware then gives
// its test data. An ECU that cannot tell its mode is asked for its test data
// alone: one that refuses it too, on the same port, is in its boot loader.
// Sends and waits.
EsameEcu EsaminaEcu(ClsComm& comm);

// How long a request waits for the link to be ready again after a failure
// made it reopen its port.
inline constexpr double AttesaLinkPronto_usec = 10e6;

// Waits, within that bound, for a link that a failed request made reopen its
// port; false when it does not come back or is stopped.
bool AttendiLinkPronto(ClsComm& comm);
