/*
 * Reads the flash-range file and the firmware S-record file, checks both, and loads the resulting
 * image and descriptors into the link object. The range text becomes a list of rising,
 * non-overlapping ranges. AnalizzaTestoFirmware builds a 0xFF-filled image spanning them from
 * validated S2 records, then takes a 38-byte descriptor at the descriptor address. Damage verdicts
 * are cached against one stat() identity of each file and are not shown twice in a row for the
 * same fault. LeggiFirmware reads the ECU's own descriptor, by its command or by two memory-zone
 * reads through the reply queue, then loads the ranges, the table and the file's descriptor.
 */
#include "link/Firmware.h"

#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "util/Clock.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/TestiTradotti.h"
#include "util/Paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <limits>
#include <sys/stat.h>
#include <vector>

// Empty means the default file under the root.
QString PathFirmwareDefault;

QString PercorsoFirmware()
{
    return PathFirmwareDefault.isEmpty() ? PercorsoRoot(QStringLiteral("BIN/6W4410_C.frh")) : PathFirmwareDefault;
}

namespace {

bool tuttoHex(QStringView s)
{
    for (QChar c : s)
        if (ValoreCifraHex(c) < 0)
            return false;
    // True only for a non-empty run of hex digits.
    return !s.isEmpty();
}

// The value of a run of hex digits; -1 when the text is empty, holds any
// other character or is too large for the address arithmetic.
qint64 leggiHex(QStringView s)
{
    if (s.isEmpty())
        return -1;
    qint64 v = 0;
    for (QChar c : s) {
        const int d = ValoreCifraHex(c);
        // Stops before v * 16 could go past the largest qint64.
        if (d < 0 || v > (std::numeric_limits<qint64>::max() >> 4))
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// "H" and 8 hex digits, read as an address.
bool leggiIndirizzoH(QStringView s, qint64& v)
{
    // Exactly nine characters, with H in either case.
    if (s.size() != 9 || (s[0] != QLatin1Char('H') && s[0] != QLatin1Char('h')) || !tuttoHex(s.mid(1)))
        return false;
    v = leggiHex(s.mid(1));
    return true;
}

// Two upper-case hex digits of the low byte: 0x0A gives "0A".
QString hex2(int b) { return QStringLiteral("%1").arg(b & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

// The decimal value of a run of characters that are all digits; -1 otherwise.
int numeroDecimale(QStringView s)
{
    if (s.isEmpty())
        return -1;
    int v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

int campoNumerico(const QString& d, int inizio, int lunghezza, int minimoLen)
{
    // The field is read only when the descriptor text is longer than minimoLen. A short text or
    // non-digits give 0. DescrittoreYearNum needs 13 or more characters and reads characters 8 to
    // 11.
    if (d.size() <= minimoLen)
        return 0;
    const int v = numeroDecimale(QStringView(d).mid(inizio, lunghezza));
    return v < 0 ? 0 : v;
}

// A packed-decimal byte as 0..99: 0x25 gives 25, and 0x3A gives -1 because a nibble is above 9.
int bcd(uint8_t b) { return ((b >> 4) > 9 || (b & 0x0F) > 9) ? -1 : (b >> 4) * 10 + (b & 0x0F); }

} // namespace

// ---------------------------------------------------------------- ranges

bool LeggiRangeFlash(const QString& percorso, QList<RangeFlash>& ranges, ErroreFile* errore)
{
    QByteArray dati;
    if (!LeggiFileLimitato(percorso, MassimoFileFlashIni, &dati, errore))
        return false;
    return LeggiRangeFlashDaTesto(dati, ranges, errore);
}

bool LeggiRangeFlashDaTesto(const QByteArray& dati, QList<RangeFlash>& ranges, ErroreFile* errore)
{
    // Stores the error when one is asked for and yields false, so each rejection is one return.
    auto rifiuta = [errore](const ErroreFile& e) {
        if (errore)
            *errore = e;
        return false;
    };
    // Blank lines are skipped below but still counted in the line numbers reported (i + 1).
    const QStringList righe = RigheTesto(dati, true);
    QList<RangeFlash> letti;
    for (int i = 0; i < righe.size(); ++i) {
        const QString& r = righe[i];
        if (r.isEmpty())
            continue;
        waiter().processOnce();
        RangeFlash rf;
        // Tested before the line is parsed, so the first line over the limit fails whatever it
        // holds.
        if (letti.size() >= MaxRangeFlash)
            return rifiuta(ErroreFile::DiContenuto("it holds more than %1 flash ranges.",
                                                   {QString::number(MaxRangeFlash)}));
        // A range line starts and ends with H and 8 hex digits, and anything may stand between
        // them. A 9-character line uses the same token for both ends, giving a one-address range.
        if (r.size() < 9 || !leggiIndirizzoH(QStringView(r).left(9), rf.inizio)
            || !leggiIndirizzoH(QStringView(r).right(9), rf.fine))
            return rifiuta(ErroreFile::DiContenuto("line %1 is not a flash range (H and 8 hexadecimal digits at "
                                                   "its start and at its end).",
                                                   {QString::number(i + 1)}));
        // Ranges must rise strictly: each one starts after the previous one ends.
        if (rf.fine < rf.inizio || (!letti.isEmpty() && rf.inizio <= letti.last().fine))
            return rifiuta(ErroreFile::DiContenuto("line %1: the range ends before it starts, or overlaps the one "
                                                   "before it.",
                                                   {QString::number(i + 1)}));
        letti.append(rf);
    }
    // A file of blanks only is reported as empty rather than as a content fault.
    if (letti.isEmpty())
        return rifiuta(dati.trimmed().isEmpty() ? ErroreFile::Di(ErroreFile::Tipo::Vuoto)
                                                : ErroreFile::DiContenuto("it holds no flash range."));
    // The span counts the gaps between ranges: first start H00010000 and last end H0001FFFF span
    // 0x10000 bytes.
    if (letti.last().fine - letti.first().inizio + 1 > MaxLunghezzaImmagine)
        return rifiuta(ErroreFile::DiContenuto("the flash ranges span more than %1 bytes.",
                                               {QString::number(MaxLunghezzaImmagine)}));
    // ranges is written only on success, and the error is reset then.
    ranges = letti;
    if (errore)
        *errore = {};
    return true;
}

qint64 MassimoFileFirmware(const QList<RangeFlash>& ranges)
{
    // A record of one data byte: "S2", count, six address digits, two data
    // digits, checksum and CR LF are 16 characters.
    const qint64 immagine = ranges.isEmpty() ? MaxLunghezzaImmagine : ranges.last().fine - ranges.first().inizio + 1;
    // An image of 1000 bytes allows 4 * (16 * 1000 + 4096) + 64 = 80448 bytes of file. With no
    // ranges, the cap uses MaxLunghezzaImmagine.
    return 4 * (16 * immagine + 4096) + 64;
}

// ---------------------------------------------------------------- file lines

QStringList RigheFileFirmware(const QString& percorso, bool* codificato, bool* ok)
{
    if (codificato)
        *codificato = false;
    if (ok)
        *ok = true;
    QByteArray dati;
    ErroreFile errore;
    // A missing file is not a failure: ok stays true and no lines come back.
    if (!LeggiFileLimitato(percorso, MassimoFileFirmware({}), &dati, &errore)) {
        if (ok && !errore.mancante())
            *ok = false;
        return {};
    }
    // Pending events run once while the file is read.
    waiter().processOnce();
    return RigheFirmwareDaTesto(dati, codificato, ok);
}

QStringList RigheFirmwareDaTesto(const QByteArray& dati, bool* codificato, bool* ok)
{
    if (codificato)
        *codificato = false;
    if (ok)
        *ok = true;
    QStringList righe = TagliaRighe(dati);
    // Plain text comes back split as it is; only the scrambled form is decoded.
    if (!IsTestoCodificato(righe))
        return righe;
    if (codificato)
        *codificato = true;
    return RigheCodificate(righe, ok);
}

// ---------------------------------------------------------------- checks

EsitoFirmware AnalizzaFileFirmware(const QString& percorso, const QList<RangeFlash>& ranges,
                                   const QString& adrPredefinito, FileFirmware& esito)
{
    // Reset first, so a missing or unreadable file still leaves the default descriptor address in
    // esito.
    esito = FileFirmware();
    esito.adrFrmwarEcu = adrPredefinito;
    QByteArray dati;
    ErroreFile errore;
    if (!LeggiFileLimitato(percorso, MassimoFileFirmware(ranges), &dati, &errore)) {
        // A missing file is kept apart from one that exists but cannot be read.
        if (errore.mancante())
            return EsitoFirmware::Mancante;
        esito.errore = errore.Motivo();
        return EsitoFirmware::Danneggiato;
    }
    // Pending events run once while the file is read.
    waiter().processOnce();
    return AnalizzaTestoFirmware(dati, ranges, adrPredefinito, esito);
}

EsitoFirmware AnalizzaTestoFirmware(const QByteArray& dati, const QList<RangeFlash>& ranges,
                                    const QString& adrPredefinito, FileFirmware& esito)
{
    esito = FileFirmware();
    esito.adrFrmwarEcu = adrPredefinito;
    bool codificato = false;
    bool letto = true;
    QStringList righe = RigheFirmwareDaTesto(dati, &codificato, &letto);
    // Line numbers as the user sees them in the file (the scrambled form has
    // its marker line in front).
    const int primaRiga = codificato ? 2 : 1;
    // Index -primaRiga gives rigaErrore 0, which TestoFirmwareDanneggiato prints without a line
    // number.
    auto guasto = [&](int indice, const QString& motivo) {
        esito.rigaErrore = indice + primaRiga;
        esito.errore = motivo;
        return EsitoFirmware::Danneggiato;
    };
    if (!letto)
        return guasto(-primaRiga, TestoTradotto("the file cannot be read"));
    if (ranges.isEmpty())
        return guasto(-primaRiga, TestoTradotto("no flash ranges"));

    // The descriptor address and the end of the records.
    int fineRecord = righe.size();
    // Only the first marker counts; the records end before it.
    const int marcatore = righe.indexOf(QStringLiteral("[AdrFrmwarEcu]"));
    if (marcatore >= 0) {
        // A marker on the first or the last line has no address line after it.
        if (marcatore == 0 || marcatore == righe.size() - 1)
            return guasto(marcatore, TestoTradotto("[AdrFrmwarEcu] without an address"));
        const QString adr = righe[marcatore + 1];
        // Up to 8 hex digits, read by leggiHex when the descriptor is looked up.
        if (adr.size() > 8 || !tuttoHex(adr))
            return guasto(marcatore + 1, TestoTradotto("descriptor address is not hex"));
        esito.adrFrmwarEcu = adr;
        fineRecord = marcatore;
    }

    // The image starts at the first range's start. Gaps between ranges stay 0xFF, because inRange
    // refuses any data there.
    esito.base = ranges.first().inizio;
    const qint64 lunghezza = ranges.last().fine - esito.base + 1;
    if (lunghezza <= 0 || lunghezza > MaxLunghezzaImmagine)
        return guasto(-primaRiga, TestoTradotto("flash ranges too large"));
    esito.immagine = QByteArray(int(lunghezza), char(0xFF));
    // Marks each image byte already written, so overlapping records are caught.
    std::vector<bool> scritto(size_t(lunghezza), false);
    auto inRange = [&](qint64 a) {
        for (const RangeFlash& r : ranges)
            if (a >= r.inizio && a <= r.fine)
                return true;
        return false;
    };

    // Every line before the descriptor marker is an S-record: a header (S0)
    // first, data records (S2, the only kind this flash takes), at most one
    // record count (S5/S6) and at most one termination record (S7/S8/S9),
    // which ends the records. Each is hex pairs with its byte count and
    // checksum right. A line that reads otherwise is damage (one changed
    // character would otherwise drop a record and leave a hole in the image).
    int datiRecord = 0;
    int rigaConteggio = -1;
    qint64 conteggioDichiarato = -1;
    int rigaTermine = -1;
    bool primoRecord = true;
    QByteArray byte; // one record's bytes, the buffer kept from record to record
    for (int i = 0; i < fineRecord; ++i) {
        const QString& r = righe[i];
        if (r.isEmpty())
            continue;
        // A one-character line gets a null QChar, which fails the digit test.
        const QChar tipo = r.size() >= 2 ? r[1] : QChar();
        if (r[0] != QLatin1Char('S') || tipo < QLatin1Char('0') || tipo > QLatin1Char('9'))
            return guasto(i, TestoTradotto("line is not an S-record"));
        auto nome = [&r] { return r.left(2); }; // for the messages
        const QStringView corpo = QStringView(r).mid(2);
        // At least three bytes: count, at least one more byte, and checksum.
        if (corpo.size() < 6 || corpo.size() % 2 != 0 || !tuttoHex(corpo))
            return guasto(i, TestoTradotto("%1 record is not hex pairs").arg(nome()));
        byte.resize(corpo.size() / 2);
        for (int k = 0; k < byte.size(); ++k)
            byte[k] = char(ValoreCifraHex(corpo[2 * k]) * 16 + ValoreCifraHex(corpo[2 * k + 1]));
        const int conteggio = uint8_t(byte[0]);
        // The count covers every byte after itself. An S2 record with 3 address bytes and 4 data
        // bytes has count 3 + 4 + 1 = 8 and 9 bytes in all.
        if (conteggio != byte.size() - 1)
            return guasto(i, TestoTradotto("%1 byte count does not match the record").arg(nome()));
        unsigned somma = 0;
        for (int k = 0; k < byte.size() - 1; ++k)
            somma += uint8_t(byte[k]);
        // The checksum is the one's complement of the low byte of the sum of all bytes before it:
        // bytes 03 00 10 sum to 0x13, so the checksum is 0xEC.
        if (uint8_t(~somma) != uint8_t(byte.back()))
            return guasto(i, TestoTradotto("%1 checksum wrong").arg(nome()));
        // Anything after the termination record is refused, including a second termination record.
        if (rigaTermine >= 0)
            return guasto(i, TestoTradotto("%1 record after the termination record").arg(nome()));

        // Address bytes of each type (0 for the reserved S4).
        static const int lunghezzaIndirizzo[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        const int t = tipo.unicode() - '0';
        const int lenAdr = lunghezzaIndirizzo[t];
        // S4 has a zero entry only to keep the table indexed by the digit; it is refused here.
        if (t == 4)
            return guasto(i, TestoTradotto("S4 is not a record type"));
        if (byte.size() < 1 + lenAdr + 1)
            return guasto(i, TestoTradotto("%1 record too short for its address").arg(nome()));
        qint64 valoreAdr = 0;
        // The address is big-endian.
        for (int k = 1; k <= lenAdr; ++k)
            valoreAdr = valoreAdr * 256 + uint8_t(byte[k]);
        // No bytes between the address and the checksum.
        const bool senzaDati = byte.size() == 1 + lenAdr + 1;
        const bool primo = primoRecord;
        // Any record clears the flag, so S0 is taken only as the first non-empty record.
        primoRecord = false;
        switch (t) {
        case 0:
            if (!primo)
                return guasto(i, TestoTradotto("S0 header record not at the start"));
            // The header's contents are not used.
            continue;
        case 1:
        case 3:
            return guasto(i, TestoTradotto("%1 data record in a file of S2 records").arg(nome()));
        case 5:
        case 6:
            if (!senzaDati)
                return guasto(i, TestoTradotto("%1 record count carries data").arg(nome()));
            if (rigaConteggio >= 0)
                return guasto(i, TestoTradotto("%1 second record count").arg(nome()));
            rigaConteggio = i;
            // In S5 and S6 the address field holds the number of data records.
            conteggioDichiarato = valoreAdr;
            continue;
        case 7:
        case 8:
        case 9:
            if (!senzaDati)
                return guasto(i, TestoTradotto("%1 termination record carries data").arg(nome()));
            rigaTermine = i;
            continue;
        default:
            break;
        }

        // Only S2 records reach this point.
        ++datiRecord;
        const qint64 indirizzo = valoreAdr;
        // Skips the count and the 3 address bytes, and leaves out the checksum: offset 4, length
        // size - 5.
        const QByteArrayView contenuto = QByteArrayView(byte).sliced(4, byte.size() - 5);
        for (int k = 0; k < contenuto.size(); ++k) {
            const qint64 a = indirizzo + k;
            if (!inRange(a))
                return guasto(i, TestoTradotto("S2 data outside the flash ranges"));
            const size_t pos = size_t(a - esito.base);
            if (scritto[pos])
                return guasto(i, TestoTradotto("S2 data overlaps an earlier record"));
            scritto[pos] = true;
            esito.immagine[qsizetype(pos)] = contenuto[k];
        }
        // Keeps the six hex digits of the address as they are written in the line.
        esito.indirizziS2.append(corpo.mid(2, 6).toString());
    }
    // Compared only when a count record was present.
    if (rigaConteggio >= 0 && conteggioDichiarato != datiRecord)
        return guasto(rigaConteggio, TestoTradotto("record count %1 but %2 data records").arg(conteggioDichiarato).arg(datiRecord));

    // The descriptor: 6 packed-decimal bytes and 32 text bytes in the image.
    const int rigaDescrittore = marcatore >= 0 ? marcatore + 1 : -primaRiga;
    const qint64 offset = leggiHex(esito.adrFrmwarEcu) - esito.base;
    // 38 bytes: 6 packed-decimal bytes, then 32 text bytes. An address below the base gives a
    // negative offset and is refused.
    if (offset < 0 || offset + 38 > lunghezza)
        return guasto(rigaDescrittore, TestoTradotto("descriptor outside the image"));
    const QByteArray desc = esito.immagine.mid(qsizetype(offset), 38);
    // Only the packed bytes are checked; the text bytes are taken as they are.
    if (!DescrittoreByteValidi(desc.left(6)))
        return guasto(rigaDescrittore, TestoTradotto("descriptor version or date is not valid"));
    esito.descrittore = DescrittoreDaByte(desc);
    return EsitoFirmware::Valido;
}

QString TestoFirmwareDanneggiato(const QString& percorso, const FileFirmware& esito)
{
    QString t = TestoTradotto("FIRMWARE FILE DAMAGED") + QStringLiteral("\r\n") + percorso;
    // A line number is added only when it is positive.
    if (esito.rigaErrore > 0)
        t += QStringLiteral("\r\n") + TestoTradotto("line %1: ").arg(esito.rigaErrore);
    else
        t += QStringLiteral("\r\n");
    return t + esito.errore;
}

namespace {
QByteArray improntaDi(const QString& percorso);
} // namespace

void SegnalaFirmwareDanneggiato(const QString& percorso, const FileFirmware& esito)
{
    // Told apart by the file's identity and the fault found (a second read
    // of a file that could not be read, or of a large one, is spared).
    SegnalaFirmwareDanneggiato(percorso,
                               improntaDi(percorso) + QByteArray::number(esito.rigaErrore) + esito.errore.toUtf8(),
                               esito);
}

void SegnalaFirmwareDanneggiato(const QString& percorso, const QByteArray& dati, const FileFirmware& esito)
{
    // The content last reported for each file: the same damage is not
    // reported twice in a row, a new one is; the memory stays one hash a file.
    static QHash<QString, QByteArray> segnalati;
    // Only a SHA-1 of the key is kept for each path.
    const QByteArray chiave = QCryptographicHash::hash(dati, QCryptographicHash::Sha1);
    QByteArray& ultimo = segnalati[percorso];
    // Only a repeat of the last report is suppressed; returning to an older fault reports it
    // again.
    if (ultimo == chiave)
        return;
    ultimo = chiave;
    MostraMessaggio(TestoFirmwareDanneggiato(percorso, esito), QStringLiteral(" Firmware "), MsgIcon::Critical,
                    MsgButtons::Ok);
}

namespace {

// What identifies one version of a file for the damage verdict: where it is
// and what a change of its content or rights changes. Read with one stat()
// call, so that asking on every scheduler tick costs next to nothing.
struct ImprontaFile {
    bool esiste = false;
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t dimensione = 0;
    timespec modifica{};
    timespec cambio{};

    bool operator==(const ImprontaFile& a) const
    {
        // Nanoseconds of the modification and change times count too, so two rewrites within one
        // second still differ.
        return esiste == a.esiste && dispositivo == a.dispositivo && inode == a.inode && dimensione == a.dimensione
               && modifica.tv_sec == a.modifica.tv_sec && modifica.tv_nsec == a.modifica.tv_nsec
               && cambio.tv_sec == a.cambio.tv_sec && cambio.tv_nsec == a.cambio.tv_nsec;
    }
};

ImprontaFile improntaFile(const QString& percorso)
{
    ImprontaFile i;
    struct stat st {};
    // A failed stat leaves every field zero, so two missing files compare equal.
    if (::stat(QFile::encodeName(percorso).constData(), &st) != 0)
        return i;
    i.esiste = true;
    i.dispositivo = st.st_dev;
    i.inode = st.st_ino;
    i.dimensione = st.st_size;
    i.modifica = st.st_mtim;
    i.cambio = st.st_ctim;
    return i;
}

QByteArray improntaDi(const QString& percorso)
{
    const ImprontaFile i = improntaFile(percorso);
    QByteArray b;
    // The fields as decimal text, each followed by a space.
    for (const qint64 v : {qint64(i.esiste), qint64(i.dispositivo), qint64(i.inode), qint64(i.dimensione),
                           qint64(i.modifica.tv_sec), qint64(i.modifica.tv_nsec), qint64(i.cambio.tv_sec),
                           qint64(i.cambio.tv_nsec)})
        b += QByteArray::number(v) + ' ';
    return b;
}

// A verdict on the firmware file that holds while neither the file nor the
// flash ranges change.
struct VerdettoInCache {
    QString percorso;
    ImprontaFile firmware;
    ImprontaFile ranges;
    bool esito = false;
    bool valutato = false;

    bool vale(const QString& p, const ImprontaFile& f, const ImprontaFile& r) const
    {
        // valutato is false until the first verdict is kept.
        return valutato && p == percorso && f == firmware && r == ranges;
    }
    bool tieni(const QString& p, const ImprontaFile& f, const ImprontaFile& r, bool e)
    {
        percorso = p;
        firmware = f;
        ranges = r;
        esito = e;
        valutato = true;
        // Returns the verdict so the caller can return it in one step.
        return e;
    }
};

} // namespace

bool FileFirmwareDanneggiato(const QString& percorso)
{
    // The firmware check asks on every scheduler tick: the verdict holds
    // while neither file changes.
    const ImprontaFile firmware = improntaFile(percorso);
    // A missing file is not damaged, and this answer is not cached.
    if (!firmware.esiste)
        return false;
    const QString flashIni = PercorsoRoot(QStringLiteral("BIN/Flash.ini"));
    const ImprontaFile ranges = improntaFile(flashIni);
    // One verdict is kept, for the last path asked; asking for another path evaluates again.
    static VerdettoInCache cache;
    if (cache.vale(percorso, firmware, ranges))
        return cache.esito;

    // When the ranges cannot be read, the file is not called damaged, but the range file is
    // reported.
    bool danneggiato = false;
    QList<RangeFlash> listaRanges;
    ErroreFile errore;
    if (LeggiRangeFlash(flashIni, listaRanges, &errore)) {
        FileFirmware esito;
        // 00FFE000 is the descriptor address used when the file has no marker.
        danneggiato = AnalizzaFileFirmware(percorso, listaRanges, QStringLiteral("00FFE000"), esito)
                      == EsitoFirmware::Danneggiato;
        if (danneggiato)
            SegnalaFirmwareDanneggiato(percorso, esito);
        FileLettoBene(flashIni);
    } else {
        SegnalaFlashIni(flashIni, errore);
    }
    // Kept for these identities, so the file is checked again only after one of the two files
    // changes.
    return cache.tieni(percorso, firmware, ranges, danneggiato);
}

bool FileFirmwareUtilizzabile(const QString& percorso, QString* perche)
{
    // Asked on every scheduler tick until an ECU has passed the check, also
    // while no ECU answers: one stat() of each file, the rest only when one
    // of them changed.
    if (perche)
        perche->clear();
    const ImprontaFile firmware = improntaFile(percorso);
    if (!firmware.esiste)
        return false;
    const ImprontaFile ranges = improntaFile(PercorsoRoot(QStringLiteral("BIN/Flash.ini")));
    static VerdettoInCache cache;
    // Kept next to the cached verdict, so the reason is given on every call while neither file
    // changes.
    static ErroreFile illeggibile; // why the file of the verdict kept cannot be read
    if (!cache.vale(percorso, firmware, ranges)) {
        QFile f;
        illeggibile = {};
        const bool apribile = ApriFileLettura(f, percorso, &illeggibile);
        // FileFirmwareDanneggiato keeps its own cache keyed the same way, so this costs two stat()
        // calls when nothing has changed.
        cache.tieni(percorso, firmware, ranges, apribile && !FileFirmwareDanneggiato(percorso));
    }
    // A file that is only missing gives no reason.
    if (perche && illeggibile.presente() && !illeggibile.mancante())
        *perche = illeggibile.Motivo();
    return cache.esito;
}

void SegnalaFlashIni(const QString& percorso, const ErroreFile& errore)
{
    if (!DaSegnalare(percorso, errore))
        return;
    MostraMessaggio(TestoFileNonUsato(percorso, errore,
                                      TestoTradotto("Without the flash ranges the firmware file cannot be checked: "
                                                    "no ECU passes the firmware check until the file is mended.")),
                    QStringLiteral(" Firmware "), MsgIcon::Critical, MsgButtons::Ok);
}

// ---------------------------------------------------------------- descriptors

QString DescrittoreVersStr(const QString& d)
{
    if (d.size() <= 4)
        return QStringLiteral("0000");
    // The first four descriptor digits as version text: "0412..." gives "040012". Text of 4
    // characters or fewer gives "0000".
    return d.left(2) + QStringLiteral("00") + d.mid(2, 2);
}

// The first four digits as a decimal number: "0412" gives 412.
int DescrittoreVersNum(const QString& d) { return campoNumerico(d, 0, 4, 4); }

QString DescrittoreDataStr(const QString& d)
{
    if (d.size() <= 11)
        return QStringLiteral("00000000");
    // Characters 4-5 hold the day, 6-7 the month and 8-11 the year. The result is the year's last
    // two digits, then the month, then the day.
    return d.mid(10, 2) + d.mid(6, 2) + d.mid(4, 2);
}

int DescrittoreDayNum(const QString& d) { return campoNumerico(d, 4, 2, 6); }
int DescrittoreMonthNum(const QString& d) { return campoNumerico(d, 6, 2, 8); }
int DescrittoreYearNum(const QString& d) { return campoNumerico(d, 8, 4, 12); }

QString DescrittoreParola(const QString& d, int n)
{
    if (d.size() <= 12 || n < 0)
        return QString();
    // Character 13 separates the digits from the text.
    const QStringList parole = d.mid(13).split(QLatin1Char(' '));
    // Only the first three space-separated words can come back; two spaces in a row make an empty
    // word.
    return n < parole.size() && n < 3 ? parole[n] : QString();
}

QString DescrittoreDaByte(const QByteArray& b)
{
    QString s;
    // The first six bytes become 12 upper-case hex digits, and the rest is decoded as code page
    // 1252.
    for (int k = 0; k < 6 && k < b.size(); ++k)
        s += hex2(uint8_t(b[k]));
    if (b.size() > 6)
        s += DaCp1252(b.mid(6));
    return s;
}

bool DescrittoreByteValidi(const QByteArray& b)
{
    if (b.size() < 6)
        return false;
    for (int k = 0; k < 6; ++k)
        if (bcd(uint8_t(b[k])) < 0)
            return false;
    // Bytes 2 and 3 hold the day and the month, which are range-checked. The other four bytes are
    // only checked to be packed decimal.
    const int giorno = bcd(uint8_t(b[2]));
    const int mese = bcd(uint8_t(b[3]));
    return giorno >= 1 && giorno <= 31 && mese >= 1 && mese <= 12;
}

// ---------------------------------------------------------------- link object

QString ClsComm::FirmwareEcuVersStr() const { return DescrittoreVersStr(FirmwareEcu); }
int16_t ClsComm::FirmwareEcuVersNum() const { return int16_t(DescrittoreVersNum(FirmwareEcu)); }
QString ClsComm::FirmwareEcuDataStr() const { return DescrittoreDataStr(FirmwareEcu); }
QString ClsComm::FirmwareFleVersStr() const { return DescrittoreVersStr(FirmwareFle); }
int16_t ClsComm::FirmwareFleVersNum() const { return int16_t(DescrittoreVersNum(FirmwareFle)); }
QString ClsComm::FirmwareFleDataStr() const { return DescrittoreDataStr(FirmwareFle); }
QString ClsComm::DescProgettoFle_ZBXXX() const { return DescrittoreParola(FirmwareFle, 0); }
QString ClsComm::DescProgettoFle_CLIENTE() const { return DescrittoreParola(FirmwareFle, 1); }
QString ClsComm::DescProgettoFle_CODICE() const { return DescrittoreParola(FirmwareFle, 2); }
QString ClsComm::DescProgettoEcu_ZBXXX() const { return DescrittoreParola(FirmwareEcu, 0); }
QString ClsComm::DescProgettoEcu_CLIENTE() const { return DescrittoreParola(FirmwareEcu, 1); }
QString ClsComm::DescProgettoEcu_CODICE() const { return DescrittoreParola(FirmwareEcu, 2); }
int16_t ClsComm::FirmwareEcuDayNum() const { return int16_t(DescrittoreDayNum(FirmwareEcu)); }
int16_t ClsComm::FirmwareEcuMonthNum() const { return int16_t(DescrittoreMonthNum(FirmwareEcu)); }
int16_t ClsComm::FirmwareEcuYearNum() const { return int16_t(DescrittoreYearNum(FirmwareEcu)); }
int16_t ClsComm::FirmwareFleDayNum() const { return int16_t(DescrittoreDayNum(FirmwareFle)); }
int16_t ClsComm::FirmwareFleMonthNum() const { return int16_t(DescrittoreMonthNum(FirmwareFle)); }
int16_t ClsComm::FirmwareFleYearNum() const { return int16_t(DescrittoreYearNum(FirmwareFle)); }

namespace {

QString percorsoFlashIni() { return PercorsoRoot(QStringLiteral("BIN/Flash.ini")); }

// The whole file checked against the flash ranges given; a damaged file is
// reported (once).
EsitoFirmware analizzaConRange(const QString& percorso, const QList<RangeFlash>& ranges, ClsComm& comm,
                               FileFirmware& esito)
{
    // comm.AdrFrmwarEcu is the address used when the file has no marker.
    const EsitoFirmware e = AnalizzaFileFirmware(percorso, ranges, comm.AdrFrmwarEcu, esito);
    if (e == EsitoFirmware::Danneggiato)
        SegnalaFirmwareDanneggiato(percorso, esito);
    return e;
}

// The same against the current flash ranges.
EsitoFirmware analizza(const QString& percorso, ClsComm& comm, FileFirmware& esito)
{
    QList<RangeFlash> ranges;
    // A missing firmware file and unreadable ranges both give Mancante, with no message shown.
    if (!QFile::exists(percorso))
        return EsitoFirmware::Mancante;
    if (!LeggiRangeFlash(percorsoFlashIni(), ranges))
        return EsitoFirmware::Mancante;
    return analizzaConRange(percorso, ranges, comm, esito);
}

} // namespace

bool CaricaFlashIni(ClsComm& comm)
{
    QList<RangeFlash> ranges;
    return LeggiRangeFlash(percorsoFlashIni(), ranges) && CaricaRangeFlash(ranges, comm);
}

bool CaricaRangeFlash(const QList<RangeFlash>& ranges, ClsComm& comm)
{
    try {
        if (ranges.isEmpty())
            return false;
        for (int r = 0; r < ranges.size(); ++r) {
            comm.SetBFlash(r, 0, int32_t(ranges[r].inizio));
            comm.SetBFlash(r, 1, int32_t(ranges[r].fine));
        }
        // The last end minus the first start, one less than the byte count: a single range
        // 0x1000..0x1FFF gives 0xFFF.
        comm.LargFlash = int32_t(ranges.last().fine - ranges.first().inizio);
        return true;
    } catch (...) {
        // An exception on the way gives false.
        return false;
    }
}

bool CaricaFileFirmware(const QString& percorso, ClsComm& comm)
{
    FileFirmware esito;
    return analizza(percorso, comm, esito) == EsitoFirmware::Valido && CaricaImmagineFirmware(esito, comm);
}

bool CaricaImmagineFirmware(const FileFirmware& esito, ClsComm& comm)
{
    try {
        // Set before the checks, so it changes even when the image is refused.
        comm.AdrFrmwarEcu = esito.adrFrmwarEcu;
        // The image must start at the first range in the table, and the table must already be
        // sized to hold it.
        if (esito.base != comm.BFlash(0, 0) || !comm.TableFlashDimensionata()
            || comm.TableFlashUBound() < esito.immagine.size() - 1)
            return false;
        comm.ScriviTableFlash(0, esito.immagine);
        return true;
    } catch (...) {
        return false;
    }
}

QStringList ListaIndirizziS2(const QString& percorso, ClsComm& comm)
{
    try {
        FileFirmware esito;
        if (analizza(percorso, comm, esito) != EsitoFirmware::Valido)
            return {QString()};
        comm.AdrFrmwarEcu = esito.adrFrmwarEcu;
        return esito.indirizziS2.isEmpty() ? QStringList{QString()} : esito.indirizziS2;
    } catch (...) {
        return {QString()};
    }
}

bool CercaAdrFrmwarEcu(QStringList& righe, ClsComm& comm)
{
    const int i = righe.indexOf(QStringLiteral("[AdrFrmwarEcu]"));
    if (i < 0)
        return true;
    // A marker on the first or last line has no address after it. Without a marker, the lines and
    // the address stay as they are.
    if (i == 0 || i == righe.size() - 1)
        return false;
    comm.AdrFrmwarEcu = righe[i + 1];
    // The marker, the address line and everything after them are dropped from righe.
    righe = righe.mid(0, i);
    return true;
}

bool ElaboraReadFirmware(ClsComm& comm)
{
    const QByteArray dati = GetDatiMsg(comm.InBuffer);
    // Fewer than 6 bytes refuses the reply, so the dispatcher treats it as failed.
    if (dati.size() < 6)
        return false;
    comm.FirmwareEcu = DescrittoreDaByte(dati);
    return true;
}

bool IdentitaEcuUtilizzabile(const ClsComm& comm)
{
    const QString cifre = comm.FirmwareEcu.left(12);
    if (cifre.size() < 12)
        return false;
    for (const QChar c : cifre)
        if (!c.isDigit() && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    // The 12 digits go back to bytes and are checked like a file descriptor.
    return DescrittoreByteValidi(QByteArray::fromHex(cifre.toLatin1()));
}

bool LeggiIdentitaEcu(ClsComm& comm)
{
    const QByteArray richiesta = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_FIRMWARE, QByteArray());
    // The command is tried twice before falling back to memory reads.
    if (InviaAttendi(comm, richiesta) || InviaAttendi(comm, richiesta))
        return true;

    // ECUs without that command: the descriptor digits and text from memory.
    const QByteArray cifre = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM_ZONE,
                                     QByteArray::fromHex("00FFE000") + char(6));
    const bool okCifre = InviaAttendi(comm, cifre);
    // Each entry is taken right after its own InviaAttendi, so it can only be that request's
    // reply.
    const QByteArray s = EstraiCodaRisposte();
    const QByteArray testo = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM_ZONE,
                                     QByteArray::fromHex("00FF8006") + char(32));
    const bool okTesto = InviaAttendi(comm, testo);
    const QByteArray t = EstraiCodaRisposte();
    // Only the digit read must give 6 bytes; a short text read is accepted.
    if (!okCifre || !okTesto || s.size() < 6) {
        comm.FirmwareEcu.clear();
        return false;
    }
    comm.FirmwareEcu = DescrittoreDaByte(s + t);
    return true;
}

bool LeggiFirmware(ClsComm& comm)
{
    bool identita = true;
    try {
        // With the link stopped, the ECU identity is cleared and nothing is sent; this still
        // counts as success.
        if (comm.ComState == ComFermo)
            comm.FirmwareEcu.clear();
        else
            identita = LeggiIdentitaEcu(comm);
    } catch (...) {
        comm.FirmwareEcu.clear();
        identita = false;
    }
    try {
        QList<RangeFlash> ranges;
        // The file side can fail on its own, and then the result is false even when the identity
        // was read.
        if (!LeggiRangeFlash(percorsoFlashIni(), ranges))
            return false;
        FileFirmware esito;
        const EsitoFirmware e = analizzaConRange(PercorsoFirmware(), ranges, comm, esito);
        if (!CaricaFirmwareLetto(ranges, e, esito, comm))
            return false;
    } catch (...) {
        return false;
    }
    // The identity result counts only once the file side has loaded.
    return identita;
}

bool CaricaFirmwareLetto(const QList<RangeFlash>& ranges, EsitoFirmware esito, const FileFirmware& file,
                         ClsComm& comm)
{
    try {
        if (!CaricaRangeFlash(ranges, comm))
            return false;
        // The table is sized and filled with 0xFF before the image is copied in, so a refused file
        // leaves a blank table.
        comm.RedimTableFlash(comm.LargFlash, false);
        comm.RiempiTableFlash(0xFF);
        if (esito != EsitoFirmware::Valido || !CaricaImmagineFirmware(file, comm))
            return false;
        // Up to 38 bytes at the descriptor address; positions outside the table are skipped, so d
        // may come out shorter.
        const qint64 offset = leggiHex(comm.AdrFrmwarEcu) - comm.BFlash(0, 0);
        QByteArray d;
        for (int k = 0; k < 38; ++k) {
            const qint64 i = offset + k;
            if (i >= 0 && i <= comm.TableFlashUBound())
                d.append(char(comm.TableFlash(long(i))));
        }
        comm.FirmwareFle = DescrittoreDaByte(d);
        return true;
    } catch (...) {
        return false;
    }
}
