#include "service/FrmUpdate.h"

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EsitoAggiornamento MostraFrmUpdate(QWidget* owner)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("FrmUpdate"));
    dlg.setWindowTitle(QStringLiteral(" Firmware "));
    auto* lay = new QVBoxLayout(&dlg);
    QString testo = MsgAggiornaInizio;
    if (ObjComm) {
        testo += QStringLiteral("\n\n") + MsgAggiornaRelEcu + QStringLiteral(": ") + ObjComm->FirmwareEcuVersStr()
                 + QStringLiteral(" ") + ObjComm->FirmwareEcuDataStr() + QStringLiteral("\n") + MsgAggiornaRelFle
                 + QStringLiteral(": ") + ObjComm->FirmwareFleVersStr() + QStringLiteral(" ")
                 + ObjComm->FirmwareFleDataStr();
    }
    auto* lbl = new QLabel(testo, &dlg);
    lbl->setObjectName(QStringLiteral("LblMsg"));
    lay->addWidget(lbl);
    auto* esc = new QPushButton(QStringLiteral("Esc"), &dlg);
    esc->setObjectName(QStringLiteral("CmdEsc"));
    QObject::connect(esc, &QPushButton::clicked, &dlg, &QDialog::reject);
    lay->addWidget(esc);
    dlg.exec();
    return EsitoAggiornamento::NonAvviato;
}
