#pragma once
// The correction table's transfer to and from the ECU, in four chunks of 48
// entries (the table and its wire form: core/CorrectionTable.h), and whether
// the model line on the page stands on the table of the ECU connected now.

#include "core/TabellaEcuConosciuta.h"

#include <functional>

class ClsComm;

// What the connected ECU's table may hold: every chunk the transfers below
// read or send is told to it.
extern TabellaEcuConosciuta TabCorrezioneConosciuta;

// The model line on the page was taken from the table of the ECU connected
// now (or is an edit of it): set at the end of a connection's first reads,
// cleared whenever the link is closed or stopped.
extern bool ModelloDallaEcu;

// The model editor and the correction table take no edit: the link is not
// stopped (offline, the line is the program's own) and the connected ECU's
// table has not been read and shown yet.
bool ModelloInAttesa();

// ECU transfers through InviaAttendi; each gives true only when all four
// chunks were answered (and, for the read, delivered whole).
bool LeggiTabellaCorrezione(ClsComm& Comm);   // into TabCorrezioneEcu
bool ScriviTabellaCorrezione(ClsComm& Comm);  // from TabCorrezione
// chunkPresi, when given, counts the chunks the ECU acknowledged, in order.
bool ScriviTabellaCorrezione(ClsComm& Comm, const TabellaCorrezione& Tabella, int* chunkPresi = nullptr);
// Writes TabCorrezione (up to 3 tries, 250 ms apart, none after the link
// began a new connection), then reads it back into TabCorrezioneEcu (the
// same way); true when both succeeded. A failed read-back puts the table of
// the start into both copies (the ECU took every chunk). A failed write keeps TabCorrezione as it was and reads the ECU's
// table again, since part of it may have changed. In the expert view the
// dump TEMPI4.TXT is written afterwards. True at once, writing nothing more,
// while or once a saved table is given back (RestituisciTabellaCorrezione):
// that copy owns the table, and this write's edit gives way to it.
bool AggiornaTabellaCorrezione(ClsComm& Comm);

// How the last write of ScriviTabellaCorrezione(Comm) or
// AggiornaTabellaCorrezione ended in the car it went to (EcuDeiValori as it
// began): the table, the parts of it the car acknowledged (the first ones; 4
// when it took it whole, on some try), and whether the part after them went
// out without its answer (perhaps taken). The table's write of the load and
// of the close (EseguiScritturaTabella, requests/Scheduler.h) is the first;
// one through an installed stand-in tells 4 parts or none.
struct EsitoScritturaTabella {
    quint64 ecu = 0;
    TabellaCorrezione tabella{};
    int prese = 0;
    bool forse = false;
};
const EsitoScritturaTabella& UltimaScritturaTabella();
void ImpostaUltimaScritturaTabella(const EsitoScritturaTabella& esito);

// Gives the ECU back a saved table: the copy handed in, held apart from
// TabCorrezione, written whole (up to 3 tries, none after the link began a
// new connection), then read back into TabCorrezioneEcu. While it runs it
// owns the table: a write of TabCorrezione does not start, and one under way
// (in a wait this one runs inside) stops at its next chunk. True only when
// every chunk was acknowledged and the table read back equals the copy.
// permesso, when given, is asked before each try: a try after a failed one
// (the line may have gone silent meanwhile) goes out only when it agrees.
bool RestituisciTabellaCorrezione(ClsComm& Comm, const TabellaCorrezione& Salvata,
                                  const std::function<bool()>& permesso = {});
// A saved table is being given back (see above).
bool TabellaInRestituzione();
