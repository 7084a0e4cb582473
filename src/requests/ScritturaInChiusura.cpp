#include "requests/ScritturaInChiusura.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/CorrectionTable.h"
#include "core/EcuDelleScritture.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScrittureForse.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "requests/ConfigCommands.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "util/Clock.h"

#include <QTimer>

#include <cmath>

namespace {

// Block 5 goes to an ECU whose firmware has it (the scheduler holds its
// countdown otherwise).
bool Blocco5Scrivibile(const ClsComm& comm) { return comm.FirmwareEcuVersNum() > 132; }

// A block as the scheduler serves it once its countdown ran out: read first
// while its read flag is raised, then written. False when the link failed
// under a request.
bool ScriviBlocco(ClsComm& comm, uint8_t id, double& ritardo, bool& lettura, bool& scrittura)
{
    lettura = lettura || ritardo > 0 || !scrittura;
    scrittura = true;
    if (lettura) {
        if (!InviaRichiestaLettura(comm, id))
            return false;
        lettura = false;
    }
    // The write carries every edit made so far, also one the read's decoder
    // armed.
    ritardo = 0;
    const bool ok = InviaRichiestaScrittura(comm, id);
    if (ok)
        scrittura = false;
    lettura = true; // read back at the next connection
    return ok || comm.ComState == ComPronto;
}

// The pending writes that may go to the ECU on the line: a block read on
// this connection with nothing waiting for the end of its first reads, the
// model line once it stands on this ECU's table.
unsigned Scrivibili()
{
    unsigned m = 0;
    if (Blk3Conosciuto.Scrivibile())
        m |= ScritturaPendente::Blocco3;
    if (Blk5Conosciuto.Scrivibile())
        m |= ScritturaPendente::Blocco5;
    if (Blk2Conosciuto.Scrivibile())
        m |= ScritturaPendente::Blocco2;
    if (ModelloDallaEcu)
        m |= ScritturaPendente::Tabella;
    return m;
}

bool ScriviTabella(ClsComm& comm)
{
    RitardoScritturaTabCorr = 1.0; // under way: an edit meanwhile arms 2.0 again
    CalcolaCorrezione(TabCorrezione, LineaMod);
    const bool tutta = EseguiScritturaTabella(comm);
    // Cut short, it is the car's cut table, and named as such.
    const EsitoScritturaTabella& parti = UltimaScritturaTabella();
    NotaScritturaTabella(parti.ecu, parti.tabella, parti.prese, parti.forse);
    if (!tutta) {
        RitardoScritturaTabCorr = 10.0;
        return false;
    }
    // Every chunk was acknowledged; read back, the ECU must hold what was
    // written (a read the bound or a silence cuts off leaves the
    // acknowledgement to stand).
    const TabellaCorrezione scritta = TabCorrezione;
    if (EseguiLetturaTabella(comm) && TabellaInChunk(TabCorrezioneEcu) != TabellaInChunk(scritta)) {
        RitardoScritturaTabCorr = 10.0;
        return true; // the link carries on: the table stays named as not confirmed
    }
    TabCorrezioneEcu = scritta;
    if (RitardoScritturaTabCorr < 2)
        RitardoScritturaTabCorr = 0;
    return true;
}

} // namespace

unsigned ScrittureInSospeso(const ClsComm* comm)
{
    if (!comm || comm->ComState == ComFermo)
        return 0;
    unsigned m = 0;
    if (ModificaBloccoInSospeso(3))
        m |= ScritturaPendente::Blocco3;
    if (ModificaBloccoInSospeso(5))
        m |= ScritturaPendente::Blocco5;
    if (ModificaBloccoInSospeso(2))
        m |= ScritturaPendente::Blocco2;
    if (RitardoScritturaTabCorr > 0)
        m |= ScritturaPendente::Tabella;
    return m;
}

bool RichiestaSulFilo(const ClsComm* comm)
{
    return comm && RichiestaInVolo() != 0
           && (comm->ComState == ComInvio || comm->ComState == ComAttesaRisposta);
}

bool ScritturaInChiusura::Scaduta() const { return inizioUs_ >= 0 && TempoMicrosecondi() - inizioUs_ >= DurataMassimaUs; }

bool ScritturaInChiusura::LinkPronto(ClsComm& comm) const
{
    const auto propria = [&comm] {
        return RichiestaInVolo() == 0 && (comm.ComState == ComInvio || comm.ComState == ComAttesaRisposta);
    };
    if (propria() && !Scaduta())
        AttesaFinoA([&] { return !propria(); }, inizioUs_ + DurataMassimaUs - TempoMicrosecondi());
    return !Scaduta() && comm.ComState == ComPronto;
}

bool ScritturaInChiusura::Passo(ClsComm* comm, bool libero, const std::function<void()>& prima)
{
    if (conclusa_)
        return true;
    if (inizioUs_ < 0)
        inizioUs_ = TempoMicrosecondi();
    if (inScrittura_)
        return false; // from inside the wait of one of our requests
    const bool scaduta = Scaduta();
    if (!scaduta && (!libero || RichiestaSulFilo(comm)))
        return false;
    if (!scaduta && comm && (prima || ScrittureInSospeso(comm) != 0)) {
        // At the bound the request being waited for is abandoned: its wait
        // ends as a failure, and nothing more is sent. A step that sends
        // again after a failure (the calibration's stop) has each further
        // request abandoned at once.
        QTimer limite;
        QObject::connect(&limite, &QTimer::timeout, [&limite] {
            limite.setInterval(1);
            if (RichiestaInVolo() != 0)
                AbbandonaRichiestaInVolo();
        });
        limite.start(int(std::ceil((inizioUs_ + DurataMassimaUs - TempoMicrosecondi()) / 1000.0)));
        inScrittura_ = true;
        if (prima)
            prima();
        Scrivi(*comm);
        inScrittura_ = false;
    }
    nonScritte_ = ScrittureInSospeso(comm);
    scartate_ = PrendiModificheScartate();
    campiScartati_ = PrendiCampiScartati();
    configurazioneScartata_ = PrendiConfigurazioneScartata();
    forseScartate_ = PrendiScritteForseScartate();
    scritteConfigurazione_ = PrendiScrittureConfigurazioneScartata();
    conclusa_ = true;
    return true;
}

// Each write is tried once; an edit made while the writes go out is tried
// too, unless its block went out already.
void ScritturaInChiusura::Scrivi(ClsComm& comm)
{
    unsigned tentate = 0;
    for (;;) {
        if (!LinkPronto(comm) || !FirmwareVerificato || EcuDaDecidere)
            return;
        // What may not be written now is not tried: it stays pending, and
        // is named.
        const unsigned resta = ScrittureInSospeso(&comm) & ~tentate & Scrivibili();
        bool ok = true;
        if (resta & ScritturaPendente::Blocco3) {
            tentate |= ScritturaPendente::Blocco3;
            ok = ScriviBlocco(comm, 3, RitardoScritturaBlk3, RichiestaLetturaBlk3, RichiestaScritturaBlk3);
        } else if (resta & ScritturaPendente::Blocco5) {
            tentate |= ScritturaPendente::Blocco5;
            if (Blocco5Scrivibile(comm))
                ok = ScriviBlocco(comm, 5, RitardoScritturaBlk5, RichiestaLetturaBlk5, RichiestaScritturaBlk5);
        } else if (resta & ScritturaPendente::Blocco2) {
            tentate |= ScritturaPendente::Blocco2;
            ok = ScriviBlocco(comm, 2, RitardoScritturaBlk2, RichiestaLetturaBlk2, RichiestaScritturaBlk2);
        } else if (resta & ScritturaPendente::Tabella) {
            tentate |= ScritturaPendente::Tabella;
            ok = ScriviTabella(comm);
        } else {
            return;
        }
        if (!ok)
            return; // the link failed: what is left cannot go out
    }
}
