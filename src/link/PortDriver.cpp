/*
 * Keeps the installed COM and cable drivers, falling back to the real ones while none is
 * installed, maps COM numbers to device paths, wraps the cable count in a status code and turns a
 * control-block flag word into tty line controls.
 */
#include "link/PortDriver.h"

#include "util/Paths.h"

#include <QFileInfo>

namespace {
PortDriver* comInstallato = nullptr;
PortDriver* usbInstallato = nullptr;
} // namespace

PortDriver& comDriver() { return comInstallato ? *comInstallato : ttyComDriver(); }
PortDriver& usbDriver() { return usbInstallato ? *usbInstallato : ftdiUsbDriver(); }
void setComDriver(PortDriver* d) { comInstallato = d; }
void setUsbDriver(PortDriver* d) { usbInstallato = d; }

QString DispositivoCom(int n)
{
    if (n < 1 || n > 9)
        return {};
    const QFileInfo link(PercorsoRoot(QStringLiteral("BIN/COM%1").arg(n)));
    if (link.isSymLink()) {
        // A dangling link means the port does not exist.
        const QString target = link.canonicalFilePath();
        return target;
    }
    // Without a link, COM1 is /dev/ttyS0 and COM9 is /dev/ttyS8.
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

int ContaDispositiviUsb(int32_t& numero)
{
    numero = 0;
    int32_t n = 0;
    if (!usbDriver().countAdapters(n))
        return 1;
    numero = n;
    return 0;
}

ControlloLinea MappaDcbBitFields(uint32_t f)
{
    ControlloLinea c;
    if (f == 0)
        return c;
    const uint32_t dtr = (f >> 4) & 3u;
    const uint32_t rts = (f >> 12) & 3u;
    c.rtsCts = (f & (1u << 2)) != 0 || rts == 2;
    c.xonOut = (f & (1u << 8)) != 0;
    c.xonIn = (f & (1u << 9)) != 0;
    c.dtr = dtr == 0 ? 0 : 1;          // disable, enable (handshake kept high)
    // Bits 12-13 equal to 2, e.g. f = 0x2000, set rtsCts and leave RTS to the flow control (-1).
    c.rts = rts == 0 ? 0 : (rts == 2 ? -1 : 1); // handshake: left to the flow control
    return c;
}
