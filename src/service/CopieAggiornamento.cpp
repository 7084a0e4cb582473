/*
 * Saves, reads and checks copies of an ECU's settings (blocks 2, 3 and 5, the correction table,
 * identity and test data) as text files in the BACKUP folder, and keeps a ".pending" record beside
 * a copy while it stands. TestoCopie writes the fields as key and value line pairs closed by a
 * SHA-256 checksum, and CopieDaTesto parses and checks that form strictly. SalvaSoloCopie writes a
 * copy and reads it back to confirm it; SalvaCopie then adds the record, and ChiudiRecord removes
 * it. The listing functions pair each record with its settings file and read the serial and kind
 * from the record itself, so a record still describes its ECU when its settings file is missing or
 * damaged.
 */
#include "service/CopieAggiornamento.h"

#include "link/Frames.h"
#include "service/TestiPropri.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace {

const QString Estensione = QStringLiteral(".ecu");
const QString EstensioneRecord = QStringLiteral(".pending");
const QString FormatoData = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QByteArray ChiaveSomma = QByteArrayLiteral("[Checksum]");
const QByteArray ChiaveRecord = QByteArrayLiteral("[UpdateInProgress]");
const QByteArray ValoreTipoAggiornamento = QByteArrayLiteral("Update");
const QByteArray ValoreTipoPrimaDiUnRecupero = QByteArrayLiteral("BeforeRecovery");
const QByteArray ValoreTipoTaratura = QByteArrayLiteral("Calibration");

// The correction table's length in bytes, required when a copy is read.
constexpr int LunghezzaTabella = 384;

// Builds the file-name part from a serial: any character that is not an ASCII letter or digit
// becomes '_', so "AB-12/x" gives "AB_12_x"; an empty serial gives NOSERIAL.
QString nomeSicuro(const QString& matricola)
{
    QString n;
    for (const QChar c : matricola)
        n.append(c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_'));
    return n.isEmpty() ? QStringLiteral("NOSERIAL") : n;
}

// "X_1.ecu" gives "X_1.pending"; a path without ".ecu" just gets ".pending" appended.
QString percorsoRecord(const QString& percorsoCopie)
{
    QString p = percorsoCopie;
    if (p.endsWith(Estensione))
        p.chop(Estensione.size());
    return p + EstensioneRecord;
}

// The files of the folder with this extension, newest first.
QFileInfoList fileCartella(const QString& estensione)
{
    QDir d(CartellaCopie());
    QFileInfoList l = d.entryInfoList({QLatin1Char('*') + estensione}, QDir::Files);
    // Ties in modification time fall back to the file name, descending, so the order does not
    // depend on how the folder lists its entries.
    std::stable_sort(l.begin(), l.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() > b.lastModified();
        return a.fileName() > b.fileName();
    });
    return l;
}

QByteArray somma(QByteArrayView contenuto)
{
    // Upper-case hex, 64 characters, the same form that TestoCopie writes and CopieDaTesto
    // compares.
    return QCryptographicHash::hash(contenuto, QCryptographicHash::Sha256).toHex().toUpper();
}

// Accepts only an even count of hex digits, so an empty value passes and gives no bytes; on
// failure byte is cleared.
bool esadecimale(const QByteArray& v, QByteArray& byte)
{
    const bool ok = v.size() % 2 == 0 && std::all_of(v.begin(), v.end(), [](char ch) {
                        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
                    });
    byte = ok ? QByteArray::fromHex(v) : QByteArray();
    return ok;
}

} // namespace

QString CartellaCopie() { return PercorsoRoot(QStringLiteral("BACKUP")); }

QString NomeFileCopie(const QString& percorso)
{
    return QDir::toNativeSeparators(QDir(PercorsoRoot(QString())).relativeFilePath(percorso));
}

QString DataCopie(const QDateTime& quando) { return quando.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QString MatricolaCollaudo(const QByteArray& rispostaCollaudo)
{
    // The serial is the message data as Latin-1, trimmed; data with no printable non-space
    // character, or all 0xFF or all zero (an erased area), give an empty serial.
    const QByteArray dati = GetDatiMsg(rispostaCollaudo);
    auto tutti = [&dati](char b) { return std::all_of(dati.begin(), dati.end(), [b](char c) { return c == b; }); };
    const bool dice = std::any_of(dati.begin(), dati.end(), [](char c) { return c > ' ' && c < '\x7F'; });
    if (!dice || tutti('\xFF') || tutti('\0'))
        return {};
    return QString::fromLatin1(dati).trimmed();
}

QString MatricolaCopie(const CopieUpdate& c) { return MatricolaCollaudo(c.datiCollaudo); }

// Escapes a backslash as "\\" and any character outside 0x20..0x7E as "\x" and at least two
// upper-case hex digits, so a tab becomes "\x09"; MatricolaDaLeggibile reverses it.
QString MatricolaLeggibile(const QString& matricola)
{
    QString t;
    for (const QChar c : matricola) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            t += QStringLiteral("\\\\");
        else if (u >= 0x20 && u < 0x7F)
            t += c;
        else
            t += QStringLiteral("\\x") + QStringLiteral("%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
    }
    return t;
}

// Each field is written as "[Key]\r\n" then its value and "\r\n", binary fields in upper-case hex;
// the checksum pair is computed over every byte written before it.
QByteArray TestoCopie(const CopieUpdate& c)
{
    QByteArray t;
    auto voce = [&t](const char* chiave, const QByteArray& valore) {
        t += '[';
        t += chiave;
        t += "]\r\n";
        t += valore;
        t += "\r\n";
    };
    voce("Serial", MatricolaLeggibile(MatricolaCopie(c)).toLatin1());
    voce("Saved", c.quando.toString(FormatoData).toLatin1());
    voce("Identity", c.identita.toLatin1().toHex().toUpper());
    voce("Block2", c.blk2.toHex().toUpper());
    voce("Block3", c.blk3.toHex().toUpper());
    voce("Block5", c.blk5.toHex().toUpper());
    voce("CorrectionTable", c.tabella.toHex().toUpper());
    voce("TestData", c.datiCollaudo.toHex().toUpper());
    t += ChiaveSomma + "\r\n" + somma(t) + "\r\n";
    return t;
}

StatoCopie CopieDaTesto(const QByteArray& testo, CopieUpdate& c)
{
    // Key and value lines in pairs; the checksum pair last, over every byte
    // before it.
    const qsizetype fineDati = testo.lastIndexOf("\r\n" + ChiaveSomma + "\r\n");
    // fineDati points at the line end before the last checksum key; dati keeps that line end (+2),
    // as TestoCopie hashed it.
    if (fineDati < 0)
        return StatoCopie::Danneggiate;
    const QByteArray dati = testo.left(fineDati + 2);
    // What follows must be exactly the key, the checksum and one line end: trailing bytes make the
    // file damaged.
    if (testo.mid(fineDati + 2) != ChiaveSomma + "\r\n" + somma(dati) + "\r\n")
        return StatoCopie::Danneggiate;
    QList<QByteArray> righe = dati.split('\n');
    righe.removeLast(); // after the last line end
    // An odd count means a key without its value line.
    if (righe.size() % 2 != 0)
        return StatoCopie::Danneggiate;
    QMap<QByteArray, QByteArray> valori;
    for (int i = 0; i < righe.size(); i += 2) {
        // Only CRLF line ends are accepted, for keys and values alike.
        if (!righe[i].endsWith('\r') || !righe[i + 1].endsWith('\r'))
            return StatoCopie::Danneggiate;
        const QByteArray chiave = righe[i].chopped(1);
        // A repeated key makes the file damaged rather than letting one value win.
        if (!chiave.startsWith('[') || !chiave.endsWith(']') || valori.contains(chiave))
            return StatoCopie::Danneggiate;
        valori.insert(chiave, righe[i + 1].chopped(1));
    }
    CopieUpdate r;
    // ok is chained through every check, so the first missing or malformed field fails the whole
    // read.
    bool ok = valori.contains("[Saved]") && valori.contains("[Serial]");
    r.quando = QDateTime::fromString(QString::fromLatin1(valori.value("[Saved]")), FormatoData);
    QByteArray identita;
    ok = ok && r.quando.isValid() && valori.contains("[Identity]") && esadecimale(valori.value("[Identity]"), identita);
    r.identita = QString::fromLatin1(identita);
    struct Campo { const char* chiave; QByteArray* dove; int lunghezza; };
    // Fixed lengths in bytes after hex decoding; -1 lets the test data have any length.
    const Campo campi[] = {
        {"[Block2]", &r.blk2, 14}, {"[Block3]", &r.blk3, 74}, {"[Block5]", &r.blk5, 23},
        {"[CorrectionTable]", &r.tabella, LunghezzaTabella}, {"[TestData]", &r.datiCollaudo, -1},
    };
    for (const Campo& f : campi)
        ok = ok && valori.contains(f.chiave) && esadecimale(valori.value(f.chiave), *f.dove)
            && (f.lunghezza < 0 || f.dove->size() == f.lunghezza);
    // The serial shown is the one the test data carry.
    ok = ok && valori.value("[Serial]") == MatricolaLeggibile(MatricolaCopie(r)).toLatin1();
    if (!ok)
        return StatoCopie::Danneggiate;
    // c is assigned only here, so a damaged file leaves the caller's copy untouched.
    r.valide = true;
    c = r;
    return StatoCopie::Valide;
}

StatoCopie LeggiCopie(const QString& percorso, CopieUpdate& c)
{
    // A file there that cannot be read (a folder, a FIFO, no permission) is
    // as good as a damaged one; it never makes the reading wait.
    QFile f;
    ErroreFile errore;
    if (!ApriFileLettura(f, percorso, &errore))
        return errore.mancante() ? StatoCopie::Mancanti : StatoCopie::Danneggiate;
    // Far more than the blocks, the table and the identity take: a longer
    // file is no settings file of this program.
    constexpr qint64 massimo = 64 * 1024;
    // Reading one byte past the limit tells a file of exactly 64 KiB from a longer one.
    const QByteArray testo = LeggiAlPiu(f, massimo + 1);
    if (testo.size() > massimo)
        return StatoCopie::Danneggiate;
    return CopieDaTesto(testo, c);
}

bool StesseCopie(const CopieUpdate& a, const CopieUpdate& b)
{
    // The time as the file keeps it: to the second.
    return a.valide == b.valide && a.blk2 == b.blk2 && a.blk3 == b.blk3 && a.blk5 == b.blk5 && a.tabella == b.tabella
        && a.datiCollaudo == b.datiCollaudo && a.identita == b.identita
        && a.quando.toString(FormatoData) == b.quando.toString(FormatoData);
}

// Unlike StesseCopie, this ignores the identity and the time saved, and two invalid copies never
// count as the same.
bool StesseImpostazioni(const CopieUpdate& a, const CopieUpdate& b)
{
    return a.valide && b.valide && a.blk2 == b.blk2 && a.blk3 == b.blk3 && a.blk5 == b.blk5 && a.tabella == b.tabella
        && a.datiCollaudo == b.datiCollaudo;
}

bool SalvaSoloCopie(const CopieUpdate& c, QString* percorso, QString* errore)
{
    const QString cartella = CartellaCopie();
    if (!QDir().mkpath(cartella)) {
        if (errore)
            *errore = TestoTradotto("%1: cannot create the folder").arg(QDir::toNativeSeparators(cartella));
        return false;
    }
    // Names the file serial_yyyyMMdd_HHmmss, so copies of one ECU sort by time.
    const QString base = cartella + QLatin1Char('/') + nomeSicuro(MatricolaCopie(c)) + QLatin1Char('_')
        + c.quando.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString p = base + Estensione;
    // Adds "_2", "_3" and so on until neither the copy nor its record exists, so a new copy never
    // takes the name of a standing record.
    for (int n = 2; QFileInfo::exists(p) || QFileInfo::exists(percorsoRecord(p)); ++n)
        p = base + QLatin1Char('_') + QString::number(n) + Estensione;
    if (!ScriviFileSicuro(p, TestoCopie(c), errore))
        return false;
    // What a recovery would read must be what was read from the ECU.
    CopieUpdate letta;
    // A copy that does not read back valid and equal is removed, so no unverified file is left
    // behind.
    if (LeggiCopie(p, letta) != StatoCopie::Valide || !StesseCopie(letta, c)) {
        QFile::remove(p);
        if (errore)
            *errore = TestoTradotto("%1: the file read back differs from what was written")
                          .arg(QDir::toNativeSeparators(p));
        return false;
    }
    if (percorso)
        *percorso = p;
    return true;
}

// The copy is written first; its record is written only once the copy has been verified.
bool SalvaCopie(const CopieUpdate& c, QString* percorso, QString* errore, TipoRecord tipo)
{
    QString p;
    if (!SalvaSoloCopie(c, &p, errore))
        return false;
    // The record names its ECU itself, so that it still does when the
    // settings file is lost.
    QByteArray record = ChiaveRecord + "\r\n" + QFileInfo(p).fileName().toLatin1() + "\r\n[Serial]\r\n"
        + MatricolaLeggibile(MatricolaCopie(c)).toLatin1() + "\r\n";
    // Every record says what it stands for.
    const QByteArray valoreTipo = tipo == TipoRecord::PrimaDiUnRecupero ? ValoreTipoPrimaDiUnRecupero
        : tipo == TipoRecord::Taratura                                  ? ValoreTipoTaratura
                                                                        : ValoreTipoAggiornamento;
    record += "[Kind]\r\n" + valoreTipo + "\r\n";
    // Without its record the copy is removed too, so a copy written here never stands without a
    // record.
    if (!ScriviFileSicuro(percorsoRecord(p), record, errore)) {
        QFile::remove(p);
        return false;
    }
    if (percorso)
        *percorso = p;
    return true;
}

// An empty path, or a record already gone, counts as closed.
bool ChiudiRecord(const QString& percorsoCopie, QString* errore)
{
    if (percorsoCopie.isEmpty())
        return true;
    QFile record(percorsoRecord(percorsoCopie));
    if (!record.exists() || record.remove())
        return true;
    if (errore)
        *errore = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(record.fileName()), record.errorString());
    return false;
}

namespace {
// Declared ahead because copieInSospeso uses it before its definition.
TipoRecord tipoDelRecord(const QString& percorsoCopie);

// The settings files named by a standing record, newest first: of a
// calibration or not.
QStringList copieInSospeso(bool taratura)
{
    QStringList l;
    // Every record maps to its ".ecu" path even when that file no longer exists, so LeggiCopie can
    // report it missing.
    for (const QFileInfo& r : fileCartella(EstensioneRecord)) {
        QString p = r.absoluteFilePath();
        p.chop(EstensioneRecord.size());
        p += Estensione;
        // Calibration records on one side, every other kind (unreadable ones included) on the
        // other.
        if ((tipoDelRecord(p) == TipoRecord::Taratura) == taratura)
            l.append(p);
    }
    return l;
}
} // namespace

QStringList CopieInSospeso() { return copieInSospeso(false); }

// Inverts MatricolaLeggibile: "a\\b" gives a, one backslash, b, and "\x09" gives a tab; a
// character outside 0x20..0x7E in the text itself rejects it.
std::optional<QString> MatricolaDaLeggibile(const QString& testo)
{
    QString m;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo[i];
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            m += c;
            continue;
        }
        if (testo.mid(i + 1, 1) == QLatin1String("\\")) {
            m += c;
            ++i;
            continue;
        }
        // The round trip below also rejects escapes MatricolaLeggibile would not write: "\x41"
        // decodes to 'A', which it writes plainly.
        bool ok = false;
        const int codice = testo.mid(i + 2, 2).toInt(&ok, 16);
        if (testo.mid(i + 1, 1) != QLatin1String("x") || testo.mid(i + 2, 2).size() != 2 || !ok)
            return std::nullopt;
        m += QChar(codice);
        i += 3;
    }
    // Only the form MatricolaLeggibile writes: one text, one serial.
    if (MatricolaLeggibile(m) != testo)
        return std::nullopt;
    return m;
}

namespace {

// The value line after a key of a record file, when there is one.
std::optional<QByteArray> valoreDelRecord(const QString& percorsoCopie, const QByteArray& chiave)
{
    QFile f;
    if (!ApriFileLettura(f, percorsoRecord(percorsoCopie)))
        return std::nullopt;
    // Only the first 4096 bytes are read; the value must be a whole line ending in "\r".
    const QList<QByteArray> righe = f.read(4096).split('\n');
    for (qsizetype i = 0; i + 1 < righe.size(); ++i)
        if (righe[i] == chiave + '\r' && righe[i + 1].endsWith('\r'))
            return righe[i + 1].chopped(1);
    return std::nullopt;
}

// The serial a record file carries, when it carries one.
std::optional<QString> matricolaDelRecord(const QString& percorsoCopie)
{
    const auto v = valoreDelRecord(percorsoCopie, "[Serial]");
    return v ? MatricolaDaLeggibile(QString::fromLatin1(*v)) : std::nullopt;
}

// A missing or unreadable record file gives Illeggibile, as does a kind value that is none of the
// three known.
TipoRecord tipoDelRecord(const QString& percorsoCopie)
{
    const auto tipo = valoreDelRecord(percorsoCopie, "[Kind]");
    if (!tipo) {
        // Update records written before records said their kind have none:
        // "[UpdateInProgress]" alone says what they stand for.
        return valoreDelRecord(percorsoCopie, ChiaveRecord) ? TipoRecord::Aggiornamento : TipoRecord::Illeggibile;
    }
    if (tipo == ValoreTipoTaratura)
        return TipoRecord::Taratura;
    if (tipo == ValoreTipoPrimaDiUnRecupero)
        return TipoRecord::PrimaDiUnRecupero;
    return tipo == ValoreTipoAggiornamento ? TipoRecord::Aggiornamento : TipoRecord::Illeggibile;
}

} // namespace

// Describes a copy from its own contents when it is valid, and otherwise from its record's serial
// and the modification time of whichever file exists.
QString DescriviFileCopie(const QString& percorso)
{
    CopieUpdate c;
    std::optional<QString> matricola;
    QDateTime quando;
    if (LeggiCopie(percorso, c) == StatoCopie::Valide) {
        matricola = MatricolaCopie(c);
        quando = c.quando;
    } else {
        matricola = matricolaDelRecord(percorso);
        quando = QFileInfo(QFileInfo::exists(percorso) ? percorso : percorsoRecord(percorso)).lastModified();
    }
    // No serial to read and an empty serial show different texts.
    const QString chi = !matricola  ? TestoPropri(TestoProprio::RecMatricolaIgnota)
        : matricola->isEmpty()      ? TestoPropri(TestoProprio::AggSenzaMatricola)
                                    : MatricolaLeggibile(*matricola);
    return TestoTradotto("%1 (test data %2, saved on %3)").arg(NomeFileCopie(percorso), chi, DataCopie(quando));
}

namespace {
// Each entry takes its date and serial from the settings file when it is valid, and otherwise from
// the record file.
QList<RecordInSospeso> recordInSospeso(const QStringList& copie)
{
    QList<RecordInSospeso> l;
    for (const QString& p : copie) {
        RecordInSospeso r;
        r.percorso = p;
        r.stato = LeggiCopie(p, r.copie);
        if (r.stato == StatoCopie::Valide) {
            r.quando = r.copie.quando;
            r.matricola = MatricolaCopie(r.copie);
        } else {
            r.quando = QFileInfo(percorsoRecord(p)).lastModified();
            r.matricola = matricolaDelRecord(p);
        }
        r.tipo = tipoDelRecord(p);
        if (r.tipo == TipoRecord::Illeggibile) {
            // Whatever its file holds, a record that does not say what it
            // stands for offers nothing of it.
            r.stato = StatoCopie::Danneggiate;
            r.copie = {};
            r.quando = QFileInfo(percorsoRecord(p)).lastModified();
        }
        l.append(r);
    }
    // Newest first by the date each one was saved (what its row shows),
    // whatever the files' own times: records copied or restored into BACKUP
    // carry the time of the copy.
    std::stable_sort(l.begin(), l.end(),
                     [](const RecordInSospeso& a, const RecordInSospeso& b) { return a.quando > b.quando; });
    return l;
}
} // namespace

// Records of updates and those written before a recovery, plus unreadable ones; calibration
// records are listed apart.
QList<RecordInSospeso> RecordInSospesoTutti() { return recordInSospeso(CopieInSospeso()); }

QList<RecordInSospeso> RecordTaraturaTutti() { return recordInSospeso(copieInSospeso(true)); }
