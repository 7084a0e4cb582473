/*
 * Builds the borderless About box and makes its update button blink. The window's own background
 * is painted Arancio, and a label inset 60 twips on every side is painted the button face, so only
 * a thin Arancio frame shows around the content. Esc and "Update firmware" stay hidden until Apri
 * sets the version text and decides whether the update is offered. Timer1 starts at construction
 * and ticks every 500 ms. While the update button is hidden, each tick does nothing. Choosing the
 * update sets two program-wide flags and closes the box.
 */
#include "service/FrmStartUp.h"

#include "core/StatoProgramma.h"
#include "service/WindowUtils.h"
#include "util/Paths.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int LarghezzaFinestra = 8085;
constexpr int AltezzaFinestra = 4965;
// Used both for the window's frame and as the update button's blink colour.
constexpr quint32 Arancio = 33023;

} // namespace

QImage CaricaImmagineAbout()
{
    return CaricaImmagineFile(QStringLiteral("LNG/IMG.IMG"), "The window shows no picture.");
}

FrmStartUp::FrmStartUp(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), coloreAggiornamento_(ColoreSistemaFacciaPulsante)
{
    setObjectName(QStringLiteral("FrmStartUp"));
    // Closing deletes the box, so the opener must not use its pointer after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(TwipToPixel(LarghezzaFinestra), TwipToPixel(AltezzaFinestra));
    CaricaIconaFinestra(this);
    QPalette bordo = palette();
    bordo.setColor(QPalette::Window, ColoreVb(Arancio));
    setPalette(bordo);
    setAutoFillBackground(true);

    LblBackGrd = new QLabel(this);
    LblBackGrd->setObjectName(QStringLiteral("LblBackGrd"));
    // Inset by 60 twips on each side so the Arancio window background stays visible as the border.
    LblBackGrd->setGeometry(TwipRectToPixel(60, 60, LarghezzaFinestra - 120, AltezzaFinestra - 120));
    QPalette sfondo = LblBackGrd->palette();
    sfondo.setColor(QPalette::Window, ColoreVb(ColoreSistemaFacciaPulsante));
    LblBackGrd->setPalette(sfondo);
    LblBackGrd->setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(TwipRectToPixel(240, 240, 3000, 4485));
    Image1->setAlignment(Qt::AlignCenter);
    const QImage immagine = CaricaImmagineAbout();
    // With no picture, Image1 is simply left empty. Otherwise the picture is scaled down to the
    // label while keeping its proportions.
    if (!immagine.isNull())
        Image1->setPixmap(QPixmap::fromImage(immagine).scaled(Image1->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation));

    LblVersioneVal = new QLabel(this);
    LblVersioneVal->setObjectName(QStringLiteral("LblVersioneVal"));
    LblVersioneVal->setGeometry(TwipRectToPixel(3480, 240, 4365, 3720));
    LblVersioneVal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblVersioneVal->setWordWrap(true);
    LblVersioneVal->setFrameShape(QFrame::NoFrame);
    LblVersioneVal->setTextInteractionFlags(Qt::TextSelectableByMouse);

    CmdUpdateFrm = new QPushButton(QStringLiteral("Update firmware"), this);
    CmdUpdateFrm->setObjectName(QStringLiteral("CmdUpdateFrm"));
    CmdUpdateFrm->setGeometry(TwipRectToPixel(3480, 4140, 2400, 495));
    CmdUpdateFrm->setAutoFillBackground(true);
    // Both buttons stay hidden until Apri shows them.
    CmdUpdateFrm->hide();
    Command1 = new QPushButton(QStringLiteral("Esc"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(TwipRectToPixel(6540, 4140, 1305, 495));
    Command1->hide();
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);
    connect(CmdUpdateFrm, &QPushButton::clicked, this, &FrmStartUp::CmdUpdateFrm_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &FrmStartUp::Timer1_Timer);
    // The timer runs from construction, not from Apri; Timer1_Timer skips its work while the
    // update button is hidden.
    Timer1->start();
    CentraSulloSchermo(this);
}

void FrmStartUp::Apri(const QString& testoVersione, bool offriAggiornamento)
{
    LblVersioneVal->setText(testoVersione);
    Command1->setVisible(true);
    setEnabled(true);
    CmdUpdateFrm->setVisible(offriAggiornamento);
    raise();
    show();
    activateWindow();
}

void FrmStartUp::coloraAggiornamento(quint32 colore)
{
    coloreAggiornamento_ = colore;
    QPalette p = CmdUpdateFrm->palette();
    // Passing Esc's palette lets the system-colour value resolve to Esc's own face, so the "off"
    // phase of the blink matches Esc.
    p.setColor(QPalette::Button, ColoreVb(colore, Command1->palette()));
    CmdUpdateFrm->setPalette(p);
}

void FrmStartUp::Timer1_Timer()
{
    if (CmdUpdateFrm->isHidden())
        return;
    // Toggles the colour: the button face becomes Arancio, and any other colour returns to the
    // face. Because the colour starts as the face, the first tick turns the button Arancio.
    coloraAggiornamento(coloreAggiornamento_ == ColoreSistemaFacciaPulsante ? Arancio : ColoreSistemaFacciaPulsante);
}

void FrmStartUp::CmdUpdateFrm_Click()
{
    // Both are program-wide flags, read elsewhere once the box has closed and deleted itself.
    FirmwareVerificato = false;
    AggiornamentoForzato = true;
    close();
}
