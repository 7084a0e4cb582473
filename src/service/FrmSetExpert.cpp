#include "service/FrmSetExpert.h"

#include "core/Requests.h"

#include <QPushButton>
#include <QVBoxLayout>

FrmSetExpert::FrmSetExpert(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmSetExpert"));
    setWindowTitle(QStringLiteral("Expert"));
    auto* lay = new QVBoxLayout(this);
    auto* b = new QPushButton(QStringLiteral("RUN / SLAVE"), this);
    b->setObjectName(QStringLiteral("CmdChangeStatoEcu"));
    connect(b, &QPushButton::clicked, this, [] { RichiestaCambioStatoEcu = true; });
    lay->addWidget(b);
    resize(320, 120);
}
