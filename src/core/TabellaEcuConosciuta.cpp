/*
 * Tracks, for each chunk of the correction table, the form the ECU is known to hold and the forms
 * sent since. Inviato records a form before it goes out. Letto either confirms a known or sent
 * form or marks the table foreign. NuovaConnessione clears the read bits, so Riconosciuta needs
 * every chunk read again on each connection. Adotta resets every chunk to the page's table.
 */
#include "core/TabellaEcuConosciuta.h"

namespace {

// Two bytes per entry: 48 entries give 96 bytes.
constexpr int BytesBlocco = NumVociBloccoTabCorr * 2;
// One bit per chunk: with four chunks this is 15.
constexpr unsigned TuttiLetti = (1u << (NumVociTabCorr / NumVociBloccoTabCorr)) - 1;

} // namespace

TabellaEcuConosciuta::Blocco* TabellaEcuConosciuta::Di(int inizio)
{
    // Rejects negative starts, starts not on a chunk boundary, and starts past the last chunk.
    // With 48 entries per chunk, 96 gives chunk 2.
    if (inizio < 0 || inizio % NumVociBloccoTabCorr != 0 || inizio / NumVociBloccoTabCorr >= int(blocchi_.size()))
        return nullptr;
    return &blocchi_[size_t(inizio / NumVociBloccoTabCorr)];
}

void TabellaEcuConosciuta::NuovaConnessione()
{
    ++connessione_;
    lettiDaConnessione_ = 0;
}

void TabellaEcuConosciuta::Letto(int inizio, const QByteArray& dati)
{
    Blocco* b = Di(inizio);
    if (!b || dati.size() < BytesBlocco)
        return;
    // Only the first chunk's worth of bytes is compared and kept. Shorter data was already ignored
    // above.
    const QByteArray forma = dati.left(BytesBlocco);
    lettiDaConnessione_ |= 1u << (inizio / NumVociBloccoTabCorr);
    // A read matching a sent form means that send landed: it becomes the known form and older
    // candidates are dropped. A later matching read does not clear estranea_; only Adotta does.
    if (b->nota == forma || b->inviati.contains(forma)) {
        b->nota = forma;
        b->inviati.clear();
    } else {
        // The line on the page was not made on this: what it was made on
        // stays, until the line is taken from what the ECU holds.
        estranea_ = true;
    }
}

void TabellaEcuConosciuta::Inviato(int inizio, const QByteArray& dati)
{
    Blocco* b = Di(inizio);
    if (!b || dati.size() < BytesBlocco)
        return;
    const QByteArray forma = dati.left(BytesBlocco);
    // A form equal to the known one adds no candidate.
    if (b->nota == forma)
        return;
    b->inviati.removeAll(forma); // sent again: the newest once more
    if (b->inviati.size() >= MaxInviati)
        b->inviati.removeFirst();
    b->inviati.append(forma);
}

bool TabellaEcuConosciuta::Riconosciuta() const
{
    return lettiDaConnessione_ == TuttiLetti && !estranea_;
}

void TabellaEcuConosciuta::Adotta(const TabellaCorrezione& tabella)
{
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr) {
        // s steps by whole chunks below NumVociTabCorr, so each start names a chunk. Adotta leaves
        // the read bits alone: Riconosciuta still needs every chunk read.
        Blocco& b = *Di(s);
        b.nota = CodificaBloccoTabCorr(tabella, s);
        b.inviati.clear();
    }
    estranea_ = false;
}
