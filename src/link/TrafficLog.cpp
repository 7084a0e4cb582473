#include "link/TrafficLog.h"

#include "core/GlobFunct.h"
#include "core/NumeroSistema.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/Paths.h"
#include "link/Frames.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Unbuffered: every line goes to the file with the write that carries it.
std::unique_ptr<QFile> logFile;

void scriviQuotata(const QString& testo)
{
    if (!logFile)
        return;
    QByteArray riga;
    riga.reserve(testo.size() + 4);
    riga.append('"');
    riga.append(ACp1252(testo));
    riga.append("\"\r\n");
    if (logFile->write(riga) == riga.size())
        logFile->flush();
}

// The value of a run of hex digits; -1 when any is not a digit or the run is
// empty.
int hexNumero(const QString& s)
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
    if (QFileInfo::exists(attuale)) {
        // Copy beside the target, then rename over it, then drop the old log:
        // a failed copy keeps the previous log where it was.
        const QString temp = ultimo + QStringLiteral(".tmp");
        QFile::remove(temp);
        if (QFile::copy(attuale, temp)
            && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(ultimo).constData()) == 0)
            QFile::remove(attuale);
        else
            QFile::remove(temp);
    }
    auto f = std::make_unique<QFile>(attuale);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    logFile = std::move(f);
    return true;
}

bool RiapriLogRxTx()
{
    if (logFile)
        return true;
    auto f = std::make_unique<QFile>(PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")));
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    logFile = std::move(f);
    return true;
}

void ChiudiLogRxTx()
{
    if (logFile) {
        logFile->close();
        logFile.reset();
    }
}

bool LogRxTxAperto()
{
    return logFile != nullptr;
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
    const QByteArray riga = ACp1252(testo) + " \r\n";
    if (logFile->write(riga) == riga.size())
        logFile->flush();
}

void ScriviLogRxTx(const QString& tag, const QString& dati)
{
    if (!logFile)
        return;
    if (hexNumero(dati.left(2)) == HeaderRichiesta) {
        const int cmd = hexNumero(dati.mid(6, 2));
        scriviQuotata(NomeComando(cmd < 0 ? 0 : static_cast<uint8_t>(cmd)));
    }
    const double ms = std::nearbyint(TempoMicrosecondi() / 1000.0);
    scriviQuotata(QString::number(static_cast<qint64>(ms)) + QLatin1Char(' ') + tag + dati);
}
