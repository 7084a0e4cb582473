#include "mainwindow/StatoComVista.h"

#include <QLineEdit>
#include <QPalette>
#include <QStatusBar>

QColor ColoreStato(uint32_t colore, const QPalette& palette)
{
    if (colore & 0x80000000u) {
        // Only the button face is used here; other system colours take the
        // window colour.
        return (colore & 0xFF) == 15 ? palette.color(QPalette::Button) : palette.color(QPalette::Window);
    }
    return QColor(int(colore & 0xFF), int((colore >> 8) & 0xFF), int((colore >> 16) & 0xFF));
}

std::array<QLineEdit*, 3> CreaTxtStatusBar(QStatusBar* barra)
{
    std::array<QLineEdit*, 3> caselle{};
    const int larghezze[3] = {6, 1, 0};
    for (int i = 0; i < 3; ++i) {
        auto* t = new QLineEdit(barra);
        t->setObjectName(QStringLiteral("TxtStatusBar_%1").arg(i));
        t->setReadOnly(true);
        t->setFocusPolicy(Qt::NoFocus);
        if (larghezze[i] > 0)
            barra->addPermanentWidget(t, larghezze[i]);
        else {
            t->setFixedWidth(1);
            barra->addPermanentWidget(t, 0);
        }
        caselle[size_t(i)] = t;
    }
    BarraStatoCom iniziale;
    MostraBarraStato(iniziale, caselle);
    return caselle;
}

void MostraBarraStato(const BarraStatoCom& barra, const std::array<QLineEdit*, 3>& caselle)
{
    for (size_t i = 0; i < 2; ++i) {
        QLineEdit* t = caselle[i];
        if (!t)
            continue;
        const CasellaStato& c = barra.TxtStatusBar[i];
        if (t->text() != c.testo)
            t->setText(c.testo);
        QPalette p = t->palette();
        const QColor sfondo = ColoreStato(c.sfondo, t->parentWidget() ? t->parentWidget()->palette() : p);
        const QColor testo = ColoreStato(c.colore, p);
        if (p.color(QPalette::Base) != sfondo || p.color(QPalette::Text) != testo) {
            p.setColor(QPalette::Base, sfondo);
            p.setColor(QPalette::Text, testo);
            t->setPalette(p);
        }
    }
}
