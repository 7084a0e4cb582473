#pragma once
// The program's own texts in the layers below the windows, which cannot see
// the windows' table of own texts: written in English and looked up through
// Qt's translation under the program's own context. The windows install, with
// the language chosen, the translator that knows their other forms; without
// it (English, or no windows) the text stays as written.

#include <QCoreApplication>
#include <QString>

inline constexpr char ContestoTestiPropri[] = "VESKAR_TQL";

inline QString TestoTradotto(const char* inglese)
{
    return QCoreApplication::translate(ContestoTestiPropri, inglese);
}
