#pragma once
// The main window's live values, injector panel and configuration page put
// together: built into the window's pages, loaded with the window, refreshed
// by the main scheduler and refilled on a language switch.

#include <QObject>

class PaginaConfigurazione;
class PannelloIniettori;
class PannelloValori;
class QWidget;

class PannelliPrincipali : public QObject {
    Q_OBJECT
public:
    // paginaGenerale and paginaConfigurazione are pages 4 and 3 of the tab
    // control (empty, without a layout); the parameters panel is made as a
    // child of genitorePannello, which places it.
    PannelliPrincipali(QWidget* paginaGenerale, QWidget* paginaConfigurazione, QWidget* genitorePannello,
                       QObject* parent = nullptr);

    // At window load, after the type tables have been read: the "EV 2"
    // lamp, the configuration lists and one injector row per cylinder.
    void Carica();
    // After a language switch (texts applied): the lambda types (row 0 is
    // named from the dictionary), the lists and their selections again.
    void CambioLingua();

    PannelloValori* Valori = nullptr;
    PannelloIniettori* Iniettori = nullptr;
    PaginaConfigurazione* Configurazione = nullptr;
};
