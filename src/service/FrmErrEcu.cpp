/*
 * Shows one row per named ECU error with its present and stored state, and clears the ECU's error
 * memory on request. The constructor builds the widgets, then runs CaricaGrigliaErrori (rows,
 * headings, sizes) and AggiornaStatoErrori, and starts a one-second timer that repeats the latter.
 * The clear button calls CancellaMemoriaErrori, which blocks; its outcome is kept in esito_ and
 * written to LblEsito by MostraEsito. An unanswered clear is settled later by AggiornaStatoErrori,
 * once ObjComm->LettureErrori moves past the value saved at the clear. The window deletes itself
 * on close, so the clear checks a QPointer and cancellazione_ (closed in done) before touching any
 * widget.
 */
#include "service/FrmErrEcu.h"

#include "link/ClsComm.h"
#include "service/TestiPropri.h"
#include "service/TestiSezione.h"
#include "service/WindowUtils.h"
#include "util/GlobFunct.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Converted with TwipToPixel for both the column widths and their sum, which is the grid's width
// without its scroll bar.
constexpr int LarghezzaColonne[3] = {3600, 2160, 2160}; // twips
constexpr int AltezzaRiga = 330;                         // twips
constexpr quint32 ColorePresente = 0x8080FF;             // 0xBBGGRR
constexpr quint32 ColoreMemorizzato = 0xC0FFFF;
// The grid's height is fixed to this many rows whatever the count of errors; rows beyond it
// scroll.
constexpr int RigheVisibili = 12;
} // namespace

FrmErrEcu::FrmErrEcu(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmErrEcu"));
    // Closing deletes the dialog, which is why CmdErrInjCanc_Click checks a QPointer after its
    // blocking call.
    setAttribute(Qt::WA_DeleteOnClose);
    CaricaIconaFinestra(this);

    MSFlexGrid1 = new QTableWidget(1, 3, this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    MSFlexGrid1->setFocusPolicy(Qt::NoFocus);
    MSFlexGrid1->verticalHeader()->hide();
    MSFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSFlexGrid1->horizontalHeader()->setHighlightSections(false);
    CmdErrInjCanc = new QPushButton(QStringLiteral("Canc."), this);
    CmdErrInjCanc->setObjectName(QStringLiteral("CmdErrInjCanc"));
    Command2 = new QPushButton(QStringLiteral("Esc"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // With neither button auto-default, focus alone does not make either of them the button that
    // Enter presses.
    Command2->setAutoDefault(false);
    CmdErrInjCanc->setAutoDefault(false);
    LblEsito = new QLabel(this);
    LblEsito->setObjectName(QStringLiteral("LblEsito"));
    LblEsito->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));

    // Under the grid, across its width: room for two lines of it.
    LblEsito->setWordWrap(true);
    LblEsito->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Space for two lines is reserved up front, because the dialog's size is fixed from its size
    // hint while the label may still be empty.
    LblEsito->setMinimumHeight(2 * LblEsito->fontMetrics().lineSpacing() + 2);

    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch(1);
    pulsanti->addWidget(CmdErrInjCanc);
    pulsanti->addWidget(Command2);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(MSFlexGrid1);
    lay->addWidget(LblEsito);
    lay->addLayout(pulsanti);

    connect(CmdErrInjCanc, &QPushButton::clicked, this, [this] { CmdErrInjCanc_Click(); });
    // close() on a visible dialog ends in reject() and so in done(), which marks cancellazione_
    // closed.
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { AggiornaStatoErrori(); });

    // The grid must exist before the first refresh: AggiornaStatoErrori writes into the items of
    // every row of Righe.
    CaricaGrigliaErrori();
    AggiornaStatoErrori();
    Timer1->start();
}

void FrmErrEcu::CaricaGrigliaErrori()
{
    int larghezza = 0;
    for (int c = 0; c < 3; ++c) {
        MSFlexGrid1->setColumnWidth(c, TwipToPixel(LarghezzaColonne[c]));
        larghezza += TwipToPixel(LarghezzaColonne[c]);
    }
    const int altezzaRiga = TwipToPixel(AltezzaRiga);
    // A minimum of zero lets the row height computed from twips go below the style's minimum
    // section size.
    MSFlexGrid1->verticalHeader()->setMinimumSectionSize(0);
    MSFlexGrid1->verticalHeader()->setDefaultSectionSize(altezzaRiga);

    Righe = RigheGrigliaErrori();
    // The design row stays when no error has a name.
    MSFlexGrid1->setRowCount(std::max<int>(1, int(Righe.size())));
    const QColor memorizzato = ColoreVb(ColoreMemorizzato);
    // Every call puts fresh, empty items in all cells, replacing the old ones, so after a rebuild
    // the state cells stay blank until AggiornaStatoErrori writes them.
    for (int r = 0; r < MSFlexGrid1->rowCount(); ++r) {
        for (int c = 0; c < 3; ++c)
            MSFlexGrid1->setItem(r, c, new QTableWidgetItem);
        // Only reached when Righe is empty: the single blank row is kept and shown.
        if (r >= Righe.size()) {
            MSFlexGrid1->setRowHidden(r, false);
            continue;
        }
        MSFlexGrid1->item(r, 0)->setText(Righe[r].nome);
        // The present state's cell is red only while its error is present
        // (AggiornaStatoErrori).
        MSFlexGrid1->item(r, 2)->setBackground(memorizzato);
        MSFlexGrid1->setRowHidden(r, Righe[r].nascosta);
    }

    // Five texts are read: the three column headings, the clear button's caption and the title.
    const QStringList t = TestiSezione(QStringLiteral("[FrmErrEcu]"), 5);
    MSFlexGrid1->setHorizontalHeaderLabels({t[0], t[1], t[2]});
    CmdErrInjCanc->setText(t[3]);
    setWindowTitle(QStringLiteral(" ") + t[4]);

    // Height is heading plus RigheVisibili rows plus both frame edges; width adds the scroll bar's
    // extent, so a scroll bar never covers a column.
    const int intestazione = MSFlexGrid1->horizontalHeader()->sizeHint().height();
    const int barra = MSFlexGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    MSFlexGrid1->setFixedSize(larghezza + barra + 2 * MSFlexGrid1->frameWidth(),
                              intestazione + RigheVisibili * altezzaRiga + 2 * MSFlexGrid1->frameWidth());
    setFixedSize(sizeHint());
}

void FrmErrEcu::AggiornaStatoErrori()
{
    // Without a link the cells keep the text of the last refresh.
    if (!ObjComm)
        return;
    const QColor presente = ColoreVb(ColorePresente);
    for (int r = 0; r < Righe.size(); ++r) {
        const int e = Righe[r].errore;
        MSFlexGrid1->item(r, 1)->setText(StatoPresenteErrore(*ObjComm, e));
        MSFlexGrid1->item(r, 2)->setText(StatoMemorizzatoErrore(*ObjComm, e));
        // Red only where the error is present now.
        const QBrush sfondo = ErrorePresente(*ObjComm, e) ? QBrush(presente) : QBrush();
        // The brush is set only when it differs, so the per-second refresh leaves unchanged cells
        // alone.
        if (MSFlexGrid1->item(r, 1)->background() != sfondo)
            MSFlexGrid1->item(r, 1)->setBackground(sfondo);
    }
    // A clear that went unanswered: the first read of the errors after it
    // says whether the ECU had cleared them.
    if (esito_ == Esito::SenzaRisposta && ObjComm->LettureErrori != lettureAllaCancellazione_) {
        // esito_ leaves SenzaRisposta here, so the unanswered clear is settled by one read only.
        // Example: saved count 17, the next refresh sees 18 and checks the rows.
        esito_ = NessunErroreNelleRighe(*ObjComm, Righe) ? Esito::CancellataDopo : Esito::Rifiutata;
        MostraEsito();
    }
}

void FrmErrEcu::MostraEsito()
{
    // Red while the ECU may still hold its errors; green once a read shows
    // them cleared.
    const QString colore = esito_ == Esito::CancellataDopo ? QStringLiteral("#006000") : QStringLiteral("#b00000");
    LblEsito->setStyleSheet(QStringLiteral("color: %1; font-weight: bold").arg(colore));
    switch (esito_) {
    case Esito::Nessuno: LblEsito->clear(); break;
    case Esito::Rifiutata: LblEsito->setText(TestoPropri(TestoProprio::ErroriNonCancellati)); break;
    case Esito::SenzaRisposta: LblEsito->setText(TestoPropri(TestoProprio::ErroriSenzaRisposta)); break;
    case Esito::CancellataDopo: LblEsito->setText(TestoPropri(TestoProprio::ErroriCancellatiDopo)); break;
    }
}

void FrmErrEcu::CambioLingua()
{
    // Order matters: the rebuild blanks the state cells, the refresh fills them again, and
    // MostraEsito rewrites the outcome in the new language.
    CaricaGrigliaErrori();
    AggiornaStatoErrori();
    MostraEsito();
}

void FrmErrEcu::CmdErrInjCanc_Click()
{
    // The flag guards against a second click while CancellaMemoriaErrori is still running and
    // events are being handled.
    if (!ObjComm || cancellazioneInCorso_)
        return;
    // The outcome of any earlier clear is wiped before the new request.
    esito_ = Esito::Nessuno;
    MostraEsito();
    cancellazioneInCorso_ = true;
    CmdErrInjCanc->setEnabled(false);
    const QPointer<FrmErrEcu> finestra(this);
    // Held until this method returns; done() marks cancellazione_ closed, which the check after
    // the call reads.
    const CancellazioneRinviabile::Uso uso(this, cancellazione_);
    const EsitoCancellazioneErrori esito = CancellaMemoriaErrori(*ObjComm);
    // Closed while the ECU was asked: the outcome goes with the window.
    if (!finestra || cancellazione_.Chiusa() || !ObjComm)
        return;
    cancellazioneInCorso_ = false;
    CmdErrInjCanc->setEnabled(true);
    switch (esito) {
    case EsitoCancellazioneErrori::Cancellata:
        // Every row's two state cells are blanked, including the blank row shown when Righe is
        // empty. The label was already cleared above, so MostraEsito is skipped.
        for (int r = 0; r < MSFlexGrid1->rowCount(); ++r) {
            MSFlexGrid1->item(r, 1)->setText(QString());
            MSFlexGrid1->item(r, 2)->setText(QString());
        }
        emit ErroriCancellati();
        return;
    case EsitoCancellazioneErrori::Rifiutata:
        // The ECU still holds its errors: the states and the main window's
        // button stay as they are.
        esito_ = Esito::Rifiutata;
        break;
    case EsitoCancellazioneErrori::SenzaRisposta:
        esito_ = Esito::SenzaRisposta;
        // The read count at the moment of the clear; AggiornaStatoErrori waits for it to change.
        lettureAllaCancellazione_ = ObjComm->LettureErrori;
        break;
    }
    MostraEsito();
}

void FrmErrEcu::keyPressEvent(QKeyEvent* e)
{
    // Swallowing the press keeps QDialog from rejecting on it; a held Esc closes once, on its
    // first non-repeated release.
    if (e->key() == Qt::Key_Escape)
        return; // closed when the key is released
    QDialog::keyPressEvent(e);
}

void FrmErrEcu::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && !e->isAutoRepeat()) {
        close();
        return;
    }
    QDialog::keyReleaseEvent(e);
}

void FrmErrEcu::done(int r)
{
    QDialog::done(r);
    // Runs after QDialog::done, so the close has already happened when an interrupted clear finds
    // cancellazione_ closed.
    cancellazione_.Chiudi();
}
