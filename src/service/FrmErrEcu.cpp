#include "service/FrmErrEcu.h"

#include <QVBoxLayout>
#include <QLabel>

FrmErrEcu::FrmErrEcu(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmErrEcu"));
    setWindowTitle(QStringLiteral("ECU"));
    auto* lay = new QVBoxLayout(this);
    auto* l = new QLabel(this);
    l->setObjectName(QStringLiteral("LstErrori"));
    lay->addWidget(l);
    resize(420, 300);
}
