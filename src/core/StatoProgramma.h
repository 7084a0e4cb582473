#pragma once
// Program-wide state of the main window that other windows read or set: the
// firmware acceptance, the exit and offline requests, and the message texts
// of the current language.

#include <QString>

#include <functional>

// The connected ECU passed the firmware check; while false the main
// scheduler runs only that check.
extern bool FirmwareVerificato;
// The About box asked for an update: the next check opens the update window
// whatever the versions.
extern bool AggiornamentoForzato;
// Exit request: the main scheduler unloads the main window at the end of its
// next tick.
extern bool RichiestaUscita;
// The OFFLINE menu item asked to stop the link; the link pump takes it.
extern bool RichiestaOffline;
// The program works without the ECU.
extern bool ModoOffline;
// A procedure of ours (the automatic calibration) holds the ECU in SLAVE.
// Going offline or closing first puts the ECU back in RUN and clears it. (The
// car the Expert page's switch put in SLAVE is held apart, with that car:
// SlaveDallExpert, core/EcuDelleScritture.h.)
extern bool EcuTenutaInSlave;
// Set by a procedure that holds the ECU in SLAVE with things to put back
// first (the automatic calibration: its copies, petrol): the release of the
// SLAVE runs it before it sends RUN.
extern std::function<void()> RipristinoPrimaDelRilascio;
// Set by a procedure bound to the car it holds (the automatic calibration):
// whether the table write it armed may go to the ECU on the line now. It may
// look at the ECU first (sends and waits), and ends the procedure, disarming
// the write, when another car is on the line.
extern std::function<bool()> ScritturaTabellaPermessa;

// Message texts of the current language, set by the main window's language
// texts; empty before the first language is applied.
extern QString MsgOpzione1, MsgOpzione0;
extern QString MsgFirmwareMancante, MsgFirmwareFileVecchio, MsgProgettoDiverso;
extern QString MsgAggiornaEsc, MsgAggiornaRelEcu, MsgAggiornaRelFle, MsgAggiornaInizio;
extern QString MsgAggiornaPronto, MsgAggiornaFine;
extern QString MsgResetModello, MsgComunicazione, MsgSingleChComm, MsgModoIniettore;
extern QString MsgMotore, MsgResetLinea;
// The factory configuration's question and its offer to save the current one first.
extern QString MsgConfigFabbrica, MsgSalvaPrimaDiFabbrica;
extern QString MsgTara01, MsgTara02, MsgTara03, MsgTara04, MsgTara05, MsgTara06, MsgTara07, MsgTara08;
extern QString MsgTara09, MsgTara10, MsgTara11, MsgTara12, MsgTara13, MsgTara14, MsgTara15, MsgTara16;
extern QString MsgTara17, MsgTara18, MsgTara19, MsgTara20, MsgTara21, MsgTara22, MsgTara23, MsgTara24;
extern QString MsgTara25, MsgTara26, MsgTara27, MsgTara28, MsgTara29, MsgTara30, MsgTara31, MsgTara32;
extern QString MsgErrori, MsgEmptyGas1;

// The release text shown in boxes and written to the traffic log.
inline const char* const TestoRelease = " Rel. #2.03 (20090714)";
