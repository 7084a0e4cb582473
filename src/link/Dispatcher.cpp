#include "link/Dispatcher.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/MappedPoints.h"
#include "core/Records.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "util/Clock.h"

std::array<QByteArray, MaxCodaRisposte + 1> CodaRisposte;

namespace {

// The request each queue slot belongs to (0: none was waiting).
std::array<uint64_t, MaxCodaRisposte + 1> g_proprietario{};

// An entry is still wanted while its request waits, or when its request is
// the one that returned last and its sender has not taken it yet.
bool voceViva(uint64_t proprietario)
{
    return proprietario == UltimaRichiestaConclusa() || RichiestaInAttesa(proprietario);
}

void compatta()
{
    int dest = 0;
    for (int i = 0; i < MaxCodaRisposte; ++i) {
        if (CodaRisposte[i].isEmpty())
            continue;
        if (!voceViva(g_proprietario[i]))
            continue;
        CodaRisposte[dest] = CodaRisposte[i];
        g_proprietario[dest] = g_proprietario[i];
        ++dest;
    }
    for (int i = dest; i <= MaxCodaRisposte; ++i) {
        CodaRisposte[i].clear();
        g_proprietario[i] = 0;
    }
}

void svuotaBuffer(ClsComm& comm)
{
    comm.InBuffer.clear();
    comm.OutBuffer.clear();
}

QString hex8(const QByteArray& quattro)
{
    return QString::fromLatin1(quattro.toHex().toUpper());
}

// A parameter block's reply: an edit pending from before is weighed against
// what the ECU holds before the decoder runs (which may arm a write of its
// own on what it found). False when the decoder refused the data; nothing
// was weighed then either.
bool BloccoLetto(ClsComm& comm, int id, bool (*decodifica)(const QByteArray&))
{
    const QByteArray dati = GetDatiMsg(comm.InBuffer);
    const bool lunghezza = id == 2   ? dati.size() == LunghezzaBlocco2
                           : id == 3 ? dati.size() == LunghezzaBlocco3
                                     : dati.size() == LunghezzaBlocco5 || dati.size() == LunghezzaBlocco5Corta;
    if (!lunghezza)
        return false;
    BloccoLettoDallaEcu(id, dati);
    return decodifica(comm.InBuffer);
}

} // namespace

void AccodaRisposta(const QByteArray& dati)
{
    if (dati.isEmpty())
        return;
    compatta();
    for (int i = 0; i < MaxCodaRisposte; ++i) {
        if (CodaRisposte[i].isEmpty()) {
            CodaRisposte[i] = dati;
            g_proprietario[i] = RichiestaInVolo();
            return;
        }
    }
}

QByteArray EstraiCodaRisposte()
{
    compatta();
    const uint64_t mio = UltimaRichiestaConclusa();
    for (int i = 0; i < MaxCodaRisposte; ++i) {
        if (CodaRisposte[i].isEmpty())
            break;
        if (g_proprietario[i] != mio)
            continue;
        const QByteArray voce = CodaRisposte[i];
        for (int k = i; k < MaxCodaRisposte; ++k) {
            CodaRisposte[k] = CodaRisposte[k + 1];
            g_proprietario[k] = g_proprietario[k + 1];
        }
        CodaRisposte[MaxCodaRisposte].clear();
        g_proprietario[MaxCodaRisposte] = 0;
        return voce;
    }
    return QByteArray();
}

void SvuotaCodaRisposte()
{
    for (auto& v : CodaRisposte)
        v.clear();
    g_proprietario.fill(0);
}

bool ElaboraRisposta(ClsComm& comm)
{
    const uint8_t cmd = GetCmdMsg(comm.InBuffer);
    switch (cmd) {
    case CMD_GET_ADR_VAR:
        comm.AggiornaIndVar(comm.InBuffer);
        comm.RichiediIndVar = true;
        svuotaBuffer(comm);
        return true;
    case CMD_WRT_MEM_ZONE:
    case CMD_WRT_MEM1:
    case CMD_WRT_MEM3:
    case CMD_WRT_TBL_COR:
    case CMD_SAVE_FLASH:
    case CMD_WRT_TBL_ADT:
    case CMD_READ_MEM4:
    case CMD_WRT_MEM4:
    case CMD_WRIT_DCOL:
    case CMD_WRT_MEM5:
        svuotaBuffer(comm);
        return true;
    case CMD_READ_MEM_ZONE:
        ElaboraReadMemZone(comm);
        svuotaBuffer(comm);
        return true;
    case CMD_SET_ECU_SLAVE:
        svuotaBuffer(comm);
        comm.EcuState = EcuSlave;
        return true;
    case CMD_SET_ECU_RUN:
        svuotaBuffer(comm);
        comm.EcuState = EcuRun;
        return true;
    case CMD_SET_ECU_PRG:
        svuotaBuffer(comm);
        comm.EcuState = EcuPrg;
        return true;
    case CMD_ERASE_FLASH:
    case CMD_WRT_FLASH_ZONE:
        svuotaBuffer(comm);
        comm.EcuState = EcuFlash;
        return true;
    case CMD_GET_ECO:
        svuotaBuffer(comm);
        comm.WDogPresente = false;
        if (comm.MemoDatiCom) {
            // The settings file was missing at start: write down the port
            // that answered first.
            comm.MemoDatiCom = false;
            comm.WriteSetCom(QStringLiteral("BIN/SetCom.ini"));
        }
        return true;
    case CMD_WRT_FLASH_END:
        svuotaBuffer(comm);
        // The ECU restarts on its new firmware. The link is held meanwhile,
        // unless the line is watched: then the sender waits out the restart
        // itself, with the watch looking at the line.
        if (!comm.SorveglianzaLinea()) {
            comm.LoadWDogSend();
            for (int i = 0; i < NumPauseFineFlash; ++i) {
                AttesaMicrosecondi(PausaFineFlash_usec);
                comm.LoadWDogSend();
            }
        }
        comm.EcuState = EcuRun;
        return true;
    case CMD_EOBD:
    case CMD_READ_TBL_COR:
    case CMD_READ_TBL_ADT:
        AccodaRisposta(GetDatiMsg(comm.InBuffer));
        svuotaBuffer(comm);
        return true;
    case CMD_READ_MEM1:
        if (!DecodificaDatiRealTime(comm.InBuffer))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_MEM2:
        if (!BloccoLetto(comm, 2, DecodificaBlocco2))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_MEM3:
        if (!BloccoLetto(comm, 3, DecodificaBlocco3))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_WRT_MEM2:
        // The writer clears the to-write fields it sent once this reply is
        // in; a fuel request set while the write was on its way must stay.
        svuotaBuffer(comm);
        return true;
    case CMD_CANC_ERR:
        comm.ErrInjClr();
        svuotaBuffer(comm);
        return true;
    case CMD_READ_ERR:
        ElaboraReadErr(comm);
        svuotaBuffer(comm);
        return true;
    case CMD_READ_SMPL_BNZ:
        if (!DecodificaPuntiBnz(comm.InBuffer, 0))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_SMPL_GAS:
        if (!DecodificaPuntiGas(comm.InBuffer, 0))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_CANC_SMPL_BNZ:
        AzzeraPuntiBnz();
        svuotaBuffer(comm);
        return true;
    case CMD_CANC_SMPL_GAS:
        AzzeraPuntiGas();
        svuotaBuffer(comm);
        return true;
    case CMD_READ_SMPL_BNZ1:
        if (!DecodificaPuntiBnz(comm.InBuffer, 1))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_SMPL_GAS1:
        if (!DecodificaPuntiGas(comm.InBuffer, 1))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_FIRMWARE:
        if (!ElaboraReadFirmware(comm))
            return false;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_DCOL_FL:
        comm.MemoDataCollaudo = comm.InBuffer;
        svuotaBuffer(comm);
        return true;
    case CMD_READ_MEM5:
        if (!BloccoLetto(comm, 5, DecodificaBlocco5))
            return false;
        svuotaBuffer(comm);
        return true;
    default:
        // Codes without a meaning here: nothing at all.
        return true;
    }
}

void ElaboraReadMemZone(ClsComm& comm)
{
    const QByteArray dati = GetDatiMsg(comm.InBuffer);
    const QString indirizzo = hex8(comm.OutBuffer.mid(4, 4));
    if (indirizzo == QLatin1String("0000013A")) {
        // The ECU's mode byte: run, slave, programming, flash write.
        if (!dati.isEmpty() && uint8_t(dati[0]) <= EcuFlash)
            comm.EcuState = uint8_t(dati[0]);
    } else if (!dati.isEmpty()) {
        // Any other zone (the identity, the read-back of a firmware update)
        // goes to its reader through the queue.
        AccodaRisposta(dati);
    }
}

void ElaboraReadErr(ClsComm& comm)
{
    const QByteArray dati = GetDatiMsg(comm.InBuffer);
    for (int i = 0; i < dati.size(); ++i)
        comm.SetErrInj(i, uint8_t(dati[i]));
    ++comm.LettureErrori;
}
