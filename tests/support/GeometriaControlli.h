#pragma once
// What an installer trips on in a laid-out window, found from the controls'
// rectangles and texts (no pixels): two sibling controls that overlap, a
// control that reaches out of its frame or window, a caption or button text
// wider than its control at its font.
//
// Controls are the named child widgets (the windows name the controls they
// lay out); the inner parts of compound widgets ("qt_" names, unnamed
// widgets), hidden controls and the pages of a stack other than the current
// one are left out: show first what a state of the window may show.

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

struct RegoleGeometria {
    // Pairs of sibling names meant to overlap ("a|b", either order): a frame
    // drawn around a picture, a panel in front of its background button.
    QSet<QString> sovrapposizioniAmmesse;
    // Frames and backgrounds drawn behind sibling controls: a sibling lying
    // wholly inside one of them is grouped by it, not overlapped.
    QSet<QString> cornici;
    // Controls meant to reach out of their parent (a strip that overhangs the
    // window's edges).
    QSet<QString> fuoriAmmessi;
    // Controls whose text is checked as well as their place.
    bool testi = true;
};

// One line per fault found, naming the controls ("" when none).
QStringList DifettiGeometria(QWidget* finestra, const RegoleGeometria& regole = {});
