#include "mainwindow/SlaveDellExpert.h"

#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "requests/Scheduler.h"
#include "service/CancelloScritture.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"

bool SlaveDellExpert::Tenuto() { return SlaveDallExpert.tenuto; }

bool SlaveDellExpert::SullaLinea(const ClsComm& comm)
{
    return Tenuto() && FirmwareVerificato && !EcuDaDecidere && EcuDeiValori == SlaveDallExpert.ecu
           && comm.ComState == ComPronto;
}

void SlaveDellExpert::Segui(const std::optional<ProvaEcu>& valori)
{
    if (!Tenuto()) {
        Rilascia();
        return;
    }
    if (!FirmwareVerificato || EcuDaDecidere || !valori)
        return;
    if (EcuDeiValori == SlaveDallExpert.ecu) {
        if (numeroAuto_ != EcuDeiValori) {
            auto_ = valori;
            numeroAuto_ = EcuDeiValori;
        }
        return;
    }
    if (numeroVisto_ == EcuDeiValori || !auto_)
        return; // weighed already, or nothing to know the held car by
    numeroVisto_ = EcuDeiValori;
    if (DecidiEcuDeiValori(valori->ritratto, valori->silenzi, auto_) == VerdettoCancello::Passa) {
        // The held car back, after another: the car of the values again.
        SlaveDallExpert.ecu = EcuDeiValori;
        auto_ = valori;
        numeroAuto_ = EcuDeiValori;
    }
}

void SlaveDellExpert::Prendi(const std::optional<ProvaEcu>& valori)
{
    SlaveDallExpert = {true, EcuDeiValori, false};
    auto_ = valori;
    numeroAuto_ = EcuDeiValori;
    lasciato_ = false;
}

bool SlaveDellExpert::RidaiRun(ClsComm& comm)
{
    if (!SullaLinea(comm))
        return false;
    // What answers after a silence may be another car: only the gate of the
    // next connection may tell.
    SenzaRinvio senzaRinvio(comm);
    if (!InviaRichiesta(comm, HexToStringa(QString::fromLatin1(MsgSetEcuRun)))) {
        SlaveDallExpert.forse = true; // the car may have taken it, or not
        return false;
    }
    if (!InviaRichiestaLettura(comm, 2)) {
        SlaveDallExpert.forse = true;
        return false;
    }
    if (Blk2.StatoEcu != 0) {
        SlaveDallExpert.forse = false; // acknowledged, and still in SLAVE
        return false;
    }
    Rilascia();
    return true;
}

QString SlaveDellExpert::Lascia()
{
    lasciato_ = true;
    return TestoPropri(SlaveDallExpert.forse ? TestoProprio::ExpertLasciataForse : TestoProprio::ExpertLasciataSlave)
        .arg(Descrizione());
}

void SlaveDellExpert::Rilascia()
{
    SlaveDallExpert = {};
    auto_.reset();
    numeroAuto_ = numeroVisto_ = 0;
    lasciato_ = false;
}

QString SlaveDellExpert::Descrizione() const
{
    return auto_ ? DescriviEcu(auto_->ritratto) : TestoPropri(TestoProprio::AggNonLoDice);
}
