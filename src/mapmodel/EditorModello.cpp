#include "mapmodel/EditorModello.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/DomandaPerEcu.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <algorithm>
#include <cmath>

namespace {

// The gas-time limit of the model: the Mod chart's Y extent, 465 / 15.
constexpr float LimiteYModello = float(465.0 / 15);
// Base time of point 5, where the reference line ends.
constexpr double FineLineaRif = double(20.096f);
constexpr float DistanzaMinima = 0.256f;

float Somma(float a, double b) { return float(double(a) + b); }

} // namespace

// ------------------------------------------------------------------ the line

void DisponiMatriceModDefault(TipoLineaMod& l)
{
    l.Alfa = 1.0f;
    l.Offset = 0.0f;
    for (int i = 0; i < NumPuntiLineaMod; ++i) {
        l.XBase[i] = XBaseFabbrica[i];
        l.DeltaX[i] = 0;
        l.DeltaY[i] = 0;
        l.X[i] = l.XBase[i];
        l.Y[i] = Somma(l.X[i], l.Offset);
    }
}

void DisponiPuntiSuLineaMod(TipoLineaMod& l)
{
    for (int i = 0; i < NumPuntiLineaMod; ++i) {
        l.XBase[i] = XBaseFabbrica[i];
        l.DeltaX[i] = 0;
        l.DeltaY[i] = 0;
        l.X[i] = l.XBase[i];
        l.Y[i] = l.X[i];
    }
}

namespace {
bool FineOltreLimite(const TipoLineaMod& l)
{
    return float(double(l.Alfa) * FineLineaRif + double(l.Offset)) > LimiteYModello;
}
} // namespace

void LimitaOffsetMod(TipoLineaMod& l)
{
    if (FineOltreLimite(l))
        l.Offset = Somma(l.Offset, -double(PassoTempoGas));
}

void LimitaAlfaMod(TipoLineaMod& l)
{
    if (FineOltreLimite(l))
        l.Alfa = Somma(l.Alfa, -double(PassoAlfa));
}

void VincolaPuntiMod(TipoLineaMod& l)
{
    int passi = 100;
    bool pulito;
    do {
        pulito = true;
        CalcolaLineaMod(l);
        --passi;
        // Every test of the pass reads the X and Y computed at its start.
        const auto X = l.X;
        const auto Y = l.Y;
        for (int k = 1; k <= 4; ++k)
            if (Somma(X[k - 1], double(DistanzaMinima)) >= X[k]) {
                l.DeltaX[k] = Somma(l.DeltaX[k], double(PassoTempoBnz));
                pulito = false;
            }
        for (int k = 1; k <= 4; ++k)
            if (Somma(X[k + 1], -double(DistanzaMinima)) <= X[k]) {
                l.DeltaX[k] = Somma(l.DeltaX[k], -double(PassoTempoBnz));
                pulito = false;
            }
        for (int j = 0; j < NumPuntiAttivi; ++j) {
            if (Y[j] < 0) {
                l.DeltaY[j] = Somma(l.DeltaY[j], double(PassoTempoGas));
                pulito = false;
            }
            if (Y[j] > LimiteYModello) {
                l.DeltaY[j] = Somma(l.DeltaY[j], -double(PassoTempoGas));
                pulito = false;
            }
        }
    } while (!pulito && passi >= 0);
}

QString FormattaSingolo(float valore, int decimali, int cifreIntere)
{
    decimali = std::clamp(decimali, 0, 3);
    if (cifreIntere < 1)
        cifreIntere = 1;
    if (!(std::abs(valore) < 1e12f))
        return QStringLiteral("?");
    // Thousandths, rounded as the correction table takes them; then rounded
    // down (towards minus infinity) to the box's decimals.
    const long long millesimi = (long long)std::nearbyint(double(valore) * 1000);
    long long passo = 1;
    for (int i = decimali; i < 3; ++i)
        passo *= 10;
    long long n = millesimi / passo;
    if (millesimi % passo != 0 && millesimi < 0)
        --n;
    return ScriviUnitaDecimali(n, decimali, cifreIntere);
}

// ------------------------------------------------------------------ editor

EditorModello::EditorModello()
{
    ColorePunto.fill(ColoreRosso);
}

void EditorModello::Cambiati()
{
    if (caselleCambiate)
        caselleCambiate();
}

int EditorModello::GetSelPunto() const
{
    for (int i = 0; i < NumPuntiAttivi; ++i)
        if (ColorePunto[size_t(i)] == ColoreGiallo)
            return i;
    return -1;
}

void EditorModello::SelezionaPuntoMod(int n)
{
    if (n < 0 || n >= NumPuntiAttivi)
        return;
    ColorePunto[size_t(n)] = ColoreGiallo;
    if (n - 1 >= 0 && n - 1 < NumCaselle) {
        for (CasellaModello* c : {&TxtXPos[size_t(n - 1)], &TxtYPos[size_t(n - 1)]}) {
            c->colore = ColoreGiallo;
            c->rilievo = true;
        }
    }
    Cambiati();
}

void EditorModello::DeselezionaPuntiMod()
{
    ColorePunto.fill(ColoreRosso);
    auto spegni = [](CasellaModello& c) {
        c.colore = ColoreBianco;
        c.rilievo = false;
    };
    for (int c = 0; c < NumCaselle; ++c) {
        spegni(TxtXPos[size_t(c)]);
        spegni(TxtYPos[size_t(c)]);
    }
    spegni(TxtALfaPos);
    spegni(TxtOffsetPos);
    Cambiati();
}

void EditorModello::AggiornaStatoPuntoMod()
{
    for (int c = 0; c < NumCaselle; ++c) {
        TxtXPos[size_t(c)].testo = FormattaSingolo(LineaMod.X[size_t(c + 1)], 1, 1);
        TxtYPos[size_t(c)].testo = FormattaSingolo(LineaMod.DeltaY[size_t(c + 1)], 1, 1);
    }
    TxtALfaPos.testo = FormattaSingolo(LineaMod.Alfa, 2, 1);
    TxtOffsetPos.testo = FormattaSingolo(LineaMod.Offset, 1, 1);
    Cambiati();
}

void EditorModello::LblPntMod_Click(int i)
{
    DeselezionaPuntiMod();
    SelezionaPuntoMod(i);
}

void EditorModello::TxtXPos_Click(int c)
{
    DeselezionaPuntiMod();
    SelezionaPuntoMod(c + 1);
}

void EditorModello::TxtYPos_Click(int c) { TxtXPos_Click(c); }

void EditorModello::SelezionaLinea(CasellaModello& casella)
{
    DeselezionaPuntiMod();
    ColorePunto.fill(ColoreGiallo);
    casella.colore = ColoreGiallo;
    casella.rilievo = true;
    Cambiati();
}

void EditorModello::TxtALfaPos_Click() { SelezionaLinea(TxtALfaPos); }

void EditorModello::TxtOffsetPos_Click() { SelezionaLinea(TxtOffsetPos); }

// ------------------------------------------------------------------ press and hold

void EditorModello::RitardoRipetizioneTasto()
{
    AttesaSecondi(RitardoTasto);
    if (RitardoTasto > 1.0 / 80)
        RitardoTasto /= 1.2;
}

// The button's bound test, then its step and limiter; false when the bound failed.
bool EditorModello::Passo(TastoModello t, int p)
{
    TipoLineaMod& l = LineaMod;
    switch (t) {
    case TastoModello::AlfaDown:
        if (!(l.Alfa >= PassoAlfa))
            return false;
        l.Alfa = Somma(l.Alfa, -double(PassoAlfa));
        LimitaAlfaMod(l);
        break;
    case TastoModello::AlfaUp:
        if (!(l.Alfa <= 1.99f))
            return false;
        l.Alfa = Somma(l.Alfa, double(PassoAlfa));
        LimitaAlfaMod(l);
        break;
    case TastoModello::OffsetDown:
        l.Offset = l.Offset > PassoTempoGas ? Somma(l.Offset, -double(PassoTempoGas)) : 0.0f;
        break;
    case TastoModello::OffsetUp:
        if (!(l.Offset < LimiteYModello))
            return false;
        l.Offset = Somma(l.Offset, double(PassoTempoGas));
        LimitaOffsetMod(l);
        break;
    case TastoModello::Left:
        l.DeltaX[size_t(p)] = Somma(l.DeltaX[size_t(p)], double(PassoTempoBnz));
        break;
    case TastoModello::Right:
        l.DeltaX[size_t(p)] = Somma(l.DeltaX[size_t(p)], -double(PassoTempoBnz));
        break;
    case TastoModello::Up:
        l.DeltaY[size_t(p)] = Somma(l.DeltaY[size_t(p)], double(PassoTempoGas));
        break;
    case TastoModello::Down:
        l.DeltaY[size_t(p)] = Somma(l.DeltaY[size_t(p)], -double(PassoTempoGas));
        break;
    }
    return true;
}

void EditorModello::Premi(TastoModello t)
{
    if (inCiclo_) {
        // A press while a hold runs (in its pause, or in a table write that
        // the pause let run): it gets its step once that hold is over.
        coda_.push_back({t, true});
        return;
    }
    // Until the connected ECU's table is on the page, an edit would be made
    // on a line it does not hold.
    if (ModelloInAttesa())
        return;
    inCiclo_ = true;
    Ciclo(t, true);
    // The presses that came meanwhile, in their order: one step each, or a
    // hold when the button is still down.
    while (!coda_.empty() && !ModelloInAttesa()) {
        const Pressione p = coda_.front();
        coda_.pop_front();
        Ciclo(p.tasto, p.tenuto);
        // Its release came before its steps: the write they need is armed
        // now (a button still down arms it at its release).
        if (TastoPremuto == 0 && !ModelloInAttesa())
            RitardoScritturaTabCorr = 2.0;
    }
    coda_.clear();
    inCiclo_ = false;
}

void EditorModello::Ciclo(TastoModello t, bool tenuto)
{
    int p = 0;
    switch (t) {
    case TastoModello::AlfaDown:
    case TastoModello::AlfaUp:
        SelezionaLinea(TxtALfaPos);
        break;
    case TastoModello::OffsetDown:
    case TastoModello::OffsetUp:
        SelezionaLinea(TxtOffsetPos);
        break;
    case TastoModello::Left:
    case TastoModello::Right:
        // Point 0 never moves; point 5 moves only up and down.
        p = GetSelPunto();
        if (p < 1 || p > 4)
            return;
        break;
    case TastoModello::Up:
    case TastoModello::Down:
        p = GetSelPunto();
        if (p < 1 || p > 5)
            return;
        break;
    }
    TastoPremuto = tenuto ? 1 : 0;
    RitardoTasto = 2.0 / 10;
    const bool pausaPrima = t == TastoModello::Up || t == TastoModello::Down;
    do {
        // A new connection stops the hold: its steps were made on the line
        // of the one before.
        if (ModelloInAttesa() || !Passo(t, p))
            break;
        VincolaPuntiMod(LineaMod);
        if (plottaMatricePunti)
            plottaMatricePunti(false);
        AggiornaStatoPuntoMod();
        if (pausaPrima)
            RitardoRipetizioneTasto();
        if (plottaLineaRif)
            plottaLineaRif();
        if (!pausaPrima)
            RitardoRipetizioneTasto();
        waiter().processOnce();
    } while (TastoPremuto == 1);
}

void EditorModello::Rilascia()
{
    // The release of the last press: one waiting for its turn, or the one
    // that holds.
    if (!coda_.empty())
        coda_.back().tenuto = false;
    else
        TastoPremuto = 0;
    if (!ModelloInAttesa())
        RitardoScritturaTabCorr = 2.0;
}

// ------------------------------------------------------------------ limits shown

namespace {
// True when the colour changed.
bool Colora(CasellaModello& c, bool dentro)
{
    const quint32 normale = c.rilievo ? ColoreGiallo : ColoreBianco;
    quint32 nuovo = normale;
    if (!dentro)
        nuovo = c.colore == ColoreRosso ? normale : ColoreRosso;
    if (nuovo == c.colore)
        return false;
    c.colore = nuovo;
    return true;
}
} // namespace

void EditorModello::ColoraAlfaOffset(float alfaMin, float alfaMax, float offsetMin, float offsetMax)
{
    const float a = LineaMod.Alfa, o = LineaMod.Offset;
    const bool cambiato = Colora(TxtALfaPos, alfaMin <= a && a <= alfaMax);
    if (Colora(TxtOffsetPos, offsetMin <= o && o <= offsetMax) || cambiato)
        Cambiati();
}

// ------------------------------------------------------------------ resets

namespace {
// A reset writes the car's table: its Yes holds only for the car it was
// asked about.
bool ChiediConferma(const QString& testo)
{
    return DomandaPerEcu().Si(testo, TitoloApplicazione + QStringLiteral(" - ") + QLatin1String(TestoRelease),
                              MsgIcon::Question, [] { ModificheScartate |= ScritturaPendente::Tabella; });
}
} // namespace

void EditorModello::CmdReset_Click()
{
    // Asked again after the answer: the link may have changed meanwhile.
    if (ModelloInAttesa() || !ChiediConferma(MsgResetModello) || ModelloInAttesa())
        return;
    if (clessidra)
        clessidra(true);
    DisponiMatriceModDefault(LineaMod);
    if (plottaLineaRif)
        plottaLineaRif();
    if (plottaMatricePunti)
        plottaMatricePunti(true);
    AggiornaStatoPuntoMod();
    DeselezionaPuntiMod();
    RitardoScritturaTabCorr = 2.0;
    if (clessidra)
        clessidra(false);
}

void EditorModello::CmdResetLine_Click()
{
    if (ModelloInAttesa() || !ChiediConferma(MsgResetLinea) || ModelloInAttesa())
        return;
    if (clessidra)
        clessidra(true);
    DisponiPuntiSuLineaMod(LineaMod);
    if (plottaMatricePunti)
        plottaMatricePunti(true);
    AggiornaStatoPuntoMod();
    DeselezionaPuntiMod();
    if (plottaLineaRif)
        plottaLineaRif();
    RitardoScritturaTabCorr = 2.0;
    if (clessidra)
        clessidra(false);
}
