/*
 * Builds the Modeling page's widgets and wires them both ways. Presses, releases and clicks on the
 * read-only boxes go to EditorModello, and the editor's callbacks come back into the page:
 * plottaMatricePunti and plottaLineaRif redraw through GraficoModello, caselleCambiate copies the
 * editor's box states onto the widgets, and clessidra switches the wait cursor. DisponiTabModello
 * reads the page size, moves the right-hand column, resizes FrmMod, hands Grafico that new size in
 * twips and then redraws. AggiornaMatriceMod copies the ECU table into the working table and
 * redraws only when an entry changed or when forced.
 */
#include "mapmodel/PaginaModello.h"

#include "core/Calibration.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "mapmodel/DisegnoGrafici.h"
#include "mapmodel/LayoutPagine.h"
#include "mapmodel/VistaGraficoModello.h"
#include "service/WindowUtils.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// Creates a child widget with its object name and caption. QGroupBox takes the caption through
// setTitle and every other type through setText; the if constexpr keeps setText from being
// compiled for QGroupBox.
template <class W>
W* Nuovo(QWidget* genitore, const QString& nome, const QString& testo = QString())
{
    W* w = new W(genitore);
    w->setObjectName(nome);
    if constexpr (std::is_same_v<W, QGroupBox>)
        w->setTitle(testo);
    else
        w->setText(testo);
    return w;
}

// The background is auto-filled so that MostraCasella can colour the box through the palette's
// Base role.
QLineEdit* Casella(QWidget* genitore, const QString& nome)
{
    auto* e = Nuovo<QLineEdit>(genitore, nome);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(52);
    e->setFrame(false);
    e->setAutoFillBackground(true);
    return e;
}

// Each of text, frame and Base colour is set only when it differs from what is shown, so calling
// this after every edit causes no needless repaint or textChanged signal.
void MostraCasella(QLineEdit* e, const CasellaModello& c)
{
    if (e->text() != c.testo)
        e->setText(c.testo);
    if (e->hasFrame() != c.rilievo)
        e->setFrame(c.rilievo);
    const QColor colore = ColoreVb(c.colore);
    if (e->palette().color(QPalette::Base) != colore) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, colore);
        e->setPalette(p);
    }
}

// Design positions, twips: the chart's frame and the top and width of the
// right-hand column.
constexpr double SinistraFrmMod = 120, AltoColonna = 120, LarghezzaColonna = 3600;

// Limits of the calibration that the slope and offset boxes show.
constexpr int ParAlfaMax = 31, ParAlfaMin = 32, ParOffsetMax = 24, ParOffsetMin = 33;

} // namespace

// The column frames are sized before the page's minimum size is taken from FrmModLine's bottom.
// The editor's callbacks are set before the closing MostraCaselle, which shows the editor's
// starting box states.
PaginaModello::PaginaModello(QWidget* pagina, QObject* parent) : QObject(parent), pagina_(pagina)
{

    // ---- the chart
    FrmMod = new VistaGraficoModello(Grafico, Editor, pagina);
    // A click on a point of the chart goes to the editor with the point's index.
    FrmMod->clickPunto = [this](int i) { Editor.LblPntMod_Click(i); };
    // Once the view has found its drawing area, the titles are placed and the model, the reference
    // line and the curve are drawn at once, without animation.
    FrmMod->spazioTrovato = [this] {
        PosizionaTitoli();
        PlottaMatricePuntiMod(false);
        PlottaLineaRifMod();
        PlottaCurvaMod();
    };
    TxtGasMod = Nuovo<QLineEdit>(FrmMod, QStringLiteral("TxtGasMod"));
    TxtPetrolMod = Nuovo<QLineEdit>(FrmMod, QStringLiteral("TxtPetrolMod"));
    for (QLineEdit* e : {TxtGasMod, TxtPetrolMod}) {
        // Axis titles: shown, never edited, never focused; on the plot's
        // white, which hides the grid lines behind the text; as wide as
        // their text in any language.
        e->setReadOnly(true);
        e->setFrame(false);
        e->setFocusPolicy(Qt::NoFocus);
        e->setTextMargins(0, 0, 0, 0);
        e->setStyleSheet(QStringLiteral("background: white"));
        // A new title text, for example in another language, refits and repositions both titles.
        connect(e, &QLineEdit::textChanged, this, [this] { PosizionaTitoli(); });
    }
    // Only the chart's top-left corner is fixed here; DisponiTabModello gives it its size.
    FrmMod->move(TwipToPixel(SinistraFrmMod), TwipToPixel(AltoColonna));
    // ---- configuration files
    FrmModCmd = Nuovo<QGroupBox>(pagina, QStringLiteral("FrmModCmd"));
    auto* cmd = new QGridLayout(FrmModCmd);
    CmdModOpen = Nuovo<QPushButton>(FrmModCmd, QStringLiteral("CmdModOpen"), QStringLiteral("Open"));
    CmdReserVar = Nuovo<QPushButton>(FrmModCmd, QStringLiteral("CmdReserVar"), QStringLiteral("Reset All"));
    CmdModSave = Nuovo<QPushButton>(FrmModCmd, QStringLiteral("CmdModSave"), QStringLiteral("Save"));
    // Open and Save side by side; the factory configuration, which replaces
    // everything, on a row of its own with room for a caption that says so.
    cmd->addWidget(CmdModOpen, 0, 0);
    cmd->addWidget(CmdModSave, 0, 1);
    cmd->addWidget(CmdReserVar, 1, 0, 1, 2);
    // The file commands are std::function members that the window sets; a click before they are
    // set does nothing.
    connect(CmdModOpen, &QPushButton::clicked, this, [this] {
        if (cmdModOpen)
            cmdModOpen();
    });
    connect(CmdReserVar, &QPushButton::clicked, this, [this] {
        if (cmdReserVar)
            cmdReserVar();
    });
    connect(CmdModSave, &QPushButton::clicked, this, [this] {
        if (cmdModSave)
            cmdModSave();
    });

    // ---- points
    FrmModPnt = Nuovo<QGroupBox>(pagina, QStringLiteral("FrmModPnt"));
    auto* punti = new QGridLayout(FrmModPnt);
    punti->addWidget(Nuovo<QLabel>(FrmModPnt, QStringLiteral("LblPlace")), 0, 1);
    punti->addWidget(Nuovo<QLabel>(FrmModPnt, QStringLiteral("LblMul")), 0, 2);
    // Row 0 holds the two header labels, so point c sits on row c+1. For that reason the arrow
    // grid goes on row NumCaselle+1 and Reset Line on row NumCaselle+2.
    for (int c = 0; c < NumCaselle; ++c) {
        punti->addWidget(new QLabel(QStringLiteral("P%1").arg(c + 1), FrmModPnt), c + 1, 0);
        TxtXPos << Casella(FrmModPnt, QStringLiteral("TxtXPos_%1").arg(c));
        TxtYPos << Casella(FrmModPnt, QStringLiteral("TxtYPos_%1").arg(c));
        punti->addWidget(TxtXPos.back(), c + 1, 1);
        punti->addWidget(TxtYPos.back(), c + 1, 2);
    }
    auto* frecce = new QGridLayout;
    // Makes one press-and-hold button: pressed hands its TastoModello to Editor.Premi, released
    // calls Editor.Rilascia. It takes no focus and is not an auto-default button. Left and Right
    // are 750 twips wide and the others 600. It is stored in Tasti at its enum's index.
    auto tasto = [this](TastoModello t, QWidget* genitore, const char* nome, const QString& testo) {
        auto* b = Nuovo<QPushButton>(genitore, QString::fromLatin1(nome), testo);
        b->setAutoDefault(false);
        b->setFixedWidth(TwipToPixel(t == TastoModello::Left || t == TastoModello::Right ? 750 : 600));
        b->setFocusPolicy(Qt::NoFocus);
        Tasti[size_t(t)] = b;
        connect(b, &QPushButton::pressed, this, [this, t] { Editor.Premi(t); });
        connect(b, &QPushButton::released, this, [this] { Editor.Rilascia(); });
        return b;
    };
    frecce->addWidget(tasto(TastoModello::Up, FrmModPnt, "CmdUp", QStringLiteral("\u25B2")), 0, 1);
    frecce->addWidget(tasto(TastoModello::Right, FrmModPnt, "CmdRight", QStringLiteral("\u25C4")), 1, 0);
    frecce->addWidget(tasto(TastoModello::Left, FrmModPnt, "CmdLeft", QStringLiteral("\u25BA")), 1, 2);
    frecce->addWidget(tasto(TastoModello::Down, FrmModPnt, "CmdDown", QStringLiteral("\u25BC")), 2, 1);
    punti->addLayout(frecce, NumCaselle + 1, 0, 1, 3);
    CmdResetLine = Nuovo<QPushButton>(FrmModPnt, QStringLiteral("CmdResetLine"), QStringLiteral("Reset Line"));
    punti->addWidget(CmdResetLine, NumCaselle + 2, 0, 1, 3);
    connect(CmdResetLine, &QPushButton::clicked, this, [this] { Editor.CmdResetLine_Click(); });

    // ---- slope and offset
    FrmModLine = Nuovo<QGroupBox>(pagina, QStringLiteral("FrmModLine"));
    auto* linea = new QGridLayout(FrmModLine);
    TxtALfaPos = Casella(FrmModLine, QStringLiteral("TxtALfaPos"));
    TxtOffsetPos = Casella(FrmModLine, QStringLiteral("TxtOffsetPos"));
    linea->addWidget(Nuovo<QLabel>(FrmModLine, QStringLiteral("LblAlfa")), 0, 0);
    linea->addWidget(TxtALfaPos, 0, 1);
    linea->addWidget(tasto(TastoModello::AlfaDown, FrmModLine, "CmdAlfaDown", QStringLiteral("-")), 0, 2);
    linea->addWidget(tasto(TastoModello::AlfaUp, FrmModLine, "CmdAlfaUp", QStringLiteral("+")), 0, 3);
    linea->addWidget(Nuovo<QLabel>(FrmModLine, QStringLiteral("LblOffset")), 1, 0);
    linea->addWidget(TxtOffsetPos, 1, 1);
    linea->addWidget(tasto(TastoModello::OffsetDown, FrmModLine, "CmdOffsetDown", QStringLiteral("-")), 1, 2);
    linea->addWidget(tasto(TastoModello::OffsetUp, FrmModLine, "CmdOffsetUp", QStringLiteral("+")), 1, 3);
    CmdReset = Nuovo<QPushButton>(FrmModLine, QStringLiteral("CmdReset"), QStringLiteral("Reset"));
    linea->addWidget(CmdReset, 2, 0, 1, 4);
    connect(CmdReset, &QPushButton::clicked, this, [this] { Editor.CmdReset_Click(); });

    // The right-hand column, one frame under the other at the same width;
    // DisponiTabModello moves it to the page's right edge.
    int alto = TwipToPixel(AltoColonna);
    // The frames are stacked from 120 twips down. Each gets the column width, then adjustSize lets
    // its height follow its layout, and alto grows by that height plus a 90-twip gap. The x of 0
    // is replaced later by DisponiTabModello.
    for (QGroupBox* f : {FrmModCmd, FrmModPnt, FrmModLine}) {
        f->setFixedWidth(TwipToPixel(LarghezzaColonna));
        f->adjustSize();
        f->move(0, alto);
        alto += f->height() + TwipToPixel(90);
    }
    // The smallest page that holds the column beside a chart (see
    // DisponiTabModello).
    pagina->setMinimumSize(
        TwipToPixel(LarghezzaColonna + 75 + 750 + SinistraFrmMod + LarghezzaMinimaGrafico),
        FrmModLine->y() + FrmModLine->height() + TwipToPixel(AltoColonna));

    // The boxes are read-only, so clicks on them are picked up in eventFilter.
    for (QLineEdit* e : TxtXPos + TxtYPos + QList<QLineEdit*>{TxtALfaPos, TxtOffsetPos})
        e->installEventFilter(this);

    Editor.plottaMatricePunti = [this](bool cinema) { PlottaMatricePuntiMod(cinema); };
    Editor.plottaLineaRif = [this] { PlottaLineaRifMod(); };
    Editor.caselleCambiate = [this] { MostraCaselle(); };
    // QApplication's override cursors stack, so each call with true must be matched by one with
    // false.
    Editor.clessidra = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    MostraCaselle();
}

// Only mouse presses are handled, and the order of checks is slope box, offset box, then X list,
// then Y list. For any other object qobject_cast gives null, which indexOf does not find (-1). The
// event is always passed on, so the box still receives the press.
bool PaginaModello::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        if (o == TxtALfaPos)
            Editor.TxtALfaPos_Click();
        else if (o == TxtOffsetPos)
            Editor.TxtOffsetPos_Click();
        else if (const int c = int(TxtXPos.indexOf(qobject_cast<QLineEdit*>(o))); c >= 0)
            Editor.TxtXPos_Click(c);
        else if (const int d = int(TxtYPos.indexOf(qobject_cast<QLineEdit*>(o))); d >= 0)
            Editor.TxtYPos_Click(d);
    }
    return QObject::eventFilter(o, e);
}

// The chart's point colours are refreshed after the boxes, from the same editor state.
void PaginaModello::MostraCaselle()
{
    for (int c = 0; c < NumCaselle; ++c) {
        MostraCasella(TxtXPos[c], Editor.TxtXPos[size_t(c)]);
        MostraCasella(TxtYPos[c], Editor.TxtYPos[size_t(c)]);
    }
    MostraCasella(TxtALfaPos, Editor.TxtALfaPos);
    MostraCasella(TxtOffsetPos, Editor.TxtOffsetPos);
    FrmMod->AggiornaColoriPunti();
}

void PaginaModello::PosizionaTitoli()
{
    for (QLineEdit* e : {TxtGasMod, TxtPetrolMod}) {
        const QFontMetrics m = e->fontMetrics();
        e->setFixedSize(m.horizontalAdvance(e->text()) + 6, m.height() + 2);
    }
    TxtPetrolMod->setAlignment(Qt::AlignRight);
    if (Grafico.g.Pronta) {
        const PosizioneTwip y = PosizioneTitoloYMod(Grafico.g);
        TxtGasMod->move(TwipToPixel(y.Left), TwipToPixel(y.Top));
    } else {
        TxtGasMod->move(2, 2);
    }
    if (!Grafico.g.Pronta) {
        const QRectF frame(0, 0, PixelToTwip(FrmMod->width()), PixelToTwip(FrmMod->height()));
        const PosizioneTwip p = PosizioneTitoloMod(frame, PixelToTwip(TxtPetrolMod->width()));
        TxtPetrolMod->move(TwipToPixel(p.Left), TwipToPixel(p.Top));
        return;
    }
    // At the bottom-right corner of the plot, just above the X axis, where
    // it does not cover the axis labels ("20" under the right border).
    const QPointF fine = TwipInPixel(PuntoMod(Grafico.g, Grafico.g.LimiteX(), 0));
    // Example: if the point (LimiteX, 0) maps to pixel (400, 300) and the title is 80 by 20, the
    // title goes to (318, 279).
    TxtPetrolMod->move(int(fine.x()) - TxtPetrolMod->width() - 2, int(fine.y()) - TxtPetrolMod->height() - 1);
}

void PaginaModello::DisponiTabModello(bool animato)
{
    // The layout is computed in twips from the page's size and the column's current width.
    const LayoutModello l = CalcolaLayoutModello(PixelToTwip(pagina_->width()), PixelToTwip(pagina_->height()),
                                                 PixelToTwip(FrmModCmd->width()));
    // Only x moves; each frame keeps the top the constructor gave it.
    for (QGroupBox* f : {FrmModCmd, FrmModPnt, FrmModLine})
        f->move(TwipToPixel(l.SinistraComandi), f->y());
    FrmMod->resize(TwipToPixel(l.LarghezzaFrmMod), TwipToPixel(l.AltezzaFrmMod));
    // Grafico gets FrmMod's size in whole twips and recomputes its geometry from it before
    // anything is drawn.
    Grafico.Disponi(int(PixelToTwip(FrmMod->width())), int(PixelToTwip(FrmMod->height())));
    PosizionaTitoli();
    PlottaMatricePuntiMod(animato);
    AggiornaStatoPuntoMod();
    PlottaLineaRifMod();
    DeselezionaPuntiMod();
}

void PaginaModello::PlottaMatricePuntiMod(bool cinema) { Grafico.PlottaMatricePuntiMod(cinema); }

void PaginaModello::PlottaLineaRifMod() { Grafico.PlottaLineaRifMod(); }

void PaginaModello::AggiornaStatoPuntoMod() { Editor.AggiornaStatoPuntoMod(); }

void PaginaModello::DeselezionaPuntiMod() { Editor.DeselezionaPuntiMod(); }

// Every entry is copied even when nothing is redrawn. cambiata only records whether any entry
// differed: with forza false and equal tables the call returns after the copy. Otherwise the table
// is normalised, then the line, the points and the point state are drawn in that order.
void PaginaModello::AggiornaMatriceMod(bool forza)
{
    bool cambiata = false;
    for (int i = 0; i < NumVociTabCorr; ++i) {
        if (TabCorrezioneEcu[size_t(i)] != TabCorrezione[size_t(i)])
            cambiata = true;
        TabCorrezione[size_t(i)] = TabCorrezioneEcu[size_t(i)];
    }
    if (!forza && !cambiata)
        return;
    NormalizzaTabellaCorrezione();
    PlottaLineaRifMod();
    PlottaMatricePuntiMod(false);
    AggiornaStatoPuntoMod();
}

void PaginaModello::ColoraAlfaOffset()
{
    // The trace colour switches to ColoreTracciaCompensazione only when Blk3.SoglieLivello[6] is
    // exactly 1.
    Grafico.ImpostaColoreTraccia(Blk3.SoglieLivello[6] == 1 ? ColoreTracciaCompensazione : ColoreTracciaNormale);
    const auto& v = ParametriTaratura.Valore;
    // The limits are passed as floats in the order slope min, slope max, offset min, offset max.
    Editor.ColoraAlfaOffset(float(v[ParAlfaMin]), float(v[ParAlfaMax]), float(v[ParOffsetMin]),
                            float(v[ParOffsetMax]));
}

void PaginaModello::VisualizzaPuntoInjTimeMod(const std::array<double, 17>& storicoBnz,
                                              const std::array<double, 17>& storicoGas)
{
    Grafico.VisualizzaPuntoInjTimeMod(storicoBnz, storicoGas);
}

void PaginaModello::PlottaCurvaMod() { Grafico.PlottaCurvaMod(TabCorrezioneEcu); }

// A repeated call with the same value does nothing. FrmModCmd stays enabled, so files can still be
// opened or saved while waiting.
void PaginaModello::MostraAttesa(bool attesa)
{
    if (attesa == attesa_)
        return;
    attesa_ = attesa;
    FrmModPnt->setEnabled(!attesa);
    FrmModLine->setEnabled(!attesa);
    FrmMod->ImpostaAttesa(attesa);
}

void PaginaModello::MostraVistaEsperto(bool esperto)
{
    Grafico.ImpostaEsperto(esperto);
    // The curve is redrawn only when the expert view is switched on.
    if (esperto)
        PlottaCurvaMod();
}
