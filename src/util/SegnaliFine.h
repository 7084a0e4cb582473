#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal that started the program closed)
// as a request to end the program, turned into an event: the handler only
// writes one byte to a pipe, and a notifier on the pipe's other end runs the
// given function from the event loop, where the normal close path may run.
// While the object lives, the three signals no longer end the process at
// once; when it goes, the actions they had before are back. A SIGHUP that
// was ignored when the object came (the program started with nohup) stays
// ignored. One at a time: a second object while one lives changes nothing.

#include <QObject>

#include <functional>

class QSocketNotifier;

class SegnaliFine : public QObject {
public:
    explicit SegnaliFine(std::function<void()> richiestaFine, QObject* parent = nullptr);
    ~SegnaliFine() override;

    // Signals received so far; the function runs again for later ones.
    int Ricevuti() const { return ricevuti_; }

private:
    void Leggi();

    std::function<void()> richiestaFine_;
    QSocketNotifier* notifier_ = nullptr;
    int ricevuti_ = 0;
};
