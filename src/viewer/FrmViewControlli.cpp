/*
 * Connects the viewer's display buttons, slider and cylinder list to their handlers, and applies
 * each change: seconds per division, the selected channel's gain and offset, the zero markers, the
 * slider, the seek buttons and the cylinder. Each handler edits the window's state
 * (SecondiDivisione, the selected channel, CilindroSelezionato). The scale, gain and offset
 * handlers also save the settings. In review the traces are redrawn from the buffer with
 * DrawLinee; live, a new time scale restarts the sweep. collegaComandi dereferences every control,
 * so it must run after they exist.
 */
#include "viewer/FrmView.h"

#include "viewer/ControlliView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

// The display controls of the viewer: seconds per division, the selected
// channel's gain and zero-line offset, the zero markers, the time slider,
// the seek buttons with their hidden switch and the cylinder selector.

void FrmView::collegaComandi()
{
    connect(CmdSecDivM, &QPushButton::clicked, this, [this] { CmdSecDivM_Click(); });
    connect(CmdSecDivP, &QPushButton::clicked, this, [this] { CmdSecDivP_Click(); });
    connect(CmdZoomIn, &QPushButton::clicked, this, [this] { CmdZoomIn_Click(); });
    connect(CmdZoomOut, &QPushButton::clicked, this, [this] { CmdZoomOut_Click(); });
    connect(CmdUp, &QPushButton::clicked, this, [this] { CmdUp_Click(); });
    connect(CmdDw, &QPushButton::clicked, this, [this] { CmdDw_Click(); });
    connect(CmdSeekNext, &QPushButton::clicked, this, [this] { CmdSeekNext_Click(); });
    connect(CmdSeekPrev, &QPushButton::clicked, this, [this] { CmdSeekPrev_Click(); });
    connect(CmbChnInj, &QComboBox::activated, this, [this](int i) { CmbChnInj_Click(i); });
    connect(SldSample, &QScrollBar::valueChanged, this, [this] { SldSample_Scroll(); });
    connect(CmdOpen, &QPushButton::clicked, this, [this] { CmdOpen_Click(); });
    connect(CmdReload, &QPushButton::clicked, this, [this] { CmdReload_Click(); });
    connect(CmdSaveLogOsc, &QPushButton::clicked, this, [this] { CmdSaveLogOsc_Click(); });
    // A QLabel has no click signal, so its events reach this window's eventFilter instead.
    Label1->installEventFilter(this);
}

// ---------------------------------------------------------------------- time scale

void FrmView::CmdSecDivM_Click()
{
    // Both buttons' enabled states go in with the current value; the step returned says whether
    // the value changed and which buttons stay enabled.
    const PassoSecDiv p = SecDivGiu(SecondiDivisione, CmdSecDivM->isEnabled(), CmdSecDivP->isEnabled());
    applicaSecDiv(p, CmdSecDivP);
}

void FrmView::CmdSecDivP_Click()
{
    const PassoSecDiv p = SecDivSu(SecondiDivisione, CmdSecDivM->isEnabled(), CmdSecDivP->isEnabled());
    applicaSecDiv(p, CmdSecDivM);
}

void FrmView::applicaSecDiv(const PassoSecDiv& p, QPushButton* altro)
{
    // When the step leaves one button disabled, focus moves to the other one so it does not stay
    // on a disabled button.
    const bool aFondo = p.cambiato && (!p.abilitaGiu || !p.abilitaSu);
    CmdSecDivM->setEnabled(p.abilitaGiu);
    CmdSecDivP->setEnabled(p.abilitaSu);
    // The buttons' enabled states are applied even when the value did not change.
    if (!p.cambiato)
        return;
    SecondiDivisione = p.valore;
    if (aFondo)
        altro->setFocus();
    AggiornaSecDiv();
    SalvaOsciConfig();
    // The slider is set up again for the new scale without a reset.
    CaricaScalaTemporale(false);
    // Live, the samples already drawn used the old scale, so the sweep starts over with an empty
    // buffer.
    if (!Live())
        DrawLinee();
    else
        RiavviaSweep();
}

// ---------------------------------------------------------------------- gain and offset

void FrmView::CmdZoomIn_Click()
{
    Canale& c = canali.canali[size_t(canali.CanaleSelezionato)];
    c.guadagno = ZoomIn(c.guadagno);
    seguitoCanale(false);
}

void FrmView::CmdZoomOut_Click()
{
    Canale& c = canali.canali[size_t(canali.CanaleSelezionato)];
    c.guadagno = ZoomOut(c.guadagno);
    seguitoCanale(false);
}

void FrmView::CmdUp_Click()
{
    Canale& c = canali.canali[size_t(canali.CanaleSelezionato)];
    c.offset = OffsetSu(c.offset);
    seguitoCanale(true);
}

void FrmView::CmdDw_Click()
{
    Canale& c = canali.canali[size_t(canali.CanaleSelezionato)];
    c.offset = OffsetGiu(c.offset, AltezzaTracce, AltezzaMarcatoreZero);
    seguitoCanale(true);
}

// Live, the new gain or offset applies from the next segment on.
void FrmView::seguitoCanale(bool zeri)
{
    // Only an offset change moves the zero markers; a gain change leaves them where they are.
    if (zeri)
        PosizionaZeri();
    AggiornaLblZoomOffset();
    SalvaOsciConfig();
    if (!Live()) {
        CaricaScalaTemporale(false);
        DrawLinee();
    }
}

// ---------------------------------------------------------------------- slider and seek

void FrmView::SldSample_Scroll()
{
    // Set while the slider is changed in code (AzzeraScalaTemporale, CaricaScalaTemporale) and
    // while drawing, so those value changes do not redraw again.
    if (BloccoScroll)
        return;
    BloccoScroll = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DrawLinee();
    // The values under the cursor change with the window, so they are read again at the same x.
    AggiornaValoriCursore(PctSignal->cursore());
    BloccoScroll = false;
    QApplication::restoreOverrideCursor();
}

void FrmView::CmdSeekNext_Click() { seek(+1); }
void FrmView::CmdSeekPrev_Click() { seek(-1); }

void FrmView::seek(int direzione)
{
    // While live the current file is the log being written and the buffer
    // is the sweep's: a seek waits for review, and for a load to end.
    if (Live() || occupato() || !FileExists(FileCorrente))
        return;
    // +1 loads the file's next window and -1 the previous one; the slider is then set up again for
    // that window's span.
    CaricaFileView(FileCorrente, direzione);
    CaricaScalaTemporale(true);
    DrawLinee();
    MostraCaricamento(false, QStringLiteral("LOADING"));
}

void FrmView::MostraSeek(bool mostra)
{
    CmdSeekPrev->setVisible(mostra);
    CmdSeekNext->setVisible(mostra);
    // Example: prev at x 10 and width 20, next at x 200 and width 20. Shown, the slider spans 30
    // to 200 (width 170); hidden, it spans 10 to 220 (width 210).
    const int fineSinistro = CmdSeekPrev->x() + CmdSeekPrev->width();
    if (mostra)
        SldSample->setGeometry(fineSinistro, SldSample->y(), CmdSeekNext->x() - fineSinistro, SldSample->height());
    else
        SldSample->setGeometry(CmdSeekPrev->x(), SldSample->y(),
                               CmdSeekNext->x() + CmdSeekNext->width() - CmdSeekPrev->x(), SldSample->height());
}

void FrmView::Label1_Click() { MostraSeek(CmdSeekNext->isHidden()); }

// ---------------------------------------------------------------------- cylinder

void FrmView::CmbChnInj_Click(int indice)
{
    // An index outside the eight cylinders, such as -1, changes nothing.
    if (indice < 0 || indice >= 8)
        return;
    canali.CilindroSelezionato = indice;
    if (!Live())
        DrawLinee();
}
