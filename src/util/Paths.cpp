#include "util/Paths.h"

#include <QDir>

QString PathRoot;

namespace {

// A relative path of plain names ("BIN/Handle.ini"): no empty, "." or ".."
// segment, no backslash, no separator at the end. Joined to a clean absolute
// root it is clean as it stands.
bool nomiSemplici(QStringView rel)
{
    if (rel.isEmpty() || rel.endsWith(u'/'))
        return false;
    qsizetype inizio = 0;
    for (qsizetype i = 0; i <= rel.size(); ++i) {
        if (i < rel.size() && rel[i] == u'\\')
            return false;
        if (i == rel.size() || rel[i] == u'/') {
            const QStringView segmento = rel.sliced(inizio, i - inizio);
            if (segmento.isEmpty() || segmento == u"." || segmento == u"..")
                return false;
            inizio = i + 1;
        }
    }
    return true;
}

} // namespace

QString PercorsoRoot(const QString& relativo)
{
    QStringView rel(relativo);
    while (rel.startsWith(u'/'))
        rel = rel.sliced(1);
    // The root cleaned once for as long as it stays the same: the link files
    // are looked up at every opening and closing of the port.
    thread_local bool vista = false;
    thread_local QString radiceVista;
    thread_local QString radicePulita;
    if (!vista || radiceVista != PathRoot) {
        vista = true;
        radiceVista = PathRoot;
        radicePulita = QDir::cleanPath(PathRoot.isEmpty() ? QStringLiteral("/") : PathRoot);
    }
    if (radicePulita.startsWith(u'/') && nomiSemplici(rel)) {
        QString percorso;
        percorso.reserve(radicePulita.size() + 1 + rel.size());
        percorso.append(radicePulita);
        if (!percorso.endsWith(u'/'))
            percorso.append(u'/');
        percorso.append(rel);
        return percorso;
    }
    return QDir::cleanPath(QDir(PathRoot.isEmpty() ? QStringLiteral("/") : PathRoot).filePath(rel.toString()));
}

QString PercorsoProgramma(const QString& nomeFile)
{
    return PercorsoRoot(QStringLiteral("BIN/") + nomeFile);
}
