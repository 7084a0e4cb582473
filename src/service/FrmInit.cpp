#include "service/FrmInit.h"

#include "core/Lingue.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

FrmInit::FrmInit(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmInit"));
    auto* lay = new QVBoxLayout(this);
    lblMsg_ = new QLabel(this);
    lblMsg_->setAlignment(Qt::AlignCenter);
    lblMsg_->setMinimumSize(300, 60);
    lay->addWidget(lblMsg_);
    timer1_ = new QTimer(this);
    timer1_->setInterval(300);
    connect(timer1_, &QTimer::timeout, this, [this] {
        passo_ = (passo_ + 1) % 4;
        if (!lblMsg_->text().isEmpty())
            lblMsg_->setText(lblMsg_->text().section(QLatin1Char('.'), 0, 0) + QString(passo_, QLatin1Char('.')));
    });
    CaricaTestiInit();
    ModoOffline = false;
}

void FrmInit::CaricaTestiInit()
{
    const int k = ObjLingue.CercaSezione(QStringLiteral("[FrmInit]"));
    int l = ObjLingue.IdLingua();
    if (l < 0 || l > ObjLingue.UboundLingue())
        l = 0; // no usable current-language file: the first language
    testoLettura_ = ObjLingue.VoceDizionario(l, k + 1);
    testoAttesa_ = ObjLingue.VoceDizionario(l, k + 2);
}

QString FrmInit::Messaggio() const
{
    return lblMsg_->text();
}

void FrmInit::Mostra(const QString& testo, bool animazione)
{
    if (lblMsg_->text().section(QLatin1Char('.'), 0, 0) != testo.section(QLatin1Char('.'), 0, 0))
        lblMsg_->setText(testo);
    if (animazione && !timer1_->isActive())
        timer1_->start();
    else if (!animazione && timer1_->isActive())
        timer1_->stop();
    if (isHidden()) {
        adjustSize();
        if (const QScreen* schermo = screen())
            move(schermo->availableGeometry().center() - rect().center());
        show();
    }
}

void FrmInit::ElaboraMsgCom()
{
    if (ModoOffline) {
        timer1_->stop();
        hide();
        return;
    }
    if (ObjComm && ObjComm->FlagRicercaCom != 255) {
        Mostra(QStringLiteral("SEARCH COM"), true);
    } else if (ConnessioneInCorso) {
        Mostra(testoLettura_, false);
    } else {
        timer1_->stop();
        hide();
        lblMsg_->clear();
    }
}
