#include "service/FrmInjSet.h"

#include "core/Requests.h"

FrmInjSet::FrmInjSet(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmInjSet"));
    setWindowTitle(QStringLiteral("Injectors"));
    ModoInjRichiesta = 0;
    ModoInjTarget = -1;
    resize(360, 240);
}
