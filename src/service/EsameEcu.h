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

// What the ECU on the line says of itself, as the firmware update's gate
// weighs it: whether it answers at all and runs its firmware or sits in its
// boot loader, its serial, the product its identity names and whether its
// identity names the firmware file's firmware.
struct RitrattoEcu {
    enum class Modo {
        Muta,        // it answered neither its mode nor its test data
        Funzionante, // it runs its firmware: it answered its test data, or its mode byte says RUN or SLAVE
        BootLoader,  // its mode byte says programming or flash write, or it refuses both
    };
    enum class Prodotto {
        NonLetto, // its identity was not asked for
        Questo,   // it names the firmware file's product (or the file names none)
        Altro,    // it names another product
        Taciuto,  // it does not tell: no identity, or one that names nothing (erased)
    };
    enum class Firmware {
        NonLetto, // its identity was not asked for
        ComeFile, // version, date and product as the firmware file says them
        Diverso,  // another firmware, or an identity that cannot be read
    };
    Modo modo = Modo::Muta;
    bool collaudoLetto = false; // its test data came: matricola "" then means they say nothing
    QString matricola;          // its serial; "" when it cannot tell it
    Prodotto prodotto = Prodotto::NonLetto;
    QString codice;             // the product code its identity names ("" none)
    Firmware firmware = Firmware::NonLetto;
    QString release;            // its firmware's version and date as read ("" when it did not tell)
    bool altraPorta = false;    // a search moved on meanwhile: this ECU is gone
};

// The product the ECU's identity, as the link object holds it, names against
// the firmware file's. letta: the identity was read just now.
RitrattoEcu::Prodotto ProdottoEcu(const ClsComm& comm, bool letta);
// The ECU's identity, as the link object holds it, against the firmware
// file's: version, date and product code. letta as above.
RitrattoEcu::Firmware FirmwareDellaEcu(const ClsComm& comm, bool letta);
// Its version and date as the window shows them; "" when the identity cannot
// be used.
QString ReleaseEcu(const ClsComm& comm);

// Everything the ECU can tell of itself: its mode and test data
// (EsaminaEcu), then its identity. Sends and waits.
RitrattoEcu RitraiEcu(ClsComm& comm);
RitrattoEcu RitrattoDaEsame(const EsameEcu& e);
// The identity the link object holds, read just now (letta), into r.
void IdentitaInRitratto(const ClsComm& comm, bool letta, RitrattoEcu& r);

// The ECU as the questions describe it: its serial, its product, its
// firmware's release and whether it runs.
QString DescriviEcu(const RitrattoEcu& r);

// How long a request waits for the link to be ready again after a failure
// made it reopen its port.
inline constexpr double AttesaLinkPronto_usec = 10e6;

// Waits, within that bound, for a link that a failed request made reopen its
// port, or that serves a request of its own (the watch of the line, a
// keep-alive); false when it does not come back or is stopped.
bool AttendiLinkPronto(ClsComm& comm);
