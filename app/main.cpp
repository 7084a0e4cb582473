#include "mainwindow/FrmZB316.h"
#include "mainwindow/MessaggiQt.h"
#include "mainwindow/SceltaQt.h"
#include "requests/Startup.h"
#include "util/SegnaliFine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VESKAR_TQL"));
    // The program ends when the main window has unloaded, not when a window
    // happens to be the last one open.
    app.setQuitOnLastWindowClosed(false);
    InstallaMessaggiQt();
    InstallaSceltaQt();
    InstallaAvvioFinestraPrincipale();
    Main(QCoreApplication::applicationDirPath());
    // From here on SIGTERM, SIGINT and SIGHUP (the system's stop, a Ctrl-C,
    // the terminal that started it closing) end the program the way its
    // close box does, without asking anything.
    const SegnaliFine segnali([] {
        if (FinestraPrincipale)
            FinestraPrincipale->FineSenzaDomande();
        else
            QCoreApplication::quit();
    });
    return app.exec();
}
