/*
 * Creates the Map, Modeling and Calibration page objects on the three given widgets and copies the
 * pointers of the controls that the main window uses onto this class. It also links the pages: a
 * change of the Map page's pair markers is sent to the Modeling chart. The remaining methods only
 * forward to the page that owns the work.
 */
#include "mapmodel/PagineGrafici.h"

#include "core/MappedPoints.h"
#include "core/ModelLine.h"
#include "core/Requests.h"
#include "mapmodel/GraficoMappa.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PaginaTaratura.h"
#include "util/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

// Starts at 0, the idle state.
int StatoTaratura = 0;

// Modello must exist before the Map callback is set, since that callback uses it.
PagineGrafici::PagineGrafici(QWidget* m, QWidget* mo, QWidget* t, QObject* parent)
    : QObject(parent)
{
    // ---- Map
    Mappa = new PaginaMappa(m);
    FrmMapTuning = Mappa->FrmMapTuning;
    CmdMapRead = Mappa->CmdMapRead;
    ChkAbilAcqVacum = Mappa->ChkAbilAcqVacum;
    CmbShoRpm = Mappa->CmbShoRpm;
    FrmMap = Mappa->FrmMap;

    // ---- Modeling
    Modello = new PaginaModello(mo, this);
    // Compute and the clears of the Map page mark the Modeling chart.
    Mappa->MarcatoriCambiati = [this] {
        // Only visible markers are passed on, so when none is visible the Modeling chart receives
        // an empty list.
        std::vector<QPointF> ms;
        for (const MarcatoreMapMod& m : Mappa->Comandi.ShpMapMod)
            if (m.visibile)
                ms.emplace_back(m.x, m.y);
        Modello->Grafico.ImpostaMarcatoriMappa(ms);
    };

    // ---- Calibration
    Taratura = new PaginaTaratura(t);
    CmdCalStart = Taratura->CmdCalStart;
    CmdCalCancel = Taratura->CmdCalCancel;
    FrmCalStatus = Taratura->FrmCalStatus;
    LblCalStep = Taratura->LblCalStep;
    LblCalMsg = Taratura->LblCalMsg;
}

// The pages' own layouts follow the tab control's size.
void PagineGrafici::DisponiTabMappa() { Mappa->Disponi(); }
void PagineGrafici::DisponiTabModello(bool animato) { Modello->DisponiTabModello(animato); }
void PagineGrafici::DisponiTabTaratura() { Taratura->Disponi(); }

void PagineGrafici::PlottaLineaRifMod() { Modello->PlottaLineaRifMod(); }

void PagineGrafici::PlottaMatricePuntiMod(bool cinema) { Modello->PlottaMatricePuntiMod(cinema); }

void PagineGrafici::AggiornaStatoPuntoMod() { Modello->AggiornaStatoPuntoMod(); }

void PagineGrafici::DeselezionaPuntiMod() { Modello->DeselezionaPuntiMod(); }
