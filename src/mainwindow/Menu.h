#pragma once
// The main window's menu commands, hot key, fuel logos and the signal viewer
// opening, without the widgets: the About text, the rules of the expert
// view and of the fuel toggle, and the viewer's opening with the main
// scheduler stopped around it.

#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

class ClsComm;
struct BloccoParametri2;
struct VersioneWindows;

// The four labels of the About text in language L: the four dictionary
// entries after "[Frm_About]"; empty texts when the dictionary has no such
// entry.
QStringList EtichetteAbout(int L);

// The About box's text: eleven lines joined by CR LF.
QString TestoAbout(const QStringList& etichette, const ClsComm& comm, const BloccoParametri2& blk2,
                   const VersioneWindows& versione);

// The About box offers "Update firmware": same version number, the link not
// stopped, and the file's firmware date later than the ECU's.
bool OffriAggiornamentoFirmware(const ClsComm& comm);

// The expert view's hot key: X released while Shift, Ctrl and Alt are held.
bool TastoVistaEsperto(int tasto, Qt::KeyboardModifiers modificatori);

// Flips VistaEsperto; returns the new state.
bool CommutaVistaEsperto();

// Release of a fuel logo: asks for the fuel toggle when none is pending and
// the key is on. True when it asked.
bool RilascioLogo();

// Tag of the viewer button while the main scheduler is to open the viewer.
inline const QString TagOscilloscopioRichiesto = QStringLiteral("1");

struct AzioniOscilloscopio {
    std::function<void(bool)> abilitaTimer2;
    std::function<void()> cursorePredefinito;
    // The live-value captions of the parameters panel, in channel order.
    std::function<QStringList()> didascalieCanali;
    // Shows the signal viewer modally.
    std::function<void()> mostraViewer;
};

// Opens the signal viewer unless the link pump is busy or a reply is
// awaited (then the tag stays and the scheduler tries again). The channel
// names are the captions without surrounding blanks; K_gm and K_Lambda are
// restored after the viewer closed. True when the viewer was shown.
bool ApriOscilloscopio(bool timer1Occupato, const ClsComm* comm, QString& tagCmdView,
                       const AzioniOscilloscopio& azioni);
