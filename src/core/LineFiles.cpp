#include "core/LineFiles.h"

#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/GlobFunct.h"
#include "core/MessageService.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

const QString MarcatoreCodificato = QStringLiteral("VESKARTQL");

namespace {

QByteArray leggiTutto(const QString& percorso, bool* letto)
{
    *letto = false;
    if (!FileEsiste(percorso))
        return QByteArray();
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray b = f.readAll();
    *letto = f.error() == QFileDevice::NoError;
    return *letto ? b : QByteArray();
}

} // namespace

bool ScriviFileSicuro(const QString& percorso, const QByteArray& contenuto, QString* errore)
{
    QSaveFile f(percorso);
    if (f.open(QIODevice::WriteOnly) && f.write(contenuto) == contenuto.size() && f.commit())
        return true;
    if (errore)
        *errore = f.errorString();
    f.cancelWriting();
    return false;
}

QStringList RigheTesto(const QByteArray& bytes, bool ultimaVuota)
{
    QStringList out;
    const QString testo = DaCp1252(bytes);
    QString riga;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out << riga;
            riga.clear();
            if (c == QLatin1Char('\r') && i + 1 < testo.size() && testo.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            riga += c;
        }
    }
    if (ultimaVuota || !riga.isEmpty())
        out << riga;
    return out;
}

QStringList TagliaRighe(const QByteArray& bytes)
{
    QStringList out;
    if (bytes.isEmpty())
        return out;
    qsizetype da = 0;
    for (;;) {
        const qsizetype p = bytes.indexOf("\r\n", da);
        if (p < 0) {
            out.append(DaCp1252(bytes.mid(da)));
            break;
        }
        out.append(DaCp1252(bytes.mid(da, p - da)));
        da = p + 2;
    }
    return out;
}

QStringList LeggiFileRighe(const QString& percorso)
{
    bool letto = false;
    const QByteArray b = leggiTutto(percorso, &letto);
    return letto ? TagliaRighe(b) : QStringList();
}

bool DecodificaRiga(const QString& riga, QString* piana)
{
    QString inversa = riga;
    std::reverse(inversa.begin(), inversa.end());
    QByteArray bytes;
    bytes.reserve(inversa.size() / 4 + 1);
    for (qsizetype i = 0; i < inversa.size(); i += 4) {
        const QString gruppo = inversa.mid(i, 4);
        int v = 0;
        for (const QChar c : gruppo) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            v = v * 10 + (c.unicode() - '0');
        }
        const int meta = v / 2;
        if (meta > 255)
            return false;
        bytes.append(static_cast<char>(meta));
    }
    *piana = DaCp1252(bytes);
    return true;
}

QString CodificaRiga(const QString& piana)
{
    const QByteArray bytes = ACp1252(piana);
    QString out;
    out.reserve(bytes.size() * 4);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int b = static_cast<unsigned char>(bytes[i]);
        out += QStringLiteral("%1").arg(2 * b + int(i % 2), 4, 10, QLatin1Char('0'));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

QByteArray FormaCodificata(const QStringList& righe)
{
    QStringList stored;
    stored.reserve(righe.size() + 1);
    stored.append(CodificaRiga(MarcatoreCodificato));
    for (const QString& r : righe)
        stored.append(CodificaRiga(r));
    return ACp1252(stored.join(QStringLiteral("\r\n")));
}

bool IsFileCodificato(const QString& percorso)
{
    bool letto = false;
    const QStringList righe = TagliaRighe(leggiTutto(percorso, &letto));
    if (!letto)
        return false;
    waiter().processOnce();
    if (righe.isEmpty() || righe[0].isEmpty())
        return false;
    QString piana;
    return DecodificaRiga(righe[0], &piana) && piana == MarcatoreCodificato;
}

QStringList LeggiFileCodificato(const QString& percorso, bool* ok)
{
    if (ok)
        *ok = true;
    bool letto = false;
    const QStringList righe = TagliaRighe(leggiTutto(percorso, &letto));
    if (!letto)
        return QStringList();
    waiter().processOnce();
    QString piana;
    if (righe.isEmpty() || !DecodificaRiga(righe[0], &piana) || piana != MarcatoreCodificato) {
        MostraMessaggio(QStringLiteral("HEADER WRONG "), QStringLiteral("FileExist"), MsgIcon::Information,
                        MsgButtons::Ok);
        return QStringList();
    }
    QStringList out;
    out.reserve(righe.size() - 1);
    for (qsizetype i = 1; i < righe.size(); ++i) {
        if (!DecodificaRiga(righe[i], &piana)) {
            if (ok)
                *ok = false;
            return QStringList();
        }
        out.append(piana);
    }
    return out;
}

RigheConfigurazione LeggiRigheConfigurazione(const QString& percorso)
{
    RigheConfigurazione r;
    if (!FileEsiste(percorso))
        return r;
    r.esiste = true;
    if (IsFileCodificato(percorso))
        r.righe = LeggiFileCodificato(percorso, &r.ok);
    else
        r.righe = LeggiFileRighe(percorso);
    return r;
}
