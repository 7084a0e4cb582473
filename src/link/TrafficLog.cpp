#include "link/TrafficLog.h"

#include "link/Frames.h"
#include "util/Clock.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Unbuffered: every line goes to the file with the write that carries it.
std::unique_ptr<QFile> logFile;
// The file's length after the last entry written whole.
qint64 lunghezzaLog = 0;
GuastoLogRxTx guastoLog;
// Why the last opening failed (empty: the log is open, or closed on
// purpose), and whether that opening was to start the log anew.
QString erroreApertura;
bool aperturaNuova = false;
QString erroreRotazione;
// Not before this time (microseconds) does RiprendiLogRxTx try again.
double prossimaRipresa = 0;
// The time of the entry being written (-1: a header line, which has none).
qint64 msRiga = -1;

ScritturaLogRxTx& scrittura()
{
    static ScritturaLogRxTx f;
    return f;
}

qint64 scriviSuFile(QFile& f, const char* dati, qint64 n, QString* errore)
{
    if (scrittura())
        return scrittura()(f, dati, n, errore);
    qint64 scritti = f.write(dati, n);
    // A write cut short (the disk filled within it) says no reason: the
    // rest, tried again, fails with the system's.
    while (scritti >= 0 && scritti < n) {
        const qint64 altri = f.write(dati + scritti, n - scritti);
        if (altri <= 0)
            break;
        scritti += altri;
    }
    if (scritti != n)
        *errore = f.errorString();
    return scritti;
}

void apriLog(std::unique_ptr<QFile> f)
{
    logFile = std::move(f);
    lunghezzaLog = logFile->size();
    guastoLog = {};
    erroreApertura.clear();
}

bool aperturaFallita(const QFile& f, bool nuova)
{
    erroreApertura = f.errorString().isEmpty() ? QStringLiteral("cannot open") : f.errorString();
    aperturaNuova = nuova;
    prossimaRipresa = TempoMicrosecondi() + IntervalloRipresaLogRxTx_us;
    return false;
}

// The bytes of the entry being written: kept between entries, so that once
// it has grown to the longest entry a line costs no allocation.
QByteArray& bufferRiga()
{
    thread_local QByteArray riga;
    return riga;
}

void apriQuotata(QByteArray& riga)
{
    riga.append('"');
}

void chiudiQuotata(QByteArray& riga)
{
    riga.append("\"\r\n");
}

// Writes the entry in one call; the buffer is emptied, its room kept. The
// first write that fails is kept, its part of an entry cut off again, and
// nothing more is written: the file never holds a gap or half a line.
void scrivi(QByteArray& riga)
{
    if (logFile && !guastoLog.guasto) {
        QString errore;
        if (scriviSuFile(*logFile, riga.constData(), riga.size(), &errore) == riga.size()) {
            lunghezzaLog += riga.size();
            if (msRiga >= 0)
                guastoLog.ultimoMs = msRiga;
        } else {
            guastoLog.guasto = true;
            guastoLog.errore = errore.isEmpty() ? QStringLiteral("write error") : errore;
            logFile->resize(lunghezzaLog);
            prossimaRipresa = TempoMicrosecondi() + IntervalloRipresaLogRxTx_us;
        }
    }
    msRiga = -1;
    riga.resize(0);
}

void scriviQuotata(const QString& testo)
{
    if (!logFile)
        return;
    QByteArray& riga = bufferRiga();
    apriQuotata(riga);
    AggiungiCp1252(riga, testo);
    chiudiQuotata(riga);
    scrivi(riga);
}

// The value of a run of hex digits; -1 when any is not a digit or the run is
// empty.
int hexNumero(QStringView s)
{
    if (s.isEmpty())
        return -1;
    int v = 0;
    for (QChar c : s) {
        const int d = ValoreCifraHex(c);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

bool ApriLogRxTx()
{
    ChiudiLogRxTx();
    const QString attuale = PercorsoRoot(QStringLiteral("BIN/RxTx.TXT"));
    const QString ultimo = PercorsoRoot(QStringLiteral("BIN/RxTx_Last.TXT"));
    // The previous log takes the place of the last one in one rename: it is
    // never lost, and when the rename fails it stays where it was and the new
    // entries follow it. Only a file is moved (a folder in its place stays,
    // and the log then cannot be opened).
    erroreRotazione.clear();
    if (QFileInfo(attuale).isFile()
        && std::rename(QFile::encodeName(attuale).constData(), QFile::encodeName(ultimo).constData()) != 0)
        erroreRotazione = qt_error_string(errno);
    auto f = std::make_unique<QFile>(attuale);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return aperturaFallita(*f, true);
    apriLog(std::move(f));
    // A log left in place but empty holds nothing from before.
    if (lunghezzaLog == 0)
        erroreRotazione.clear();
    return true;
}

bool RiapriLogRxTx()
{
    if (logFile)
        return true;
    auto f = std::make_unique<QFile>(PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")));
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return aperturaFallita(*f, false);
    apriLog(std::move(f));
    return true;
}

void ChiudiLogRxTx()
{
    if (logFile) {
        logFile->close();
        logFile.reset();
    }
    erroreApertura.clear();
}

QString ErroreRotazioneLogRxTx()
{
    return erroreRotazione;
}

QString LogRxTxNonScritto()
{
    if (!logFile)
        return erroreApertura;
    return guastoLog.guasto ? guastoLog.errore : QString();
}

bool RiprendiLogRxTx(const std::function<QString()>& intestazione)
{
    if (LogRxTxNonScritto().isEmpty())
        return logFile != nullptr;
    if (TempoMicrosecondi() < prossimaRipresa)
        return false;
    prossimaRipresa = TempoMicrosecondi() + IntervalloRipresaLogRxTx_us;
    const bool nuova = !logFile && aperturaNuova;
    ChiudiLogRxTx();
    if (!(nuova ? ApriLogRxTx() : RiapriLogRxTx()))
        return false;
    if (intestazione)
        ScriviRigaLogRxTx(intestazione());
    return !guastoLog.guasto;
}

bool LogRxTxAperto()
{
    return logFile != nullptr;
}

GuastoLogRxTx GuastoScritturaLogRxTx()
{
    return guastoLog;
}

void setScritturaLogRxTx(ScritturaLogRxTx f)
{
    scrittura() = std::move(f);
}

void ScriviRigaLogRxTx(const QString& testo)
{
    scriviQuotata(testo);
}

void ScriviNumeroLogRxTx(double valore)
{
    if (!logFile)
        return;
    QString testo = NumeroSistemaToString(valore);
    if (!testo.startsWith(QLatin1Char('-')))
        testo.prepend(QLatin1Char(' '));
    QByteArray& riga = bufferRiga();
    AggiungiCp1252(riga, testo);
    riga.append(" \r\n");
    scrivi(riga);
}

namespace {

// The command-name line of a request, its name in Windows-1252 made once
// per code.
void aggiungiNomeComando(QByteArray& riga, uint8_t cmd)
{
    thread_local std::array<QByteArray, 256> nomi;
    QByteArray& nome = nomi[cmd];
    if (nome.isEmpty())
        AggiungiCp1252(nome, NomeComando(cmd));
    apriQuotata(riga);
    riga.append(nome);
    chiudiQuotata(riga);
}

// Time, blank and tag of an entry, after its opening quote.
void aggiungiTempoETag(QByteArray& riga, const QString& tag)
{
    const double ms = std::nearbyint(TempoMicrosecondi() / 1000.0);
    msRiga = static_cast<qint64>(ms);
    char numero[24];
    const auto fine = std::to_chars(numero, numero + sizeof numero, msRiga).ptr;
    apriQuotata(riga);
    riga.append(numero, fine - numero);
    riga.append(' ');
    AggiungiCp1252(riga, tag);
}

} // namespace

void ScriviLogRxTx(const QString& tag, const QString& dati)
{
    if (!logFile)
        return;
    // A request's command-name line and the entry go out in one write.
    QByteArray& riga = bufferRiga();
    if (hexNumero(QStringView(dati).left(2)) == HeaderRichiesta) {
        const int cmd = hexNumero(QStringView(dati).mid(6, 2));
        aggiungiNomeComando(riga, cmd < 0 ? 0 : static_cast<uint8_t>(cmd));
    }
    aggiungiTempoETag(riga, tag);
    AggiungiCp1252(riga, dati);
    chiudiQuotata(riga);
    scrivi(riga);
}

void ScriviLogRxTxFrame(const QString& tag, const QByteArray& frame)
{
    if (!logFile)
        return;
    // As ScriviLogRxTx reads the hex text: its first two digits are the
    // first byte, digits 6 and 7 the fourth (none: code 0).
    QByteArray& riga = bufferRiga();
    if (!frame.isEmpty() && static_cast<uint8_t>(frame[0]) == HeaderRichiesta)
        aggiungiNomeComando(riga, frame.size() >= 4 ? static_cast<uint8_t>(frame[3]) : 0);
    aggiungiTempoETag(riga, tag);
    static const char cifre[] = "0123456789ABCDEF";
    for (const char c : frame) {
        const auto b = static_cast<unsigned char>(c);
        riga.append(cifre[b >> 4]);
        riga.append(cifre[b & 0xF]);
    }
    chiudiQuotata(riga);
    scrivi(riga);
}
