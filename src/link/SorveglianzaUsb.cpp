/*
 * Keeps a non-blocking inotify watch on the USB bus folder and on each bus folder inside it, and
 * reads the queued events to tell whether devices may have changed. Any failure to add a watch
 * closes the descriptor, and ForseCambiato then answers true on every call. A change keeps the
 * answer true for Assestamento_us after its last event. ConteggioCavi reuses its last count unless
 * told of a change or its last enumeration failed.
 */
#include "link/SorveglianzaUsb.h"

#include "util/Clock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <limits>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
constexpr uint32_t EventiNodi = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The bus folder also reports its own removal or move, which ends the watch.
constexpr uint32_t EventiCartella = EventiNodi | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

SorveglianzaUsb::SorveglianzaUsb(const QString& cartella)
    : cartella_(cartella), ultimoCambio_(-std::numeric_limits<double>::infinity())
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    radice_ = ::inotify_add_watch(fd_, QFile::encodeName(cartella_).constData(), EventiCartella | IN_ONLYDIR);
    if (radice_ < 0) {
        chiudi();
        return;
    }
    const QStringList bus = QDir(cartella_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& b : bus)
        guarda(QDir(cartella_).filePath(b));
}

SorveglianzaUsb::~SorveglianzaUsb()
{
    chiudi();
}

void SorveglianzaUsb::chiudi()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    radice_ = -1;
}

void SorveglianzaUsb::guarda(const QString& cartella)
{
    if (::inotify_add_watch(fd_, QFile::encodeName(cartella).constData(), EventiNodi | IN_ONLYDIR) < 0)
        chiudi(); // a bus we cannot see: count every time
}

bool SorveglianzaUsb::ForseCambiato()
{
    if (fd_ < 0)
        return true;
    bool cambio = false;
    // Aligned so that each event record can be read in place from the buffer.
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (const char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // Each record is the fixed header followed by len bytes of name, so the next record
            // starts there.
            p += sizeof(inotify_event) + e->len;
            cambio = true;
            if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0) {
                // The folder went, or events were lost: no longer to be trusted.
                chiudi();
                return true;
            }
            // A new bus: its devices are watched too.
            if (e->wd == radice_ && (e->mask & (IN_CREATE | IN_MOVED_TO)) && (e->mask & IN_ISDIR) && e->len)
                guarda(QDir(cartella_).filePath(QFile::decodeName(e->name)));
            if (fd_ < 0)
                return true;
        }
    }
    const double ora = TempoMicrosecondi();
    if (cambio)
        ultimoCambio_ = ora;
    // Example: with a change seen at 10 s, a call at 11.5 s returns true and one at 12.1 s returns
    // false.
    return ora - ultimoCambio_ < Assestamento_us;
}

bool ConteggioCavi::Conta(int32_t& numero, bool forseCambiato, const Enumera& enumera)
{
    // A failed enumeration is never reused: the next call enumerates again even without a change.
    if (valido_ && !forseCambiato) {
        numero = numero_;
        return true;
    }
    int32_t n = 0;
    valido_ = enumera(n);
    numero_ = valido_ ? n : 0;
    numero = numero_;
    return valido_;
}
