#pragma once
// A port driver for tests: a scripted port with a peer at the other end.
// Bytes the link writes go to onWrite (the simulated ECU plugs in there); the
// peer queues bytes for the link with peerSend, optionally after a delay on
// the microsecond clock. Failures are scripted through the public fields.

#include "link/PortDriver.h"

#include <QByteArray>

#include <functional>
#include <set>
#include <vector>

class FakePortDriver final : public PortDriver {
public:
    // ---- peer side
    std::function<void(uint8_t)> onWrite;  // every byte the link writes
    std::function<void(int)> onOpen;       // the port number or adapter index opened
    std::function<void()> onClose;
    // Queues bytes for the link; they become readable delayUs after now.
    void peerSend(const QByteArray& bytes, double delayUs = 0);
    // Bytes queued by the peer and not yet read (readable or not).
    int pendingForLink() const;
    // When the first byte queued for the link becomes readable; infinity when
    // none is queued (a bench lets its clock jump there).
    double nextReadableAt() const;

    // ---- script
    // Ports (or adapter indexes) that exist; empty means every one exists.
    std::set<int> presenti;
    int failOpenCount = 0;        // the next so many opens fail (EBUSY)
    bool failConfigure = false;   // configure fails (EINVAL)
    int failWriteFrom = -1;       // the write with this index (0 first, counted
                                  // since open) and all later ones fail
    bool writeStalls = false;     // every write times out (ETIMEDOUT)
    int failCloseCount = 0;       // the next so many closes fail
    bool failQueued = false;      // the queue query fails
    bool failRead = false;        // reads fail
    int32_t adapters = 0;         // what countAdapters reports
    bool failCount = false;       // the adapter count fails
    int32_t lineErrors = 0;       // what errorFlags reports
    int32_t failStatus = 4;       // status() after a failure
    // The name the open port was opened by leads to another device now
    // (altroDispositivo); cleared by the next open.
    bool altroDispositivoScript = false;
    // The cable is pulled: every call on the open port fails (EIO), nothing
    // more arrives; with adjustAdapters the adapter count drops by one.
    void pullCable(bool adjustAdapters = true);

    // ---- record
    int opened = -1;              // port or index of the open port, -1 none
    int openCalls = 0;
    int closeCalls = 0;
    int writes = 0;               // writes since open
    QByteArray written;           // every byte written, over all opens
    std::vector<double> writeTimes; // clock at every byte written
    int purgeInputCalls = 0;
    int purgeOutputCalls = 0;
    int32_t handleBase = 100;     // handle() is handleBase + port while open
    ImpostazioniPorta lastSettings;

    // ---- PortDriver
    bool open(int n) override;
    bool configure(const ImpostazioniPorta& s) override;
    bool close() override;
    bool isOpen() const override { return opened >= 0; }
    int32_t handle() const override { return opened >= 0 ? handleBase + opened : 0; }
    bool queued(int32_t& count) override;
    bool read(QByteArray& out, int32_t max) override;
    bool writeByte(uint8_t b) override;
    bool purgeInput() override;
    bool purgeOutput() override;
    bool countAdapters(int32_t& count) override;
    bool altroDispositivo() const override { return opened >= 0 && altroDispositivoScript; }
    int lastError() const override { return error_; }
    int32_t errorFlags() const override { return lineErrors; }
    int32_t status() const override { return status_; }

private:
    bool fail(int e);
    int readable() const;
    struct Pending { uint8_t byte; double at; };
    // The bytes for the link from rxHead_ on: a vector whose room is kept
    // when it empties, so that a run of exchanges allocates nothing once it
    // has grown (a fuzz target counts its allocations per input).
    std::vector<Pending> rx_;
    size_t rxHead_ = 0;
    void dropFront(size_t n);
    void clearRx();
    bool pulled_ = false;
    int error_ = 0;
    int32_t status_ = 0;
};

// Installs fakes as the COM and cable drivers for the lifetime of the object.
struct FakePorts {
    FakePortDriver com;
    FakePortDriver usb;
    FakePorts() { setComDriver(&com); setUsbDriver(&usb); }
    ~FakePorts() { setComDriver(nullptr); setUsbDriver(nullptr); }
    FakePorts(const FakePorts&) = delete;
    FakePorts& operator=(const FakePorts&) = delete;
};
