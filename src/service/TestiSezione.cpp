/*
 * Reads n consecutive dictionary entries after a section marker, in the current language, or in
 * language 0 when that index is out of range.
 */
#include "service/TestiSezione.h"

#include "util/Lingue.h"

QStringList TestiSezione(const QString& marcatore, int n)
{
    const int k = ObjLingue.CercaSezione(marcatore);
    int l = ObjLingue.IdLingua();
    if (l < 0 || l > ObjLingue.UboundLingue())
        l = 0;
    QStringList testi;
    for (int i = 1; i <= n; ++i)
        testi.append(ObjLingue.VoceDizionario(l, k + i));
    return testi;
}
