/*
 * Maps the message-service enums to Qt box icons, button sets and answers, and runs every modal
 * box through EseguiMessaggio, which records it in g_aperti so that ChiudiMessaggiAperti can end
 * it from a nested event loop. show builds a modal box over the active window, makes the wanted
 * answer its default and returns the clicked answer. avviso keeps at most one non-modal box alive
 * and rewrites its icon, title and text on each call. Both first go through SenzaSchermo, which
 * prints to stderr and answers with the default when no box can be seen.
 */
#include "mainwindow/MessaggiQt.h"

#include "mainwindow/FrmZB316.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <utility>
#include <vector>

#include <cstdio>

namespace {

QMessageBox::Icon icona(MsgIcon i)
{
    switch (i) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    // MsgIcon::None and any value not listed get no icon.
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons pulsanti(MsgButtons b)
{
    switch (b) {
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    // Any button set not listed falls back to a single Ok button.
    default: return QMessageBox::Ok;
    }
}

MsgResult risultato(int r)
{
    switch (r) {
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Abort: return MsgResult::Abort;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    // Every code not listed, Ok included, is read as Ok.
    default: return MsgResult::Ok;
    }
}

// The inverse of risultato: used both to name the default button and to end a box with a chosen
// answer, which exec then returns and risultato maps back to that same answer.
QMessageBox::StandardButton pulsante(MsgResult r)
{
    switch (r) {
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    default: return QMessageBox::Ok;
    }
}

MessaggiQt g_messaggi;

// The boxes shown now, the innermost last, with their buttons.
std::vector<std::pair<QPointer<QMessageBox>, MsgButtons>> g_aperti;
// The box that holds nothing up, while it is open.
QPointer<QMessageBox> g_avviso;

// A box nobody can see (no widgets, or the offscreen platform unless boxes
// are shown there too) is said on stderr instead (true).
bool SenzaSchermo(bool ancheSenzaSchermo, const QString& titolo, const QString& text)
{
    // The cast is null when the program runs with a QCoreApplication or a QGuiApplication, so no
    // widget can be built and the text goes to stderr whatever the platform.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())
        && (ancheSenzaSchermo || QGuiApplication::platformName() != QLatin1String("offscreen")))
        return false;
    std::fprintf(stderr, "[%s] %s\n", qPrintable(titolo), qPrintable(text));
    std::fflush(stderr);
    return true;
}

} // namespace

MsgResult MessaggiQt::show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                           MsgResult predefinito)
{
    // An empty title becomes the application name, both on screen and in the stderr line.
    const QString titolo = title.isEmpty() ? QCoreApplication::applicationName() : title;
    if (SenzaSchermo(ancheSenzaSchermo_, titolo, text))
        return predefinito;
    // The active window may be null; the box is then a top-level window.
    QMessageBox box(icona(icon), titolo, text, pulsanti(buttons), QApplication::activeWindow());
    ImpostaPredefinito(box, predefinito);
    return EseguiMessaggio(box, buttons);
}

void MessaggiQt::avviso(const QString& text, const QString& title, MsgIcon icon)
{
    const QString titolo = title.isEmpty() ? QCoreApplication::applicationName() : title;
    if (SenzaSchermo(ancheSenzaSchermo_, titolo, text))
        return;
    // g_avviso is a QPointer and turns null once the closed box is deleted, so a new box is built
    // only then; while one is open it is reused.
    if (!g_avviso) {
        QWidget* sopra = FinestraPrincipale ? static_cast<QWidget*>(FinestraPrincipale) : QApplication::activeWindow();
        g_avviso = new QMessageBox(icona(icon), titolo, text, QMessageBox::Ok, sopra);
        g_avviso->setAttribute(Qt::WA_DeleteOnClose);
        g_avviso->setWindowModality(Qt::NonModal);
        QObject::connect(g_avviso, &QDialog::finished, g_avviso, &QObject::deleteLater);
    }
    // A reused box takes the newest icon, title and text, so the earlier message is replaced, not
    // stacked.
    g_avviso->setIcon(icona(icon));
    g_avviso->setWindowTitle(titolo);
    g_avviso->setText(text);
    // show returns at once; no local loop runs and the caller goes on.
    g_avviso->show();
}

void ImpostaPredefinito(QMessageBox& box, MsgResult predefinito)
{
    // button() is null when the box lacks that answer (Yes asked of an OkCancel box), and Qt's own
    // default is left in place.
    if (box.button(pulsante(predefinito)))
        box.setDefaultButton(pulsante(predefinito));
}

MsgResult EseguiMessaggio(QMessageBox& box, MsgButtons buttons)
{
    // Recorded before exec so that ChiudiMessaggiAperti, called from an event handler while this
    // box runs, can reach it.
    g_aperti.emplace_back(&box, buttons);
    const int r = box.exec();
    // Found by address rather than popped: the entry added above is still there, since the box
    // lives on this caller's stack until after exec.
    g_aperti.erase(std::find_if(g_aperti.begin(), g_aperti.end(), [&](const auto& a) { return a.first == &box; }));
    return risultato(r);
}

void ChiudiMessaggiAperti()
{
    // Entries whose box is already gone read as null through QPointer and are skipped.
    for (const auto& [box, buttons] : g_aperti)
        if (box)
            box->done(pulsante(RispostaSenzaDomande(buttons)));
    if (g_avviso)
        g_avviso->close();
}

void InstallaMessaggiQt()
{
    // The one static instance is built with ancheSenzaSchermo false, so under offscreen its boxes
    // go to stderr.
    setMessageService(&g_messaggi);
}
