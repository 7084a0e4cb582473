#include "service/EsameEcu.h"

#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "service/CopieAggiornamento.h"
#include "util/Clock.h"

#include <utility>

bool AttendiLinkPronto(ClsComm& comm)
{
    const double fine = TempoMicrosecondi() + AttesaLinkPronto_usec;
    while (comm.ComState != ComPronto) {
        if (comm.ComState == ComFermo || TempoMicrosecondi() >= fine)
            return false;
        AttesaMicrosecondi(1000);
    }
    return true;
}

EsameEcu EsaminaEcu(ClsComm& comm)
{
    EsameEcu e;
    const auto porta = std::pair{comm.UsbCom, comm.ComPort()};
    auto stessaPorta = [&] {
        if (comm.FlagRicercaCom < 255 || porta != std::pair{comm.UsbCom, comm.ComPort()})
            e.altraPorta = true;
        return !e.altraPorta;
    };
    const bool modo = InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM_ZONE,
                                                 QByteArray::fromHex("0000013A") + char(1)));
    if (modo && (comm.EcuState == EcuPrg || comm.EcuState == EcuFlash)) {
        e.letto = e.modoLetto = e.programmazione = true;
        return e;
    }
    e.modoLetto = modo;
    if (!modo && !(AttendiLinkPronto(comm) && stessaPorta()))
        return e;
    if (InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_DCOL_FL, {}))) {
        e.letto = e.collaudoLetto = true;
        e.collaudo = comm.MemoDataCollaudo;
        e.matricola = MatricolaCollaudo(comm.MemoDataCollaudo);
    } else if (!modo && AttendiLinkPronto(comm) && stessaPorta()) {
        // Neither its mode nor its test data: not a firmware that runs.
        e.letto = e.programmazione = true;
    }
    return e;
}
