/*
 * Asks the user to pick one row from a list, through a modal DialogoScelta or, where no dialog can
 * be seen, by printing to stderr. scegli builds the dialog over the active window, runs it with
 * exec and reads the answer through Scelta. That answer is the chosen row's index, or -1.
 * InstallaSceltaQt registers one instance as the program's choice service.
 */
#include "mainwindow/SceltaQt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

DialogoScelta::DialogoScelta(const QString& testo, const QString& titolo, const QStringList& voci, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("DialogoScelta"));
    setWindowTitle(titolo);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* domanda = new QLabel(testo, this);
    domanda->setObjectName(QStringLiteral("LblDomanda"));
    domanda->setWordWrap(true);
    domanda->setTextFormat(Qt::PlainText);
    layout->addWidget(domanda);
    voci_ = new QListWidget(this);
    voci_->setObjectName(QStringLiteral("LstVoci"));
    voci_->addItems(voci);
    voci_->setWordWrap(true);
    voci_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of two lines each: set apart, so that one reads as one.
    voci_->setSpacing(4);
    voci_->setAlternatingRowColors(true);
    // Starts with no current row and no selection, so OK stays disabled until the user selects a
    // row.
    voci_->setCurrentRow(-1);
    voci_->clearSelection();
    layout->addWidget(voci_);
    pulsanti_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(pulsanti_);
    QPushButton* ok = pulsanti_->button(QDialogButtonBox::Ok);
    QPushButton* annulla = pulsanti_->button(QDialogButtonBox::Cancel);
    // Nothing is chosen by a key alone: OK waits for a row, and Enter
    // presses Cancel.
    ok->setEnabled(false);
    ok->setAutoDefault(false);
    annulla->setDefault(true);
    connect(voci_, &QListWidget::itemSelectionChanged, this,
            [this, ok] { ok->setEnabled(!voci_->selectedItems().isEmpty()); });
    connect(pulsanti_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pulsanti_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // At least 560 pixels wide, so the wrapped two-line rows stay readable; the height follows the
    // size hint.
    resize(std::max(sizeHint().width(), 560), sizeHint().height());
}

void DialogoScelta::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    pulsanti_->button(QDialogButtonBox::Cancel)->setFocus();
}

int DialogoScelta::Scelta() const
{
    // A rejected dialog (Cancel, Esc or the close box) gives -1 even when a row was selected.
    if (result() != QDialog::Accepted)
        return -1;
    const QList<QListWidgetItem*> scelte = voci_->selectedItems();
    return scelte.isEmpty() ? -1 : voci_->row(scelte.first());
}

int SceltaQt::scegli(const QString& testo, const QString& titolo, const QStringList& voci)
{
    // A plain QCoreApplication fails the cast, since it has no widgets; both that case and the
    // offscreen platform print instead of blocking on a dialog.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())
        || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(titolo), qPrintable(testo));
        for (const QString& v : voci)
            std::fprintf(stderr, "  - %s\n", qPrintable(v));
        std::fflush(stderr);
        return -1;
    }
    DialogoScelta dialogo(testo, titolo, voci, QApplication::activeWindow());
    dialogo.exec();
    return dialogo.Scelta();
}

namespace {
// Lives for the whole program, so the pointer given to setSceltaService stays valid.
SceltaQt g_scelta;
} // namespace

void InstallaSceltaQt() { setSceltaService(&g_scelta); }
