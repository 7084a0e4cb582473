#include "viewer/FrmView.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

std::array<QString, 8> NomiCanaliView;

FrmView::FrmView(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmView"));
    setWindowTitle(QStringLiteral("Viewer"));
    auto* lay = new QGridLayout(this);
    for (int k = 0; k < 8; ++k) {
        auto* l = new QLabel(NomiCanaliView[size_t(k)], this);
        l->setObjectName(QStringLiteral("LblCanale_%1").arg(k));
        lay->addWidget(l, k / 4, k % 4);
        LblCanale[size_t(k)] = l;
    }
    auto* pulsanti = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(pulsanti, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(pulsanti, 2, 0, 1, 4);
    resize(640, 160);
}

namespace {
std::function<void(QWidget*)>& mostra()
{
    static std::function<void(QWidget*)> f;
    return f;
}
} // namespace

void setMostraFrmView(std::function<void(QWidget*)> f) { mostra() = std::move(f); }

void MostraFrmView(QWidget* owner)
{
    if (mostra()) {
        mostra()(owner);
        return;
    }
    FrmView v(owner);
    v.setWindowModality(Qt::WindowModal);
    v.raise();
    v.exec();
}
