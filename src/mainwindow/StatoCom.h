#pragma once
// The link status line of the main window, without the widgets: three boxes
// side by side (0 pending writes or the port search, 1 the link state, 2 the
// time text of the live values), redrawn on every tick of the link pump.
//
// The pump ticks every millisecond. The two things that would change on
// every tick while nothing else happens - the dots of "COM OK." while a
// reply is awaited and the blinking "UPGRADE" while writes are pending - move
// at most once per PassoAnimazione_us, so that a person can see them; every
// other change shows at once. Once a reply deadline has passed with no good
// reply, the states that would say "COM OK" say "COM WDOG" on red until the
// next good reply: the line never reports a silent ECU as answering. A port
// that another program holds is named in box 0 ("COM1 is in use by another
// program"), after the search text while a search runs: it is no silent ECU.
// While the traffic log is not written (it could not be opened, or a write
// failed) box 0 says so and why, after whatever else it shows.

#include <QString>

#include <array>
#include <cstdint>

class ClsComm;

// Colours as 0xBBGGRR; values with the top bit set are system colours.
namespace ColoriStato {
constexpr uint32_t Rosso = 0x0000FF;
constexpr uint32_t Verde = 0x00FF00;
constexpr uint32_t Bianco = 0xFFFFFF;
constexpr uint32_t Nero = 0x000000;
constexpr uint32_t FacciaPulsante = 0x8000000F;
} // namespace ColoriStato

// What one box shows.
struct CasellaStato {
    QString testo;
    uint32_t sfondo = ColoriStato::FacciaPulsante;
    uint32_t colore = ColoriStato::Nero; // text colour
    bool operator==(const CasellaStato&) const = default;
};

// What the status line reads (all read only).
struct IngressiStatoCom {
    int ComState = 0;
    int FlagRicercaCom = 255;
    int UsbCom = 0;
    int ComPort = 0;
    double RitardoScritturaTabCorr = 0;
    double RitardoScritturaBlk3 = 0;
    bool CaricamentoInCorso = false;
    bool RichiestaScritturaBlk5 = false;
    bool RichiestaScritturaBlk3 = false;
    bool RichiestaScritturaBlk2 = false;
    // No good reply since a reply deadline passed: the link states 1 to 3
    // show "COM WDOG" instead of "COM OK".
    bool RispostaMancata = false;
    // The COM port another program holds while no ECU is connected (0 none):
    // box 0 names it.
    int PortaOccupata = 0;
    // Why the traffic log is not written now; empty while it is.
    QString LogNonScritto;

    // The link object's fields and the program's pending-write flags.
    static IngressiStatoCom Da(const ClsComm& comm, bool caricamentoInCorso);
};

class BarraStatoCom {
public:
    // Shortest time between two steps of the dots or of the blink.
    static constexpr double PassoAnimazione_us = 250000;

    BarraStatoCom();

    // One run at time oraUs (microseconds). Returns the device-menu item to
    // check while a search runs (0 the cable, n COMn), -1 when the menu is
    // left alone.
    int Aggiorna(const IngressiStatoCom& in, double oraUs);

    // Box 0 (pending writes / search), box 1 (link state), box 2 (time).
    std::array<CasellaStato, 3> TxtStatusBar;

private:
    void statoLink(int stato, double oraUs);
    void scrittureInAttesa(bool inAttesa, double oraUs);

    double ultimoPuntino_ = -1e300;
    bool mancataMostrata_ = false; // box 1 shows "COM WDOG" for a silent ECU
    double ultimoLampeggio_ = -1e300;
};

// The texts of the link states and of the search, as shown.
namespace TestiStatoCom {
inline const QString Chiuso = QStringLiteral("COM CLOSED");
inline const QString Pronto = QStringLiteral("COM OK   ");
inline const QString Invio = QStringLiteral("COM OK...");
inline const QString Attesa1 = QStringLiteral("COM OK.  ");
inline const QString Attesa2 = QStringLiteral("COM OK.. ");
inline const QString Attesa3 = QStringLiteral("COM OK...");
inline const QString Errore = QStringLiteral("COM WDOG");
inline const QString Apertura = QStringLiteral("COM INI");
inline const QString Fermo = QStringLiteral("COM STOP");
inline const QString Ignoto = QStringLiteral("Text....");
inline const QString Aggiornamento = QStringLiteral("UPGRADE");
inline const QString Ricerca = QStringLiteral("SEARCH COMUNICATION PORT: ");
} // namespace TestiStatoCom
