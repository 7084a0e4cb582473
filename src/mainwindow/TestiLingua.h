#pragma once
// The main window's dictionary walk without the controls: the program title,
// the message texts and the ECU error texts of one language. The entries are
// positional; the window gives its captions the entries around them.

#include <QString>

// Entry numbers of the fixed part of the layout.
namespace VociMain {
constexpr int Titolo = 0;
constexpr int PrimaDidascalia = 1;       // 1..25: menus and labels
constexpr int PrimoMessaggio = 26;       // 26..42 messages
constexpr int CmdCalStart = 43;
constexpr int PrimoMessaggioTara = 44;   // 44..69 messages
constexpr int PrimoErrore = 72;          // ECU error texts up to the end marker
constexpr int MaxErrori = 256;
} // namespace VociMain

inline const QString MarcaFineErrori = QStringLiteral("[END_ERROR_ECU]");

// Sets TitoloApplicazione, every message text and TestiErroriEcu from language
// L of ObjLingue. Returns E, the entry of the end marker of the error list
// (71 when the marker is missing, so that the texts after the error list are
// then read from entry 72 on).
int ApplicaMessaggiLingua(int L);
