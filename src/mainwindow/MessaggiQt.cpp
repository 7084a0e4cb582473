#include "mainwindow/MessaggiQt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

QMessageBox::Icon icona(MsgIcon i)
{
    switch (i) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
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
    default: return MsgResult::Ok;
    }
}

MessaggiQt g_messaggi;

} // namespace

MsgResult MessaggiQt::show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    const QString titolo = title.isEmpty() ? QCoreApplication::applicationName() : title;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())
        || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(titolo), qPrintable(text));
        std::fflush(stderr);
        return PrimoPulsante(buttons);
    }
    QMessageBox box(icona(icon), titolo, text, pulsanti(buttons), QApplication::activeWindow());
    return risultato(box.exec());
}

void InstallaMessaggiQt()
{
    setMessageService(&g_messaggi);
}
