/*
 * Carries the calibration logic's screen onto the main window: SchermoCambiato compares
 * LogicaTaratura::Schermo with the last screen shown and passes it to the Calibration page,
 * recolours the two live-value boxes and sets the cursor only for the parts that changed.
 * AttivaTimer drives Timer3, and the other overrides hand calls straight to FrmZB316 and its
 * panels. The logic pointer must be set before the screen can be shown.
 */
#include "mainwindow/VistaTaraturaMain.h"

#include "mainwindow/FrmZB316.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mapmodel/PaginaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "service/WindowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace {

// Does nothing for a missing box or colours not set (impostato false), so that box keeps the
// palette it already had.
void Colora(QWidget* box, const ColoriBoxTaratura& c)
{
    if (!box || !c.impostato)
        return;
    QPalette p = box->palette();
    p.setColor(QPalette::Base, ColoreVb(c.sfondo));
    p.setColor(QPalette::Text, ColoreVb(c.testo));
    box->setPalette(p);
}

} // namespace

void VistaTaraturaMain::SchermoCambiato()
{
    if (!logica || !f_.Grafici)
        return;
    const SchermoTaratura& s = logica->Schermo;
    // primo_ makes the first call show everything, even a screen equal to the default-built
    // mostrato_.
    if (!primo_ && s == mostrato_)
        return;
    f_.Grafici->Taratura->MostraSchermo(s);
    if (f_.Pannelli && f_.Pannelli->Valori) {
        if (primo_ || !(s.TxtRpm == mostrato_.TxtRpm))
            Colora(f_.Pannelli->Valori->TxtRpm[1], s.TxtRpm);
        if (primo_ || !(s.TxtTmpVap == mostrato_.TxtTmpVap))
            Colora(f_.Pannelli->Valori->TxtTmpVap[1], s.TxtTmpVap);
    }
    if (primo_ || s.Clessidra != mostrato_.Clessidra)
        f_.setCursor(s.Clessidra ? Qt::WaitCursor : Qt::ArrowCursor);
    mostrato_ = s;
    primo_ = false;
}

void VistaTaraturaMain::AttivaTimer(bool attivo)
{
    if (!f_.Timer3)
        return;
    // QTimer::start on a running timer would restart its interval, so an already active Timer3 is
    // left as it is.
    if (attivo && !f_.Timer3->isActive())
        f_.Timer3->start();
    else if (!attivo)
        f_.Timer3->stop();
}

int VistaTaraturaMain::LarghezzaBarraPasso() { return f_.Grafici ? f_.Grafici->Taratura->LarghezzaBarraPasso : 0; }

void VistaTaraturaMain::PlottaMatricePuntiMod(bool cinema) { f_.PlottaMatricePuntiMod(cinema); }
void VistaTaraturaMain::PlottaLineaRifMod() { f_.PlottaLineaRifMod(); }
void VistaTaraturaMain::AggiornaStatoPuntoMod() { f_.AggiornaStatoPuntoMod(); }
void VistaTaraturaMain::DeselezionaPuntiMod() { f_.DeselezionaPuntiMod(); }
bool VistaTaraturaMain::CaricamentoInCorso() { return f_.logica.CaricamentoInCorso; }

// -1 when the configuration panel or its injector-type list does not exist.
int VistaTaraturaMain::IndiceTipoIniettore()
{
    if (!f_.Pannelli || !f_.Pannelli->Configurazione || !f_.Pannelli->Configurazione->CmbTpyInj)
        return -1;
    return f_.Pannelli->Configurazione->CmbTpyInj->currentIndex();
}
