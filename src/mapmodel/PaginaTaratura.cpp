/*
 * Lays out the Calibration page's controls and shows the calibration's screen state on them. The
 * constructor places everything at design positions in twips. Disponi asks CalcolaLayoutTaratura
 * for the positions that follow the page's size and stores LarghezzaBarraPasso, the bound for the
 * step bar's fill in ImpostaLarghezzaPasso and MostraSchermo. Until Disponi has run that bound is
 * 0, so every fill width clamps to 0. MostraSchermo applies a SchermoTaratura, setting each widget
 * only where it differs.
 */
#include "mapmodel/PaginaTaratura.h"

#include "service/WindowUtils.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// Design positions and sizes (twips).
constexpr double AltoCmdCalStart = 240;
constexpr double LarghezzaCmd = 1500;
constexpr double AltezzaCmd = 495;
constexpr double SinistraStato = 120;
constexpr double AltoStato = 120;
constexpr double SinistraEtichette = 120;
constexpr double AltoLblCalStep = 360;
constexpr double AltoLblCalMsg = 720;
constexpr double AltezzaBarra = 240;

} // namespace

// Both the constructor and Disponi build this, so the design values reach CalcolaLayoutTaratura
// from one place.
DisegnoTaratura PaginaTaratura::Disegno()
{
    DisegnoTaratura d;
    d.LarghezzaCmdCalStart = LarghezzaCmd;
    d.AltezzaCmdCalCancel = AltezzaCmd;
    d.SinistraFrmCalStatus = SinistraStato;
    d.SinistraLblCalStep = SinistraEtichette;
    d.AltoLblCalStep = AltoLblCalStep;
    d.SinistraLblCalMsg = SinistraEtichette;
    d.AltoLblCalMsg = AltoLblCalMsg;
    d.AltezzaBarraPasso = AltezzaBarra;
    return d;
}

// The labels and the step bar are children of FrmCalStatus, so their geometry is relative to that
// frame.
PaginaTaratura::PaginaTaratura(QWidget* pagina) : QObject(pagina), pagina_(pagina)
{
    CmdCalStart = new QPushButton(pagina);
    CmdCalStart->setObjectName(QStringLiteral("CmdCalStart"));
    CmdCalCancel = new QPushButton(QStringLiteral("Esc"), pagina);
    CmdCalCancel->setObjectName(QStringLiteral("CmdCalCancel"));
    CmdCalCancel->setEnabled(false); // nothing to pause or stop while idle
    FrmCalStatus = new QGroupBox(QStringLiteral("Status"), pagina);
    FrmCalStatus->setObjectName(QStringLiteral("FrmCalStatus"));
    LblCalStep = new QLabel(FrmCalStatus);
    LblCalStep->setObjectName(QStringLiteral("LblCalStep"));
    LblCalStep->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblCalMsg = new QLabel(FrmCalStatus);
    LblCalMsg->setObjectName(QStringLiteral("LblCalMsg"));
    LblCalMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblCalMsg->setWordWrap(true);
    for (int i = 0; i < 2; ++i) {
        auto* s = new QFrame(FrmCalStatus);
        s->setObjectName(QStringLiteral("ShpCalStep_%1").arg(i));
        ShpCalStep[size_t(i)] = s;
    }
    ShpCalStep[0]->setFrameShape(QFrame::Box);
    ShpCalStep[0]->setLineWidth(1);
    ShpCalStep[1]->setFrameShape(QFrame::NoFrame);
    ShpCalStep[1]->setAutoFillBackground(true);
    QPalette colori = ShpCalStep[1]->palette();
    colori.setColor(QPalette::Window, ColoreVb(0xC08000)); // a steady blue
    ShpCalStep[1]->setPalette(colori);
    // Raised so that the fill is drawn over the outline.
    ShpCalStep[1]->raise();

    // Design places; Disponi sets what follows the page's size.
    const DisegnoTaratura d = Disegno();
    CmdCalStart->setGeometry(TwipRectToPixel(0, AltoCmdCalStart, d.LarghezzaCmdCalStart, AltezzaCmd));
    CmdCalCancel->setGeometry(TwipRectToPixel(0, AltoCmdCalStart + AltezzaCmd + 120, d.LarghezzaCmdCalStart, AltezzaCmd));
    // The frame and the labels get 0 width and height here; Disponi sizes them.
    FrmCalStatus->setGeometry(TwipRectToPixel(SinistraStato, AltoStato, 0, 0));
    LblCalStep->setGeometry(TwipRectToPixel(d.SinistraLblCalStep, d.AltoLblCalStep, 0, 0));
    LblCalMsg->setGeometry(TwipRectToPixel(d.SinistraLblCalMsg, d.AltoLblCalMsg, 0, 0));
    // The outline starts at the messages' left edge with the bar's height; Disponi replaces its
    // whole geometry.
    ShpCalStep[0]->setGeometry(TwipRectToPixel(d.SinistraLblCalMsg, 0, 0, d.AltezzaBarraPasso));
    // The smallest page that holds the status panel beside the buttons, Esc
    // below Start (see Disponi).
    pagina->setMinimumSize(TwipToPixel(d.LarghezzaCmdCalStart + 300 + 2 * SinistraStato + LarghezzaMinimaGrafico),
                           TwipToPixel(AltoCmdCalStart + 2 * AltezzaCmd + 2 * 120 + 150));
}

void PaginaTaratura::Disponi()
{
    const DisegnoTaratura d = Disegno();
    const LayoutTaratura l = CalcolaLayoutTaratura(PixelToTwip(pagina_->width()), PixelToTwip(pagina_->height()), d);
    CmdCalStart->move(TwipToPixel(l.SinistraCmdCalStart), CmdCalStart->y());
    CmdCalCancel->move(TwipToPixel(l.SinistraCmdCalStart), TwipToPixel(l.AltoCmdCalCancel));
    FrmCalStatus->resize(TwipToPixel(l.LarghezzaFrmCalStatus), TwipToPixel(l.AltezzaFrmCalStatus));
    LblCalStep->resize(TwipToPixel(l.LarghezzaLblCalStep), TwipToPixel(l.AltezzaLblCalStep));
    LblCalMsg->resize(TwipToPixel(l.LarghezzaLblCalMsg), TwipToPixel(l.AltezzaLblCalMsg));
    ShpCalStep[0]->setGeometry(TwipRectToPixel(l.ContornoPasso));
    ShpCalStep[1]->setGeometry(TwipRectToPixel(l.RiempimentoPasso));
    // Kept for the clamps in ImpostaLarghezzaPasso and MostraSchermo.
    LarghezzaBarraPasso = l.LarghezzaBarraPasso;
    LblCalMsg->setFrameShape(QFrame::NoFrame);
}

void PaginaTaratura::ImpostaLarghezzaPasso(double twips)
{
    // Example: with LarghezzaBarraPasso 3000, a request of 3500 twips gives 3000 and one of -10
    // gives 0. The fill's height stays as it is.
    const double w = std::clamp(twips, 0.0, double(LarghezzaBarraPasso));
    ShpCalStep[1]->resize(TwipToPixel(w), ShpCalStep[1]->height());
}

void PaginaTaratura::MostraSchermo(const SchermoTaratura& s)
{
    // Turns CRLF into LF before comparing, so an unchanged text does not trigger a new setText.
    auto testo = [](QLabel* l, const QString& t) {
        QString v = t;
        v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (l->text() != v)
            l->setText(v);
    };
    // The step caption's leading line break made room in a taller label;
    // here the label has its own line above the messages.
    QString passo = s.LblCalStep;
    if (passo.startsWith(QStringLiteral("\r\n")))
        passo.remove(0, 2);
    testo(LblCalStep, passo);
    testo(LblCalMsg, s.LblCalMsg);
    const Qt::Alignment a = s.MsgCentrato ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop;
    if (LblCalMsg->alignment() != a)
        LblCalMsg->setAlignment(a);
    if (CmdCalStart->isEnabled() != s.StartAbilitato)
        CmdCalStart->setEnabled(s.StartAbilitato);
    if (CmdCalCancel->isEnabled() != s.CancelAbilitato)
        CmdCalCancel->setEnabled(s.CancelAbilitato);
    // Uses the same clamp as ImpostaLarghezzaPasso, and resizes only when the pixel width changes.
    const int w = TwipToPixel(std::clamp(s.LarghezzaPasso, 0.0, double(LarghezzaBarraPasso)));
    if (ShpCalStep[1]->width() != w)
        ShpCalStep[1]->resize(w, ShpCalStep[1]->height());
    // A transparent fill shows the empty outline.
    if (ShpCalStep[1]->isHidden() == s.PassoOpaco)
        ShpCalStep[1]->setHidden(!s.PassoOpaco);
}
