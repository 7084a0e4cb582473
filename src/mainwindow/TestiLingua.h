#pragma once
// The main window's dictionary walk without the controls: the program title,
// the message texts and the ECU error texts of one language. The entries are
// positional; the window gives its captions the entries around them.

#include <QList>
#include <QString>

// Entry numbers of the fixed part of the layout.
namespace VociMain {
constexpr int Titolo = 0;
constexpr int PrimaDidascalia = 1;       // 1..25: menus and labels
constexpr int PrimoMessaggio = 26;       // 26..42 messages
constexpr int CmdCalStart = 43;
constexpr int PrimoMessaggioTara = 44;   // 44..69 messages
constexpr int MessaggiFabbrica = 70;     // 70, 71: the factory configuration's question and offer
constexpr int PrimoErrore = 72;          // ECU error texts up to the end marker
constexpr int MaxErrori = 256;
} // namespace VociMain

inline const QString MarcaFineErrori = QStringLiteral("[END_ERROR_ECU]");

// Sets TitoloApplicazione, every message text and TestiErroriEcu from language
// L of ObjLingue. Returns E, the entry of the end marker of the error list
// (71 when the marker is missing, so that the texts after the error list are
// then read from entry 72 on).
int ApplicaMessaggiLingua(int L);

// ---- Captions of the controls -------------------------------------------
// Controls are found by object name; an element i of a control array is named
// "<array>_<i>" ("MnuViewTab_2", "LblParGradi_0", "OptTypFuel_1").

class QObject;

enum class ProprietaTesto {
    Didascalia,  // caption: a menu's title, a frame's title, a label's or a button's text
    Suggerimento, // tool tip
    Contenuto,   // the text inside a text box
};

struct TestoControllo {
    QString controllo;
    ProprietaTesto proprieta = ProprietaTesto::Didascalia;
    QString testo;
};

// Every control text of the main window in language L, in the order of the
// walk; E is the entry of the end marker of the error list (from
// ApplicaMessaggiLingua). A caption or a box's content whose entry the
// dictionary does not hold is the control's name (its key), so that no menu
// or label is left without a text; a missing tool tip is empty.
QList<TestoControllo> TestiControlliLingua(int L, int E);

// Entry n of language L as a caption: the control's name (chiave) when the
// dictionary holds no such entry.
QString DidascaliaLingua(int L, int n, const QString& chiave);

// The captions the dictionary has no entry for (the program's own texts, in
// the language chosen for them): the file and reset buttons of the Modeling
// and Map pages.
QList<TestoControllo> TestiPropriControlli();

// Gives each text to the controls of that name below radice (all of them, when
// several share the name); a name that is not there is skipped.
void ApplicaTestiControlli(QObject* radice, const QList<TestoControllo>& testi);

// The language to apply for a requested index: the index itself when the
// dictionary has that language, else the first language (0).
int LinguaValida(int IdLingua);
