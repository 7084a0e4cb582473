#include "mainwindow/SceltaPorta.h"

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <exception>
#include <functional>

namespace {

// Runs one step; a failure goes to the common error box and the caller goes
// on with the next step.
void Passo(const std::function<void()>& passo)
{
    try {
        passo();
    } catch (const std::exception& e) {
        ImpostaErrore(5, QString::fromLocal8Bit(e.what()));
        VisualizzaErrore(QStringLiteral("elezionaCom_Err"), QStringLiteral("Port selection error"));
    }
}

void SpuntaSolo(MenuPorte& menu, int voce)
{
    for (int j = 0; j < menu.MnuDevCom.size(); ++j)
        menu.MnuDevCom[j]->setChecked(j == voce);
}

} // namespace

void SelezionaCom(MenuPorte& menu, ClsComm& comm, int IdCom, bool IsUsb)
{
    Passo([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (menu.MnuDevice)
            menu.MnuDevice->setEnabled(false);
    });
    Passo([&] { SpuntaSolo(menu, IsUsb ? 0 : IdCom); });
    Passo([&] {
        // Asleep in the event loop, where the link pump is woken.
        AttesaFinoA([&] { return comm.ComState == ComPronto; }, AttesaSceltaPorta_us);
    });
    // The timers are started again only when they were running: an unload
    // that began during the wait has stopped them for good.
    bool timer1Attivo = false, timer2Attivo = false;
    Passo([&] {
        timer1Attivo = menu.Timer1 && menu.Timer1->isActive();
        timer2Attivo = menu.Timer2 && menu.Timer2->isActive();
        if (menu.Timer1)
            menu.Timer1->stop();
        if (menu.Timer2)
            menu.Timer2->stop();
    });
    Passo([&] { comm.CloseComPort(); });
    Passo([&] {
        comm.UsbCom = IsUsb ? 1 : 0;
        if (!IsUsb)
            comm.SetComPort(int16_t(IdCom));
    });
    Passo([&] { comm.ComState = ComChiuso; });
    Passo([&] {
        if (timer1Attivo)
            menu.Timer1->start();
        if (timer2Attivo)
            menu.Timer2->start();
        if (menu.MnuDevice)
            menu.MnuDevice->setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
}

void MnuDevCom_Click(MenuPorte& menu, ClsComm& comm, int Index)
{
    comm.FlagRicercaCom = 255;
    if (menu.MnuOffLine)
        menu.MnuOffLine->setChecked(false);
    comm.ComState = ComChiuso;
    ModoOffline = false;
    // An OFFLINE request the pump has not taken yet is withdrawn: the user
    // chose a port after it.
    RichiestaOffline = false;
    SelezionaCom(menu, comm, Index, Index == 0);
    comm.WriteSetCom(QStringLiteral("BIN/SetCom.ini"));
}

void MnuSearcCom_Click(MenuPorte& menu, ClsComm& comm)
{
    comm.FlagRicercaCom = 0;
    comm.FirmwareEcu.clear();
    ModoOffline = false;
    RichiestaOffline = false;
    comm.ComState = ComChiuso;
    if (menu.MnuOffLine)
        menu.MnuOffLine->setChecked(false);
    SpuntaSolo(menu, 0);
}

void MnuOffLine_Click(MenuPorte& menu)
{
    RichiestaOffline = true;
    if (menu.MnuOffLine)
        menu.MnuOffLine->setChecked(true);
    SpuntaSolo(menu, -1);
}
