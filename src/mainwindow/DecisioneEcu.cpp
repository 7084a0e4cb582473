#include "mainwindow/DecisioneEcu.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/LinkStateMachine.h"
#include "link/TrafficLog.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/ConfigCommands.h"
#include "service/CancelloScritture.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QFileInfo>

namespace {

// A configuration queued for the car of the values (one queued before any
// ECU was accepted is for whichever comes).
bool ConfigurazioneDellEcu() { return !FileConfigInAttesa.isEmpty() && EcuDeiValori != 0; }

// What waits for the car of the values, as the dropped writes are named.
QString ScrittureInAttesa()
{
    unsigned m = 0;
    QMap<int, QStringList> campi;
    const auto blocco = [&](int id, unsigned bit, const QStringList& c) {
        if (ModificaBloccoInSospeso(id) || !c.isEmpty()) {
            m |= bit;
            campi[id] << c;
        }
    };
    QStringList campi3 = CampiDaScrivere(Blk3DaScrivere);
    if (ModoInjRichiesta != 0 && !campi3.contains(QStringLiteral("ModoInj")))
        campi3 << QStringLiteral("ModoInj");
    QStringList campi2 = CampiDaScrivere(Blk2DaScrivere);
    if (RichiestaCambioStatoEcu || RichiestaCommutazione != 0)
        m |= ScritturaPendente::Blocco2;
    blocco(3, ScritturaPendente::Blocco3, campi3);
    blocco(5, ScritturaPendente::Blocco5, CampiDaScrivere(Blk5DaScrivere));
    blocco(2, ScritturaPendente::Blocco2, campi2);
    if (RitardoScritturaTabCorr > 0)
        m |= ScritturaPendente::Tabella;
    if (RichiestaCancPuntiBnz || RichiestaCancPuntiGas)
        m |= ScritturaPendente::CancPunti;
    QString file;
    if (ConfigurazioneDellEcu()) {
        m |= ScritturaPendente::Configurazione;
        file = FileConfigInAttesa;
    }
    return NomiScritture(m, campi, file);
}

} // namespace

void DecisioneEcu::LineaInterrotta() { ::LineaInterrotta(); }

bool DecisioneEcu::Decidi(ClsComm& comm, bool chiedi)
{
    if (!esaminata_) {
        // No check has looked at an ECU yet (one accepted without it): there
        // is no car to weigh it against, and nothing to tell it by.
        StessaEcuSullaLinea();
        return true;
    }
    const ProvaEcu ora = *esaminata_;
    VerdettoCancello v = DecidiEcuDeiValori(ora.ritratto, ora.silenzi, valori_);
    if (v == VerdettoCancello::Chiedi) {
        if (!chiedi || !(ScrittureDellEcuInSospeso() || ConfigurazioneDellEcu())) {
            v = VerdettoCancello::AltraEcu; // nothing shows it is the same car
        } else {
            const QString domanda = TestoPropri(TestoProprio::DomandaStessaEcu)
                                        .arg(ScrittureInAttesa(), DescriviEcu(ora.ritratto));
            ScriviLogRxTx(QStringLiteral("ECU "), QString(domanda).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
            bool si = false;
            {
                // A cable moved while the question is open shows as a silence.
                SorveglianzaAttiva sorveglianza(comm);
                si = MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Question, MsgButtons::YesNo)
                     == MsgResult::Yes;
            }
            comm.LoadWDogSend();
            if (si && (!FirmwareVerificato || !EcuDaDecidere || comm.Silenzi != ora.silenzi))
                return false; // the answer was about an ECU that may have gone: the next one is weighed
            v = si ? VerdettoCancello::Passa : VerdettoCancello::AltraEcu;
        }
    }
    if (v == VerdettoCancello::Passa) {
        valori_ = ora;
        StessaEcuSullaLinea();
        auto_[EcuDeiValori] = ora;
        return true;
    }
    if (valori_)
        ScriviLogRxTx(QStringLiteral("ECU "), QStringLiteral("another car on the line: ") + DescriviEcu(ora.ritratto));
    ConfigurazionePerAltraEcu();
    AltraEcuSullaLinea();
    valori_ = ora;
    auto_[EcuDeiValori] = ora;
    return false;
}

std::optional<ProvaEcu> DecisioneEcu::ProvaDi(quint64 ecu) const
{
    const auto it = auto_.constFind(ecu);
    if (it == auto_.constEnd())
        return std::nullopt;
    return *it;
}

bool DecisioneEcu::SullaLinea(quint64 ecu) const
{
    if (ecu == 0 || EcuDaDecidere)
        return false;
    if (ecu == EcuDeiValori)
        return true;
    const std::optional<ProvaEcu> prova = ProvaDi(ecu);
    return prova && esaminata_
           && DecidiEcuDeiValori(esaminata_->ritratto, esaminata_->silenzi, prova) == VerdettoCancello::Passa;
}
