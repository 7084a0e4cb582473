#pragma once
// Shared test helpers: a virtual clock, a waiter that advances it, a
// message-box recorder and a private copy of the installation tree.

#include "core/ModelLine.h"
#include "util/Clock.h"
#include "util/MessageService.h"
#include "util/SceltaService.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class QComboBox;

// A clock that only moves when told to.
class FakeClock final : public MicroClock {
public:
    double now = 1'000'000.0;
    double micros() override { return now; }
    double secondsOfDay() override { return now / 1e6; }
    void advance(double us) { now += us; }
};

// A waiter that advances a FakeClock in steps and runs a hook at every step
// (for instance the link pump), instead of sleeping.
class FakeWaiter final : public Waiter {
public:
    explicit FakeWaiter(FakeClock& c, double stepUs = 1000.0) : clock(c), step(stepUs) {}
    FakeClock& clock;
    double step;
    std::function<void()> onStep; // called once per step, and once by processOnce
    void processOnce() override
    {
        if (onStep)
            onStep();
    }
    void waitMicros(double us) override
    {
        const double end = clock.now + (us > 0 ? us : 0);
        processOnce();
        while (clock.now < end) {
            clock.advance(std::min(step, end - clock.now));
            processOnce();
        }
    }
    // No event runs: the time passes, the hook is not called.
    void sleepMicros(double us) override { clock.advance(us > 0 ? us : 0); }
};

// Installs a FakeClock and FakeWaiter for the lifetime of the object.
struct VirtualTime {
    FakeClock clock;
    FakeWaiter waiter{clock};
    VirtualTime() { setMicroClock(&clock); setWaiter(&waiter); }
    ~VirtualTime() { setMicroClock(nullptr); setWaiter(nullptr); }
};

// How a test failure names a box's answer.
inline void PrintTo(MsgResult r, std::ostream* os)
{
    static const char* const nomi[] = {"Ok", "Cancel", "Yes", "No", "Retry", "Abort", "Ignore"};
    *os << nomi[int(r)];
}

// Records every message box and answers from a queue (default: first button).
class RecordingMessages final : public MessageService {
public:
    struct Box { QString text, title; MsgIcon icon; MsgButtons buttons; MsgResult predefinito; };
    std::vector<Box> boxes;
    std::vector<MsgResult> answers; // consumed front first
    std::function<void()> allaComparsa; // runs as each box shows, before it is answered
    // With no answer queued: false answers the first button, true what Enter
    // does on the box (its default, the answer that starts nothing).
    bool invio = false;
    MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                   MsgResult predefinito) override;
    // A fresh recorder hears every file failure anew (the ones said once are
    // forgotten).
    RecordingMessages();
    ~RecordingMessages() override { setMessageService(nullptr); }
};

// The longest line of a box's text, in characters: how wide the box grows.
qsizetype RigaPiuLunga(const QString& testo);

// Records every choice among rows the code under test offers and answers
// from a queue (the row's index, -1 for none); with the queue empty it
// chooses nothing, as Enter or Esc would.
class RecordingScelte final : public SceltaService {
public:
    struct Scelta { QString testo, titolo; QStringList voci; };
    std::vector<Scelta> scelte;
    std::vector<int> risposte;
    std::function<void()> allaComparsa; // runs as each choice shows, before it is answered
    int scegli(const QString& testo, const QString& titolo, const QStringList& voci) override;
    RecordingScelte() { setSceltaService(this); }
    ~RecordingScelte() override { setSceltaService(nullptr); }
};

// A private copy of the shipped installation tree (data/) in a temporary
// folder; PathRoot points at it while the object lives.
class TempRoot {
public:
    explicit TempRoot(bool copyShippedData = true);
    ~TempRoot();
    QString root() const { return dir_.path(); }
    QString path(const QString& rel) const; // "LNG/ConfigScale.ini"
    void write(const QString& rel, const QByteArray& bytes) const;
    QByteArray read(const QString& rel) const;
    void remove(const QString& rel) const;
    // Loads this tree's dictionary into ObjLingue, afresh, with its
    // current-language file.
    void caricaDizionario() const;
private:
    QTemporaryDir dir_;
    QString oldRoot_;
};

// A pseudo-terminal whose device stands in the tree as BIN/COM1, for the
// port driver to open as COM1: its master's descriptor (-1 when none could
// be made), and its device's path in `slave`.
int PtyComeCom1(const TempRoot& root, QString* slave = nullptr);

// Another program that holds a serial device, as a second copy of the
// program holds its port: a child process with the device open and its
// flock taken. Held from construction (when Tenuta()) until Lascia() or the
// end of the object, which end the child.
class PortaTenutaAltrove {
public:
    explicit PortaTenutaAltrove(const QString& dispositivo);
    ~PortaTenutaAltrove() { Lascia(); }
    PortaTenutaAltrove(const PortaTenutaAltrove&) = delete;
    PortaTenutaAltrove& operator=(const PortaTenutaAltrove&) = delete;
    bool Tenuta() const { return pid_ > 0; }
    void Lascia();

private:
    int pid_ = -1;
};

// Path of a file under tests/fixtures.
QString fixturePath(const QString& rel);
QByteArray readFixture(const QString& rel);
// Copies every file of a folder under tests/fixtures, byte for byte, into
// the tree's folder rel; their names, sorted.
QStringList copyFixtures(const TempRoot& root, const QString& fixtureDir, const QString& rel);

// Real-time waits of window tests, which keep the event loop running:
// until the condition holds, looked at every passoMs (true if it held
// within maxMs), or for ms milliseconds (timers, link, repaints).
bool AttendiEventi(const std::function<bool()>& cond, int maxMs, int passoMs = 20);
void LasciaGirare(int ms);

// A model line on the factory base petrol times with the slope and offset
// given and no shifts, its points computed.
TipoLineaMod LineaFabbrica(float alfa = 1.0f, float offset = 0.0f);

// The texts of a combo box's items, in their order.
QStringList VociCombo(const QComboBox* combo);
