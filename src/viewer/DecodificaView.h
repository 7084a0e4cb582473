#pragma once
// The decoding of one live-data reply (all four injection groups), from its
// hex text or from a line of a traffic log.

#include "core/Records.h"

#include <QByteArrayView>

#include <vector>

// Hex digits of a live-data reply: 42 01 length command status, 85 data
// bytes, checksum.
constexpr int CifreRispostaRealTime = 182;

// Decodes the hex text of a live-data reply (from the first digit "4") into
// d, with the given rpm and lambda factors and the current injection and
// supply factors. A field whose digits are missing or not hex keeps its value.
void DecodificaCampione(QByteArrayView hex, DatiRealTime& d, double kGm, double kLambda);
// The same into the buffer's last element, with the current K_gm and K_Lambda.
void DecodificaCampione(QByteArrayView hex, std::vector<DatiRealTime>& buffer);

// One line of a traffic log as a sample: a received reply to the live-data
// command with at least 182 hex digits, all hex, an even count, and a zero
// XOR over all its bytes. False for any other line.
bool CampioneDaRigaLog(QByteArrayView riga, DatiRealTime& d, double kGm, double kLambda);
