/*
 * Defines the program-wide flags, callbacks and message texts declared in the header. Every flag
 * starts false, every callback empty and every text empty, until the main window or a procedure
 * sets them.
 */
#include "core/StatoProgramma.h"

bool FirmwareVerificato = false;
bool AggiornamentoForzato = false;
bool RichiestaUscita = false;
bool RichiestaOffline = false;
bool ModoOffline = false;
bool EcuTenutaInSlave = false;
// Both callbacks start empty: calling one before it is set throws std::bad_function_call.
std::function<void()> RipristinoPrimaDelRilascio;
std::function<bool()> ScritturaTabellaPermessa;

QString MsgOpzione1, MsgOpzione0;
QString MsgFirmwareMancante, MsgFirmwareFileVecchio, MsgProgettoDiverso;
QString MsgAggiornaEsc, MsgAggiornaRelEcu, MsgAggiornaRelFle, MsgAggiornaInizio;
QString MsgAggiornaPronto, MsgAggiornaFine;
QString MsgResetModello, MsgComunicazione, MsgSingleChComm, MsgModoIniettore;
QString MsgMotore, MsgResetLinea;
QString MsgConfigFabbrica, MsgSalvaPrimaDiFabbrica;
QString MsgTara01, MsgTara02, MsgTara03, MsgTara04, MsgTara05, MsgTara06, MsgTara07, MsgTara08;
QString MsgTara09, MsgTara10, MsgTara11, MsgTara12, MsgTara13, MsgTara14, MsgTara15, MsgTara16;
QString MsgTara17, MsgTara18, MsgTara19, MsgTara20, MsgTara21, MsgTara22, MsgTara23, MsgTara24;
QString MsgTara25, MsgTara26, MsgTara27, MsgTara28, MsgTara29, MsgTara30, MsgTara31, MsgTara32;
QString MsgErrori, MsgEmptyGas1;
