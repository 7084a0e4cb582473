#pragma once
// The car's own settings kept across a firmware update, on disk.
//
// Before an update erases anything, what it read from the ECU (blocks 2, 3
// and 5 as they are written back, the correction table in its wire form, the
// raw test-data reply, the ECU's identity) goes into a file of its own in
// BACKUP/ of the installation tree, named by the ECU's test-data record (its
// serial) and the time: "<serial>_<yyyyMMdd_HHmmss>.ecu". Beside it a small
// record "<same name>.pending" says that the update is in progress; only a
// completed and verified update removes the record. The settings files stay:
// an installer may want them later.
//
// File form: key lines in square brackets, each followed by its value line;
// binary values as upper-case hex digits, texts as they are.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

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

// The serial of a test-data reply frame: its data bytes, trimmed; "" when it
// carries none.
QString MatricolaCollaudo(const QByteArray& rispostaCollaudo);
QString MatricolaCopie(const CopieUpdate& c);

// The file's bytes, and the copies read back from them (false, nothing set,
// when a key is missing or a value is not of its size).
QByteArray TestoCopie(const CopieUpdate& c);
bool CopieDaTesto(const QByteArray& testo, CopieUpdate& c);
bool LeggiCopie(const QString& percorso, CopieUpdate& c);

// Writes the settings file and its record through the safe-save path. True
// with the file's path in *percorso; false with the reason in *errore (then
// neither file is left).
bool SalvaCopie(const CopieUpdate& c, QString* percorso, QString* errore);

// Removes the record of a settings file (the update it names is verified).
void ChiudiRecord(const QString& percorsoCopie);

// Settings files named by a standing record, newest first.
QStringList CopieInSospeso();

// The newest settings file of this serial ("" when none).
QString UltimeCopieDi(const QString& matricola);
