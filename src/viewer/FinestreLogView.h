#pragma once
// A traffic log read in windows of at most 3,000,000 bytes, each holding
// whole lines, every live-data reply of the window giving one sample.

#include "viewer/PassoCaricamento.h"

#include "core/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

constexpr qint64 DimensioneFinestraLog = 3000000;

// One line of a traffic log as a sample: a received reply to the live-data
// Where the windows of one traffic log start. Windows end after the last
// line break they hold (or at the end of the file), so a window holds whole
// lines and the next one starts at the first line it did not hold.
struct PosizioneLog {
    QString file;
    qint64 dimensione = -1;
    std::vector<qint64> inizi{0}; // starts of the windows passed, current last
    qint64 fine = -1;             // end of the current window, while the file
    QDateTime modifica;           // keeps the size and modification time it had
    QByteArray finestra;          // the bytes of the window read (its room is reused)
    void azzera(const QString& f)
    {
        file = f;
        dimensione = -1;
        inizi.assign(1, 0);
        fine = -1;
    }
};

// Times of samples are whole ms in 64 bits: a log written after any uptime
// (the link's clock counts from boot) keeps its span.
struct RisultatoLog {
    std::vector<DatiRealTime> campioni = std::vector<DatiRealTime>(1);
    int64_t TempoPrimoCampione = 0;
    int64_t TempoUltimoCampione = 0;
    bool tempiIndietro = false; // a sample's time is below the one before it
    int64_t campioneIndietro = -1; // the first such sample
    int64_t campioniLetti = 0;  // live-data replies read whole (0: campioni holds one empty sample)
    bool finestre = false;  // the file is longer than one window
    bool seekPrev = false;
    bool seekNext = false;
    qint64 inizio = 0;      // byte range of the window read (0-based)
    qint64 fine = 0;
    bool letto = false;     // false when the file could not be read
};

// Time (ms) of the first live-data reply of the file, by lines from the start;
// false when there is none.
bool TempoInizioLogRxTx(const QString& percorso, int64_t* tempo);

// Reads the window of the log in the direction (-1 back to the previous
// window, 0 the same one, +1 the next one) and decodes its samples. Another
// file, or one that shrank below the window, starts again at its first window.
// The samples go into the room of *riuso when given (it is left empty).
RisultatoLog CaricaLogRxTx(const QString& percorso, int direzione, PosizioneLog& posizione,
                           double kGm, double kLambda, const PassoCaricamento& passo = {},
                           std::vector<DatiRealTime>* riuso = nullptr);
