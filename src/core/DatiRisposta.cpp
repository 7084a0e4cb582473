/*
 * Strips a reply's first five bytes and its final checksum byte.
 */
#include "core/DatiRisposta.h"

QByteArray GetDatiMsg(const QByteArray& risposta)
{
    if (risposta.size() <= 5)
        return {};
    return risposta.mid(5, risposta.size() - 6);
}
