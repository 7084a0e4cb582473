// The window check of the layout tests: what it reports and what it lets be.

#include "support/GeometriaControlli.h"
#include "support/GuiApp.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(GeometriaControlli, ReportsOverlapsOverhangsAndCutTexts)
{
    guiApp();
    struct Caso {
        const char* nome;
        std::function<void(QWidget&)> prepara;
        RegoleGeometria regole;
        const char* atteso; // a piece of the only fault, "" for none
    };
    // Each label is parented to g, so it is deleted with the case's window; the default text "x"
    // is short enough that no text fault comes from it.
    auto etichetta = [](QWidget* g, const char* nome, QRect r, const char* testo = "x") {
        auto* l = new QLabel(QString::fromLatin1(testo), g);
        l->setObjectName(QString::fromLatin1(nome));
        l->setGeometry(r);
        return l;
    };
    // Worked faults: a spans x 0..50 and b starts at 49, so they share 1x20 pixels; a at 90 with
    // width 20 runs 10 pixels past the 100-wide frame, giving 10x20. The first rule field names
    // pairs allowed to overlap, the second names frames drawn behind, the third names controls
    // allowed out, and the fourth turns text checks on.
    const Caso casi[] = {
        {"apart", [&](QWidget& f) { etichetta(&f, "a", {0, 0, 50, 20}); etichetta(&f, "b", {50, 0, 50, 20}); }, {}, ""},
        {"overlap", [&](QWidget& f) { etichetta(&f, "a", {0, 0, 50, 20}); etichetta(&f, "b", {49, 0, 50, 20}); }, {},
         "a and b overlap by 1x20"},
        {"overlap allowed",
         [&](QWidget& f) { etichetta(&f, "a", {0, 0, 50, 20}); etichetta(&f, "b", {40, 0, 50, 20}); },
         {{QStringLiteral("b|a")}, {}, {}, true}, ""},
        {"inside a frame drawn behind it",
         [&](QWidget& f) { etichetta(&f, "cornice", {0, 0, 100, 50}); etichetta(&f, "a", {10, 10, 20, 20}); },
         {{}, {QStringLiteral("cornice")}, {}, true}, ""},
        {"across a frame drawn behind it",
         [&](QWidget& f) { etichetta(&f, "cornice", {0, 0, 100, 50}); etichetta(&f, "a", {90, 10, 20, 20}); },
         {{}, {QStringLiteral("cornice")}, {}, true}, "cornice and a overlap by 10x20"},
        {"hidden control",
         [&](QWidget& f) { etichetta(&f, "a", {0, 0, 50, 20}); etichetta(&f, "b", {10, 0, 50, 20})->hide(); }, {}, ""},
        {"unnamed part", [&](QWidget& f) { etichetta(&f, "a", {0, 0, 50, 20}); etichetta(&f, "", {10, 0, 50, 20}); }, {},
         ""},
        {"out of its frame",
         [&](QWidget& f) {
             // The group box is 100 wide, so a label at 60 with width 50 ends at 110 and reaches
             // out of it.
             auto* g = new QGroupBox(&f);
             g->setObjectName(QStringLiteral("g"));
             g->setGeometry(0, 0, 100, 100);
             etichetta(g, "a", {60, 10, 50, 20});
         },
         {}, "a (60,10 50x20) reaches out of g"},
        {"out allowed", [&](QWidget& f) { etichetta(&f, "a", {-1, 0, 50, 20}); }, {{}, {}, {QStringLiteral("a")}, true}, ""},
        {"cut caption", [&](QWidget& f) { etichetta(&f, "a", {0, 0, 20, 20}, "A long caption"); }, {},
         "a: text \"A long caption\""},
        {"cut button text",
         [&](QWidget& f) {
             // The report quotes the text without the mnemonic ampersand.
             auto* b = new QPushButton(QStringLiteral("&Configurazione"), &f);
             b->setObjectName(QStringLiteral("b"));
             b->setGeometry(0, 0, 40, 24);
         },
         {}, "b: text \"Configurazione\""},
        {"texts not checked", [&](QWidget& f) { etichetta(&f, "a", {0, 0, 20, 20}, "A long caption"); },
         {{}, {}, {}, false}, ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each case gets a fresh window, so controls from one case never meet another's.
        QWidget finestra;
        finestra.resize(300, 200);
        c.prepara(finestra);
        const QStringList d = DifettiGeometria(&finestra, c.regole);
        // An empty expected piece means the check must report nothing.
        if (QString::fromLatin1(c.atteso).isEmpty()) {
            EXPECT_TRUE(d.isEmpty()) << d.join(QLatin1Char('\n')).toStdString();
        } else {
            // The ASSERT ends the test when the count is wrong, so d[0] below is only read when
            // exactly one fault was reported.
            ASSERT_EQ(d.size(), 1) << d.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(d[0].contains(QString::fromLatin1(c.atteso))) << d[0].toStdString();
        }
    }
}

} // namespace
