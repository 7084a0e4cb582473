#include "service/FrmStartUp.h"

#include "core/StatoProgramma.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FrmStartUp::FrmStartUp(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmStartUp"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    LblVersioneVal = new QLabel(this);
    LblVersioneVal->setObjectName(QStringLiteral("LblVersioneVal"));
    LblVersioneVal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(LblVersioneVal);
    auto* pulsanti = new QHBoxLayout;
    CmdUpdateFrm = new QPushButton(QStringLiteral("Update firmware"), this);
    CmdUpdateFrm->setObjectName(QStringLiteral("CmdUpdateFrm"));
    CmdUpdateFrm->hide();
    Command1 = new QPushButton(QStringLiteral("Esc"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->hide();
    pulsanti->addWidget(CmdUpdateFrm);
    pulsanti->addStretch(1);
    pulsanti->addWidget(Command1);
    lay->addLayout(pulsanti);
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);
    connect(CmdUpdateFrm, &QPushButton::clicked, this, &FrmStartUp::CmdUpdateFrm_Click);
}

void FrmStartUp::CmdUpdateFrm_Click()
{
    FirmwareVerificato = false;
    AggiornamentoForzato = true;
    close();
}
