/*
 * Shows the firmware update as a modal borderless window, while the AggiornamentoFirmware object
 * Logica runs the steps. Logica keeps the state in Stato and calls cambiato after each change;
 * mostra then copies that state into the labels, buttons, progress bar and cursor. The Next and
 * Esc buttons only forward to Logica. Logica asks to close through chiudi, and the close is
 * refused until then and while Logica is busy. A 200 ms timer flashes the border between Rosso and
 * Arancio and moves the bar during long waits. MostraFrmUpdate runs the window and returns what
 * Logica reports.
 */
#include "service/FrmUpdate.h"

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "service/WindowUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Window size in twips.
constexpr int LarghezzaFinestra = 6495;
constexpr int AltezzaFinestra = 4620;
constexpr quint32 Rosso = 255;
constexpr quint32 Arancio = 33023;

void Colora(QWidget* w, QPalette::ColorRole ruolo, quint32 colore)
{
    QPalette p = w->palette();
    p.setColor(ruolo, ColoreVb(colore));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

FrmUpdate::FrmUpdate(QWidget* owner, ClsComm& comm, bool recupero, const PianoRecupero& piano)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), Logica(comm, recupero)
{
    // In recovery mode the plan is set before the first mostra reads the state.
    if (recupero)
        Logica.ImpostaPiano(piano);
    setObjectName(QStringLiteral("FrmUpdate"));
    setWindowTitle(AggiornamentoFirmware::TitoloFinestra);
    setModal(true);
    setFixedSize(TwipToPixel(LarghezzaFinestra), TwipToPixel(AltezzaFinestra));
    CaricaIconaFinestra(this);
    Colora(this, QPalette::Window, coloreBordo_);

    FmeBack = new QFrame(this);
    FmeBack->setObjectName(QStringLiteral("FmeBack"));
    FmeBack->setGeometry(TwipRectToPixel(60, 60, LarghezzaFinestra - 120, AltezzaFinestra - 120));
    FmeBack->setFrameShape(QFrame::Panel);
    FmeBack->setFrameShadow(QFrame::Raised);
    Colora(FmeBack, QPalette::Window, ColoreSistemaFacciaPulsante);

    // Labels are children of FmeBack, so their rectangles are in the frame's coordinates.
    auto etichetta = [this](const char* nome, QRect r) {
        auto* l = new QLabel(FmeBack);
        l->setObjectName(QString::fromLatin1(nome));
        l->setGeometry(r);
        return l;
    };
    LblRelEcu = etichetta("LblRelEcu", TwipRectToPixel(120, 180, 2700, 300));
    LblRelEcu_Val = etichetta("LblRelEcu_Val", TwipRectToPixel(2880, 180, 3300, 300));
    LblRelFle = etichetta("LblRelFle", TwipRectToPixel(120, 540, 2700, 300));
    LblRelFle_Val = etichetta("LblRelFle_Val", TwipRectToPixel(2880, 540, 3300, 300));
    for (QLabel* v : {LblRelEcu_Val, LblRelFle_Val}) {
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
    }
    LblMsg = etichetta("LblMsg", TwipRectToPixel(120, 960, 6060, 2040));
    LblMsg->setWordWrap(true);
    LblMsg->setAlignment(Qt::AlignCenter);
    LblMsg->setFrameShape(QFrame::StyledPanel);
    // Keeps the unshrunk font, so each new message starts fitting from full size rather than from
    // the last shrunk size.
    fontMsg_ = LblMsg->font();

    CmdUpdate = new QPushButton(QStringLiteral("Next"), FmeBack);
    CmdUpdate->setObjectName(QStringLiteral("CmdUpdate"));
    CmdUpdate->setGeometry(TwipRectToPixel(3480, 3150, 1305, 495));
    CmdEsc = new QPushButton(QStringLiteral("Esc"), FmeBack);
    CmdEsc->setObjectName(QStringLiteral("CmdEsc"));
    CmdEsc->setGeometry(TwipRectToPixel(4875, 3150, 1305, 495));
    // Without auto-default, Enter does not click whichever button has focus.
    CmdUpdate->setAutoDefault(false);
    CmdEsc->setAutoDefault(false);

    // The bar lies over the frame, in window coordinates.
    LblBackBar = new QLabel(this);
    LblBackBar->setObjectName(QStringLiteral("LblBackBar"));
    LblBackBar->setGeometry(TwipRectToPixel(75, 3870, LarghezzaSfondoBarra, 600));
    LblBackBar->setAlignment(Qt::AlignCenter);
    LblBackBar->setFrameShape(QFrame::Box);
    Colora(LblBackBar, QPalette::Window, 0xE0E0E0);
    ShpBarUpDate = new QFrame(LblBackBar);
    ShpBarUpDate->setObjectName(QStringLiteral("ShpBarUpDate"));
    Colora(ShpBarUpDate, QPalette::Window, 0xC08000);
    ShpBarUpDate->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The caption naming the step is drawn over the bar, so that a full bar
    // does not hide it.
    const QColor testo = LblBackBar->palette().color(QPalette::WindowText);
    {
        QPalette p = LblBackBar->palette();
        // The bar label's own caption is made invisible, and testoBarra_, raised above the fill
        // ShpBarUpDate, draws the same text instead.
        p.setColor(QPalette::WindowText, Qt::transparent);
        LblBackBar->setPalette(p);
    }
    testoBarra_ = new QLabel(LblBackBar);
    {
        QPalette p = testoBarra_->palette();
        p.setColor(QPalette::WindowText, testo);
        testoBarra_->setPalette(p);
    }
    testoBarra_->setObjectName(QStringLiteral("LblBackBarTesto"));
    testoBarra_->setGeometry(0, 0, LblBackBar->width(), LblBackBar->height());
    testoBarra_->setAlignment(Qt::AlignCenter);
    testoBarra_->setAttribute(Qt::WA_TransparentForMouseEvents);
    {
        QFont f = testoBarra_->font();
        f.setBold(true);
        testoBarra_->setFont(f);
    }
    testoBarra_->raise();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &FrmUpdate::Timer1_Timer);

    connect(CmdUpdate, &QPushButton::clicked, this, [this] { Logica.Avanti(); });
    connect(CmdEsc, &QPushButton::clicked, this, [this] { Logica.Esc(); });
    // Both callbacks are cleared in the destructor, so Logica cannot reach this window's widgets
    // once it is being torn down.
    Logica.cambiato = [this] { mostra(); };
    Logica.chiudi = [this] { chiudi(); };

    LblRelEcu->setText(MsgAggiornaRelEcu);
    LblRelFle->setText(MsgAggiornaRelFle);
    mostra();
    CentraSulloSchermo(this);
    Timer1->start();
}

FrmUpdate::~FrmUpdate()
{
    Logica.cambiato = nullptr;
    Logica.chiudi = nullptr;
    // Override cursors stack, so an hourglass that is still set must be undone exactly once.
    if (clessidra_)
        QApplication::restoreOverrideCursor();
}

void FrmUpdate::mostra()
{
    const StatoAggiornamento& s = Logica.Stato;
    const QString testo = s.messaggio.trimmed();
    // The fitting runs only when the text changes, not on every timer redraw.
    if (LblMsg->text() != testo) {
        // A long message (what each car took after breaks of the line) takes
        // a smaller font rather than running out of its box.
        QFont f = fontMsg_;
        const QRect area = LblMsg->contentsRect().adjusted(2, 2, -2, -2);
        auto alta = [&] {
            return QFontMetrics(f).boundingRect(area, Qt::TextWordWrap | Qt::AlignCenter, testo).height()
                > area.height();
        };
        // Shrinks the font in 0.5-point steps until the text fits or the size reaches 5.5: a
        // 9-point font tries 8.5, 8, 7.5 and so on. A font sized in pixels reports -1 points and
        // is never shrunk.
        while (f.pointSizeF() > 5.5 && alta())
            f.setPointSizeF(f.pointSizeF() - 0.5);
        LblMsg->setFont(f);
        LblMsg->setText(testo);
    }
    LblRelEcu_Val->setText(s.relEcu);
    LblRelFle_Val->setText(s.relFle);
    CmdUpdate->setVisible(s.nextVisibile);
    CmdUpdate->setEnabled(s.nextAbilitato);
    CmdEsc->setVisible(s.escVisibile);
    LblBackBar->setVisible(s.barraVisibile);
    LblBackBar->setText(s.barraTesto);
    testoBarra_->setText(s.barraTesto);
    // During a long wait the width cycles: each tick adds 150 twips to the starting width and
    // wraps back once the span between starting and full width is used up. At step 3, for
    // instance, the width is the starting width plus 450.
    const int larghezza = s.attesaLunga
        ? LarghezzaInizialeBarra + (passoAttesa_ * 150) % (LarghezzaPienaBarra - LarghezzaInizialeBarra)
        : s.barraLarghezza;
    // Clamped to the full width and inset 45 twips inside the bar label.
    ShpBarUpDate->setGeometry(TwipToPixel(45), TwipToPixel(45), TwipToPixel(std::min(larghezza, LarghezzaPienaBarra)),
                              TwipToPixel(510));
    ShpBarUpDate->setVisible(s.barraAccesa);
    // The cursor changes only when the state changes, keeping each set paired with one restore.
    if (s.clessidra != clessidra_) {
        clessidra_ = s.clessidra;
        if (clessidra_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
}

void FrmUpdate::Timer1_Timer()
{
    // The border alternates on every 200 ms tick, whatever the state.
    coloreBordo_ = coloreBordo_ == Rosso ? Arancio : Rosso;
    Colora(this, QPalette::Window, coloreBordo_);
    // Outside long waits, the bar moves only when Logica reports a change.
    if (Logica.Stato.attesaLunga) {
        ++passoAttesa_;
        mostra();
    }
}

void FrmUpdate::chiudi()
{
    puoChiudere_ = true;
    // Closed once the running handler has returned.
    QTimer::singleShot(0, this, [this] { done(0); });
}

void FrmUpdate::closeEvent(QCloseEvent* e)
{
    // A window close (for example from the system) is ignored until chiudi has run and Logica is
    // idle.
    if (!puoChiudere_ || Logica.Occupato())
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void FrmUpdate::reject()
{
    // The Escape key: the Esc button's action, when it is offered.
    if (puoChiudere_ && !Logica.Occupato()) {
        QDialog::reject();
        return;
    }
    // Before a close is allowed, Escape acts as Esc only while the button is shown and Logica is
    // idle; otherwise it is ignored.
    if (!Logica.Occupato() && !CmdEsc->isHidden())
        Logica.Esc();
}

EsitoAggiornamento MostraFrmUpdate(QWidget* owner, bool recupero, const PianoRecupero& piano,
                                   FineAggiornamento* fine)
{
    // Without a communication object no window is shown.
    if (!ObjComm)
        return EsitoAggiornamento::NonAvviato;
    // exec blocks until done. The window object outlives it, so Logica can still be read
    // afterwards.
    FrmUpdate finestra(owner, *ObjComm, recupero, piano);
    finestra.exec();
    // fine is optional; when given, it receives the copies' path and the exit note.
    if (fine)
        *fine = FineAggiornamento{finestra.Logica.PercorsoCopie(), finestra.Logica.NotaUscita()};
    return finestra.Logica.Esito();
}
