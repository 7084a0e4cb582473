#include "mapmodel/CancelloTaratura.h"

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "service/CopieAggiornamento.h"
#include "service/EsameEcu.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

namespace {

// Questions about one silence before the answer counts as No.
constexpr int MaxDomande = 2;

void Log(const QString& testo)
{
    ScriviLogRxTx(QStringLiteral("Calibration "), QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
}

} // namespace

CancelloTaratura::~CancelloTaratura() { Sciogli(); }

void CancelloTaratura::Sciogli()
{
    // (A link object the program has let go of is not touched: the close
    // deletes it before the calibration.)
    if (comm_ && comm_ == ObjComm)
        comm_->AvviaSorveglianza(false);
    comm_ = nullptr;
    prova_.reset();
    matricola_.clear();
}

AccessoTaratura CancelloTaratura::Lega(ClsComm& comm, QString* perche)
{
    Sciogli();
    const bool letti = !comm.MemoDataCollaudo.isEmpty();
    const QString letta = MatricolaCollaudo(comm.MemoDataCollaudo);
    comm.AvviaSorveglianza(true);
    comm_ = &comm;
    if (comm.RispostaMancata || !AttendiLinkPronto(comm)) {
        Sciogli();
        return AccessoTaratura::Muta;
    }
    const RitrattoEcu ora = RitrattoDaEsame(EsaminaEcu(comm));
    const uint32_t silenzi = comm.Silenzi;
    if (ora.modo == RitrattoEcu::Modo::Muta || ora.altraPorta) {
        Sciogli();
        return AccessoTaratura::Muta;
    }
    if (ora.modo != RitrattoEcu::Modo::Funzionante || (letti && ora.collaudoLetto && ora.matricola != letta)) {
        const QString nonDice = TestoPropri(TestoProprio::AggNonLoDice);
        const QString sullaLinea = ora.modo != RitrattoEcu::Modo::Funzionante ? TestoPropri(TestoProprio::AggInBootLoader)
                                   : ora.matricola.isEmpty()                 ? nonDice
                                                                             : MatricolaLeggibile(ora.matricola);
        const QString testo = TestoPropri(TestoProprio::TaraNonAvviata)
                                  .arg(sullaLinea, letta.isEmpty() ? nonDice : MatricolaLeggibile(letta));
        Log(testo);
        if (perche)
            *perche = testo;
        Sciogli();
        return AccessoTaratura::AltraEcu;
    }
    prova_ = ProvaEcu{ora, silenzi};
    matricola_ = ora.collaudoLetto ? ora.matricola : letta;
    return AccessoTaratura::Passa;
}

bool CancelloTaratura::Continua(const ClsComm& comm) const
{
    return comm_ == &comm && LineaContinua(prova_, comm.Silenzi, comm.ComState, comm.EcuState);
}

AccessoTaratura CancelloTaratura::Verifica(ClsComm& comm, bool chiedi, const QString& auto_)
{
    if (!comm_)
        return AccessoTaratura::Passa; // bound to nothing: nothing of a calibration is written
    if (comm_ != &comm)
        return AccessoTaratura::AltraEcu;
    if (Continua(comm))
        return AccessoTaratura::Passa;
    // One look at a time: a writer that comes while the ECU is being looked
    // at, or its question is open, waits for the outcome.
    if (inVerifica_)
        return AccessoTaratura::Muta;
    inVerifica_ = true;
    const AccessoTaratura a = Decidi(comm, chiedi, auto_);
    inVerifica_ = false;
    return a;
}

AccessoTaratura CancelloTaratura::Decidi(ClsComm& comm, bool chiedi, const QString& auto_)
{
    // Nothing answers (a pulled cable): nothing to look at now. A close does
    // not wait for a port being opened again.
    if (comm.RispostaMancata || comm.ComState == ComFermo)
        return AccessoTaratura::Muta;
    if (RichiestaUscita ? !AttendiRichiestaPropria(comm) || comm.ComState != ComPronto : !AttendiLinkPronto(comm))
        return AccessoTaratura::Muta;
    for (int domande = 0;;) {
        const RitrattoEcu ora = RitrattoDaEsame(EsaminaEcu(comm));
        const uint32_t silenzi = comm.Silenzi;
        switch (DecidiCancello(ora, silenzi, prova_, matricola_, MomentoCancello::Taratura)) {
        case VerdettoCancello::Passa:
            prova_ = ProvaEcu{ora, silenzi};
            return AccessoTaratura::Passa;
        case VerdettoCancello::Muta:
            return AccessoTaratura::Muta;
        case VerdettoCancello::Chiedi:
            break;
        default:
            return AccessoTaratura::AltraEcu;
        }
        if (!chiedi || RichiestaUscita || ++domande > MaxDomande)
            return AccessoTaratura::AltraEcu;
        // Before the question, everything it can tell of itself.
        const RitrattoEcu tutto = RitraiEcu(comm);
        if (tutto.modo == RitrattoEcu::Modo::Muta || tutto.altraPorta)
            return AccessoTaratura::Muta;
        const uint32_t silenziDomanda = comm.Silenzi;
        const QString domanda = TestoPropri(TestoProprio::TaraConfermaEcu).arg(DescriviEcu(tutto), auto_);
        Log(domanda);
        const MsgResult r = MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Question, MsgButtons::YesNo);
        comm.LoadWDogSend();
        if (r != MsgResult::Yes || RichiestaUscita)
            return AccessoTaratura::AltraEcu;
        // The answer holds only for the ECU on the line when it was asked.
        if (!AttendiLinkPronto(comm))
            return AccessoTaratura::Muta;
        const RitrattoEcu dopo = RitrattoDaEsame(EsaminaEcu(comm));
        if (comm.Silenzi == silenziDomanda && dopo.modo == RitrattoEcu::Modo::Funzionante && !dopo.altraPorta
            && RitrattiConcordi(tutto, dopo)) {
            prova_ = ProvaEcu{dopo, comm.Silenzi};
            return AccessoTaratura::Passa;
        }
    }
}
