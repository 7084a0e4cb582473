/*
 * Joins relative paths onto PathRoot ("/" when it is empty), stripping leading slashes so that
 * "/LNG/a" stays under the root.
 */
#include "core/Paths.h"

#include <QDir>

QString PathRoot;

QString PercorsoRoot(const QString& relativo)
{
    QString rel = relativo;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return QDir::cleanPath(QDir(PathRoot.isEmpty() ? QStringLiteral("/") : PathRoot).filePath(rel));
}

QString PercorsoProgramma(const QString& nomeFile)
{
    return PercorsoRoot(QStringLiteral("BIN/") + nomeFile);
}
