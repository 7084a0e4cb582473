#include "service/FrmInit.h"

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

int Arrotonda(double x) { return int(std::nearbyint(x)); }

constexpr quint32 ColoreCornice = 0x804000;  // the margin that frames the window
constexpr quint32 ColoreSfondo = 0xF0E0D0;   // the background label
constexpr quint32 ColoreBlocco = 0x00A000;   // the sliding block

QString Rgb(quint32 colore) { return ColoreVb(colore).name(); }

} // namespace

void PassoBlocco(BloccoScorrevole& b, int binarioLeft, int binarioLarghezza)
{
    const int passo = Arrotonda(b.larghezza / 3.0);
    const int nuovo = b.versoSinistra ? b.left - passo : b.left + passo;
    if (binarioLeft <= nuovo && nuovo + b.larghezza <= binarioLeft + binarioLarghezza) {
        b.left = nuovo;
        return;
    }
    b.left = b.versoSinistra ? binarioLeft + 30 : binarioLeft + binarioLarghezza - b.larghezza - 30;
    b.versoSinistra = !b.versoSinistra;
}

BinarioInit::BinarioInit(const QColor& sfondo, const QColor& blocco, QWidget* parent)
    : QFrame(parent), sfondo_(sfondo), coloreBlocco_(blocco)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BinarioInit::setBlocco(const QRect& r)
{
    if (r == blocco_)
        return;
    // (The window's timer keeps stepping the block while it is hidden.)
    if (isVisible())
        update(QRegion(blocco_) + QRegion(r));
    blocco_ = r;
}

void BinarioInit::paintEvent(QPaintEvent* e)
{
    // The empty track (its background and sunken frame) is drawn once into
    // a picture, again only when what it depends on changes; a step of the
    // block copies the two strips from it and fills the block.
    if (binario_.DaRidisegnare(this)) {
        QPainter q(&binario_.Immagine());
        q.fillRect(rect(), sfondo_);
        drawFrame(&q);
    }
    const QPixmap& binario = binario_.Immagine();
    const qreal dpr = binario.devicePixelRatio();
    QPainter p(this);
    for (const QRect& r : e->region())
        p.drawPixmap(r, binario, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    p.setClipRegion(e->region());
    p.fillRect(blocco_, coloreBlocco_);
}

FrmInit::FrmInit(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmInit"));
    setFixedSize(TwipToPixel(Larghezza), TwipToPixel(Altezza));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#FrmInit { background-color: %1; }").arg(Rgb(ColoreCornice)));

    lblBackGrd_ = new QLabel(this);
    lblBackGrd_->setObjectName(QStringLiteral("LblBackGrd"));
    lblBackGrd_->setStyleSheet(QStringLiteral("background-color: %1;").arg(Rgb(ColoreSfondo)));
    lblMsg_ = new QLabel(this);
    lblMsg_->setObjectName(QStringLiteral("LblMsg"));
    lblMsg_->setAlignment(Qt::AlignCenter);
    QFont grassetto = lblMsg_->font();
    grassetto.setBold(true);
    lblMsg_->setFont(grassetto);
    lblMsg_->setWordWrap(true);
    lblMsg_->setGeometry(TwipRectToPixel(180, 300, 4335, 285));
    label1_ = new BinarioInit(ColoreVb(ColoreSfondo), ColoreVb(ColoreBlocco), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(TwipRectToPixel(BinarioLeft, BinarioTop, BinarioLarghezza, BinarioAltezza));

    timer1_ = new QTimer(this);
    timer1_->setInterval(Passo_ms);
    connect(timer1_, &QTimer::timeout, this, &FrmInit::ScattoTimer);

    // Load.
    testi_[3] = QStringLiteral("SEARCH COM");
    ModoOffline = false;
    CaricaIconaFinestra(this);
    CaricaTestiInit();
    lblBackGrd_->setGeometry(TwipRectToPixel(60, 60, Larghezza - 120, Altezza - 120));
    lblMsg_->clear();
    if (const QScreen* schermo = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = schermo->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    blocco_.larghezza = Arrotonda(BinarioLarghezza / 8.0);
    PosizionaBlocco();
}

void FrmInit::CaricaTestiInit()
{
    const int k = ObjLingue.CercaSezione(QStringLiteral("[FrmInit]"));
    int l = ObjLingue.IdLingua();
    if (l < 0 || l > ObjLingue.UboundLingue())
        l = 0; // no usable current-language file: the first language
    testi_[0] = ObjLingue.VoceDizionario(l, k + 1);
    testi_[1] = ObjLingue.VoceDizionario(l, k + 2);
}

void FrmInit::setTipoMessaggio(int tipo)
{
    if (tipo == 0 || tipo == 1 || tipo == 3)
        tipoMessaggio_ = tipo;
}

QString FrmInit::Messaggio() const
{
    return lblMsg_->text();
}

void FrmInit::PosizionaBlocco()
{
    const int top = BinarioTop + (nessunaRisposta_ ? AltezzaNessunaRisposta : 0);
    label1_->setBlocco(TwipRectToPixel(blocco_.left, top, blocco_.larghezza, BinarioAltezza).translated(-label1_->pos()));
}

// The window as designed, or taller by the two lines that say that no ECU
// answers: the message area grows and the track moves down.
void FrmInit::DisponiNessunaRisposta(bool nessuna)
{
    if (nessuna == nessunaRisposta_)
        return;
    nessunaRisposta_ = nessuna;
    const int extra = nessuna ? AltezzaNessunaRisposta : 0;
    const QPoint centro = geometry().center();
    setFixedSize(TwipToPixel(Larghezza), TwipToPixel(Altezza + extra));
    move(centro.x() - width() / 2, centro.y() - height() / 2);
    lblBackGrd_->setGeometry(TwipRectToPixel(60, 60, Larghezza - 120, Altezza + extra - 120));
    lblMsg_->setGeometry(nessuna ? TwipRectToPixel(180, 180, 4335, 285 + extra + 60)
                                 : TwipRectToPixel(180, 300, 4335, 285));
    label1_->setGeometry(TwipRectToPixel(BinarioLeft, BinarioTop + extra, BinarioLarghezza, BinarioAltezza));
    PosizionaBlocco();
}

void FrmInit::ScattoTimer()
{
    // The long sleep of a hidden window ran out: its steps are made up for.
    if (nascostaDormiente_)
        RecuperaPassi();
    else
        Timer1_Timer();
}

void FrmInit::Timer1_Timer()
{
    const int occupata = nessunaRisposta_ && ObjComm ? ObjComm->PortaInUsoAltrui() : 0;
    // A chosen port that is not there: no cable or key can make it answer.
    const int mancante = nessunaRisposta_ && ObjComm ? ObjComm->PortaSceltaMancante() : 0;
    const bool senzaCavo = nessunaRisposta_ && ObjComm && ObjComm->CavoSceltoMancante();
    if (occupata)
        lblMsg_->setText(testi_[tipoMessaggio_] + QLatin1Char('\n')
                         + TestoPropri(TestoProprio::PortaInUso).arg(occupata));
    else if (mancante)
        lblMsg_->setText(testi_[tipoMessaggio_] + QLatin1Char('\n')
                         + TestoPropri(TestoProprio::PortaMancante).arg(QStringLiteral("COM%1").arg(mancante)));
    else if (senzaCavo)
        lblMsg_->setText(testi_[tipoMessaggio_] + QLatin1Char('\n') + TestoPropri(TestoProprio::CavoMancante));
    else if (nessunaRisposta_)
        lblMsg_->setText(testi_[tipoMessaggio_] + QLatin1Char('\n') + MsgComunicazione + QLatin1Char('\n')
                         + TestoPropri(TestoProprio::ControllaCavoChiave));
    else
        lblMsg_->setText(testi_[tipoMessaggio_]);
    PassoBlocco(blocco_, BinarioLeft, BinarioLarghezza);
    PosizionaBlocco();
}

void FrmInit::MostraFinestra()
{
    if (!isHidden())
        return;
    show();
    raise();
    setEnabled(true);
    nascostaDormiente_ = false;
    timer1_->start(Passo_ms);
}

void FrmInit::Nascondi()
{
    hide();
    // The timer goes on (nothing stops it), but the steps of a window that
    // nobody sees are made by the scheduler's ticks as they fall due.
    if (timer1_->isActive()) {
        prossimoPasso_ = TempoMicrosecondi() + std::max(0, timer1_->remainingTime()) * 1000.0;
        nascostaDormiente_ = true;
        timer1_->start(Dormiente_ms);
    }
}

void FrmInit::RecuperaPassi()
{
    if (!nascostaDormiente_ || !timer1_->isActive())
        return;
    const double ora = TempoMicrosecondi();
    if (ora < prossimoPasso_)
        return;
    // The block's steps one after another; the message as the last of them
    // put it (each puts the same one).
    const long passi = long((ora - prossimoPasso_) / (Passo_ms * 1000.0)) + 1;
    for (long i = 1; i < passi; ++i)
        PassoBlocco(blocco_, BinarioLeft, BinarioLarghezza);
    prossimoPasso_ += passi * Passo_ms * 1000.0;
    Timer1_Timer();
}

void FrmInit::ElaboraMsgCom()
{
    RecuperaPassi();
    if (ModoOffline) {
        if (!isHidden())
            Nascondi();
        return;
    }
    const bool nessunaRisposta = ObjComm && ObjComm->RispostaMancata;
    if (ObjComm && ObjComm->FlagRicercaCom < 255) {
        if (tipoMessaggio_ != 3)
            setTipoMessaggio(3);
        DisponiNessunaRisposta(nessunaRisposta);
        MostraFinestra();
    } else if (ConnessioneInCorso) {
        setTipoMessaggio(0);
        DisponiNessunaRisposta(nessunaRisposta);
        MostraFinestra();
    } else if (!isHidden()) {
        Nascondi();
        lblMsg_->clear();
        DisponiNessunaRisposta(false);
    }
}
