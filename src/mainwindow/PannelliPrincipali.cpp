/*
 * Builds the General and Configuration pages of the tab control and wires their panels together.
 * The General page gets the injector panel and the live values side by side, top-aligned, with the
 * leftover width stretched after them. The configuration page sits alone in its page. Carica and
 * CambioLingua then fill and refresh what the panels show.
 */
#include "mainwindow/PannelliPrincipali.h"

#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelloValori.h"
#include "mainwindow/TempiIniettori.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PannelliPrincipali::PannelliPrincipali(QWidget* paginaGenerale, QWidget* paginaConfigurazione,
                                       QWidget* genitorePannello, QObject* parent)
    : QObject(parent)
{
    auto* generale = new QHBoxLayout(paginaGenerale);
    Iniettori = new PannelloIniettori(paginaGenerale);
    auto* valori = new QWidget(paginaGenerale);
    valori->setObjectName(QStringLiteral("ValoriPrincipali"));
    Valori = new PannelloValori(valori, genitorePannello, this);
    generale->addWidget(Iniettori, 0, Qt::AlignTop);
    generale->addWidget(valori, 0, Qt::AlignTop);
    generale->addStretch(1);
    // Slot 1 of the injection-time boxes belongs to the parameters panel and slot 0 to the
    // injector panel; each panel is handed the other's box, so both hold the full pair.
    Iniettori->TxtInjTimePet[1] = Valori->TxtInjTimePet[1];
    Iniettori->TxtInjTimeGas[1] = Valori->TxtInjTimeGas[1];
    Valori->TxtInjTimePet[0] = Iniettori->TxtInjTimePet[0];
    Valori->TxtInjTimeGas[0] = Iniettori->TxtInjTimeGas[0];

    auto* config = new QVBoxLayout(paginaConfigurazione);
    Configurazione = new PaginaConfigurazione(paginaConfigurazione);
    config->addWidget(Configurazione);
    // The configuration page reaches the injector panel only through this callback.
    Configurazione->IstanzaInj = [this](int n) { Iniettori->IstanzaInj(n); };
}

void PannelliPrincipali::Carica()
{
    Valori->CkbeV_02->setVisible(CkbeV_02_VISIBILE);
    // Injector rows follow the cylinder count of block 3 as held at load.
    Iniettori->IstanzaInj(Blk3.Cilindri);
    Configurazione->RiempiCmbSwtch();
}

void PannelliPrincipali::CambioLingua()
{
    // The lambda types are rebuilt first, so the refilled lists carry the new name of row 0; the
    // selections are then set again, since filling leaves nothing selected.
    IniziaTipoLambda(MsgOpzione0);
    Configurazione->RiempiCmbSwtch();
    Configurazione->AggiornaComboConfigurazione();
}
