/*
 * Reads live-data samples from a traffic log. TempoInizioLogRxTx scans for the first reply's time.
 * CaricaLogRxTx takes a small file whole; a file larger than DimensioneFinestraLog is read one
 * window at a time. Between calls, the caller's PosizioneLog keeps a stack of window starts, the
 * current window's end, the file size and the modification time. A direction above 0 moves to the
 * next window, below 0 to the previous, and 0 rereads the current one; campioniFinestra decodes
 * each window into the RisultatoLog.
 */
#include "viewer/FinestreLogView.h"

#include "viewer/LetturaRighe.h"
#include "viewer/PuliziaSalvataggioView.h"
#include "viewer/RispostaRealTime.h"

#include "util/LetturaFile.h"

#include <QFile>

#include <algorithm>
#include <utility>

using namespace registrazioni;

bool TempoInizioLogRxTx(const QString& percorso, int64_t* tempo)
{
    QFile f;
    if (!ApriFileLettura(f, percorso))
        return false;
    bool trovato = false;
    perRigaFile(f, [&](QByteArrayView riga) {
        double t = 0.0;
        uint8_t b[ByteRispostaRealTime];
        if (rigaRisposta(riga, &t, b)) {
            *tempo = tempoIntero(t);
            trovato = true;
        }
        // Returning false stops the scan at the first reply; when none is found, *tempo is left as
        // it was.
        return !trovato;
    });
    return trovato;
}

namespace {

// Reads the window starting at inizio: up to DimensioneFinestraLog bytes,
// cut after the last CR LF unless the file ends within them. A single line
// longer than a window is cut where the window ends.
void leggiFinestra(QFile& f, qint64 inizio, qint64 lunghezza, QByteArray& blocco)
{
    blocco.resize(0);
    if (!f.seek(inizio))
        return;
    blocco.resize(qsizetype(std::min(DimensioneFinestraLog, lunghezza - inizio)));
    const qint64 letti = f.read(blocco.data(), blocco.size());
    blocco.resize(qsizetype(std::max<qint64>(letti, 0)));
    // A window that reaches the file's end is kept whole, including a last line without CR LF.
    if (inizio + blocco.size() >= lunghezza)
        return;
    const qsizetype fine = blocco.lastIndexOf("\r\n");
    if (fine >= 0)
        blocco.resize(fine + 2);
}

// The samples of a window, one for each live-data reply, in order.
void campioniFinestra(QByteArrayView blocco, double kGm, double kLambda, const PassoCaricamento& passo,
                      RisultatoLog& r)
{
    // The elements kept from the last window are reused without clearing
    // them: the decoding writes every field of an element.
    std::vector<DatiRealTime>& c = r.campioni;
    // A capacity hint based on a reply line's usual length; it limits nothing.
    c.reserve(size_t(blocco.size() / (CifreRispostaRealTime + 8)) + 1);
    size_t n = 0;
    Ritmo ritmo(passo);
    uint8_t b[ByteRispostaRealTime];
    perRigaLog(blocco, [&](QByteArrayView riga) {
        ritmo();
        double tempo = 0.0;
        // Lines of 182 characters or fewer are skipped before rigaRisposta is tried.
        if (riga.size() <= CifreRispostaRealTime || !rigaRisposta(riga, &tempo, b))
            return;
        DatiRealTime& d = n < c.size() ? c[n] : c.emplace_back();
        ++n;
        decodificaByte(b, d, kGm, kLambda);
        // Only the first backward step is recorded, as the index of the sample that went back.
        if (n > 1 && tempo < c[n - 2].TimeMs && !r.tempiIndietro) {
            r.tempiIndietro = true;
            r.campioneIndietro = int64_t(n - 1);
        }
        d.TimeMs = tempo;
        r.TempoUltimoCampione = tempoIntero(tempo);
        if (r.TempoPrimoCampione == 0)
            r.TempoPrimoCampione = r.TempoUltimoCampione;
    });
    r.campioniLetti = int64_t(n);
    // At least one element always stays: a window with no reply leaves one default sample, with
    // campioniLetti at 0.
    c.resize(std::max<size_t>(n, 1));
    if (n == 0)
        c[0] = DatiRealTime{};
}

} // namespace

RisultatoLog CaricaLogRxTx(const QString& percorso, int direzione, PosizioneLog& posizione, double kGm,
                           double kLambda, const PassoCaricamento& passo, std::vector<DatiRealTime>* riuso)
{
    RisultatoLog r;
    QFile f;
    if (!ApriFileLettura(f, percorso, nullptr, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return r;
    // The reused vector brings its capacity; its old elements are overwritten, and any extra ones
    // are cut off at the end.
    if (riuso) {
        r.campioni = std::move(*riuso);
        riuso->clear();
    }
    const qint64 lunghezza = f.size();
    const QDateTime modifica = f.fileTime(QFileDevice::FileModificationTime);
    // Starts over on another file, an empty start list, a last start at or past the end, or a file
    // that has shrunk.
    if (!StessoFile(posizione.file, percorso) || posizione.inizi.empty() || posizione.inizi.back() >= lunghezza ||
        lunghezza < posizione.dimensione)
        posizione.azzera(percorso);
    // The end of the window shown holds while the file is as it was read.
    const bool fineNota = posizione.fine > posizione.inizi.back() && lunghezza == posizione.dimensione &&
                          modifica == posizione.modifica;
    posizione.dimensione = lunghezza;
    QByteArray& blocco = posizione.finestra;
    auto leggi = [&](qint64 inizio) {
        leggiFinestra(f, inizio, lunghezza, blocco);
        posizione.fine = inizio + blocco.size();
    };
    if (lunghezza > DimensioneFinestraLog) {
        r.finestre = true;
        // Moving forward, the current window is reread only when its end is not known. If bytes
        // remain after it, a new start is pushed and that window is read; otherwise the last
        // window stays, read once.
        if (direzione > 0) {
            bool letta = false;
            if (!fineNota) {
                leggi(posizione.inizi.back());
                letta = true;
            }
            if (posizione.fine < lunghezza) {
                posizione.inizi.push_back(posizione.fine);
                letta = false;
            }
            if (!letta)
                leggi(posizione.inizi.back());
        } else {
            // Moving backward pops a start unless this is the first window; direction 0 rereads
            // the current one.
            if (direzione < 0 && posizione.inizi.size() > 1)
                posizione.inizi.pop_back();
            leggi(posizione.inizi.back());
        }
        r.seekPrev = posizione.inizi.size() > 1;
        r.seekNext = posizione.fine < lunghezza;
    } else {
        posizione.azzera(percorso);
        // The size is set again after azzera, so the next call can compare it with the file.
        posizione.dimensione = lunghezza;
        leggi(0);
    }
    posizione.modifica = modifica;
    r.letto = true;
    r.inizio = posizione.inizi.back();
    r.fine = posizione.fine;
    campioniFinestra(blocco, kGm, kLambda, passo, r);
    return r;
}
