#include "service/CopieAggiornamento.h"

#include "link/Frames.h"
#include "util/LineFiles.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString Estensione = QStringLiteral(".ecu");
const QString EstensioneRecord = QStringLiteral(".pending");
const QString FormatoData = QStringLiteral("yyyy-MM-dd HH:mm:ss");

constexpr int LunghezzaTabella = 384;

QString nomeSicuro(const QString& matricola)
{
    QString n;
    for (const QChar c : matricola)
        n.append(c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_'));
    return n.isEmpty() ? QStringLiteral("NOSERIAL") : n;
}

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
    std::stable_sort(l.begin(), l.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() > b.lastModified();
        return a.fileName() > b.fileName();
    });
    return l;
}

} // namespace

QString CartellaCopie() { return PercorsoRoot(QStringLiteral("BACKUP")); }

QString MatricolaCollaudo(const QByteArray& rispostaCollaudo)
{
    return QString::fromLatin1(GetDatiMsg(rispostaCollaudo)).trimmed();
}

QString MatricolaCopie(const CopieUpdate& c) { return MatricolaCollaudo(c.datiCollaudo); }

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
    voce("Serial", MatricolaCopie(c).toLatin1());
    voce("Saved", c.quando.toString(FormatoData).toLatin1());
    voce("Identity", c.identita.toLatin1().toHex().toUpper());
    voce("Block2", c.blk2.toHex().toUpper());
    voce("Block3", c.blk3.toHex().toUpper());
    voce("Block5", c.blk5.toHex().toUpper());
    voce("CorrectionTable", c.tabella.toHex().toUpper());
    voce("TestData", c.datiCollaudo.toHex().toUpper());
    return t;
}

bool CopieDaTesto(const QByteArray& testo, CopieUpdate& c)
{
    const QStringList righe = RigheTesto(testo, false);
    auto valore = [&righe](const char* chiave, bool* trovato) -> QByteArray {
        const QString k = QLatin1Char('[') + QLatin1String(chiave) + QLatin1Char(']');
        for (int i = 0; i + 1 < righe.size(); ++i)
            if (righe[i] == k) {
                *trovato = true;
                return righe[i + 1].toLatin1();
            }
        *trovato = false;
        return {};
    };
    auto esadecimale = [](const QByteArray& v, bool* ok) {
        *ok = v.size() % 2 == 0 && std::all_of(v.begin(), v.end(), [](char ch) {
                  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
              });
        return *ok ? QByteArray::fromHex(v) : QByteArray();
    };
    bool ok = true;
    CopieUpdate r;
    bool trovato = false, hex = false;
    r.quando = QDateTime::fromString(QString::fromLatin1(valore("Saved", &trovato)), FormatoData);
    ok = ok && trovato;
    r.identita = QString::fromLatin1(esadecimale(valore("Identity", &trovato), &hex));
    ok = ok && trovato && hex;
    struct Campo { const char* chiave; QByteArray* dove; int lunghezza; };
    const Campo campi[] = {
        {"Block2", &r.blk2, 14}, {"Block3", &r.blk3, 74}, {"Block5", &r.blk5, 23},
        {"CorrectionTable", &r.tabella, LunghezzaTabella}, {"TestData", &r.datiCollaudo, -1},
    };
    for (const Campo& f : campi) {
        *f.dove = esadecimale(valore(f.chiave, &trovato), &hex);
        ok = ok && trovato && hex && (f.lunghezza < 0 || f.dove->size() == f.lunghezza);
    }
    if (!ok)
        return false;
    r.valide = true;
    c = r;
    return true;
}

bool LeggiCopie(const QString& percorso, CopieUpdate& c)
{
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return CopieDaTesto(f.read(64 * 1024), c);
}

bool SalvaCopie(const CopieUpdate& c, QString* percorso, QString* errore)
{
    const QString cartella = CartellaCopie();
    if (!QDir().mkpath(cartella)) {
        if (errore)
            *errore = QStringLiteral("%1: cannot create the folder").arg(QDir::toNativeSeparators(cartella));
        return false;
    }
    const QString base = cartella + QLatin1Char('/') + nomeSicuro(MatricolaCopie(c)) + QLatin1Char('_')
        + c.quando.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString p = base + Estensione;
    for (int n = 2; QFileInfo::exists(p) || QFileInfo::exists(percorsoRecord(p)); ++n)
        p = base + QLatin1Char('_') + QString::number(n) + Estensione;
    if (!ScriviFileSicuro(p, TestoCopie(c), errore))
        return false;
    const QByteArray record = "[UpdateInProgress]\r\n" + QFileInfo(p).fileName().toLatin1() + "\r\n";
    if (!ScriviFileSicuro(percorsoRecord(p), record, errore)) {
        QFile::remove(p);
        return false;
    }
    if (percorso)
        *percorso = p;
    return true;
}

void ChiudiRecord(const QString& percorsoCopie)
{
    if (!percorsoCopie.isEmpty())
        QFile::remove(percorsoRecord(percorsoCopie));
}

QStringList CopieInSospeso()
{
    QStringList l;
    for (const QFileInfo& r : fileCartella(EstensioneRecord)) {
        QString p = r.absoluteFilePath();
        p.chop(EstensioneRecord.size());
        p += Estensione;
        if (QFileInfo::exists(p))
            l.append(p);
    }
    return l;
}

QString UltimeCopieDi(const QString& matricola)
{
    if (matricola.isEmpty())
        return {};
    for (const QFileInfo& f : fileCartella(Estensione)) {
        CopieUpdate c;
        if (LeggiCopie(f.absoluteFilePath(), c) && MatricolaCopie(c) == matricola)
            return f.absoluteFilePath();
    }
    return {};
}
