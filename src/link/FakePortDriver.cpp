/*
 * Implements the scripted test port. Bytes from the peer wait in rx_ with the clock time at which
 * they become readable; reads, queue queries and input purges see only the bytes whose time has
 * come, in the order they were queued. Each call on the port checks the open and pulled state
 * first and reports failures through fail, which sets the values that lastError and status return.
 * open resets the state kept per open, and close drops any bytes not yet delivered.
 */
#include "link/FakePortDriver.h"

#include "util/Clock.h"

#include <cerrno>
#include <limits>

void FakePortDriver::peerSend(const QByteArray& bytes, double delayUs)
{
    const double at = TempoMicrosecondi() + delayUs;
    for (char c : bytes)
        rx_.push_back({static_cast<uint8_t>(c), at});
}

int FakePortDriver::pendingForLink() const
{
    return static_cast<int>(rx_.size() - rxHead_);
}

double FakePortDriver::nextReadableAt() const
{
    // Only the head's time counts, because readable stops at the first byte that is not yet due: a
    // byte queued later with a shorter delay still waits behind it.
    return rxHead_ == rx_.size() ? std::numeric_limits<double>::infinity() : rx_[rxHead_].at;
}

void FakePortDriver::dropFront(size_t n)
{
    rxHead_ += n;
    if (rxHead_ == rx_.size()) {
        // clear keeps the vector's room, so later exchanges reuse it.
        clearRx();
    } else if (rxHead_ >= 4096 && rxHead_ * 2 >= rx_.size()) {
        // A peer that keeps the queue from emptying: the read part goes.
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxHead_));
        // Erased only when at least 4096 bytes have been read and they make up half the vector or
        // more. With rxHead_ 5000 of 9000 the read part goes; with 5000 of 12000 it stays.
        rxHead_ = 0;
    }
}

void FakePortDriver::clearRx()
{
    rx_.clear();
    rxHead_ = 0;
}

void FakePortDriver::pullCable(bool adjustAdapters)
{
    pulled_ = true;
    clearRx();
    if (adjustAdapters && adapters > 0)
        --adapters;
}

bool FakePortDriver::fail(int e)
{
    error_ = e;
    status_ = failStatus;
    return false;
}

int FakePortDriver::readable() const
{
    const double now = TempoMicrosecondi();
    int n = 0;
    for (size_t i = rxHead_; i < rx_.size() && rx_[i].at <= now; ++i)
        ++n;
    return n;
}

bool FakePortDriver::open(int n)
{
    ++openCalls;
    // A second open fails without touching the first one, and it is still counted in openCalls.
    if (opened >= 0)
        return fail(EBUSY);
    if (!presenti.empty() && !presenti.count(n))
        return fail(ENOENT);
    // Consumed only by opens that got past the busy and presence checks.
    if (failOpenCount > 0) {
        --failOpenCount;
        return fail(EBUSY);
    }
    opened = n;
    altroDispositivoScript = false;
    writes = 0;
    pulled_ = false;
    error_ = 0;
    status_ = 0;
    if (onOpen)
        onOpen(n);
    return true;
}

bool FakePortDriver::configure(const ImpostazioniPorta& s)
{
    lastSettings = s;
    // lastSettings records the settings even when configure then fails.
    if (opened < 0 || pulled_)
        return fail(EIO);
    if (failConfigure)
        return fail(EINVAL);
    return true;
}

bool FakePortDriver::close()
{
    ++closeCalls;
    if (failCloseCount > 0) {
        --failCloseCount;
        return fail(EINTR);
    }
    // Closing a closed port succeeds, and onClose is not called.
    if (opened >= 0) {
        opened = -1;
        clearRx();
        if (onClose)
            onClose();
    }
    return true;
}

bool FakePortDriver::queued(int32_t& count)
{
    count = 0;
    if (opened < 0 || pulled_ || failQueued)
        return fail(opened < 0 ? EBADF : EIO);
    count = readable();
    return true;
}

bool FakePortDriver::read(QByteArray& out, int32_t max)
{
    if (opened < 0 || pulled_ || failRead)
        return fail(opened < 0 ? EBADF : EIO);
    // Appends to out and never clears it: at most max bytes, and only those already due.
    const int n = std::min<int>(max, readable());
    for (int i = 0; i < n; ++i)
        out.append(static_cast<char>(rx_[rxHead_ + size_t(i)].byte));
    if (n > 0)
        dropFront(size_t(n));
    return true;
}

bool FakePortDriver::writeByte(uint8_t b)
{
    if (opened < 0 || pulled_)
        return fail(opened < 0 ? EBADF : EIO);
    // The index counts failed attempts too. With failWriteFrom 2, writes 0 and 1 succeed and every
    // later one fails.
    const int indice = writes++;
    if (writeStalls)
        return fail(ETIMEDOUT);
    if (failWriteFrom >= 0 && indice >= failWriteFrom)
        return fail(EIO);
    written.append(static_cast<char>(b));
    writeTimes.push_back(TempoMicrosecondi());
    // Called after the byte is recorded, so the peer may answer at once with peerSend.
    if (onWrite)
        onWrite(b);
    return true;
}

bool FakePortDriver::purgeInput()
{
    ++purgeInputCalls;
    if (opened < 0 || pulled_)
        return fail(opened < 0 ? EBADF : EIO);
    // Only what has arrived is discarded; bytes still on their way come later.
    dropFront(size_t(readable()));
    return true;
}

bool FakePortDriver::purgeOutput()
{
    ++purgeOutputCalls;
    if (opened < 0 || pulled_)
        return fail(opened < 0 ? EBADF : EIO);
    return true;
}

bool FakePortDriver::countAdapters(int32_t& count)
{
    count = 0;
    // Needs no open port, and a pulled cable does not make it fail.
    if (failCount)
        return fail(ENOENT);
    count = adapters;
    return true;
}
