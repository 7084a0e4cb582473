/*
 * Implements the test helpers: message and choice recorders that answer from queued replies, a
 * temporary installation tree that PathRoot points at while it lives, fixture readers, event-loop
 * waits, a child process holding a device locked, and a pseudo-terminal linked as the tree's COM1.
 */
#include "support/TestSupport.h"

#include "util/LetturaFile.h"
#include "util/Lingue.h"
#include "util/Paths.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Leak checking in sanitizer builds: the platform's font library keeps a
// cache for the life of the process, which window tests load.
extern "C" const char* __lsan_default_suppressions()
{
    // Leaks whose stacks pass through the font library are not reported.
    return "leak:libfontconfig.so\n";
}

RecordingMessages::RecordingMessages()
{
    // Installs itself as the message service on construction, so every box shown afterwards
    // reaches this recorder.
    setMessageService(this);
    DimenticaFileSegnalati();
}

MsgResult RecordingMessages::show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                  MsgResult predefinito)
{
    // Each box is recorded before the hook runs, so allaComparsa sees it as boxes.back().
    boxes.push_back({text, title, icon, buttons, predefinito});
    if (allaComparsa)
        allaComparsa();
    // Queued answers are used first, one per box in order; once they run out, invio gives the
    // box's default button, otherwise PrimoPulsante of its buttons.
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.erase(answers.begin());
        return r;
    }
    return invio ? predefinito : PrimoPulsante(buttons);
}

int RecordingScelte::scegli(const QString& testo, const QString& titolo, const QStringList& voci)
{
    scelte.push_back({testo, titolo, voci});
    if (allaComparsa)
        allaComparsa();
    // With no queued reply the choice returns -1.
    if (risposte.empty())
        return -1;
    const int r = risposte.front();
    risposte.erase(risposte.begin());
    return r;
}

static void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Copies every file and folder, hidden ones included; files ending in ".keep" are skipped
    // though their folders are made, and each copy gets mode 0644 so tests can rewrite it.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = QDir(to).filePath(rel);
        if (QFileInfo(src).isDir())
            QDir().mkpath(dst);
        else if (!rel.endsWith(QLatin1String(".keep"))) {
            QDir().mkpath(QFileInfo(dst).path());
            QFile::copy(src, dst);
            QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
}

// The previous PathRoot is kept for the destructor to restore; BIN, LNG and SAMPLES exist even
// when no shipped data is copied.
TempRoot::TempRoot(bool copyShippedData) : oldRoot_(PathRoot)
{
    if (copyShippedData)
        copyTree(QStringLiteral(VT_DATA_DIR), dir_.path());
    for (const char* d : {"BIN", "LNG", "SAMPLES"})
        QDir(dir_.path()).mkpath(QString::fromLatin1(d));
    PathRoot = dir_.path();
}

TempRoot::~TempRoot() { PathRoot = oldRoot_; }

QString TempRoot::path(const QString& rel) const { return QDir(dir_.path()).filePath(rel); }

void TempRoot::write(const QString& rel, const QByteArray& bytes) const
{
    const QString p = path(rel);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    // A file that cannot be opened is left unwritten, without any report.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempRoot::read(const QString& rel) const
{
    QFile f(path(rel));
    // A failed open and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TempRoot::remove(const QString& rel) const { QFile::remove(path(rel)); }

QString fixturePath(const QString& rel) { return QDir(QStringLiteral(VT_FIXTURES_DIR)).filePath(rel); }

QByteArray readFixture(const QString& rel)
{
    QFile f(fixturePath(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList copyFixtures(const TempRoot& root, const QString& fixtureDir, const QString& rel)
{
    // Files are taken in name order, each written under rel in the tree; the names are returned.
    QStringList names = QDir(fixturePath(fixtureDir)).entryList(QDir::Files, QDir::Name);
    for (const QString& n : names)
        root.write(rel + QLatin1Char('/') + n, readFixture(fixtureDir + QLatin1Char('/') + n));
    return names;
}

void TempRoot::caricaDizionario() const
{
    // The global dictionary object is reassigned from a default-constructed one before being
    // pointed at the tree's LNG files, so an earlier test's state does not carry over.
    ObjLingue = ClsLingue();
    ObjLingue.setPathDizionario(path(QStringLiteral("LNG/V5.diz")));
    ObjLingue.setPathAttualeLingua(path(QStringLiteral("LNG/V5.con")));
    ObjLingue.LoadDizionario();
}

bool AttendiEventi(const std::function<bool()>& cond, int maxMs, int passoMs)
{
    QEventLoop loop;
    QTimer controllo;
    // The condition is polled every passoMs while a single shot quits at maxMs. It is tested
    // before the loop, so one already true returns without running events, and again after, so the
    // result is the final state.
    QObject::connect(&controllo, &QTimer::timeout, &loop, [&] {
        if (cond())
            loop.quit();
    });
    controllo.start(passoMs);
    QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
    if (!cond())
        loop.exec();
    return cond();
}

void LasciaGirare(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TipoLineaMod LineaFabbrica(float alfa, float offset)
{
    TipoLineaMod l;
    l.XBase = XBaseFabbrica;
    l.Alfa = alfa;
    l.Offset = offset;
    CalcolaLineaMod(l);
    return l;
}

QStringList VociCombo(const QComboBox* combo)
{
    QStringList voci;
    for (int i = 0; i < combo->count(); ++i)
        voci << combo->itemText(i);
    return voci;
}

PortaTenutaAltrove::PortaTenutaAltrove(const QString& dispositivo)
{
    // A forked child opens the device, takes an exclusive non-blocking flock, writes one byte on a
    // pipe and then holds the lock in pause() until killed; the parent blocks on that byte, so the
    // lock is held when the constructor returns.
    const QByteArray nativo = QFile::encodeName(dispositivo);
    int pronta[2];
    if (::pipe2(pronta, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        const int fd = ::open(nativo.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // Byte 1 means the lock is held; 0 means the open or the flock failed, and the child then
        // exits.
        const char esito = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t n = ::write(pronta[1], &esito, 1);
        if (esito)
            for (;;)
                ::pause();
        ::_exit(1);
    }
    ::close(pronta[1]);
    char esito = 0;
    // When the fork failed, no byte arrived or the child reported failure, Lascia kills and reaps
    // any child that was started.
    const bool letto = pid > 0 && ::read(pronta[0], &esito, 1) == 1;
    ::close(pronta[0]);
    pid_ = pid;
    if (!letto || !esito)
        Lascia();
}

void PortaTenutaAltrove::Lascia()
{
    // With no child held it does nothing, so a second call is a no-op.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int PtyComeCom1(const TempRoot& root, QString* slave)
{
    // The slave's path is linked as BIN/COM1 in the tree and the master descriptor returned for
    // the caller to drive; any failure, an existing COM1 included, closes the master and returns
    // -1.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return -1;
    const char* nome = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    const QString dispositivo = nome ? QString::fromLocal8Bit(nome) : QString();
    if (dispositivo.isEmpty() || !QFile::link(dispositivo, root.path(QStringLiteral("BIN/COM1")))) {
        ::close(master);
        return -1;
    }
    if (slave)
        *slave = dispositivo;
    return master;
}

qsizetype RigaPiuLunga(const QString& testo)
{
    qsizetype n = 0;
    // A run of CR and LF counts as one break: "ab\r\nc" gives 2.
    for (const QString& r : testo.split(QRegularExpression(QStringLiteral("[\\r\\n]+"))))
        n = std::max(n, r.size());
    return n;
}
