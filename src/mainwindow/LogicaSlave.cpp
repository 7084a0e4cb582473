// The car the Expert page switched to SLAVE (mainwindow/SlaveDellExpert.h):
// its RUN given back at the close and at OFFLINE, or the car named as left in
// SLAVE; and RUN offered at a connection of a car that reports SLAVE.

#include "mainwindow/LogicaPrincipale.h"

#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

namespace {

void Annota(const QString& testo)
{
    ScriviLogRxTx(QStringLiteral("SLAVE "), QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
}

} // namespace

QString LogicaPrincipale::RidaiRunExpert(bool chiusura)
{
    if (!SlaveDellExpert::Tenuto())
        return {};
    bool pronto = false;
    if (ObjComm) {
        ClsComm& comm = *ObjComm;
        if (chiusura) {
            // Within the close's bound; after a reconnection whose check has
            // not passed, first what tells who is on the line.
            pronto = scritturaChiusura_.LinkPronto(comm);
            if (pronto && !FirmwareVerificato)
                pronto = IdentitaInChiusura(comm) && scritturaChiusura_.LinkPronto(comm);
        } else {
            // A request of the link's own (the keep-alive) is let end first.
            if (comm.ComState == ComInvio || comm.ComState == ComAttesaRisposta)
                AttendiRichiestaPropria(comm);
            pronto = comm.ComState == ComPronto;
        }
        slave_.Segui(decisione_.Valori());
        if (pronto && slave_.RidaiRun(comm)) {
            Annota(QStringLiteral("RUN given back and read back"));
            return {};
        }
    }
    const QString testo = slave_.Lascia();
    Annota(testo);
    return testo;
}

void LogicaPrincipale::OffriRunAllaConnessione(bool taraturaOfferta)
{
    if (!ObjComm || RichiestaUscita || !FirmwareVerificato || EcuDaDecidere)
        return;
    ClsComm& comm = *ObjComm;
    slave_.Segui(decisione_.Valori());
    const bool tenuta = SlaveDellExpert::Tenuto() && SlaveDallExpert.ecu == EcuDeiValori;
    if (Blk2.StatoEcu != 1) {
        if (tenuta && Blk2.StatoEcu == 0) {
            // Back in RUN: nothing to give back.
            SlaveDallExpert = {};
            slave_.Rilascia();
        }
        return;
    }
    if (tenuta) {
        SlaveDallExpert.forse = false; // it says so
        // Held across a break of the line: given back at OFFLINE or the close.
        if (!slave_.Lasciato())
            return;
    }
    // A procedure of ours that holds it there gives it back itself, and so
    // does a calibration's record that just offered it its own settings.
    if (taraturaOfferta || ::StatoTaratura != TaraStatoInattivo || EcuTenutaInSlave || StatoProceduraBlocco2 == 2)
        return;
    const quint64 ecu = EcuDeiValori;
    const uint32_t silenzi = comm.Silenzi;
    const QString domanda = TestoPropri(TestoProprio::ExpertOffriRun)
                                .arg(decisione_.Valori() ? DescriviEcu(decisione_.Valori()->ritratto)
                                                         : TestoPropri(TestoProprio::AggNonLoDice));
    Annota(domanda);
    bool si = false;
    {
        // The answer holds for the ECU asked: a cable moved meanwhile shows
        // as a silence.
        SorveglianzaAttiva sorveglianza(comm);
        si = MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes;
    }
    if (!ObjComm)
        return;
    comm.LoadWDogSend();
    if (RichiestaUscita || ecu != EcuDeiValori || comm.Silenzi != silenzi || !FirmwareVerificato || EcuDaDecidere)
        return; // about an ECU that may have gone: its next connection asks again
    if (!si) {
        // Left as it is; a car held stays ours to give back.
        if (tenuta)
            slave_.Ritrovato();
        return;
    }
    // Asked RUN: ours until it took.
    if (!tenuta)
        slave_.Prendi(decisione_.Valori());
    slave_.Ritrovato();
    if (slave_.RidaiRun(comm))
        Annota(QStringLiteral("RUN given back and read back"));
}
