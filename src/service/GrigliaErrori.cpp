#include "service/GrigliaErrori.h"

#include "core/ErroriEcu.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "requests/Scheduler.h"

QList<RigaErrore> RigheGrigliaErrori()
{
    QList<RigaErrore> righe;
    for (int e = 0; e < NumErroriGriglia; ++e) {
        const QString nome = TestoErroreEcu(e);
        if (!nome.isEmpty())
            righe.append({e, nome, nome == QLatin1String(NomeErroreNascosto)});
    }
    return righe;
}

QString StatoPresenteErrore(const ClsComm& comm, int e)
{
    return DettaglioErroreEcu(e, comm.ErrInj(e));
}

QString StatoMemorizzatoErrore(const ClsComm& comm, int e)
{
    return DettaglioErroreEcu(e, comm.ErrInj(e + NumErroriGriglia));
}

bool CancellaMemoriaErrori(ClsComm& comm)
{
    const QByteArray frame = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_CANC_ERR, QByteArray());
    return !frame.isEmpty() && InviaRichiesta(comm, frame);
}
