// The COM port's lock file: written only for a port whose device opened, in
// a form Qt's serial programs read, taken over as QLockFile takes one over
// (its program gone, or older than 30 s and held by nobody), honoured while
// its maker holds it, removed when the port is let go.

#include "link/ClsComm.h"
#include "link/PortDriver.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace {

struct BloccoPty : ::testing::Test {
    TempRoot root;
    std::unique_ptr<PortDriver> tty = creaTtyComDriver();
    int master = -1;
    QString slave;  // COM1's device
    QString blocco; // its lock file
    ClsComm c;

    void SetUp() override
    {
        master = PtyComeCom1(root, &slave);
        ASSERT_GE(master, 0);
        blocco = FileBloccoPorta(QFileInfo(slave).canonicalFilePath());
        setComDriver(tty.get());
        c.ReadSetCom();
        c.UsbCom = 0;
        c.SetComPort(1);
    }
    void TearDown() override
    {
        c.CloseComPort();
        setComDriver(nullptr);
        QFile::remove(blocco);
        if (master >= 0)
            ::close(master);
    }
    // A lock as another program on this machine writes it.
    void scriviBlocco(pid_t pid, const QByteArray& programma)
    {
        QFile f(blocco);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::number(pid) + '\n' + programma + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    // A program that lives until it is killed (-1 when none could start).
    static pid_t ProgrammaVivo()
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
        return pid;
    }
    QByteArray pidNelBlocco() const
    {
        QFile f(blocco);
        return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray();
    }
};

TEST_F(BloccoPty, StaleLockIsTakenOverAndALiveOneKeepsThePortClosed)
{
    if (blocco.isEmpty())
        GTEST_SKIP() << "no writable lock folder";
    const QByteArray noi = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray programma = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();

    // A program that is gone left its lock: it is taken over.
    const pid_t morto = ::fork();
    ASSERT_GE(morto, 0);
    if (morto == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(morto, nullptr, 0), morto);
    scriviBlocco(morto, programma);
    ASSERT_TRUE(c.SetComm());
    EXPECT_EQ(pidNelBlocco(), noi);
    // Qt's serial programs read it as ours and keep off.
    QLockFile qt(blocco);
    EXPECT_FALSE(qt.tryLock(0));
    qint64 pid = 0;
    QString host, nome;
    ASSERT_TRUE(qt.getLockInfo(&pid, &host, &nome));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    c.CloseComPort();
    EXPECT_FALSE(QFileInfo::exists(blocco));

    // A living program's lock keeps the port closed and stays as it was.
    const pid_t vivo = ProgrammaVivo();
    ASSERT_GE(vivo, 0);
    scriviBlocco(vivo, programma);
    EXPECT_FALSE(c.SetComm());
    EXPECT_EQ(comDriver().lastError(), EBUSY);
    EXPECT_EQ(pidNelBlocco(), QByteArray::number(vivo));
    ::kill(vivo, SIGKILL);
    ::waitpid(vivo, nullptr, 0);
    // Its PID gone, the lock is stale.
    EXPECT_TRUE(c.SetComm());
    EXPECT_EQ(pidNelBlocco(), noi);
}

TEST_F(BloccoPty, APortThatDoesNotOpenLeavesTheLockFolderAlone)
{
    // COM2 leads to something that is no terminal: it never opens.
    const QString fifo = root.path(QStringLiteral("BIN/fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, root.path(QStringLiteral("BIN/COM2"))));
    const QString suo = FileBloccoPorta(QFileInfo(fifo).canonicalFilePath());
    if (suo.isEmpty())
        GTEST_SKIP() << "no writable lock folder";
    const QString cartella = QFileInfo(suo).absolutePath();
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(::inotify_add_watch(in, QFile::encodeName(cartella).constData(), IN_CREATE | IN_DELETE), 0);

    c.SetComPort(2);
    for (int tentativo = 0; tentativo < 3; ++tentativo) {
        EXPECT_FALSE(c.SetComm());
        c.CloseComPort();
    }
    // No lock file of that device was made (and removed) in the folder.
    alignas(inotify_event) char buf[4096];
    const QByteArray nome = QFile::encodeName(QFileInfo(suo).fileName());
    int suoi = 0;
    ssize_t n = 0;
    while ((n = ::read(in, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            suoi += e->len && QByteArray(e->name) == nome;
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(in);
    EXPECT_EQ(suoi, 0);
    EXPECT_FALSE(QFileInfo::exists(suo));

    // COM1 opens and takes its lock as before.
    c.SetComPort(1);
    ASSERT_TRUE(c.SetComm());
    EXPECT_TRUE(blocco.isEmpty() || QFileInfo::exists(blocco));
}

TEST_F(BloccoPty, ALockOfAProgramThatEndedAndIsNotYetReapedIsTakenOver)
{
    if (blocco.isEmpty())
        GTEST_SKIP() << "no writable lock folder";
    // The program ended a moment ago; its parent has not reaped it yet (a
    // killed program, its lock still there).
    const pid_t finito = ::fork();
    ASSERT_GE(finito, 0);
    if (finito == 0)
        ::_exit(0);
    for (int i = 0; i < 1000 && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(finito)) != ""; ++i)
        ::usleep(1000);
    scriviBlocco(finito, QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8());
    EXPECT_TRUE(c.SetComm());
    EXPECT_EQ(pidNelBlocco(), QByteArray::number(QCoreApplication::applicationPid()));
    ::waitpid(finito, nullptr, 0);
}

TEST_F(BloccoPty, AnOldLockNobodyHoldsIsTakenOverOneItsMakerHoldsIsNot)
{
    if (blocco.isEmpty())
        GTEST_SKIP() << "no writable lock folder";
    const QByteArray programma = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();
    // A lock of a program that still runs, a minute old.
    const pid_t vivo = ProgrammaVivo();
    ASSERT_GE(vivo, 0);
    scriviBlocco(vivo, programma);
    const QByteArray nativo = QFile::encodeName(blocco);
    const utimbuf vecchio{::time(nullptr) - 60, ::time(nullptr) - 60};
    ASSERT_EQ(::utime(nativo.constData(), &vecchio), 0);

    // Its maker holds the file (as a living QLockFile does): the port stays closed.
    const int fd = ::open(nativo.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(c.SetComm());
    EXPECT_EQ(comDriver().lastError(), EBUSY);
    EXPECT_EQ(pidNelBlocco(), QByteArray::number(vivo));

    // Nobody holds it: older than 30 s, it is stale however its PID runs.
    ::close(fd);
    EXPECT_TRUE(c.SetComm());
    EXPECT_EQ(pidNelBlocco(), QByteArray::number(QCoreApplication::applicationPid()));
    ::kill(vivo, SIGKILL);
    ::waitpid(vivo, nullptr, 0);
}

// A port that another program holds (its device open, or its lock file) is
// recorded as such, for the windows to name; a port that does not open for
// another reason is not. The record of one port stays while other ports are
// tried, until that port is tried again. The windows name it only while no
// ECU is connected, for the port in use or during a search.
TEST_F(BloccoPty, APortAnotherProgramHoldsIsRecordedUntilItIsTriedAgain)
{
    ASSERT_TRUE(QFile::link(root.path(QStringLiteral("nessuna/porta")), root.path(QStringLiteral("BIN/COM2"))));
    const QByteArray programma = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();
    for (const bool conBlocco : {false, true}) {
        SCOPED_TRACE(conBlocco ? "its lock file" : "its open device");
        if (conBlocco && blocco.isEmpty())
            continue; // no writable lock folder
        PortaTenutaAltrove altro(slave);
        ASSERT_TRUE(altro.Tenuta());
        pid_t vivo = -1;
        if (conBlocco) {
            altro.Lascia(); // the lock alone keeps us off
            vivo = ProgrammaVivo();
            ASSERT_GE(vivo, 0);
            scriviBlocco(vivo, programma);
        }
        c.SetComPort(1);
        EXPECT_FALSE(c.SetComm());
        EXPECT_EQ(c.PortaOccupata, 1);
        c.CloseComPort();
        // A port that is missing is no port in use, and leaves COM1's record.
        c.SetComPort(2);
        EXPECT_FALSE(c.SetComm());
        EXPECT_EQ(comDriver().lastError(), ENOENT);
        EXPECT_EQ(c.PortaOccupata, 1);
        c.CloseComPort();

        struct Caso { uint8_t stato, ricerca, usb; int16_t porta; int16_t nominata; };
        const Caso casi[] = {
            {ComChiuso, 255, 0, 1, 1},   {ComApertura, 255, 0, 1, 1}, // the port in use
            {ComApertura, 255, 0, 2, 0}, {ComApertura, 255, 1, 1, 0}, // another port chosen since
            {ComApertura, 3, 0, 3, 1},   {ComChiuso, 0, 1, 0, 1},     // a search, trying others
            {ComPronto, 3, 0, 3, 0},     {ComAttesaRisposta, 255, 0, 1, 0}, {ComFermo, 255, 0, 1, 0},
        };
        for (const Caso& k : casi) {
            c.ComState = k.stato;
            c.FlagRicercaCom = k.ricerca;
            c.UsbCom = k.usb;
            c.SetComPort(k.porta);
            EXPECT_EQ(c.PortaInUsoAltrui(), k.nominata) << int(k.stato) << ' ' << int(k.ricerca) << ' ' << k.porta;
        }
        c.UsbCom = 0;

        // The other program lets go: COM1 opens and is no longer named.
        if (conBlocco) {
            ::kill(vivo, SIGKILL);
            ::waitpid(vivo, nullptr, 0);
        }
        altro.Lascia();
        c.SetComPort(1);
        EXPECT_TRUE(c.SetComm());
        EXPECT_EQ(c.PortaOccupata, 0);
        c.CloseComPort();
    }
}

} // namespace
