// The Expert page's layout file: which settings a file asks for, and how a
// control takes a value.

#include "service/LayoutExpert.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using P = ProprietaLayout;

// The result's controllo field is the position of the matched entry in this list: LblA 0, TxtB 1,
// ChkC 2, CmbD 3, Opt index 0 is 4 and Opt index 1 is 5. An index of -1 marks a control outside an
// array, which any index in the file matches.
const QList<ControlloRegistro> Registro = {
    {"LblA", -1}, {"TxtB", -1}, {"ChkC", -1}, {"CmbD", -1}, {"Opt", 0}, {"Opt", 1},
};

// Builds one control block in the file's CRLF form: [Name], the name, [Index], the index, then the
// body of property markers and values. With fine false the closing [EndName] is left off, so the
// cases can test a block that runs into the next one.
QByteArray Blocco(const char* nome, const char* indice, const char* corpo, bool fine = true)
{
    return QByteArray("[Name]\r\n") + nome + "\r\n[Index]\r\n" + indice + "\r\n" + corpo
           + (fine ? "[EndName]\r\n" : "");
}
// Items count only between this opening marker and the closing marker F; blocks outside the pair
// give no settings.
const QByteArray S = "[Sessione pagina Expert]\r\n";
const QByteArray F = "[Fine pagina Expert]\r\n";

TEST(LayoutExpert, FileItemsBecomeSettingsOfNamedControls)
{
    // One reading case: a label for the failure trace, the raw file bytes, and the settings
    // expected in file order.
    struct Caso {
        const char* nome;
        QByteArray file;
        QList<ImpostazioneLayout> attese;
    };
    // In the array-index case, Opt "1" gives entry 5. "-" is not a number, so it takes the first
    // Opt entry, 4. "0.5" halves to 0, giving 4. "1.5" halves to 2, which no Opt entry has, so
    // that block adds nothing and three settings remain.
    const Caso casi[] = {
        {"no section", Blocco("LblA", "0", "[Width]\r\n100\r\n"), {}},
        {"items outside sections are ignored",
         Blocco("LblA", "0", "[Width]\r\n1\r\n") + S + Blocco("LblA", "0", "[Width]\r\n100\r\n") + F
             + Blocco("TxtB", "0", "[Top]\r\n1\r\n") + S + Blocco("TxtB", "0", "[Top]\r\n5\r\n") + F,
         {{0, P::Width, "100"}, {1, P::Top, "5"}}},
        {"no end of section: read to the end", S + Blocco("ChkC", "", "[Visible]\r\nFalse\r\n"),
         {{2, P::Visible, "False"}}},
        {"a block without its end takes the next block's properties",
         S + Blocco("LblA", "0", "[Width]\r\n10\r\n", false) + Blocco("TxtB", "0", "[Height]\r\n20\r\n"),
         {{0, P::Width, "10"}, {0, P::Height, "20"}}},
        {"names match in their own letter case only",
         S + Blocco("lbla", "0", "[Width]\r\n10\r\n") + Blocco("Nessuno", "0", "[Width]\r\n10\r\n"), {}},
        {"empty values are skipped",
         S + Blocco("LblA", "0", "[Width]\r\n\r\n[Height]\r\n   \r\n[Top]\r\n7\r\n"), {{0, P::Top, "7"}}},
        {"a comma splits a value into two items",
         S + Blocco("LblA", "0", "[Width]\r\n12,[Height]\r\n9\r\n[Left]\r\n12,5\r\n"),
         {{0, P::Width, "12"}, {0, P::Height, "9"}, {0, P::Left, "12"}}},
        {"quotes and leading blanks",
         S + Blocco("\"LblA\"", "0", "  \"[Width]\", \" 30 \"\r\n[BackColor]\r\n&HFF\r\n"),
         {{0, P::Width, "30"}, {0, P::BackColor, "&HFF"}}},
        {"last item wins, in any order",
         S + Blocco("CmbD", "x", "[Top]\r\n1\r\n[Alignment]\r\n2\r\n[Top]\r\n2\r\n"),
         {{3, P::Top, "1"}, {3, P::Alignment, "2"}, {3, P::Top, "2"}}},
        {"array index, a non-numeric index takes the first, halves to even",
         S + Blocco("Opt", "1", "[Top]\r\n1\r\n") + Blocco("Opt", "-", "[Top]\r\n2\r\n")
             + Blocco("Opt", "0.5", "[Top]\r\n3\r\n") + Blocco("Opt", "1.5", "[Top]\r\n4\r\n"),
         {{5, P::Top, "1"}, {4, P::Top, "2"}, {4, P::Top, "3"}}},
        {"any index fits a control outside an array", S + Blocco("TxtB", "1", "[Left]\r\n-30\r\n"),
         {{1, P::Left, "-30"}}},
        {"a block head cut by the end of the file", S + "[Name]\r\nLblA\r\n[Index]", {}},
        {"a property marker last", S + "[Name]\r\nLblA\r\n[Index]\r\n0\r\n[Width]", {}},
        {"lone CR and LF end lines too", S + "[Name]\rLblA\n[Index]\r0\n[Height]\r45\r\n[EndName]", {{0, P::Height, "45"}}},
        {"any white space before a quote, as a blank, opens a quoted item",
         S + Blocco("LblA", "0", "[Top]\r\n\v\"7\"\r\n[Alignment]\r\n\f\"\r\n[Left]\r\n\v8\v\r\n"),
         {{0, P::Top, "7"}, {0, P::Left, "8"}}},
        {"binary garbage", S + QByteArray("\x00\xff\x81,\"\r\r\n[Name]\x00\r\n\"", 16) + Blocco("LblA", "\xff", "[Top]\r\n\x01\r\n"),
         {{0, P::Top, QString(QChar(1))}}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each case parses the bytes against the same Registro, so the expected control numbers
        // are positions in that list.
        const QList<ImpostazioneLayout> lette = LeggiLayoutExpert(c.file, Registro);
        // The sizes are asserted before the loop so that c.attese[k] is never read past its end
        // when fewer items were expected.
        ASSERT_EQ(lette.size(), c.attese.size());
        for (qsizetype k = 0; k < lette.size(); ++k) {
            // The streamed k names which item in the list differs when a field does not match.
            EXPECT_EQ(lette[k].controllo, c.attese[k].controllo) << k;
            EXPECT_EQ(lette[k].proprieta, c.attese[k].proprieta) << k;
            EXPECT_EQ(lette[k].valore, c.attese[k].valore) << k;
        }
    }
}

TEST(LayoutExpert, ControlsTakeOnlyValuesTheyCanHold)
{
    // Widgets can only be built once an application object exists, so it is made before any
    // control is created.
    guiApp();
    struct Caso {
        const char* tipo; // "label", "line", "check", "combo"
        P proprieta;
        const char* valore;
        // The value ApplicaProprietaLayout must return: true when the control takes the value,
        // false when it refuses it.
        bool applicata;
        std::function<bool(QWidget*)> verifica;
    };
    // Values are twips at 15 per pixel. Width 1500 becomes 100 px, and &HFF (255) becomes 17 px.
    // Top -150 becomes -10, and Left 22.5 becomes 1.5, which lands on 2. A refused value leaves
    // the starting rect 10, 20, 40, 30 as it was.
    auto geometria = [](int x, int y, int l, int a) {
        return [=](QWidget* w) { return w->geometry() == QRect(x, y, l, a); };
    };
    // Colours read as BGR: &HFF gives red and 16711680 (0xFF0000) gives blue. &H8000000F and
    // -2147483633 are the same 32-bit value, and both take the application's Button colour.
    auto sfondo = [](QColor c) { return [=](QWidget* w) { return w->palette().color(QPalette::Window) == c; }; };
    // Only the horizontal bits are compared, since each label also carries AlignVCenter.
    auto allineata = [](Qt::Alignment a) {
        return [=](QWidget* w) { return (qobject_cast<QLabel*>(w)->alignment() & Qt::AlignHorizontal_Mask) == a; };
    };
    // Read from the application palette so the expectation follows whatever style the test runs
    // under.
    const QColor faccia = QApplication::palette().color(QPalette::Button);
    const Caso casi[] = {
        {"label", P::Width, "1500", true, geometria(10, 20, 100, 30)},
        {"label", P::Width, "&HFF", true, geometria(10, 20, 17, 30)},
        {"label", P::Height, "-15", false, geometria(10, 20, 40, 30)},
        {"label", P::Width, "1e12", false, geometria(10, 20, 40, 30)},
        {"label", P::Height, "abc", false, geometria(10, 20, 40, 30)},
        {"label", P::Top, "-150", true, geometria(10, -10, 40, 30)},
        {"label", P::Left, "22.5", true, geometria(2, 20, 40, 30)},
        {"label", P::Visible, "false", true, [](QWidget* w) { return w->isHidden(); }},
        {"label", P::Visible, "0", true, [](QWidget* w) { return w->isHidden(); }},
        {"label", P::Visible, "yes", false, [](QWidget* w) { return !w->isHidden(); }},
        {"label", P::Alignment, "2", true, allineata(Qt::AlignHCenter)},
        {"label", P::Alignment, "1", true, allineata(Qt::AlignRight)},
        {"label", P::Alignment, "3", false, allineata(Qt::AlignLeft)},
        {"line", P::Alignment, "1",  true,
         [](QWidget* w) { return bool(qobject_cast<QLineEdit*>(w)->alignment() & Qt::AlignRight); }},
        {"check", P::Alignment, "1", true, [](QWidget* w) { return w->layoutDirection() == Qt::RightToLeft; }},
        {"combo", P::Alignment, "1", false, [](QWidget*) { return true; }},
        {"label", P::BackColor, "&HFF", true, sfondo(QColor(255, 0, 0))},
        {"label", P::BackColor, "16711680", true, sfondo(QColor(0, 0, 255))},
        {"label", P::BackColor, "&H8000000F", true, sfondo(faccia)},
        {"label", P::BackColor, "-2147483633", true, sfondo(faccia)},
        {"label", P::BackColor, "16777216", false, [](QWidget* w) { return !w->autoFillBackground(); }},
        {"label", P::BackColor, "1.5", false, [](QWidget* w) { return !w->autoFillBackground(); }},
        {"combo", P::ForeColor, "&HFF00", true,
         [](QWidget* w) { return w->palette().color(QPalette::Text) == QColor(0, 255, 0); }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.tipo) + " " + c.valore);
        // The control is a child of this stack window, so it is destroyed at the end of each
        // iteration and no case sees another's changes.
        QWidget finestra;
        QWidget* w = nullptr;
        const std::string tipo = c.tipo;
        // Any tipo other than label, line or check builds a combo box.
        if (tipo == "label")
            w = new QLabel(QStringLiteral("x"), &finestra);
        else if (tipo == "line")
            w = new QLineEdit(&finestra);
        else if (tipo == "check")
            w = new QCheckBox(&finestra);
        else
            w = new QComboBox(&finestra);
        // A label starts left-aligned so that a refused Alignment "3" can be seen to leave it
        // left.
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The starting rect, in pixels, that the geometry checks compare against when a value is
        // refused.
        w->setGeometry(10, 20, 40, 30);
        EXPECT_EQ(ApplicaProprietaLayout(w, c.proprieta, QString::fromLatin1(c.valore)), c.applicata);
        // This runs even when the value was refused, confirming the control kept its earlier
        // state.
        EXPECT_TRUE(c.verifica(w));
    }
}

} // namespace
