#pragma once
// The ECU link's frame format: command codes, reply status, the request
// builder and the readers of single frame fields. Frames are byte strings,
// one QByteArray byte per frame byte.

#include "core/DatiRisposta.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Command codes (byte 4 of every frame).
enum ComandoEcu : uint8_t {
    CMD_GET_ADR_VAR = 1,
    CMD_WRT_MEM_ZONE = 2,
    CMD_READ_MEM_ZONE = 3,
    CMD_SET_ECU_SLAVE = 4,
    CMD_SET_ECU_RUN = 5,
    CMD_SET_ECU_PRG = 6,
    CMD_ERASE_FLASH = 7,
    CMD_WRT_FLASH_ZONE = 8,
    CMD_GET_ECO = 9,
    CMD_WRT_FLASH_END = 10,
    CMD_EOBD = 11,
    CMD_READ_MEM1 = 12,
    CMD_READ_MEM2 = 13,
    CMD_READ_MEM3 = 14,
    CMD_WRT_MEM1 = 15,
    CMD_WRT_MEM2 = 16,
    CMD_WRT_MEM3 = 17,
    CMD_READ_TBL_COR = 18,
    CMD_WRT_TBL_COR = 19,
    CMD_CANC_ERR = 20,
    CMD_SAVE_FLASH = 21,
    CMD_READ_TBL_ADT = 22,
    CMD_WRT_TBL_ADT = 23,
    CMD_READ_MEM4 = 24,
    CMD_WRT_MEM4 = 25,
    CMD_READ_ERR = 26,
    CMD_READ_SMPL_BNZ = 27,
    CMD_READ_SMPL_GAS = 28,
    CMD_CANC_SMPL_BNZ = 29,
    CMD_CANC_SMPL_GAS = 30,
    CMD_READ_SMPL_BNZ1 = 31,
    CMD_READ_SMPL_GAS1 = 32,
    CMD_READ_FIRMWARE = 33,
    CMD_WRIT_DCOL = 44,
    CMD_READ_DCOL_FL = 48,
    CMD_READ_MEM5 = 49,
    CMD_WRT_MEM5 = 50,
    CMD_GEN = 51,
};

// Reply status byte (byte 5 of a reply). Any other value is an undefined
// status and counts as an error.
enum StatoRisposta : uint8_t {
    StatoOk = 0x00,
    StatoExeErr = 0xFE,
    StatoTxCheckSum = 0xFF,
};

// Frame headers and addresses.
constexpr uint8_t HeaderRichiesta = 0x41; // "A", PC to ECU
constexpr uint8_t HeaderRisposta = 0x42;  // "B", ECU to PC
constexpr uint8_t IndirizzoEcu = 0x02;
constexpr uint8_t IndirizzoPc = 0x01;
// Most data bytes a request can carry (its length byte must fit in a byte).
constexpr int MaxDatiRichiesta = 252;

// Fixed frames, as hex text.
extern const char* const MsgSaveFlash;   // "410204150052"
extern const char* const MsgSetEcuSlave; // "410204040043"
extern const char* const MsgSetEcuRun;   // "410204050042"

// Name of a command code; " XXXXXXXXXX " for a code without a name.
QString NomeComando(uint8_t codice);
// True when the code has a name.
bool ComandoNoto(uint8_t codice);

// header, address, data length + 3, command, data, checksum; "" when the data
// is longer than MaxDatiRichiesta bytes.
QByteArray CreaMsg(uint8_t header, uint8_t indirizzo, uint8_t comando, const QByteArray& dati);
// XOR of all bytes; 0 for the empty string (and for any intact frame).
uint8_t CalcCheckSum(const QByteArray& testo);
// Reply data: GetDatiMsg (core/DatiRisposta.h), which the decoders use too.
// Byte 4 (command) and byte 5 (status); 0 when the frame has fewer than 5 bytes.
uint8_t GetCmdMsg(const QByteArray& msg);
uint8_t GetStatoMsg(const QByteArray& msg);
// Bytes 1, 2, 3; 0 when the frame is shorter than that position.
uint8_t GetByte1Msg(const QByteArray& msg);
uint8_t GetByte2Msg(const QByteArray& msg);
uint8_t GetLenMsg(const QByteArray& msg);
// True when both frames are longer than 3 bytes and share byte 4.
bool CkEcoComando(const QByteArray& risposta, const QByteArray& richiesta);
