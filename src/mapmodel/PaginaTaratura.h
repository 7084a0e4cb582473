#pragma once
// The Calibration page's controls: the start and cancel buttons one above
// the other at the right, the status panel with the step text, the messages
// and the step bar (ShpCalStep: element 0 the outline, element 1 the fill,
// whose width the calibration changes while a step runs). Disponi fits them
// to the page's size; positions are twips, as LayoutPagine computes them.

#include "mapmodel/LayoutPagine.h"
#include "mapmodel/LogicaTaratura.h"

#include <QObject>

#include <array>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

class PaginaTaratura : public QObject {
    Q_OBJECT
public:
    explicit PaginaTaratura(QWidget* pagina);

    // Fits the page to its current size (DisponiTabTaratura).
    void Disponi();
    // The fill's width in twips (at most LarghezzaBarraPasso): the step's progress.
    void ImpostaLarghezzaPasso(double twips);
    // Shows the calibration's texts, buttons and step bar; only what
    // differs from what is shown is touched.
    void MostraSchermo(const SchermoTaratura& s);

    QPushButton* CmdCalStart = nullptr;
    QPushButton* CmdCalCancel = nullptr;
    QGroupBox* FrmCalStatus = nullptr;
    QLabel* LblCalStep = nullptr;
    QLabel* LblCalMsg = nullptr;
    std::array<QFrame*, 2> ShpCalStep{};
    // The fill's full width in twips, set by Disponi.
    int LarghezzaBarraPasso = 0;

    // The design values the layout keeps.
    static DisegnoTaratura Disegno();

private:
    QWidget* pagina_;
};
