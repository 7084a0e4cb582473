#pragma once
// The Expert window opened from the main window's button and unlocked to its
// second level (where the RUN/SLAVE switch is), as an installer does it:
// the password typed and Return released.

#include "core/ScaleSettings.h"
#include "mainwindow/FrmZB316.h"
#include "service/FrmSetExpert.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

inline QPointer<FrmSetExpert> ApriExpertSecondoLivello(FrmZB316* w)
{
    PassWord01 = QStringLiteral("x");
    w->CmdExpert->click();
    QPointer<FrmSetExpert> expert = w->findChild<FrmSetExpert*>();
    if (expert) {
        expert->TxtPw->setText(QStringLiteral("x"));
        QTest::keyRelease(expert->TxtPw, Qt::Key_Return);
    }
    return expert;
}
