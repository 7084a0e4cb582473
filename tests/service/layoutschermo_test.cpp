// Expert layout files that would leave a level of the unlocked page not
// wholly in sight: the window beyond the screen's available area, a control
// beyond its frame, negative, of no size, or every control of a level
// hidden. Each such file is refused and said in one box naming the file and
// the control, the page keeping its own layout; a file that keeps everything
// in sight is taken. Each level is opened with its password and looked at.

#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "service/FrmSetExpert.h"
#include "service/LayoutExpert.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct LayoutSchermo : ::testing::Test {
    BancoLink banco;
    QPointer<FrmSetExpert> f;

    void SetUp() override
    {
        guiApp();
        banco.radice.caricaDizionario();
        ObjComm = &banco.comm;
        PassWord00 = QStringLiteral("alfa 1");
        PassWord01 = QStringLiteral("Beta-2");
    }
    void TearDown() override
    {
        delete f;
        ObjComm = nullptr;
        PassWord00.clear();
        PassWord01.clear();
    }
    void apri()
    {
        delete f;
        f = new FrmSetExpert(nullptr);
        f->show();
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(f, &e);
    }
    void sblocca(int livello)
    {
        f->TxtPw->setText(livello == 1 ? PassWord00 : PassWord01);
        QTest::keyRelease(f->TxtPw, Qt::Key_Return);
        ASSERT_EQ(f->Livello(), livello);
    }
    static QByteArray file(const QByteArray& controllo, const QByteArray& proprieta, const QByteArray& valore)
    {
        return "[Sessione pagina Expert]\r\n[Name]\r\n" + controllo + "\r\n[Index]\r\n0\r\n" + proprieta + "\r\n"
               + valore + "\r\n[EndName]\r\n[Fine pagina Expert]\r\n";
    }
    // The level's window is within the available area of its screen, and
    // every control it shows lies inside its frame, large enough to be seen.
    void tuttoInVista()
    {
        const QRect disponibile = f->screen()->availableGeometry();
        EXPECT_TRUE(disponibile.contains(f->frameGeometry()))
            << f->frameGeometry().y() << " " << f->frameGeometry().height();
        int mostrati = 0;
        for (const QWidget* w : f->Controlli()) {
            if (!w->isVisibleTo(f))
                continue;
            SCOPED_TRACE(w->objectName().toStdString());
            const QWidget* p = w->parentWidget();
            EXPECT_TRUE(QRect(QPoint(0, 0), p->size()).contains(w->geometry()));
            EXPECT_GE(w->width(), MinimoIndispensabile);
            EXPECT_GE(w->height(), MinimoIndispensabile);
            if (!qobject_cast<const QGroupBox*>(w) && f->FrmExp->isAncestorOf(w))
                ++mostrati;
        }
        EXPECT_GT(mostrati, 0);
    }
};

TEST_F(LayoutSchermo, ALayoutThatWouldStrandALevelIsRefusedAndSaid)
{
    const QRect disponibile = QGuiApplication::primaryScreen()->availableGeometry();
    const QByteArray oltreLargo = QByteArray::number((disponibile.width() + 10) * 15);
    const QByteArray oltreAlto = QByteArray::number((disponibile.height() + 10) * 15);
    struct Caso {
        const char* nome;
        QByteArray contenuto;
        QString controllo; // named in the box
    };
    // A whole level hidden: every control of the first level's frame.
    QByteArray livelloNascosto = "[Sessione pagina Expert]\r\n";
    {
        apri();
        for (const QWidget* w : f->Controlli())
            if (w->parentWidget() == f->FrmExp)
                livelloNascosto += "[Name]\r\n" + w->objectName().toLatin1() + "\r\n[Index]\r\n0\r\n[Visible]\r\nFalse\r\n[EndName]\r\n";
        livelloNascosto += "[Fine pagina Expert]\r\n";
    }
    const Caso casi[] = {
        // The first level's frame: its window grows or moves with it.
        {"frame 22500 twips down", file("FrmExp", "[Top]", "22500"), "FrmExp"},
        {"frame 375000 twips down", file("FrmExp", "[Top]", "375000"), "FrmExp"},
        {"frame 375000 twips right", file("FrmExp", "[Left]", "375000"), "FrmExp"},
        {"frame wider than the screen", file("FrmExp", "[Width]", oltreLargo), "FrmExp"},
        {"frame taller than the screen", file("FrmExp", "[Height]", oltreAlto), "FrmExp"},
        {"frame to the left of its window", file("FrmExp", "[Left]", "-600"), "FrmExp"},
        {"frame above its window", file("FrmExp", "[Top]", "-600"), "FrmExp"},
        {"frame of no width", file("FrmExp", "[Width]", "0"), "FrmExp"},
        {"frame of no height", file("FrmExp", "[Height]", "0"), "FrmExp"},
        {"second frame below its window", file("FrmTrueExpert", "[Top]", "22500"), "FrmTrueExpert"},
        {"second frame shown at the first level", file("FrmTrueExpert", "[Visible]", "True"), "FrmTrueExpert"},
        // A control: beyond the screen, negative, of no size, beyond its frame.
        {"control beyond the screen", file("CmbBadBit", "[Left]", oltreLargo), "CmbBadBit"},
        {"control far down", file("CmbBadBit", "[Top]", "375000"), "CmbBadBit"},
        {"control to the left of its frame", file("CmbBadBit", "[Left]", "-300"), "CmbBadBit"},
        {"control above its frame", file("LblTempSens", "[Top]", "-300"), "LblTempSens"},
        {"control of no width", file("CmbBadBit", "[Width]", "0"), "CmbBadBit"},
        {"control of no height", file("ChkAbilComp", "[Height]", "0"), "ChkAbilComp"},
        {"control wider than its frame", file("LblTempSens", "[Width]", "9000"), "LblTempSens"},
        {"second-level control of no width", file("CmdChangeStatoEcu", "[Width]", "0"), "CmdChangeStatoEcu"},
        {"second-level control beyond its frame", file("Txtsoh_Tfra_Comm", "[Left]", "6000"), "Txtsoh_Tfra_Comm"},
        {"hidden control moved beyond its frame", file("CmbBadBit", "[Visible]", "False\r\n[Left]\r\n99999"),
         "CmbBadBit"},
        {"password label beyond the window", file("LblPw", "[Left]", oltreLargo), "LblPw"},
        {"every first-level control hidden", livelloNascosto, "FrmExp"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        banco.radice.write("LNG/exp.cfg", c.contenuto);
        banco.caselle.boxes.clear();
        apri();
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        const QString& testo = banco.caselle.boxes[0].text;
        EXPECT_TRUE(testo.contains(QStringLiteral("exp.cfg"))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(c.controllo))))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("The page keeps its own layout."))) << testo.toStdString();
        // The page opens with its own layout at both levels.
        sblocca(1);
        tuttoInVista();
        sblocca(2);
        tuttoInVista();
        EXPECT_EQ(banco.caselle.boxes.size(), 1u); // said once per window
    }
}

// A layout that moves, resizes and hides within the screen and the frames is
// taken, and each level opens with it, in sight.
TEST_F(LayoutSchermo, ALayoutThatKeepsEverythingInSightIsTaken)
{
    banco.radice.write("LNG/exp.cfg", "[Sessione pagina Expert]\r\n"
                                      "[Name]\r\nFrmExp\r\n[Index]\r\n0\r\n[Height]\r\n5100\r\n[EndName]\r\n"
                                      "[Name]\r\nCmbBadBit\r\n[Index]\r\n0\r\n[Visible]\r\nFalse\r\n[EndName]\r\n"
                                      "[Name]\r\nLblTempSens\r\n[Index]\r\n0\r\n[Top]\r\n300\r\n[Width]\r\n1500\r\n"
                                      "[EndName]\r\n"
                                      "[Fine pagina Expert]\r\n");
    apri();
    EXPECT_TRUE(banco.caselle.boxes.empty());
    sblocca(1);
    EXPECT_EQ(f->FrmExp->height(), 340);
    EXPECT_EQ(f->LblTempSens->y(), 20);
    EXPECT_TRUE(f->CmbBadBit->isHidden());
    tuttoInVista();
    sblocca(2);
    EXPECT_FALSE(f->CmbBadBit->isHidden());
    tuttoInVista();
    EXPECT_TRUE(banco.caselle.boxes.empty());
}

// The refusal is said in the language in use.
TEST_F(LayoutSchermo, TheRefusalIsSaidInItalian)
{
    banco.radice.write("LNG/exp.cfg", file("FrmExp", "[Top]", "22500"));
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
    apri();
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(
        QStringLiteral("non viene usato: al livello 1 metterebbe il controllo FrmExp fuori dallo schermo.")))
        << banco.caselle.boxes[0].text.toStdString();
}

} // namespace
