#pragma once
// How every reader opens a file: only a regular file, without blocking, and no
// further than the file can hold. The file is opened with O_NONBLOCK (a FIFO
// or a device never makes the open wait) and looked at through the open
// descriptor: a folder, a FIFO, a device or anything else but a regular file
// is refused at once. A read takes at most one byte more than the reader's
// format can hold, so that a longer file is told without reading it whole.
//
// A refusal carries why, in the installer's words (English, or the language
// chosen through TestoTradotto), built when it is asked for: a report made
// before the language is known can be shown after it is.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;

// Why a file cannot be taken.
struct ErroreFile {
    enum class Tipo {
        Nessuno,
        Mancante,     // no such file
        Cartella,     // a folder where a file is expected
        Fifo,         // a FIFO (named pipe)
        Dispositivo,  // a character or block device
        NonRegolare,  // a socket or anything else but a regular file
        Permesso,     // no permission to read it
        Lettura,      // the system refused the open or the read (errno in sistema)
        TroppoGrande, // longer than limite bytes
        Vuoto,        // no byte at all, where the format needs some
        RigaLunga,    // line riga is longer than limite characters
        Contenuto,    // not what the file should hold (sorgente says what)
    };
    Tipo tipo = Tipo::Nessuno;
    int sistema = 0;     // errno, for Lettura
    qint64 limite = 0;   // bytes (TroppoGrande) or characters (RigaLunga)
    qint64 riga = 0;     // RigaLunga: the line, from 1
    // Contenuto: the reader's own words, an English text given to
    // TestoTradotto when the reason is asked for, with its %1, %2... filled
    // from argomenti in order.
    const char* sorgente = nullptr;
    QStringList argomenti;

    bool presente() const { return tipo != Tipo::Nessuno; }
    bool mancante() const { return tipo == Tipo::Mancante; }
    // Why, as one sentence in the installer's words ("it is a FIFO (named
    // pipe), not a file.").
    QString Motivo() const;

    static ErroreFile Di(Tipo t, qint64 limite = 0) { return ErroreFile{t, 0, limite, 0, nullptr, {}}; }
    static ErroreFile Riga(qint64 riga, qint64 limite)
    {
        return ErroreFile{Tipo::RigaLunga, 0, limite, riga, nullptr, {}};
    }
    static ErroreFile DiContenuto(const char* sorgente, const QStringList& argomenti = {})
    {
        return ErroreFile{Tipo::Contenuto, 0, 0, 0, sorgente, argomenti};
    }
};

// Opens the file for reading into f (f must not be open): true when it is a
// regular file, open, and its first byte (if any) can be read. Otherwise f stays closed and *errore (when given)
// says why (Mancante when there is no such file). modo may add Unbuffered.
bool ApriFileLettura(QFile& f, const QString& percorso, ErroreFile* errore = nullptr,
                     QIODevice::OpenMode modo = QIODevice::ReadOnly);
// The same, perche set to why (ErroreFile::Motivo) when it fails.
bool ApriFileLettura(QFile& f, const QString& percorso, QString& perche,
                     QIODevice::OpenMode modo = QIODevice::ReadOnly);

// The whole file, when it is a regular file of at most limite bytes; false
// (and *dati empty) otherwise, *errore saying why.
bool LeggiFileLimitato(const QString& percorso, qint64 limite, QByteArray* dati, ErroreFile* errore = nullptr);

// The box text of a file that cannot be taken: the file, why, and what the
// program uses instead, each on a line of its own.
QString TestoFileNonUsato(const QString& percorso, const ErroreFile& errore, const QString& invece);
// The box text of a value in a file that cannot be read: the file named
// before the reader's own text.
QString TestoNelFile(const QString& percorso, const QString& testo);

// A failure that many reader runs meet (a settings file read by several
// readers, or at every opening of a window) is said once: true the first
// time this failure of this file comes, false while the same one comes
// again. A file read well again (FileLettoBene) is said anew when it fails.
bool DaSegnalare(const QString& percorso, const ErroreFile& errore);
void FileLettoBene(const QString& percorso);
// Forgets every failure said (tests).
void DimenticaFileSegnalati();

// Reports made at start-up before the language is chosen wait for it: while
// held, Avvisa keeps f, and RilasciaAvvisi runs what it kept, in order, and
// stops holding. Otherwise Avvisa runs f at once.
void TrattieniAvvisi();
void RilasciaAvvisi();
void Avvisa(std::function<void()> f);
