#pragma once
// The ECU error window: one row per named ECU error with its present and its
// stored state, refreshed every second from the error bytes that the main
// window reads, and the clear of the ECU's error memory. Built anew at every
// opening (it deletes itself when closed).

#include "service/GrigliaErrori.h"
#include "service/WindowUtils.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class FrmErrEcu : public QDialog {
    Q_OBJECT
public:
    explicit FrmErrEcu(QWidget* owner);

    // Writes the state cells from the error bytes (at load and every second).
    void AggiornaStatoErrori();
    // A new language: names, states, headings and texts in it.
    void CambioLingua();
    // The clear button's action. The window may be closed (and deleted)
    // while the clear waits for the ECU: the clear then ends without
    // touching it.
    void CmdErrInjCanc_Click();

    QTableWidget* MSFlexGrid1 = nullptr; // columns: name, present, stored
    QPushButton* CmdErrInjCanc = nullptr;
    QPushButton* Command2 = nullptr;     // "Esc"
    QLabel* LblEsito = nullptr;          // says how a clear that did not end well went
    QTimer* Timer1 = nullptr;
    // The rows as built: row r shows error Righe[r].errore.
    QList<RigaErrore> Righe;

signals:
    // The ECU acknowledged the clear: the main window hides its error button.
    void ErroriCancellati();

protected:
    // Esc and reject end the window as a close does: it is deleted, and the
    // next opening builds it anew.
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void CaricaGrigliaErrori();
    // The outcome of the last clear as the label says it.
    enum class Esito { Nessuno, Rifiutata, SenzaRisposta, CancellataDopo };
    void MostraEsito();
    Esito esito_ = Esito::Nessuno;
    // The error reads dispatched when a clear went unanswered: a later one
    // tells whether the ECU had cleared.
    uint32_t lettureAllaCancellazione_ = 0;
    bool cancellazioneInCorso_ = false;
    CancellazioneRinviabile cancellazione_{this};
};
