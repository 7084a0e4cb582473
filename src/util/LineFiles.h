#pragma once
// Line files: the configuration and data files are text files of lines cut at
// CR LF, one byte one character (Windows-1252). Some of them may be stored in
// the scrambled form, which the readers here turn back into plain lines.
//
// Scrambled form: every stored line, read backwards, is a run of groups of
// four decimal digits; each group is twice a byte of the plain line (or twice
// plus one). The first stored line is a marker that must decode to
// MarcatoreCodificato; it is not part of the content.

#include "util/LetturaFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The marker word of scrambled files.
extern const QString MarcatoreCodificato;

// The lines of a byte string cut at every CR LF pair. A lone CR or LF stays
// inside its line; a final CR LF gives a last, empty, element. Empty bytes
// give an empty list.
QStringList TagliaRighe(const QByteArray& bytes);

// At most limite bytes from the device, from where it stands: a reader asks
// for one byte more than its format can hold, so that a longer file is told
// without reading it whole.
QByteArray LeggiAlPiu(QIODevice& dispositivo, qint64 limite);

// Writes the whole file through a temporary file beside it and a rename: on
// any failure the old file stays as it was, *errore (when given) tells why and
// the result is false.
bool ScriviFileSicuro(const QString& percorso, const QByteArray& contenuto, QString* errore = nullptr);

// The lines of a text: CR LF, a lone CR or a lone LF ends a line, and a last
// line without an ending still counts. With ultimaVuota the text after the
// last ending is a line even when empty (so "a\r\n" gives "a" and "", and
// empty bytes give one empty line); without it that empty rest is dropped.
QStringList RigheTesto(const QByteArray& bytes, bool ultimaVuota);
// The same lines as views into bytes (which must outlive them), not decoded.
QList<QByteArrayView> RigheTestoGrezze(const QByteArray& bytes, bool ultimaVuota);

// The lines of RigheTestoGrezze one at a time, without a list: a reader that
// keeps only some lines makes a string of those alone.
class CursoreRighe {
public:
    CursoreRighe(QByteArrayView bytes, bool ultimaVuota);
    // The next line; false after the last one.
    bool prossima(QByteArrayView* riga);

private:
    QByteArrayView bytes_;
    bool ultimaVuota_;
    bool finito_ = false;
    qsizetype inizio_ = 0;
    qsizetype cr_;
    qsizetype lf_;
};

// The most the line files below are read to, when their reader names no
// bound of its own.
inline constexpr qint64 MassimoFileRighe = 16 * 1024 * 1024;

// The file's lines as they stand; an empty list when the file is missing or
// cannot be read (not a regular file, longer than MassimoFileRighe).
QStringList LeggiFileRighe(const QString& percorso);

// True when the file's first line decodes to the marker word. False for a
// missing file, an empty first line, a group that is not a number or a group
// whose half is above 255. Lets pending events run once while reading.
bool IsFileCodificato(const QString& percorso);

// The decoded lines of a scrambled file without its marker line (a file of n
// stored lines gives n - 1 elements). A missing file gives an empty list; a
// first line that is not the marker shows the "HEADER WRONG " box and gives
// an empty list. A later line that does not decode makes the whole read fail:
// the result is an empty list and *ok (when given) is set to false.
// Lets pending events run once while reading.
QStringList LeggiFileCodificato(const QString& percorso, bool* ok = nullptr);

// The same two readings on lines already in memory (the lines of a file as
// TagliaRighe cuts them): the files' readers above open the file and call
// these, so both take one path.
bool IsTestoCodificato(const QStringList& righe);
QStringList RigheCodificate(const QStringList& righe, bool* ok = nullptr);

// Decodes one stored line; false when a group is not a number or its half is
// above 255.
bool DecodificaRiga(const QString& riga, QString* piana);

// The stored form of one plain line (the inverse of DecodificaRiga).
QString CodificaRiga(const QString& piana);

// A whole scrambled file: the marker line, then each line in stored form,
// joined by CR LF (a last empty line gives a final CR LF).
QByteArray FormaCodificata(const QStringList& righe);
// The same for a text's bytes cut into lines as TagliaRighe cuts them
// (FormaCodificata(TagliaRighe(bytes)) without making a text of each line).
QByteArray FormaCodificataTesto(const QByteArray& bytes);

// How a configuration reader takes its lines: scrambled or plain. The lines
// are views into one decoded text that this holds (a copy shares it), so that
// reading a file makes no text per line; a reader that keeps a line copies it.
struct RigheConfigurazione {
    bool esiste = false;  // false: the file is missing or cannot be read, keep the defaults
    bool ok = true;       // false: a scrambled line did not decode
    QList<QStringView> righe;
    ErroreFile errore;    // why the file was not read (Mancante when it is missing)

    RigheConfigurazione() = default;
    // Lines given one by one (a file of these lines exists when esiste).
    RigheConfigurazione(bool esiste, const QStringList& righe);
    // The lines as texts.
    QStringList Testi() const;

private:
    friend RigheConfigurazione RigheConfigurazioneDaTesto(const QByteArray& bytes);
    QString testo_; // what righe point into; never changed once they are cut
};
// A file longer than limite bytes, or one that is not a regular file, is not
// read: esiste is false and errore says why.
RigheConfigurazione LeggiRigheConfigurazione(const QString& percorso, qint64 limite = MassimoFileRighe);
// The same from the file's bytes (the file exists).
RigheConfigurazione RigheConfigurazioneDaTesto(const QByteArray& bytes);
