/*
 * Turns a snapshot of the link object and of the program's pending-write flags into the text and
 * colours of status boxes 0 and 1. Da gathers the inputs. Aggiorna first settles box 1 (the link
 * state, or the watchdog text), then builds box 0 in layers: the pending-write blink, then the
 * search or busy-port text, then the traffic-log reason. The dot and blink timers and the watchdog
 * flag live in the object between calls, so one BarraStatoCom must be fed every tick with a rising
 * oraUs.
 */
#include "mainwindow/StatoCom.h"

#include "core/Requests.h"
#include "link/ClsComm.h"
#include "link/TrafficLog.h"
#include "service/TestiPropri.h"

#include <cmath>

using namespace ColoriStato;

// The delays and write requests come from the program's globals (the :: names) and the rest from
// the link object, so Aggiorna never has to read ClsComm itself.
IngressiStatoCom IngressiStatoCom::Da(const ClsComm& comm, bool caricamentoInCorso)
{
    IngressiStatoCom in;
    in.ComState = comm.ComState;
    in.FlagRicercaCom = comm.FlagRicercaCom;
    in.UsbCom = comm.UsbCom;
    in.ComPort = comm.ComPort();
    in.RitardoScritturaTabCorr = ::RitardoScritturaTabCorr;
    in.RitardoScritturaBlk3 = ::RitardoScritturaBlk3;
    in.CaricamentoInCorso = caricamentoInCorso;
    in.RichiestaScritturaBlk5 = ::RichiestaScritturaBlk5;
    in.RichiestaScritturaBlk3 = ::RichiestaScritturaBlk3;
    in.RichiestaScritturaBlk2 = ::RichiestaScritturaBlk2;
    in.RispostaMancata = comm.RispostaMancata;
    in.PortaOccupata = comm.PortaInUsoAltrui();
    in.LogNonScritto = LogRxTxNonScritto();
    return in;
}

BarraStatoCom::BarraStatoCom()
{
    // Until the first Aggiorna, box 1 has no text but is already red with white text, so the link
    // never starts out looking healthy.
    TxtStatusBar[1].sfondo = Rosso;
    TxtStatusBar[1].colore = Bianco;
}

int BarraStatoCom::Aggiorna(const IngressiStatoCom& in, double oraUs)
{
    // These are the three states whose texts read "COM OK" in some form, and only these are
    // replaced by the watchdog text.
    const bool ok = in.ComState == ComPronto || in.ComState == ComInvio || in.ComState == ComAttesaRisposta;
    if (ok && in.RispostaMancata) {
        TxtStatusBar[1] = {TestiStatoCom::Errore, Rosso, Bianco};
        // statoLink is skipped while the watchdog text shows, so the dot timer does not advance
        // during that time.
        mancataMostrata_ = true;
    } else {
        // The Pronto and Invio cases of statoLink set only the text, so the green and black left
        // by the red watchdog box have to be put back here. Example: ComPronto with
        // RispostaMancata going from true to false gives "COM OK   " on green.
        if (ok && mancataMostrata_) {
            // The first good reply: "COM OK" on green again.
            TxtStatusBar[1].sfondo = Verde;
            TxtStatusBar[1].colore = Nero;
        }
        // The flag is cleared on every call that does not show the watchdog text, so the colour
        // restore above happens on the first good call only.
        mancataMostrata_ = false;
        statoLink(in.ComState, oraUs);
    }

    // The delays are rounded to the nearest integer, so 0.4 counts as no delay and 0.6 counts as a
    // pending write.
    const bool inAttesa = std::nearbyint(in.RitardoScritturaTabCorr) != 0
                          || std::nearbyint(in.RitardoScritturaBlk3) != 0 || in.CaricamentoInCorso
                          || in.RichiestaScritturaBlk5 || in.RichiestaScritturaBlk3 || in.RichiestaScritturaBlk2;
    // This runs before the search text, which overwrites the "UPGRADE" text but keeps the
    // background the blink set.
    scrittureInAttesa(inAttesa, oraUs);

    // A value of 0 gives an empty string. Any other value is put into the own-text template as the
    // port number.
    const QString occupata = in.PortaOccupata ? TestoPropri(TestoProprio::PortaInUso).arg(in.PortaOccupata) : QString();
    int voce = -1;
    // A value of 255 means no search is running. The busy-port text then replaces whatever the
    // blink step wrote.
    if (in.FlagRicercaCom == 255) {
        if (!occupata.isEmpty())
            TxtStatusBar[0].testo = occupata;
    } else {
        // A value of 0 names the cable and n names COM n. For example, 3 gives "SEARCH
        // COMUNICATION PORT: COM 3".
        TxtStatusBar[0].testo = TestiStatoCom::Ricerca
                                + (in.FlagRicercaCom == 0 ? QStringLiteral("USB")
                                                          : QStringLiteral("COM ") + QString::number(in.FlagRicercaCom));
        if (!occupata.isEmpty())
            TxtStatusBar[0].testo += QStringLiteral(" - ") + occupata;
        // The menu item comes from UsbCom and ComPort, not from the port being searched.
        voce = in.UsbCom == 1 ? 0 : in.ComPort;
    }
    // The log reason is added last, so it follows whatever box 0 already holds. The separator is
    // used only when that text is not empty.
    if (!in.LogNonScritto.isEmpty()) {
        QString& t = TxtStatusBar[0].testo;
        t += (t.isEmpty() ? QString() : QStringLiteral(" - "))
             + TestoPropri(TestoProprio::LogNonScrittoStato).arg(in.LogNonScritto);
    }
    return voce;
}

// Sets box 1 from the link state. Pronto and Invio change only the text, so they keep the colours
// of the state before them.
void BarraStatoCom::statoLink(int stato, double oraUs)
{
    CasellaStato& c = TxtStatusBar[1];
    auto scrivi = [&c](const QString& testo, uint32_t sfondo, uint32_t colore) {
        c.testo = testo;
        c.sfondo = sfondo;
        c.colore = colore;
    };
    switch (stato) {
    case ComChiuso:
        scrivi(TestiStatoCom::Chiuso, Rosso, Bianco);
        break;
    case ComPronto:
        c.testo = TestiStatoCom::Pronto;
        break;
    case ComInvio:
        c.testo = TestiStatoCom::Invio;
        break;
    case ComAttesaRisposta: {
        using namespace TestiStatoCom;
        // Invio's text is the same string as Attesa3, so a move from Invio into the wait state
        // counts as already in the cycle. It then steps to Attesa1 only once the time step has
        // passed. Any other text, for example Pronto, jumps to Attesa1 at once.
        const bool nelCiclo = c.testo == Attesa1 || c.testo == Attesa2 || c.testo == Attesa3;
        // Example: with ultimoPuntino_ at 1 000 000, the time 1 200 000 is only 200 000 later and
        // the dots stay. The time 1 250 000 moves them.
        if (!nelCiclo || oraUs - ultimoPuntino_ >= PassoAnimazione_us) {
            if (c.testo == Attesa1)
                c.testo = Attesa2;
            else if (c.testo == Attesa2)
                c.testo = Attesa3;
            else
                c.testo = Attesa1;
            ultimoPuntino_ = oraUs;
        }
        c.sfondo = Verde;
        c.colore = Nero;
        break;
    }
    case ComErrore:
        scrivi(TestiStatoCom::Errore, Rosso, Bianco);
        break;
    case ComApertura:
        scrivi(TestiStatoCom::Apertura, Verde, Nero);
        break;
    case ComFermo:
        scrivi(TestiStatoCom::Fermo, Rosso, Bianco);
        break;
    // Unknown state values show the placeholder text on red.
    default:
        scrivi(TestiStatoCom::Ignoto, Rosso, Bianco);
        break;
    }
}

// Sets box 0 for pending writes: an empty box with the button-face background, or "UPGRADE" with a
// blinking background.
void BarraStatoCom::scrittureInAttesa(bool inAttesa, double oraUs)
{
    CasellaStato& c = TxtStatusBar[0];
    if (!inAttesa) {
        c.testo.clear();
        c.sfondo = FacciaPulsante;
        ultimoLampeggio_ = -1e300; // the next pending write shows at once
        return;
    }
    c.testo = TestiStatoCom::Aggiornamento;
    // Because of the reset above, the first pending call turns red at once. Example: red at t=0,
    // still red at t=100 000, button face at 250 000 and red again at 500 000.
    if (oraUs - ultimoLampeggio_ >= PassoAnimazione_us) {
        c.sfondo = c.sfondo == FacciaPulsante ? Rosso : FacciaPulsante;
        ultimoLampeggio_ = oraUs;
    }
}
