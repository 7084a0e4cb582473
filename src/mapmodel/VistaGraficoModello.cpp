/*
 * Paints the model chart from the positions that GraficoModello has computed in twips, converting
 * them to pixels. It also turns clicks and tooltips into lookups of the point under the cursor.
 * The constructor installs the chart's invalida callback, so the chart's changes repaint only
 * their own area. The chart is laid out on resize until it has room, and ImpostaAttesa greys the
 * line and labels while it is set.
 */
#include "mapmodel/VistaGraficoModello.h"

#include "mapmodel/DisegnoGrafici.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/GraficoModello.h"
#include "service/WindowUtils.h"

#include <QFont>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

namespace {

// A square lato twips wide, with its top-left corner at p, converted to pixels.
QRectF Quadrato(PosizioneTwip p, int lato) { return TwipInPixel(QRectF(p.Left, p.Top, lato, lato)); }

} // namespace

VistaGraficoModello::VistaGraficoModello(GraficoModello& grafico, const EditorModello& editor, QWidget* parent)
    : QFrame(parent), grafico_(grafico), editor_(editor)
{
    setObjectName(QStringLiteral("FrmMod"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // The colours as last painted; AggiornaColoriPunti compares against them so that only the
    // labels whose colour changed are repainted.
    coloriDipinti_ = editor.ColorePunto;
    grafico_.invalida = [this](const QRectF& twips) {
        ++Invalidazioni;
        // The rectangle is widened by one pixel on each side so that antialiased edges and
        // rounding fall inside the repaint. Invalidazioni counts the requests.
        update(TwipInPixel(twips).toAlignedRect().adjusted(-1, -1, 1, 1));
    };
}

void VistaGraficoModello::AggiornaColoriPunti()
{
    // The snapshot is updated even for a hidden label, but only a visible one asks for a repaint.
    for (size_t i = 0; i < coloriDipinti_.size(); ++i)
        if (coloriDipinti_[i] != editor_.ColorePunto[i]) {
            coloriDipinti_[i] = editor_.ColorePunto[i];
            if (grafico_.punti[i].visibile && grafico_.invalida)
                grafico_.invalida(QRectF(grafico_.punti[i].pos.Left, grafico_.punti[i].pos.Top, LatoEtichettaPuntoMod,
                                         LatoEtichettaPuntoMod));
        }
}

void VistaGraficoModello::ImpostaAttesa(bool attesa)
{
    // Setting the same state again does not cause a full repaint.
    if (attesa == attesa_)
        return;
    attesa_ = attesa;
    update();
}

void VistaGraficoModello::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    ++Dipinture;
    const GraficoModello& g = grafico_;
    if (!g.g.Pronta)
        return; // the frame is too small: wait for room
    QPainter p(this);
    // Drawing is limited to the invalidated area, so a partial update repaints only what the chart
    // marked.
    p.setClipRegion(e->region());
    DisegnaGriglia(p, g.griglia, QColor(255, 255, 255));
    p.setRenderHint(QPainter::Antialiasing, true);

    // Reference line, inside the plot only, then the model's segments.
    p.setPen(QPen(QColor(0, 128, 0), 0, Qt::DashLine));
    // The reference line is cut to the plot background; when no part of it lies inside, nothing is
    // drawn.
    if (const auto rif = TagliaSegmento(g.griglia.sfondo, LimitaPerDisegno(g.lineaRif[0]),
                                        LimitaPerDisegno(g.lineaRif[1])))
        p.drawLine(TwipInPixel((*rif)[0]), TwipInPixel((*rif)[1]));
    const QColor grigio = palette().color(QPalette::Disabled, QPalette::WindowText);
    p.setPen(QPen(attesa_ ? grigio : QColor(192, 0, 0), 2));
    for (const SegmentoMod& s : g.segmenti)
        if (s.visibile)
            p.drawLine(TwipInPixel(LimitaPerDisegno({s.estremi[0], s.estremi[1]})),
                       TwipInPixel(LimitaPerDisegno({s.estremi[2], s.estremi[3]})));

    if (g.esperto) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 0, 128));
        for (const PosizioneTwip& c : g.curva)
            if (g.NelPiano(c, LatoPuntoCurva))
                p.drawRect(Quadrato(c, LatoPuntoCurva));
    }

    // The trail, oldest first, so that the newest marker lies on top; a
    // marker not placed on the plot yet is not drawn.
    p.setPen(QPen(Qt::black, 0));
    for (int b = NumPuntiTraccia - 1; b >= 0; --b) {
        // The newest marker (b = 0) has its own size and colour. Older ones are cyan with a red
        // part of 15·b, so b = 2 gives (30, 255, 255).
        const int lato = b == 0 ? LatoPuntoInjTime0 : LatoPuntoInjTime;
        if (!g.NelPiano(g.traccia[size_t(b)], lato))
            continue;
        p.setBrush(b == 0 ? ColoreVb(g.coloreTraccia0) : QColor(15 * b, 255, 255));
        p.drawEllipse(Quadrato(g.traccia[size_t(b)], lato));
    }

    // The map's pairs (Compute on the Map page).
    p.setBrush(QColor(255, 160, 0));
    // Each map pair is placed through PuntoMod and centred on its spot.
    for (const QPointF& m : g.marcatoriMappa)
        p.drawRect(Quadrato(CentraSu(PuntoMod(g.g, m.x(), m.y()), LatoPuntoMapMod, LatoPuntoMapMod), LatoPuntoMapMod));

    if (g.esperto) {
        p.setBrush(QColor(255, 0, 255));
        for (const PosizioneTwip& m : {g.pload, g.pmin})
            if (g.NelPiano(m, LatoPuntoPmin))
                p.drawRect(Quadrato(m, LatoPuntoPmin));
    }

    // The point labels on top of everything.
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    // Labels are drawn only for points 0..NumPuntiAttivi-1, with a 9-pixel font and without
    // antialiasing.
    for (int i = 0; i < NumPuntiAttivi; ++i) {
        const EtichettaPuntoMod& e = g.punti[size_t(i)];
        if (!e.visibile)
            continue;
        const QRectF r = Quadrato(e.pos, LatoEtichettaPuntoMod);
        p.fillRect(r, attesa_ ? grigio : ColoreVb(editor_.ColorePunto[size_t(i)]));
        p.setPen(attesa_ ? palette().color(QPalette::Disabled, QPalette::Base) : QColor(Qt::black));
        p.drawText(r, Qt::AlignCenter, QString::number(i));
    }
}

void VistaGraficoModello::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // A chart waiting for room takes it as soon as the frame has it.
    if (!grafico_.g.Pronta && grafico_.Disponi(int(PixelToTwip(width())), int(PixelToTwip(height())))
        && spazioTrovato)
        spazioTrovato();
}

void VistaGraficoModello::mousePressEvent(QMouseEvent* e)
{
    // The press position is scaled to twips for PuntoA, where a negative result means no point.
    // The press still goes on to QFrame.
    const int i = grafico_.PuntoA(e->position() * double(TwipsPerPixel));
    if (i >= 0 && clickPunto)
        clickPunto(i);
    QFrame::mousePressEvent(e);
}

bool VistaGraficoModello::event(QEvent* e)
{
    // A tooltip event is always consumed here: it shows the point's text over a point, or hides
    // any tooltip elsewhere.
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        const int i = grafico_.PuntoA(QPointF(h->pos()) * double(TwipsPerPixel));
        if (i >= 0)
            QToolTip::showText(h->globalPos(), grafico_.punti[size_t(i)].tooltip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QFrame::event(e);
}
