#pragma once
// The simulated ECU on a pseudo-terminal: a thread reads what the program
// writes to the terminal's slave side, feeds it to an EcuSim and writes the
// replies back when they are due (paced when the sim is told a baud rate).
// Optionally a symbolic link at a given path points at the slave device, so
// that "<root>/BIN/COMn" can name it.
//
// Pulling the cable closes the terminal and points the link at a path that
// does not exist (the terminal's number may go to another process); plugging
// it in again opens a new terminal and points the link at it.

#include "ecusim/EcuSim.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class EcuSimPty {
public:
    EcuSimPty() = default;
    ~EcuSimPty();
    EcuSimPty(const EcuSimPty&) = delete;
    EcuSimPty& operator=(const EcuSimPty&) = delete;

    // Opens the terminal, makes the link (when percorsoLink is not empty;
    // an existing link there is replaced, any other file is left alone and
    // the start fails) and starts serving. False with a reason in *errore.
    bool avvia(const QString& percorsoLink = {}, QString* errore = nullptr);
    // Stops serving, closes the terminal and removes the link it made.
    void ferma();

    // Device path of the slave side ("" while unplugged).
    QString percorsoSlave() const;
    bool collegato() const;

    // Closes the terminal as a pulled cable would.
    void staccaCavo();
    // Opens a new terminal and points the link at it.
    bool collegaCavo(QString* errore = nullptr);
    // After a pulled-cable fault, plug in again by itself after this many ms
    // (0: stay unplugged until collegaCavo()).
    void impostaRicollegamento(int ms) { ricollegaMs_ = ms; }
    // Runs f once on the simulator, locked, when the next pulled-cable fault
    // unplugs it: another car can be put behind the cable before it is back.
    void allaStaccata(std::function<void(EcuSim&)> f)
    {
        std::lock_guard<std::mutex> l(mutex_);
        allaStaccata_ = std::move(f);
    }

    // Runs f with the simulator locked (the serving thread waits meanwhile).
    template <class F>
    auto conSim(F&& f)
    {
        std::lock_guard<std::mutex> l(mutex_);
        return f(sim_);
    }

private:
    bool apri(QString* errore);
    void chiudi();
    bool puntaLink(QString* errore, const QString& bersaglio);
    void ciclo();
    void sveglia();

    EcuSim sim_;
    mutable std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> fine_{false};
    int master_ = -1;
    int slaveTenuto_ = -1; // kept open so the master never sees a hang-up
    int sveglia_[2] = {-1, -1};
    QString slave_;
    QString link_;
    std::atomic<int> ricollegaMs_{0};
    std::function<void(EcuSim&)> allaStaccata_; // under mutex_
    double ricollegaAlleUs_ = -1;
    // A plug or unplug asked for by another thread, run by the serving
    // thread so that no descriptor changes under its poll.
    std::mutex comandoMutex_;
    std::condition_variable comandoCv_;
    int comando_ = 0;
    bool comandoFatto_ = true;
    bool comandoEsito_ = false;
    QString comandoErrore_;
    bool eseguiComando(int comando, QString* errore);
};
