/*
 * Names the link's command codes, builds request frames and reads single fields of received
 * frames. CreaMsg lays out header, address, length byte, command, data and an XOR checksum of
 * every byte before it, so an intact frame XORs to 0 as a whole. The field readers take 1-based
 * positions and return 0 instead of failing on short frames. nomeDi is the one table behind both
 * NomeComando and ComandoNoto, so a code gets a name only once it has a case there.
 */
#include "link/Frames.h"

const char* const MsgSaveFlash = "410204150052";
const char* const MsgSetEcuSlave = "410204040043";
const char* const MsgSetEcuRun = "410204050042";

namespace {

// Returns nullptr for any code with no case, which is exactly what ComandoNoto tests.
const char* nomeDi(uint8_t c)
{
    switch (c) {
    case CMD_GET_ADR_VAR: return "CMD_GET_ADR_VAR";
    case CMD_WRT_MEM_ZONE: return "CMD_WRT_MEM_ZONE";
    case CMD_READ_MEM_ZONE: return "CMD_READ_MEM_ZONE";
    case CMD_SET_ECU_SLAVE: return "CMD_SET_ECU_SLAVE";
    case CMD_SET_ECU_RUN: return "CMD_SET_ECU_RUN";
    case CMD_SET_ECU_PRG: return "CMD_SET_ECU_PRG";
    case CMD_ERASE_FLASH: return "CMD_ERASE_FLASH";
    case CMD_WRT_FLASH_ZONE: return "CMD_WRT_FLASH_ZONE";
    case CMD_GET_ECO: return "CMD_GET_ECO";
    case CMD_WRT_FLASH_END: return "CMD_WRT_FLASH_END";
    case CMD_EOBD: return "CMD_EOBD";
    case CMD_READ_MEM1: return "CMD_READ_MEM1";
    case CMD_READ_MEM2: return "CMD_READ_MEM2";
    case CMD_READ_MEM3: return "CMD_READ_MEM3";
    case CMD_WRT_MEM1: return "CMD_WRT_MEM1";
    case CMD_WRT_MEM2: return "CMD_WRT_MEM2";
    case CMD_WRT_MEM3: return "CMD_WRT_MEM3";
    case CMD_READ_TBL_COR: return "CMD_READ_TBL_COR";
    case CMD_WRT_TBL_COR: return "CMD_WRT_TBL_COR";
    case CMD_CANC_ERR: return "CMD_CANC_ERR";
    case CMD_SAVE_FLASH: return "CMD_SAVE_FLASH";
    case CMD_READ_TBL_ADT: return "CMD_READ_TBL_ADT";
    case CMD_WRT_TBL_ADT: return "CMD_WRT_TBL_ADT";
    case CMD_READ_MEM4: return "CMD_READ_MEM4";
    case CMD_WRT_MEM4: return "CMD_WRT_MEM4";
    case CMD_READ_ERR: return "CMD_READ_ERR";
    case CMD_READ_SMPL_BNZ: return "CMD_READ_SMPL_BNZ";
    case CMD_READ_SMPL_GAS: return "CMD_READ_SMPL_GAS";
    case CMD_CANC_SMPL_BNZ: return "CMD_CANC_SMPL_BNZ";
    case CMD_CANC_SMPL_GAS: return "CMD_CANC_SMPL_GAS";
    case CMD_READ_SMPL_BNZ1: return "CMD_READ_SMPL_BNZ1";
    case CMD_READ_SMPL_GAS1: return "CMD_READ_SMPL_GAS1";
    case CMD_READ_FIRMWARE: return "CMD_READ_FIRMWARE";
    case CMD_WRIT_DCOL: return "CMD_WRIT_DCOL";
    case CMD_READ_DCOL_FL: return "CMD_READ_DCOL_FL";
    case CMD_READ_MEM5: return "CMD_READ_MEM5";
    case CMD_WRT_MEM5: return "CMD_WRT_MEM5";
    case CMD_GEN: return "CMD_GEN";
    }
    return nullptr;
}

// pos1 is 1-based: pos1 = 4 reads index 3, and a 3-byte frame gives 0 because its size is below
// pos1.
uint8_t byteAt(const QByteArray& m, int pos1)
{
    return m.size() >= pos1 ? static_cast<uint8_t>(m.at(pos1 - 1)) : 0;
}

} // namespace

QString NomeComando(uint8_t codice)
{
    const char* n = nomeDi(codice);
    // Codes without a case, such as 34 to 43, get the placeholder text.
    return n ? QString::fromLatin1(n) : QStringLiteral(" XXXXXXXXXX ");
}

bool ComandoNoto(uint8_t codice)
{
    return nomeDi(codice) != nullptr;
}

QByteArray CreaMsg(uint8_t header, uint8_t indirizzo, uint8_t comando, const QByteArray& dati)
{
    // Data of 252 bytes gives a length byte of 255, the most a byte holds; longer data yields an
    // empty array.
    if (dati.size() > MaxDatiRichiesta)
        return {};
    QByteArray m;
    m.reserve(dati.size() + 5);
    m.append(static_cast<char>(header));
    m.append(static_cast<char>(indirizzo));
    // The length byte is data size + 3, two less than the whole frame: with the data "ECO" it is 6
    // and the frame has 8 bytes.
    m.append(static_cast<char>(dati.size() + 3));
    m.append(static_cast<char>(comando));
    m.append(dati);
    m.append(static_cast<char>(CalcCheckSum(m)));
    return m;
}

uint8_t CalcCheckSum(const QByteArray& testo)
{
    uint8_t x = 0;
    for (char c : testo)
        x ^= static_cast<uint8_t>(c);
    return x;
}

uint8_t GetCmdMsg(const QByteArray& msg)
{
    // A 4-byte frame also gives 0 here, though it has a byte 4.
    return msg.size() < 5 ? 0 : byteAt(msg, 4);
}

uint8_t GetStatoMsg(const QByteArray& msg)
{
    return msg.size() < 5 ? 0 : byteAt(msg, 5);
}

uint8_t GetByte1Msg(const QByteArray& msg) { return byteAt(msg, 1); }
uint8_t GetByte2Msg(const QByteArray& msg) { return byteAt(msg, 2); }
uint8_t GetLenMsg(const QByteArray& msg) { return byteAt(msg, 3); }

bool CkEcoComando(const QByteArray& risposta, const QByteArray& richiesta)
{
    // at(3) is 0-based, so this compares the command bytes of reply and request.
    return risposta.size() > 3 && richiesta.size() > 3 && risposta.at(3) == richiesta.at(3);
}
