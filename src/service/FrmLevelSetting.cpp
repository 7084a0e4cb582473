#include "service/FrmLevelSetting.h"

FrmLevelSetting::FrmLevelSetting(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmLevelSetting"));
    setWindowTitle(QStringLiteral("Level"));
    resize(360, 240);
}
