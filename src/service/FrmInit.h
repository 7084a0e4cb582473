#pragma once
// The start-up and port-search message window: a small borderless window that
// tells the user what the program is doing while it looks for the ECU or
// reads it after a connection.

#include <QWidget>

class QLabel;
class QTimer;

class FrmInit : public QWidget {
    Q_OBJECT
public:
    explicit FrmInit(QWidget* owner = nullptr);

    // Shows, updates or hides the message; called on every tick of the main
    // scheduler.
    void ElaboraMsgCom();
    // The window's animation timer.
    QTimer* Timer1() const { return timer1_; }
    QString Messaggio() const;

private:
    void CaricaTestiInit();
    void Mostra(const QString& testo, bool animazione);

    QLabel* lblMsg_;
    QTimer* timer1_;
    QString testoLettura_;
    QString testoAttesa_;
    int passo_ = 0;
};
