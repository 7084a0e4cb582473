#pragma once
// The Expert page's layout file, LNG/exp.cfg (optional, read only): it hides,
// moves, resizes, aligns and recolours the page's controls by name.
//
// The file is a sequence of items: an item ends at a comma or at the end of
// its line, blanks in front of it are skipped, a quoted item loses its
// quotes. Only the items between "[Sessione pagina Expert]" and
// "[Fine pagina Expert]" count; there "[Name]", name, (ignored), index opens
// the block of the first control of that name (and index, for members of a
// control array), whose property items follow until "[EndName]":
// "[Visible]" True/False or a number, "[Width]", "[Height]", "[Top]",
// "[Left]" in twips, "[Alignment]" 0 left, 1 right, 2 centre, "[BackColor]"
// and "[ForeColor]" as 0xBBGGRR or system colours (decimal or &H hex). A
// block of a name that no control has is skipped. A value that a control or
// property cannot take leaves it as it was. A file that would put a control
// the page needs to be unlocked out of sight, or leave a level of the
// unlocked page not wholly in sight (its window beyond the screen, a control
// outside its frame or too small to be seen, no control shown), is not used
// at all: the page keeps its own layout, and the caller names the refusal.
//
// Reading (LeggiLayoutExpert) is kept apart from the widgets: it turns the
// file into a list of property settings against a registry of names.

#include "util/LetturaFile.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

enum class ProprietaLayout { Visible, Width, Height, Top, Left, Alignment, BackColor, ForeColor };

// One control of the page: its name and its index in its control array, -1
// when it belongs to none.
struct ControlloRegistro {
    QString nome;
    int indice = -1;
};

// One property setting: control (position in the registry), property, value
// text as the file gives it (trimmed, never empty).
struct ImpostazioneLayout {
    int controllo = 0;
    ProprietaLayout proprieta = ProprietaLayout::Visible;
    QString valore;
    bool operator==(const ImpostazioneLayout&) const = default;
};

// The items of the file's text.
QStringList VociLayout(const QString& testo);

// The first control, in registry order, of that exact name whose index
// matches (any index matches a control outside a control array, an index
// below 0 matches the first of the name); -1 when none.
int TrovaControlloLayout(const QList<ControlloRegistro>& registro, const QString& nome, int indice);

// The settings the file's bytes (Windows-1252) ask for, in file order.
QList<ImpostazioneLayout> LeggiLayoutExpert(const QByteArray& contenuto, const QList<ControlloRegistro>& registro);

// A value item as a number: decimal ("12", "-3.5") or &H hex ("&HFF");
// nothing for anything else.
std::optional<double> NumeroLayout(const QString& valore);
// A visibility item: True/False in any letter case, or a number (0 false).
std::optional<bool> VisibilitaLayout(const QString& valore);

// Sets one property of a control from its value text; false (the control
// unchanged) when the control has no such property or the value does not fit.
bool ApplicaProprietaLayout(QWidget* controllo, ProprietaLayout proprieta, const QString& valore);

// Where a control would stand once the settings are applied, from where it
// stands now (as ApplicaProprietaLayout takes them), and what the file last
// says of its visibility (nothing: it says nothing).
struct PosizioneLayout {
    QRect geometria;
    std::optional<bool> visibile;
};
QList<PosizioneLayout> PosizioniDopoLayout(const QList<ImpostazioneLayout>& impostazioni,
                                           const QList<QWidget*>& controlli);

// A control the page cannot be unlocked without: a layout must leave it
// shown, at least MinimoIndispensabile pixels each way, and wholly inside its
// area (pixels in its parent, as its geometry).
struct ControlloIndispensabile {
    QWidget* controllo = nullptr;
    QRect area;
};
// Below this, each way, a control cannot be seen or used.
inline constexpr int MinimoIndispensabile = 10;

// The first indispensable control (by position in controlli) that the
// settings would hide, move out of its area or shrink below the minimum,
// starting from where it stands and shown; -1 when none would be.
int ControlloNascostoDaLayout(const QList<ImpostazioneLayout>& impostazioni, const QList<QWidget*>& controlli,
                              const QList<ControlloIndispensabile>& indispensabili);

// Why a layout is not used, and the control it names (its object name).
enum class MotivoRifiutoLayout {
    Nessuno,
    Sblocco,       // it would hide what unlocks the page
    FuoriSchermo,  // the window of a level would not fit the screen's available area
    FuoriFinestra, // a control would lie (partly) outside its window
    FuoriCornice,  // a control would lie (partly) outside its frame
    TroppoPiccolo, // a shown control would be too small to be seen
    LivelloVuoto,  // every control of a level would be hidden
    File,          // the file cannot be read (file says why)
};
struct RifiutoLayout {
    MotivoRifiutoLayout motivo = MotivoRifiutoLayout::Nessuno;
    QString controllo;
    QString cornice; // FuoriCornice: the frame
    int livello = 0; // the level of the unlocked page, 0 for the locked one
    ErroreFile file; // File: why
    explicit operator bool() const { return motivo != MotivoRifiutoLayout::Nessuno; }
};

// One level of the unlocked page as its window shows it, all in pixels.
struct LivelloLayout {
    int livello = 1;
    QList<int> cornici;   // the frames the level shows (positions in controlli): its controls lie in them
    QList<int> nascosti;  // controls the level hides unless the file shows them
    bool tuttiVisibili = false; // the level shows every control, whatever the file says
    QSize finestra;       // the window's inside, which holds the frames
    QPoint origine;       // where that inside stands on the screen
    QRect esterno;        // the window with its title bar and borders, where it stands on the screen
};
// The first thing that keeps the level from being seen whole: the window
// beyond the available area of the screen; a shown control outside its
// window or frame, or too small to be seen (the level's frames first, then
// the controls in their order); a level frame left without a shown control
// (frames themselves aside).
RifiutoLayout VerificaLivelloLayout(const QList<PosizioneLayout>& posizioni, const QList<QWidget*>& controlli,
                                    const LivelloLayout& livello, const QRect& disponibile);

// The text of a refusal: it names the file and the control.
QString TestoRifiutoLayout(const RifiutoLayout& rifiuto, const QString& percorso);

// Decides from where the controls would stand whether the layout can be used.
using VerificaLayout = std::function<RifiutoLayout(const QList<PosizioneLayout>&)>;

// The registry of a list of controls: their object names and the "Indice"
// property of members of a control array.
QList<ControlloRegistro> RegistroLayout(const QList<QWidget*>& controlli);

// Applies LNG/exp.cfg below the installation root to the controls (the page's
// controls in the page's order); a missing file changes nothing. A file that
// would hide one of the indispensable controls, or that verifica refuses,
// changes nothing either: the result then says why.
RifiutoLayout LayoutExpertDaFile(const QList<QWidget*>& controlli,
                                 const QList<ControlloIndispensabile>& indispensabili = {},
                                 const VerificaLayout& verifica = {});
// The same with the file's bytes.
RifiutoLayout ApplicaLayoutExpert(const QByteArray& contenuto, const QList<QWidget*>& controlli,
                                  const QList<ControlloIndispensabile>& indispensabili = {},
                                  const VerificaLayout& verifica = {});
// The most the layout file holds: a block of every property for every
// control of the page, many times over. A longer file is not read.
inline constexpr qint64 MassimoFileLayoutExpert = 1024 * 1024;
// The path of the layout file: LNG/exp.cfg below the installation root.
QString PercorsoLayoutExpert();
