#pragma once
// The car's own settings kept across a firmware update, on disk.
//
// Before an update erases anything, what it read from the ECU (blocks 2, 3
// and 5 as they are written back, the correction table in its wire form, the
// raw test-data reply, the ECU's identity) goes into a file of its own in
// BACKUP/ of the installation tree, named by the ECU's test-data record (its
// serial) and the time: "<serial>_<yyyyMMdd_HHmmss>.ecu". Beside it a small
// record "<same name>.pending" says that the update is in progress; only a
// completed and verified update removes the record (its own, and those of
// the same car's older settings, which the settings it gave back settle).
// The settings files stay: an installer may want them later.
//
// File form: key lines in square brackets, each followed by its value line;
// binary values as upper-case hex digits, the serial shown printable (bytes
// outside plain ASCII as \xHH), so that no content can end a line or pass
// for a key. The last pair, "[Checksum]", holds the SHA-256 of every byte
// before it: a file changed or cut anywhere reads as damaged.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct CopieUpdate {
    QByteArray blk2;         // CMD_WRT_MEM2 data, 14 bytes
    QByteArray blk3;         // CMD_WRT_MEM3 data, 74 bytes
    QByteArray blk5;         // CMD_WRT_MEM5 data, 23 bytes
    QByteArray tabella;      // the correction table as its four CMD_WRT_TBL_COR chunks, 384 bytes
    QByteArray datiCollaudo; // the whole CMD_READ_DCOL_FL reply frame ("" when none)
    QString identita;        // the ECU's descriptor as it was read
    QDateTime quando;        // when the copies were saved
    bool valide = false;
};

// The folder of the settings files and records.
QString CartellaCopie();
// A settings file as the questions and the update window name it: below the
// installation root.
QString NomeFileCopie(const QString& percorso);
// When settings were saved, as the questions show it.
QString DataCopie(const QDateTime& quando);

// The serial of a test-data reply frame: its data bytes, trimmed; "" when
// they say nothing: no printable character, or the patterns of unprogrammed
// memory (every byte 0xFF, every byte 0x00). An ECU whose serial is "" cannot
// tell who it is.
QString MatricolaCollaudo(const QByteArray& rispostaCollaudo);
QString MatricolaCopie(const CopieUpdate& c);
// A serial as texts show it: printable ASCII as it is, any other byte and the
// backslash escaped (\xHH, \\).
QString MatricolaLeggibile(const QString& matricola);

// How a settings file reads.
enum class StatoCopie {
    Valide,       // whole and its checksum right
    Danneggiate,  // there, but cut, changed or not of this form
    Mancanti,     // absent or unreadable
};

// The file's bytes, and the copies read back from them (Danneggiate, nothing
// set, when a key is missing, a value is not of its size or the checksum is
// wrong).
QByteArray TestoCopie(const CopieUpdate& c);
StatoCopie CopieDaTesto(const QByteArray& testo, CopieUpdate& c);
StatoCopie LeggiCopie(const QString& percorso, CopieUpdate& c);
// The same settings, as the file holds them.
bool StesseCopie(const CopieUpdate& a, const CopieUpdate& b);
// The same car settings (blocks, table, test data), whenever and from
// whichever firmware they were read.
bool StesseImpostazioni(const CopieUpdate& a, const CopieUpdate& b);

// What a record stands for.
enum class TipoRecord {
    Aggiornamento,     // the settings an update read before it erased the ECU
    PrimaDiUnRecupero, // what an ECU held before an update or recovery wrote other settings into it
    Taratura,          // what a calibration replaced in the ECU (its table and blocks), until the ECU has it back
    Illeggibile,       // a record file that names no kind it knows, nor the update it stands for: damaged
};
// A record file: "[UpdateInProgress]" with the settings file's name,
// "[Serial]" with the serial, "[Kind]" with "Update", "BeforeRecovery" or
// "Calibration". Records written before they said their kind have no
// "[Kind]" (the oldest no "[Serial]" either): those are an update's.

// Writes the settings file and its record through the safe-save path, then
// reads the file back with LeggiCopie: the record stands only beside a file
// that gives back exactly these copies. True with the file's path in
// *percorso; false with the reason in *errore (then neither file is left).
bool SalvaCopie(const CopieUpdate& c, QString* percorso, QString* errore,
                TipoRecord tipo = TipoRecord::Aggiornamento);

// The settings file alone, written and read back as SalvaCopie does, with
// no record: it is kept, and nothing offers it.
bool SalvaSoloCopie(const CopieUpdate& c, QString* percorso, QString* errore);

// A settings file as texts name it: below the installation root, with the
// serial of the car it belongs to (or "no serial") and when it was saved.
QString DescriviFileCopie(const QString& percorso);

// Removes the record of a settings file (the update it names is verified, or
// the installer chose to close it). The settings file stays. True when no
// record stands any more; false with the reason in *errore.
bool ChiudiRecord(const QString& percorsoCopie, QString* errore = nullptr);

// The settings files named by a standing record of an update or recovery,
// newest first by the record files' times, whether or not they can still be read (a calibration's
// records are not among them: RecordTaraturaTutti), and those of records
// that do not say what they stand for, so that they are shown as damaged.
QStringList CopieInSospeso();

// The record of an unfinished update, as the start-up check weighs it.
struct RecordInSospeso {
    QString percorso;   // the settings file it names
    StatoCopie stato = StatoCopie::Mancanti;
    CopieUpdate copie;  // when Valide
    QDateTime quando;   // when it was saved (the record's own time when the file cannot tell)
    // The serial of the ECU it is for, exactly as its test data told it ("":
    // they said nothing): the settings file's, or the record's own when the
    // file cannot be read. None for a record that carries none and whose file
    // cannot be read: it names no ECU.
    std::optional<QString> matricola;
    // Illeggibile: the record does not say what it stands for; its settings
    // are then not offered (stato Danneggiate, copie unset).
    TipoRecord tipo = TipoRecord::Aggiornamento;
    // It is the record of the ECU whose test data tell this serial.
    bool DiMatricola(const QString& m) const { return !m.isEmpty() && matricola && *matricola == m; }
};
// The standing records of updates and recoveries (those of CopieInSospeso),
// newest first by when each was saved (quando), whatever the files' times.
QList<RecordInSospeso> RecordInSospesoTutti();
// The standing records of calibrations (TipoRecord::Taratura), the same way.
QList<RecordInSospeso> RecordTaraturaTutti();

// The serial a record or settings file shows (MatricolaLeggibile), back to
// the serial; none when the text is not of that form.
std::optional<QString> MatricolaDaLeggibile(const QString& testo);
