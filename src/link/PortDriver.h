#pragma once
// Port drivers: the few serial-port operations the link object needs, behind
// one interface. Two are installed at any time: one for the COM ports and one
// for the USB-serial cable. The program uses the real ones (a tty for "COMn",
// libftdi1 for the cable); tests install fakes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// Line settings handed to PortDriver::configure.
struct ImpostazioniPorta {
    int32_t baud = 38400;
    int dataBits = 8;
    int parity = 0;   // 0 none
    int stopBits = 0; // 0 one stop bit
    // Flag word in the Windows control-block layout; 0 keeps the platform's
    // own (no flow control). Only the bits listed in PortDriver.cpp are used.
    uint32_t fBitFields = 0;
    // Time-outs, ms: read interval (COM), read total (cable), write per byte
    // and write constant.
    uint32_t readIntervalMs = 5;
    uint32_t readTotalMs = 0;
    uint32_t writePerByteMs = 5;
    uint32_t writeConstMs = 50;
};

class PortDriver {
public:
    virtual ~PortDriver() = default;

    // Opens port n: a COM port number (1..9) or an adapter index (0 first).
    // False when it cannot be opened (missing, held by another program).
    virtual bool open(int n) = 0;
    // Applies the line settings; false when the port refuses them.
    virtual bool configure(const ImpostazioniPorta& s) = 0;
    // Releases the port; true when nothing is held any more.
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    // A non-zero number that names the open port (0 when none is open).
    virtual int32_t handle() const = 0;

    // Bytes waiting to be read; false when the query failed.
    virtual bool queued(int32_t& count) = 0;
    // Appends up to max waiting bytes to out (never blocks); false on failure.
    virtual bool read(QByteArray& out, int32_t max) = 0;
    // Writes one byte, waiting at most the write time-out; false on failure.
    virtual bool writeByte(uint8_t b) = 0;
    // Discards received bytes not yet read / bytes not yet transmitted.
    virtual bool purgeInput() = 0;
    virtual bool purgeOutput() = 0;

    // Number of attached adapters (cable driver only); false when they cannot
    // be counted (a missing library counts as no adapter).
    virtual bool countAdapters(int32_t& count) = 0;

    // File descriptor that becomes readable when bytes arrive, for a read
    // notification in the event loop; -1 when the port has none (then the
    // link is polled).
    virtual int descrittoreLettura() const { return -1; }

    // True when the name the open port was opened by now leads to another
    // device (a COM port's link in the installation tree was made or moved
    // since): the open device is no longer that port.
    virtual bool altroDispositivo() const { return false; }

    // OS error number (errno) of the last failed call, 0 when none.
    virtual int lastError() const = 0;
    // Line error flags of the last status query (overrun, parity, framing).
    virtual int32_t errorFlags() const { return 0; }
    // Driver status code of the last failed cable call (0 = ok).
    virtual int32_t status() const { return 0; }
};

// The installed drivers (the real ones unless replaced).
PortDriver& comDriver();
PortDriver& usbDriver();
// Install a replacement; nullptr restores the real one. Not owned.
void setComDriver(PortDriver* d);
void setUsbDriver(PortDriver* d);

// The real drivers, for tests that want them explicitly.
PortDriver& ttyComDriver();
PortDriver& ftdiUsbDriver();
// Fresh real drivers (a second program's view of the same ports, in tests);
// the cable driver loads the named library at its first use.
std::unique_ptr<PortDriver> creaTtyComDriver();
std::unique_ptr<PortDriver> creaFtdiUsbDriver(const char* libreria = "libftdi1.so.2");

// The device behind "COMn": the target of the link <root>/BIN/COMn when that
// link exists ("" when it dangles), else /dev/ttyS<n-1>. "" for n outside 1..9.
QString DispositivoCom(int n);

// The UUCP-style lock file of a tty device ("LCK..ttyS0" and the like) in the
// first lock folder this process may write; "" when there is none.
QString FileBloccoPorta(const QString& dispositivo);

// Counts the attached USB-serial adapters through the installed cable driver:
// 0 and the count on success, non-zero when they cannot be counted (then
// numero is 0).
int ContaDispositiviUsb(int32_t& numero);

// How a non-zero control-block flag word drives a tty: the bits we know are
// CTS output flow (bit 2), DTR control (bits 4-5), XON/XOFF output and input
// (bits 8 and 9) and RTS control (bits 12-13); every other bit is ignored.
struct ControlloLinea {
    bool rtsCts = false;
    bool xonOut = false;
    bool xonIn = false;
    int dtr = -1; // -1 leave as is, 0 low, 1 high
    int rts = -1;
};
ControlloLinea MappaDcbBitFields(uint32_t fBitFields);
