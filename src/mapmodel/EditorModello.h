#pragma once
// The model editor of the Modeling page, without a window: the model line's
// limits and constraints, the selection (which lives in colours only: a
// yellow point label is selected, a yellow box with the 3-D look is
// selected), the eight press-and-hold buttons and the two resets.
//
// The page shows the state held here (colours and texts of the boxes) and
// turns mouse presses and releases into Premi/Rilascia. A held button steps
// at once, then again after pauses of 0.2 s, 0.2/1.2 s, ... down to about
// 0.0108 s, each pause a wait that keeps the event loop (and so the button's
// release) running. Every release arms the correction-table write with 2.0.
// A press that comes while a hold runs (a quick second click during the
// pause, or during the table write that the pause let run) is not lost: it
// takes its turn, one step or a hold, once that hold is over.
//
// While the page waits for the connected ECU's table (ModelloInAttesa,
// requests/CorrectionTableEcu.h) the editor takes nothing: no press, no
// reset, and a release arms no write; a hold under way stops at its next
// step.

#include "core/ModelLine.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <deque>
#include <functional>

// Colours, 0xBBGGRR.
constexpr quint32 ColoreGiallo = 0x00FFFF;
constexpr quint32 ColoreRosso = 0x0000FF;
constexpr quint32 ColoreBianco = 0xFFFFFF;

// The line's whole operations, also used by the automatic calibration.
// Factory line: slope 1, offset 0, factory base times, no shifts, Y = X.
void DisponiMatriceModDefault(TipoLineaMod& l);
// Removes the user's shifts and keeps slope and offset.
void DisponiPuntiSuLineaMod(TipoLineaMod& l);
// One step back of the offset (or slope) when the line's end at 20.096 ms
// lies above 31 ms.
void LimitaOffsetMod(TipoLineaMod& l);
void LimitaAlfaMod(TipoLineaMod& l);
// Holds points 1 to 4 more than 0.256 ms apart along the petrol axis and
// every point inside 0..31 ms of gas time, by nudging the shifts (at most
// 101 passes).
void VincolaPuntiMod(TipoLineaMod& l);

// A single-precision value as the ECU receives it: rounded to the thousandths
// the correction table holds (a slope stepped up to 1.5399995 is 1540, so
// 1.54), then rounded down to `decimali` decimals (0 to 3), decimal comma.
QString FormattaSingolo(float valore, int decimali, int cifreIntere);

// The eight press-and-hold buttons.
enum class TastoModello { AlfaDown, AlfaUp, OffsetDown, OffsetUp, Left, Right, Up, Down };

// One box of the page: text, back colour, 3-D look.
struct CasellaModello {
    QString testo;
    quint32 colore = ColoreBianco;
    bool rilievo = false;
    bool operator==(const CasellaModello&) const = default;
};

constexpr int NumCaselle = 5; // TxtXPos and TxtYPos belong to points 1 to 5

class EditorModello {
public:
    EditorModello();

    // ---- what the page shows
    std::array<quint32, NumPuntiAttivi> ColorePunto{}; // LblPntMod back colours
    std::array<CasellaModello, NumCaselle> TxtXPos, TxtYPos;
    CasellaModello TxtALfaPos, TxtOffsetPos;

    // ---- window state of the hold
    quint8 TastoPremuto = 0;
    double RitardoTasto = 0; // s

    // ---- the page's hooks; an empty one is skipped
    std::function<void(bool cinema)> plottaMatricePunti; // redraw of the points
    std::function<void()> plottaLineaRif;                // reference line
    std::function<void()> caselleCambiate;               // colours or texts changed
    std::function<void(bool)> clessidra;                 // busy pointer on / off

    // ---- selection
    int GetSelPunto() const;
    void SelezionaPuntoMod(int n);
    void DeselezionaPuntiMod();
    void AggiornaStatoPuntoMod();
    void LblPntMod_Click(int i);
    void TxtXPos_Click(int c);
    void TxtYPos_Click(int c);
    void TxtALfaPos_Click();
    void TxtOffsetPos_Click();

    // ---- press and hold: Premi returns when the button is released (or at
    // once when its bound fails or there is nothing to move) and the presses
    // that came meanwhile have had their turn; Rilascia is the release, also
    // while Premi waits.
    void Premi(TastoModello t);
    void Rilascia();
    // The pause between two steps of a hold, then the pace for the next.
    void RitardoRipetizioneTasto();

    // Colours the slope and offset boxes against their limits: inside, the
    // box's normal colour (yellow when selected, else white); outside, it
    // blinks red at every call.
    void ColoraAlfaOffset(float alfaMin, float alfaMax, float offsetMin, float offsetMax);

    // ---- resets, each after a yes/no question
    void CmdReset_Click();
    void CmdResetLine_Click();

private:
    // One press's hold: a step at once, then steps while TastoPremuto stays 1
    // (tenuto: the button is still down as its turn comes).
    void Ciclo(TastoModello t, bool tenuto);
    void Cambiati();
    void SelezionaLinea(CasellaModello& casella);
    bool Passo(TastoModello t, int punto);
    bool inCiclo_ = false;
    struct Pressione {
        TastoModello tasto;
        bool tenuto; // not released yet
    };
    std::deque<Pressione> coda_; // presses waiting for the hold under way
};
