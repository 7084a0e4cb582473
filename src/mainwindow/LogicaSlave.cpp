// The car the Expert page switched to SLAVE (mainwindow/SlaveDellExpert.h):
// its RUN given back at the close and at OFFLINE, or the car named as left in
// SLAVE; and RUN offered at a connection of a car that reports SLAVE.

#include "mainwindow/LogicaPrincipale.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/DomandaPerEcu.h"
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
    const QString testo = TestoPropri(TestoProprio::ExpertOffriRun)
                              .arg(decisione_.Valori() ? DescriviEcu(decisione_.Valori()->ritratto)
                                                       : TestoPropri(TestoProprio::AggNonLoDice));
    Annota(testo);
    // Asked of the car of the values, as every question whose Yes writes; the
    // line is watched while it is open, so that a cable moved meanwhile shows
    // as a silence and the car on the line is weighed again.
    const DomandaPerEcu domanda;
    MsgResult r = MsgResult::No;
    {
        SorveglianzaAttiva sorveglianza(comm);
        r = domanda.Chiedi(testo, TitoloApplicazione, MsgIcon::Question);
    }
    if (!ObjComm || RichiestaUscita)
        return;
    if (r != MsgResult::Yes) {
        // Left as it is; a car held stays ours to give back.
        if (tenuta && domanda.PerEcuChiesta())
            slave_.Ritrovato();
        return;
    }
    if (!domanda.Vale(true, [] { NotaModificaScartata(2, {QStringLiteral("StatoEcu")}); }))
        return; // for a car no longer on the line: named as dropped
    // Asked RUN: ours until it took.
    if (!tenuta)
        slave_.Prendi(decisione_.Valori());
    slave_.Ritrovato();
    if (slave_.RidaiRun(comm))
        Annota(QStringLiteral("RUN given back and read back"));
}
