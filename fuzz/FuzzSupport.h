#pragma once
// What every fuzz target shares: a silent message-box service, a virtual clock
// whose waits return at once, and a private installation tree (a copy of the
// shipped data/) that PathRoot points at for the whole run. Readers take the
// fuzz input from memory through the form their file-reading entry point
// calls; what a target still writes and reads as a file (a save-and-reload
// round trip, the traffic log) goes to that tree.
//
// The tree lies in memory (/dev/shm) where the system has it: the program
// writes every file through a temporary file and a rename, and Qt syncs each
// such file to disk, which on a busy disk costs milliseconds per run.

#include "util/Clock.h"
#include "util/MessageService.h"
#include "util/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

class SilentMessages final : public MessageService {
public:
    MsgResult show(const QString&, const QString&, MsgIcon, MsgButtons buttons, MsgResult) override
    {
        // The first button, as a user clicking through every box would.
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgResult::Yes;
        case MsgButtons::RetryCancel:
            return MsgResult::Retry;
        case MsgButtons::AbortRetryIgnore:
            return MsgResult::Abort;
        default:
            return MsgResult::Ok;
        }
    }
};

// Time moves only when something waits; a wait never sleeps.
class VirtualClock final : public MicroClock, public Waiter {
public:
    double now = 1'000'000.0;
    double micros() override { return now; }
    double secondsOfDay() override { return now / 1e6; }
    void waitMicros(double us) override { now += us > 0 ? us : 0; }
    void sleepMicros(double us) override { now += us > 0 ? us : 0; }
    void processOnce() override {}
};

// The private tree: <tmp>/BIN, <tmp>/LNG, <tmp>/SAMPLES with the shipped files.
class Root {
public:
    Root() : dir_(modello())
    {
        if (!dir_.isValid())
            std::abort();
        const QString sorgente = QStringLiteral(VT_DATA_DIR);
        QDirIterator it(sorgente, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString da = it.next();
            const QString rel = QDir(sorgente).relativeFilePath(da);
            QDir().mkpath(QFileInfo(dir_.filePath(rel)).absolutePath());
            QFile::copy(da, dir_.filePath(rel));
        }
        for (const char* sub : {"BIN", "LNG", "SAMPLES"})
            QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
        PathRoot = dir_.path();
        // The environment is never destroyed (the program's statics may use
        // the tree until the very end), so the tree is removed at exit: runs
        // would otherwise leave one folder each in memory.
        static std::string daRimuovere;
        daRimuovere = dir_.path().toStdString();
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(daRimuovere, e);
        });
    }
    QString path(const QString& rel) const { return dir_.filePath(rel); }
    QString write(const QString& rel, const QByteArray& bytes) const
    {
        const QString p = dir_.filePath(rel);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
        return p;
    }
    // Puts back the shipped copy of a file (or removes it when none ships).
    void restore(const QString& rel) const
    {
        const QString p = dir_.filePath(rel);
        QFile::remove(p);
        const QString da = QStringLiteral(VT_DATA_DIR "/") + rel;
        if (QFileInfo::exists(da))
            QFile::copy(da, p);
    }

private:
    static QString modello()
    {
        const QString shm = QStringLiteral("/dev/shm");
        const QFileInfo f(shm);
        return f.isDir() && f.isWritable() ? shm + QStringLiteral("/vt-fuzz-XXXXXX")
                                           : QDir::tempPath() + QStringLiteral("/vt-fuzz-XXXXXX");
    }
    QTemporaryDir dir_;
};

// Installed once per process by the first call.
struct Environment {
    SilentMessages messages;
    VirtualClock clock;
    Root root;
    Environment()
    {
        setMessageService(&messages);
        setMicroClock(&clock);
        setWaiter(&clock);
    }
};

inline Environment& environment()
{
    static Environment* e = new Environment; // lives until exit, files included
    return *e;
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits the input at the first occurrence of a separator line; the part
// after it is empty when there is none.
inline std::pair<QByteArray, QByteArray> split(const QByteArray& in, const QByteArray& sep)
{
    const qsizetype at = in.indexOf(sep);
    if (at < 0)
        return {in, QByteArray()};
    return {in.left(at), in.mid(at + sep.size())};
}

} // namespace fuzz
