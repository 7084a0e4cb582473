/*
 * Makes the three text boxes of the status bar and copies a BarraStatoCom's box states onto them.
 * CreaTxtStatusBar adds the boxes and draws a default-constructed BarraStatoCom at once, so box 1
 * shows its starting red before the first update. MostraBarraStato is then called with the live
 * object after each Aggiorna.
 */
#include "mainwindow/StatoComVista.h"

#include "service/CasellaValore.h"
#include "service/UCtrlBar.h"

#include <QPalette>
#include <QStatusBar>

std::array<CasellaValore*, 3> CreaTxtStatusBar(QStatusBar* barra)
{
    std::array<CasellaValore*, 3> caselle{};
    // These are stretch factors for the status bar. The entry 0 marks the box that is fixed at one
    // pixel wide.
    const int larghezze[3] = {6, 1, 0};
    for (int i = 0; i < 3; ++i) {
        auto* t = new CasellaValore(barra);
        t->setObjectName(QStringLiteral("TxtStatusBar_%1").arg(i));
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

void MostraBarraStato(const BarraStatoCom& barra, const std::array<CasellaValore*, 3>& caselle)
{
    // Only boxes 0 and 1 are drawn, and a null entry is skipped.
    for (size_t i = 0; i < 2; ++i) {
        CasellaValore* t = caselle[i];
        if (!t)
            continue;
        const CasellaStato& c = barra.TxtStatusBar[i];
        if (t->text() != c.testo)
            t->setText(c.testo);
        QPalette p = t->palette();
        // The background is resolved against the parent's palette when the box has a parent, and
        // against its own palette otherwise.
        const QColor sfondo = ColoreVb(c.sfondo, t->parentWidget() ? t->parentWidget()->palette() : p);
        const QColor testo = ColoreVb(c.colore, p);
        if (p.color(QPalette::Base) != sfondo || p.color(QPalette::Text) != testo) {
            p.setColor(QPalette::Base, sfondo);
            p.setColor(QPalette::Text, testo);
            t->setPalette(p);
        }
    }
}
