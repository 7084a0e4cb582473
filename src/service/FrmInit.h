#pragma once
// The start-up and port-search message window: a small borderless window in
// the middle of the screen that tells the user that the program searches the
// ports for the ECU ("SEARCH COM") or reads the ECU after a connection, with
// a block that slides to and fro under the text while it waits.
//
// The main scheduler calls ElaboraMsgCom on every tick; it alone decides
// whether the window shows and which message. While no ECU answers (a reply
// deadline passed, or the port could not be opened, and no good reply came
// since) the message says so under its first line, with what to check, and
// the window grows to hold the two more lines; when the port could not be
// opened because another program holds it, the message names that instead
// ("COM1 is in use by another program"). The window's own 100 ms timer
// puts the message in the label and moves the block. Sizes are in twips.
//
// Once started, the timer is never stopped: it goes on moving the block of
// the hidden window. While the window is hidden it sleeps, though, instead
// of waking the program ten times a second for nobody to see: the steps that
// fell due meanwhile are made by ElaboraMsgCom (every scheduler tick), so
// that the window shows again with its block and message as they would be.

#include <QColor>
#include "service/WindowUtils.h"

#include <QFrame>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The sliding block on its track, in twips.
struct BloccoScorrevole {
    int left = 225;
    int larghezza = 542;
    bool versoSinistra = false;
};

// One step of the block along the track [binarioLeft, binarioLeft +
// binarioLarghezza]: a third of its width (rounded); a step that would leave
// the track puts the block 30 twips inside the end it was heading for and
// turns it.
void PassoBlocco(BloccoScorrevole& b, int binarioLeft, int binarioLarghezza);

// The block's track: a sunken panel on the window's background colour with
// the block drawn over it. One opaque widget, so that a step of the block
// repaints the two strips it left and entered, in this widget alone, from a
// picture of the empty track drawn once.
class BinarioInit : public QFrame {
    Q_OBJECT
public:
    BinarioInit(const QColor& sfondo, const QColor& blocco, QWidget* parent = nullptr);
    // The block's rectangle in the track's coordinates.
    void setBlocco(const QRect& r);
    QRect Blocco() const { return blocco_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor sfondo_;
    QColor coloreBlocco_;
    QRect blocco_;
    ImmagineWidget binario_; // the empty track
};

class FrmInit : public QWidget {
    Q_OBJECT
public:
    explicit FrmInit(QWidget* owner = nullptr);

    // Shows, switches or hides the message for the link's situation; called
    // on every tick of the main scheduler.
    void ElaboraMsgCom();

    // 0 reading the ECU, 1 the second text, 3 searching the ports; any other
    // value is ignored.
    int TipoMessaggio() const { return tipoMessaggio_; }
    void setTipoMessaggio(int tipo);

    // One tick of the window's timer: the message of the current type, the
    // block one step on.
    void Timer1_Timer();

    // True while the message says that no ECU answers.
    bool NessunaRisposta() const { return nessunaRisposta_; }

    QTimer* Timer1() const { return timer1_; }
    QString Messaggio() const;
    const BloccoScorrevole& Blocco() const { return blocco_; }

    // The window's tick.
    static constexpr int Passo_ms = 100;

    // Design sizes (twips).
    static constexpr int Larghezza = 4695;
    static constexpr int Altezza = 1230;
    static constexpr int BinarioLeft = 180;
    static constexpr int BinarioTop = 720;
    static constexpr int BinarioLarghezza = 4335;
    static constexpr int BinarioAltezza = 285;
    // Height added while the message says that no ECU answers.
    static constexpr int AltezzaNessunaRisposta = 600;

private:
    // A hidden window's timer sleeps this long; its ticks are made up for.
    static constexpr int Dormiente_ms = 3600 * 1000;

    void CaricaTestiInit();
    void MostraFinestra();
    void Nascondi();
    void RecuperaPassi();
    void ScattoTimer();
    void PosizionaBlocco();
    void DisponiNessunaRisposta(bool nessuna);

    QLabel* lblBackGrd_;
    QLabel* lblMsg_;
    BinarioInit* label1_; // the track, with the block (Shape1) drawn on it
    QTimer* timer1_;
    QString testi_[4];
    int tipoMessaggio_ = 0;
    bool nessunaRisposta_ = false;
    BloccoScorrevole blocco_;
    bool nascostaDormiente_ = false; // hidden, its ticks made up for
    double prossimoPasso_ = 0;      // when the next of them falls due (TempoMicrosecondi)
};
