#pragma once
// What the connected ECU's correction table may hold, chunk by chunk (the 48
// entries of one transfer, in their 96 bytes on the wire), as far as the model
// line on the page is concerned: the form the line was taken from or last
// found in the ECU, and every form sent since (a write may land even when its
// reply is lost, and a write cut short leaves some chunks new and others old).
//
// Which car is on the line is not decided here, nor by what its table holds:
// after every break the gate of the writes (core/EcuDelleScritture.h) decides
// it from what the ECU tells of itself, and another car has the line's edit
// dropped before its table is read. For the same car a fresh connection asks
// whether it holds, in every chunk, one of those forms. Then an edit of the
// line was made on values it holds, and its write may go on. Otherwise its
// table changed behind the program's back: the edit must not reach it, and the
// line is taken from the table it holds (Adotta). The contents can only drop
// an edit, never let one through to another car.

#include "core/CorrectionTable.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>

class TabellaEcuConosciuta {
public:
    // A new connection: nothing of its table has been read yet.
    void NuovaConnessione();
    // Changes at every NuovaConnessione: a transfer that sees it change has
    // another connection under it.
    quint64 Connessione() const { return connessione_; }
    // A chunk read whole from the ECU: the data of entries inizio .. inizio + 47.
    // A form the program knew becomes the one the ECU holds; any other marks
    // the table as foreign until the line is taken from it.
    void Letto(int inizio, const QByteArray& dati);
    // A chunk about to be sent to the ECU.
    void Inviato(int inizio, const QByteArray& dati);
    // Every chunk has been read since the connection began, and nothing read
    // was foreign since the line was last taken from the ECU.
    bool Riconosciuta() const;
    // The line has been taken from this table (as last read from the ECU):
    // that is now what it stands on.
    void Adotta(const TabellaCorrezione& tabella);

    // Forms of a chunk kept besides the known one; the oldest go first (an
    // ECU that still holds one of those is then taken for another).
    static constexpr int MaxInviati = 32;

private:
    struct Blocco {
        std::optional<QByteArray> nota; // the form the ECU was known to hold
        QList<QByteArray> inviati;      // forms sent since
    };
    // The chunk of a start index; nullptr for an index that starts none.
    Blocco* Di(int inizio);

    std::array<Blocco, 4> blocchi_{};
    quint64 connessione_ = 0;
    unsigned lettiDaConnessione_ = 0; // bit k: chunk k read since the connection began
    bool estranea_ = false;           // a chunk was read in a form not known
};
