// COM ports on Linux: "COMn" is a tty device (see DispositivoCom), opened for
// this program alone, raw, 38400 8N1. Three locks keep other programs off the
// port while we hold it: the UUCP-style lock file that Qt's serial port and
// other serial programs honour (LCK..<device> in the system's lock folder,
// link/BloccoPorta.h), an exclusive flock on the device and TIOCEXCL. The
// port search tries ports that mostly do not open: the lock file is looked
// at first and written only once the device has opened.

#include "link/BloccoPorta.h"
#include "link/PortDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

QString FileBloccoPorta(const QString& dispositivo)
{
    static const char* const cartelle[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                           "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};
    QString nome = dispositivo;
    if (nome.startsWith(QLatin1String("/dev/")))
        nome.remove(0, 5);
    nome.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* c : cartelle) {
        const QFileInfo info(QString::fromLatin1(c));
        if (info.isDir() && info.isWritable())
            return QDir(info.filePath()).filePath(QStringLiteral("LCK..") + nome);
    }
    return {};
}

namespace {

class TtyComDriver final : public PortDriver {
public:
    ~TtyComDriver() override { close(); }

    bool open(int n) override
    {
        close();
        const QString dev = DispositivoCom(n);
        if (dev.isEmpty())
            return fail(ENOENT);
        // Another program's lock keeps the device unopened.
        const QString percorsoBlocco = FileBloccoPorta(dev);
        if (!percorsoBlocco.isEmpty() && BloccoPorta::Occupato(percorsoBlocco))
            return fail(EBUSY);
        int fd = ::open(QFile::encodeName(dev).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        if (fd < 3) {
            // Keep 0 free: a handle of 0 means "no port".
            const int alto = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            if (alto < 0)
                return fail(errno);
            fd = alto;
        }
        if (!::isatty(fd)) {
            ::close(fd);
            return fail(ENOTTY);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            return fail(e);
        }
        if (::ioctl(fd, TIOCEXCL) != 0) {
            const int e = errno;
            ::close(fd);
            return fail(e);
        }
        if (!percorsoBlocco.isEmpty()) {
            if (const int e = blocco_.Prendi(percorsoBlocco)) {
                ::ioctl(fd, TIOCNXCL);
                ::close(fd);
                return fail(e);
            }
        }
        fd_ = fd;
        numero_ = n;
        dispositivo_ = dev;
        timeoutScritturaMs_ = 55;
        errore_ = 0;
        return true;
    }

    bool configure(const ImpostazioniPorta& s) override
    {
        if (fd_ < 0)
            return fail(EBADF);
        termios t{};
        if (::tcgetattr(fd_, &t) != 0)
            return fail(errno);
        ::cfmakeraw(&t);
        speed_t v = B38400;
        switch (s.baud) {
        case 9600: v = B9600; break;
        case 19200: v = B19200; break;
        case 38400: v = B38400; break;
        case 57600: v = B57600; break;
        case 115200: v = B115200; break;
        default: return fail(EINVAL);
        }
        if (::cfsetispeed(&t, v) != 0 || ::cfsetospeed(&t, v) != 0)
            return fail(errno);
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        t.c_cflag |= (s.dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
        if (s.parity == 1 || s.parity == 2) // odd, even
            t.c_cflag |= PARENB | (s.parity == 1 ? PARODD : 0);
        if (s.stopBits == 2)
            t.c_cflag |= CSTOPB;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        const ControlloLinea c = MappaDcbBitFields(s.fBitFields);
        if (c.rtsCts)
            t.c_cflag |= CRTSCTS;
        if (c.xonOut)
            t.c_iflag |= IXON;
        if (c.xonIn)
            t.c_iflag |= IXOFF;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &t) != 0)
            return fail(errno);
        // Modem lines: devices without them (pseudo-terminals) refuse the
        // call, which is no configuration failure.
        linea(TIOCM_DTR, c.dtr);
        linea(TIOCM_RTS, c.rts);
        timeoutScritturaMs_ = static_cast<int>(s.writePerByteMs + s.writeConstMs);
        return true;
    }

    bool close() override
    {
        if (fd_ >= 0) {
            ::ioctl(fd_, TIOCNXCL);
            ::close(fd_); // the descriptor is released even when close reports an error
            fd_ = -1;
        }
        blocco_.Lascia(); // removes the lock file
        return true;
    }

    bool isOpen() const override { return fd_ >= 0; }
    int32_t handle() const override { return fd_ >= 0 ? fd_ : 0; }
    int descrittoreLettura() const override { return fd_; }
    // One look at the port's link: only asked when a reply is overdue.
    bool altroDispositivo() const override { return fd_ >= 0 && DispositivoCom(numero_) != dispositivo_; }

    bool queued(int32_t& count) override
    {
        count = 0;
        if (fd_ < 0)
            return fail(EBADF);
        // Asked before every byte sent: poll alone says that nothing waits
        // (a raw tty with no minimum count is readable from one byte on);
        // the count is read only when something does. A vanished device
        // still answers FIONREAD on some drivers: poll says it hung up.
        pollfd p{fd_, POLLIN, 0};
        int r = 0;
        while ((r = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        if (r < 0)
            return fail(errno);
        if (r == 0)
            return true;
        int n = 0;
        if (::ioctl(fd_, FIONREAD, &n) != 0)
            return fail(errno);
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && n == 0)
            return fail(EIO);
        count = n;
        return true;
    }

    bool read(QByteArray& out, int32_t max) override
    {
        if (fd_ < 0)
            return fail(EBADF);
        if (max <= 0)
            return true;
        char buf[4096];
        while (max > 0) {
            const ssize_t r = ::read(fd_, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(max)));
            if (r > 0) {
                out.append(buf, static_cast<int>(r));
                max -= static_cast<int32_t>(r);
                continue;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && errno != EAGAIN)
                return fail(errno);
            break;
        }
        return true;
    }

    bool writeByte(uint8_t b) override
    {
        if (fd_ < 0)
            return fail(EBADF);
        bool atteso = false;
        for (;;) {
            const ssize_t r = ::write(fd_, &b, 1);
            if (r == 1)
                return true;
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && errno != EAGAIN)
                return fail(errno);
            if (atteso)
                return fail(ETIMEDOUT);
            pollfd p{fd_, POLLOUT, 0};
            const int pr = ::poll(&p, 1, timeoutScritturaMs_);
            if (pr < 0 && errno != EINTR)
                return fail(errno);
            if (pr > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return fail(EIO);
            atteso = true;
        }
    }

    bool purgeInput() override
    {
        if (fd_ < 0 || ::tcflush(fd_, TCIFLUSH) != 0)
            return fail(fd_ < 0 ? EBADF : errno);
        return true;
    }

    bool purgeOutput() override
    {
        if (fd_ < 0 || ::tcflush(fd_, TCOFLUSH) != 0)
            return fail(fd_ < 0 ? EBADF : errno);
        return true;
    }

    bool countAdapters(int32_t& count) override
    {
        count = 0;
        return fail(ENOTSUP);
    }

    int lastError() const override { return errore_; }

private:
    bool fail(int e)
    {
        errore_ = e;
        return false;
    }
    void linea(int bit, int stato)
    {
        if (stato < 0)
            return;
        int b = bit;
        ::ioctl(fd_, stato ? TIOCMBIS : TIOCMBIC, &b);
    }

    int fd_ = -1;
    int numero_ = 0;       // the COM number the open port was opened by
    QString dispositivo_;  // the device that number led to then
    BloccoPorta blocco_;
    int errore_ = 0;
    int timeoutScritturaMs_ = 55;
};

} // namespace

std::unique_ptr<PortDriver> creaTtyComDriver()
{
    return std::make_unique<TtyComDriver>();
}

PortDriver& ttyComDriver()
{
    static TtyComDriver d;
    return d;
}
