/*
 * Defines the request flags, countdowns and scheduler state declared in Requests.h. Everything
 * starts idle: flags false, countdowns and counters at 0, and no file queued.
 */
#include "core/Requests.h"

bool RichiestaScritturaBlk3 = false;
bool RichiestaScritturaBlk5 = false;
bool RichiestaScritturaBlk2 = false;
bool RichiestaCambioStatoEcu = false;
bool RichiestaLetturaTabCorr = false;
bool RichiestaLetturaBlk3 = false;
bool RichiestaLetturaDatiCollaudo = false;
bool RichiestaLetturaBlk5 = false;
bool RichiestaLetturaBlk2 = false;
bool RichiestaLetturaBlk1 = false;
bool RichiestaPuntiBnz = false;
bool RichiestaPuntiGas = false;
bool RichiestaCancPuntiBnz = false;
bool RichiestaCancPuntiGas = false;

double RitardoScritturaBlk2 = 0.0;
double RitardoScritturaBlk3 = 0.0;
double RitardoScritturaBlk5 = 0.0;
double RitardoScritturaTabCorr = 0.0;
double RitardoLetturaPunti = 0.0;

quint8 RichiestaCommutazione = 0;
quint8 StatoProceduraBlocco2 = 0;

double ContatoreTimer2[6] = {0, 0, 0, 0, 0, 0};

bool LetturaIniziale = false;
bool ConnessioneInCorso = false;

QString FileConfigInAttesa;

quint8 ModoInjRichiesta = 0;
quint8 InjRichiesto = 0;
// -1 marks that no injector-mode request is pending, since 0 is itself a valid target mode.
int ModoInjTarget = -1;

