/*
 * Walks a window's widget tree depth first and collects, for each parent, the faults among its
 * visible named children: a rectangle leaving the parent's own rectangle, a pair of siblings whose
 * rectangles intersect, and a text that needs more room than its control has. DifettiGeometria
 * starts the walk. Visita checks one parent's controls against each other, then descends into each
 * visible child except compound inputs. TestoTagliato measures one control's text at the control's
 * own font. Exemptions come from the RegoleGeometria sets, matched by object name, and the faults
 * gather in one list in the order found.
 */
#include "support/GeometriaControlli.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QWidget>

namespace {

// A widget counts as a control only when it has an object name that does not start with "qt_";
// unnamed widgets are still walked into but never checked themselves.
bool Controllo(const QWidget* w)
{
    const QString nome = w->objectName();
    return !nome.isEmpty() && !nome.startsWith(QLatin1String("qt_"));
}

QString Nome(const QWidget* w)
{
    return w->objectName();
}

// The key looked up in sovrapposizioniAmmesse; the caller tries both orders, so "a|b" and "b|a"
// excuse the same pair.
QString Coppia(const QString& a, const QString& b)
{
    return a + QLatin1Char('|') + b;
}

// Drops each single '&' mnemonic marker and keeps the first of a doubled pair: "&Save" becomes
// "Save" and "A&&B" becomes "A&B", because the lookahead refuses an '&' that is followed by
// another.
QString Testo(const QString& t)
{
    QString s = t;
    s.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return s;
}

// A text cut by its control ("" when it fits or is not one the check knows).
QString TestoTagliato(const QWidget* w)
{
    // Every width and height is measured at the widget's own font, so a control given a larger
    // font is checked at that size.
    const QFontMetrics fm = w->fontMetrics();
    // Gives a message only when the needed size exceeds the available one; equal sizes pass.
    auto difetto = [&](const QString& testo, int serve, int ha) {
        return serve > ha ? QStringLiteral("%1: text \"%2\" needs %3 px, has %4")
                                .arg(Nome(w), testo)
                                .arg(serve)
                                .arg(ha)
                          : QString();
    };
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // Empty, word-wrapped and rich-text labels (any '<' in the text) are skipped, since their
        // needed size is not a plain line's advance.
        if (l->text().isEmpty() || l->wordWrap() || l->text().contains(QLatin1Char('<')))
            return {};
        const QString t = l->text();
        // The margin counts on both sides; a negative indent, the label's default, adds nothing.
        const int m = 2 * l->margin() + (l->indent() > 0 ? l->indent() : 0);
        const QSize serve = fm.size(0, t); // the longest line; every line's height
        if (QString d = difetto(t, serve.width() + m, l->contentsRect().width()); !d.isEmpty())
            return d;
        // Height is checked only after the width passes, so a label too small both ways reports
        // just the width.
        if (serve.height() > l->contentsRect().height())
            return QStringLiteral("%1: text \"%2\" needs %3 px of height, has %4")
                .arg(Nome(w), t)
                .arg(serve.height())
                .arg(l->contentsRect().height());
        return {};
    }
    // Check boxes and radio buttons compare their own size hint, which includes the indicator,
    // against their actual width.
    if (auto* c = qobject_cast<const QCheckBox*>(w); c && !c->text().isEmpty())
        return difetto(Testo(c->text()), c->sizeHint().width(), c->width());
    if (auto* r = qobject_cast<const QRadioButton*>(w); r && !r->text().isEmpty())
        return difetto(Testo(r->text()), r->sizeHint().width(), r->width());
    if (auto* b = qobject_cast<const QPushButton*>(w); b && !b->text().isEmpty()) {
        const QString t = Testo(b->text());
        // An icon adds its width plus 4 px, and 8 px are allowed for the frame: a 60 px text with
        // a 16 px icon needs 60 + 20 + 8 = 88 px.
        const int icona = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return difetto(t, fm.horizontalAdvance(t) + icona + 8, b->width());
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty()) {
        const QString t = Testo(g->title());
        return difetto(t, fm.horizontalAdvance(t) + 8, g->width());
    }
    if (auto* c = qobject_cast<const QComboBox*>(w); c && !c->currentText().isEmpty()) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.editable = c->isEditable();
        o.currentText = c->currentText();
        // The room for a combo's text is the edit field the style lays out inside it, not the
        // whole widget, so the arrow and frame are left out.
        const QRect campo = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        return difetto(c->currentText(), fm.horizontalAdvance(c->currentText()), campo.width());
    }
    return {};
}

void Visita(QWidget* genitore, const RegoleGeometria& regole, QStringList& difetti)
{
    // Only non-window children are gathered: a child that is its own window is not placed inside
    // this parent.
    QList<QWidget*> figli;
    for (QObject* o : genitore->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        // Pages of a stack other than the current one are not on the screen.
        if (auto* pila = qobject_cast<QStackedWidget*>(genitore); pila && pila->currentWidget() != w)
            continue;
        // isHidden tests the widget's own hidden flag, so the children of a window not yet shown
        // are still checked.
        if (!w->isHidden())
            figli << w;
    }
    QList<QWidget*> controlli;
    for (QWidget* w : figli)
        if (Controllo(w))
            controlli << w;
    // The parent's rectangle in its own coordinates, which are the coordinates its children's
    // geometries use.
    const QRect dentro = genitore->rect();
    for (int i = 0; i < controlli.size(); ++i) {
        QWidget* a = controlli[i];
        const QRect ga = a->geometry();
        // A zero-area control is neither bounded by its parent nor compared against siblings.
        if (ga.isEmpty())
            continue;
        if (!dentro.contains(ga) && !regole.fuoriAmmessi.contains(Nome(a)))
            difetti << QStringLiteral("%1 (%2,%3 %4x%5) reaches out of %6 (%7x%8)")
                           .arg(Nome(a))
                           .arg(ga.x())
                           .arg(ga.y())
                           .arg(ga.width())
                           .arg(ga.height())
                           .arg(Nome(genitore))
                           .arg(dentro.width())
                           .arg(dentro.height());
        // Each unordered pair is tested once, starting from the index after i.
        for (int j = i + 1; j < controlli.size(); ++j) {
            QWidget* b = controlli[j];
            const QRect gb = b->geometry();
            if (gb.isEmpty() || !ga.intersects(gb))
                continue;
            if (regole.sovrapposizioniAmmesse.contains(Coppia(Nome(a), Nome(b))) ||
                regole.sovrapposizioniAmmesse.contains(Coppia(Nome(b), Nome(a))))
                continue;
            // A frame in cornici excuses only a sibling wholly inside it; a sibling straddling its
            // edge is still reported.
            if ((regole.cornici.contains(Nome(a)) && ga.contains(gb)) ||
                (regole.cornici.contains(Nome(b)) && gb.contains(ga)))
                continue;
            const QRect x = ga.intersected(gb);
            difetti << QStringLiteral("%1 and %2 overlap by %3x%4 in %5")
                           .arg(Nome(a), Nome(b))
                           .arg(x.width())
                           .arg(x.height())
                           .arg(Nome(genitore));
        }
        if (regole.testi) {
            if (QString t = TestoTagliato(a); !t.isEmpty())
                difetti << t;
        }
    }
    // Recursion passes through every visible child, named or not, so named controls inside unnamed
    // containers are still reached, each checked against its direct parent.
    for (QWidget* w : figli) {
        // The inner parts of compound controls are their own business.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QTabBar*>(w) &&
            !qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QLineEdit*>(w))
            Visita(w, regole, difetti);
    }
}

} // namespace

QStringList DifettiGeometria(QWidget* finestra, const RegoleGeometria& regole)
{
    QStringList difetti;
    // A null window yields an empty list.
    if (finestra)
        Visita(finestra, regole, difetti);
    return difetti;
}
