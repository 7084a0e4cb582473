/*
 * Builds the error grid's rows from the dictionary's names and reads each row's states from the
 * link object's error bytes: byte e holds the present state of error e, byte e + 32 its stored
 * state. CancellaMemoriaErrori sends one clear request while two scoped guards are held until it
 * returns, then tells an acknowledgement, a refusal and a silence apart. Both checks count a byte
 * as an error unless it is 0 or 255.
 */
#include "service/GrigliaErrori.h"

#include "core/ErroriEcu.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "requests/Scheduler.h"

QList<RigaErrore> RigheGrigliaErrori()
{
    QList<RigaErrore> righe;
    for (int e = 0; e < NumErroriGriglia; ++e) {
        const QString nome = TestoErroreEcu(e);
        // An empty name drops the error from the grid, but the row keeps e, so error 5 stays 5
        // even when error 4 is unnamed.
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
    // The stored byte sits NumErroriGriglia further on: for error 3 it is byte 35.
    return DettaglioErroreEcu(e, comm.ErrInj(e + NumErroriGriglia));
}

EsitoCancellazioneErrori CancellaMemoriaErrori(ClsComm& comm)
{
    const QByteArray frame = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_CANC_ERR, QByteArray());
    // No frame could be built, so nothing is sent and the clear counts as unanswered.
    if (frame.isEmpty())
        return EsitoCancellazioneErrori::SenzaRisposta;
    // Eleven sends of four seconds each would hold the window for most of a
    // minute over an ECU that cleared and lost its answer.
    SenzaRinvio senzaRinvio(comm);
    RifiutoSenzaChiusura rifiuto(comm);
    if (InviaRichiesta(comm, frame))
        return EsitoCancellazioneErrori::Cancellata;
    // On failure, only a recorded refusal is reported as such; anything else may have cleared the
    // errors or not.
    return UltimaRichiestaRifiutata() ? EsitoCancellazioneErrori::Rifiutata : EsitoCancellazioneErrori::SenzaRisposta;
}

bool NessunErroreNelleRighe(const ClsComm& comm, const QList<RigaErrore>& righe)
{
    for (const RigaErrore& r : righe) {
        if (r.nascosta)
            continue; // a row nobody sees
        // Both bytes of a shown row count; hidden rows are skipped, so their bytes never make the
        // result false.
        for (const int byte : {r.errore, r.errore + NumErroriGriglia}) {
            const uint8_t b = comm.ErrInj(byte);
            if (b != 0 && b != 255)
                return false;
        }
    }
    return true;
}

bool ErrorePresente(const ClsComm& comm, int e)
{
    const uint8_t b = comm.ErrInj(e);
    return b != 0 && b != 255;
}
