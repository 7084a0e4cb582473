#pragma once
// Watches the system's USB device nodes (/dev/bus/usb/<bus>/<device>, which
// the kernel makes and removes as devices come and go) so that the cable
// driver counts its cables again only when something was plugged in or
// pulled out, instead of enumerating the USB devices at every count.
//
// The watch is an inotify descriptor read without blocking when a count is
// asked for. A change counts for ForseCambiato during a short while after
// the node moved, because the USB library learns of the device a little
// after its node appears. Where the folder cannot be watched the watch says
// "changed" every time, and the cables are counted as before.

#include <QString>

#include <cstdint>
#include <functional>

class SorveglianzaUsb {
public:
    // After a change, the counts of this long still enumerate.
    static constexpr double Assestamento_us = 2e6;

    explicit SorveglianzaUsb(const QString& cartella = QStringLiteral("/dev/bus/usb"));
    ~SorveglianzaUsb();
    SorveglianzaUsb(const SorveglianzaUsb&) = delete;
    SorveglianzaUsb& operator=(const SorveglianzaUsb&) = delete;

    // True when the USB devices may have changed since the last call (or
    // within Assestamento_us of a change), and always while the watch cannot
    // see.
    bool ForseCambiato();
    bool Attiva() const { return fd_ >= 0; }

private:
    void guarda(const QString& cartella);
    void chiudi();

    QString cartella_;
    int fd_ = -1;
    int radice_ = -1; // the watch on the folder of the buses
    double ultimoCambio_;
};

// The number of cables of the last enumeration, enumerated again only when
// the watch says that the devices may have changed or the last one failed.
class ConteggioCavi {
public:
    using Enumera = std::function<bool(int32_t& numero)>;

    // The count in numero; false when the enumeration failed (then 0).
    bool Conta(int32_t& numero, bool forseCambiato, const Enumera& enumera);
    bool Valido() const { return valido_; }
    int32_t Numero() const { return numero_; }

private:
    bool valido_ = false;
    int32_t numero_ = 0;
};
