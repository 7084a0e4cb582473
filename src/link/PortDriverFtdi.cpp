// The USB-serial cable through libftdi1, loaded with dlopen at its first use:
// a missing library means no adapter. FTDI's own vendor id with the FT232
// product ids; the kernel's serial driver is detached while we hold the cable
// and given back when we let it go. Received bytes are collected in a buffer
// of ours, which stands in for the driver's queued-byte count.
//
// The cables are counted every few hundred milliseconds while connected and
// at every round of the port search: the count is taken again only when the
// USB device nodes moved (link/SorveglianzaUsb.h), and then from a fresh
// enumeration; where the nodes cannot be watched, every count asks the
// library as before.

#include "link/PortDriver.h"
#include "link/SorveglianzaUsb.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <cerrno>
#include <dlfcn.h>

namespace {

struct ftdi_context;       // opaque
struct ftdi_device_list;   // opaque

// The leading fields of libftdi1's context, stable since 1.0: the libusb
// handle and the two transfer time-outs (ms).
struct TestaContestoFtdi {
    void* usb_ctx;
    void* usb_dev;
    int usb_read_timeout;
    int usb_write_timeout;
};

constexpr int VendorFtdi = 0x0403;
// FT232R/FT232B/FT245, FT232H, FT-X series.
constexpr std::array<int, 3> ProdottiFtdi{0x6001, 0x6014, 0x6015};

struct LibFtdi {
    void* dl = nullptr;
    bool provata = false;
    ftdi_context* (*new_)() = nullptr;
    void (*free_)(ftdi_context*) = nullptr;
    int (*find_all)(ftdi_context*, ftdi_device_list**, int, int) = nullptr;
    void (*list_free)(ftdi_device_list**) = nullptr;
    int (*open_desc_index)(ftdi_context*, int, int, const char*, const char*, unsigned int) = nullptr;
    int (*usb_close)(ftdi_context*) = nullptr;
    int (*set_baudrate)(ftdi_context*, int) = nullptr;
    int (*set_line_property)(ftdi_context*, int, int, int) = nullptr;
    int (*setflowctrl)(ftdi_context*, int) = nullptr;
    int (*set_latency_timer)(ftdi_context*, unsigned char) = nullptr;
    int (*set_event_char)(ftdi_context*, unsigned char, unsigned char) = nullptr;
    int (*set_error_char)(ftdi_context*, unsigned char, unsigned char) = nullptr;
    int (*read_data)(ftdi_context*, unsigned char*, int) = nullptr;
    int (*write_data)(ftdi_context*, const unsigned char*, int) = nullptr;
    int (*tciflush)(ftdi_context*) = nullptr;
    int (*tcoflush)(ftdi_context*) = nullptr;
    int (*auto_detach)(void*, int) = nullptr; // libusb_set_auto_detach_kernel_driver

    template <typename F>
    bool lega(F& f, const char* nome)
    {
        f = reinterpret_cast<F>(::dlsym(dl, nome));
        return f != nullptr;
    }

    bool carica(const char* nome)
    {
        if (provata)
            return dl != nullptr;
        provata = true;
        dl = ::dlopen(nome, RTLD_NOW | RTLD_LOCAL);
        if (!dl)
            return false;
        bool ok = lega(new_, "ftdi_new") && lega(free_, "ftdi_free") && lega(find_all, "ftdi_usb_find_all")
            && lega(list_free, "ftdi_list_free") && lega(open_desc_index, "ftdi_usb_open_desc_index")
            && lega(usb_close, "ftdi_usb_close") && lega(set_baudrate, "ftdi_set_baudrate")
            && lega(set_line_property, "ftdi_set_line_property") && lega(setflowctrl, "ftdi_setflowctrl")
            && lega(set_latency_timer, "ftdi_set_latency_timer") && lega(set_event_char, "ftdi_set_event_char")
            && lega(set_error_char, "ftdi_set_error_char") && lega(read_data, "ftdi_read_data")
            && lega(write_data, "ftdi_write_data");
        if (ok && !lega(tciflush, "ftdi_tciflush"))
            ok = lega(tciflush, "ftdi_usb_purge_rx_buffer");
        if (ok && !lega(tcoflush, "ftdi_tcoflush"))
            ok = lega(tcoflush, "ftdi_usb_purge_tx_buffer");
        lega(auto_detach, "libusb_set_auto_detach_kernel_driver"); // optional
        if (!ok) {
            ::dlclose(dl);
            dl = nullptr;
        }
        return ok;
    }
};

class FtdiUsbDriver final : public PortDriver {
public:
    explicit FtdiUsbDriver(const char* libreria) : nomeLib_(libreria) {}
    ~FtdiUsbDriver() override
    {
        close();
        if (conta_)
            lib_.free_(conta_);
    }

    bool countAdapters(int32_t& count) override
    {
        count = 0;
        if (!lib_.carica(nomeLib_))
            return fail(-100, ENOENT);
        if (!sorveglianza_)
            sorveglianza_ = std::make_unique<SorveglianzaUsb>();
        const bool cambiato = sorveglianza_->ForseCambiato();
        // A change seen by the watch is counted on a fresh session, which
        // enumerates the devices anew.
        if (cambiato && sorveglianza_->Attiva() && conta_) {
            lib_.free_(conta_);
            conta_ = nullptr;
        }
        return conteggio_.Conta(count, cambiato, [this](int32_t& n) { return enumera(n); });
    }

    bool open(int indice) override
    {
        close();
        if (!lib_.carica(nomeLib_))
            return fail(-100, ENOENT);
        if (indice < 0)
            return fail(-102, ENODEV);
        // No cable at that index since the last count, and none came or
        // went: nothing to open, and no session to start for it.
        if (sorveglianza_ && sorveglianza_->Attiva() && conteggio_.Valido() && indice >= conteggio_.Numero()
            && !sorveglianza_->ForseCambiato())
            return fail(-102, ENODEV);
        return apri(indice);
    }

    bool configure(const ImpostazioniPorta& s) override
    {
        if (!ctx_)
            return fail(-103, EBADF);
        int r = lib_.set_baudrate(ctx_, s.baud);
        if (r == 0)
            r = lib_.set_line_property(ctx_, s.dataBits, s.stopBits, s.parity);
        if (r == 0)
            r = lib_.setflowctrl(ctx_, 0);
        if (r == 0) {
            auto* testa = reinterpret_cast<TestaContestoFtdi*>(ctx_);
            testa->usb_read_timeout = static_cast<int>(s.readTotalMs);
            testa->usb_write_timeout = static_cast<int>(s.writeConstMs);
            r = lib_.set_latency_timer(ctx_, 2);
        }
        if (r == 0)
            r = lib_.set_event_char(ctx_, 126, 0);
        if (r == 0)
            r = lib_.set_error_char(ctx_, 0, 0);
        return r == 0 ? true : fail(r, EIO);
    }

    bool close() override
    {
        if (ctx_) {
            lib_.usb_close(ctx_);
            lib_.free_(ctx_);
            ctx_ = nullptr;
        }
        handle_ = 0;
        buffer_.clear();
        return true;
    }

    bool isOpen() const override { return ctx_ != nullptr; }
    int32_t handle() const override { return handle_; }

    bool queued(int32_t& count) override
    {
        count = 0;
        if (!raccogli())
            return false;
        count = static_cast<int32_t>(buffer_.size());
        return true;
    }

    bool read(QByteArray& out, int32_t max) override
    {
        if (buffer_.isEmpty() && !raccogli())
            return false;
        const int n = std::min<int>(max, static_cast<int>(buffer_.size()));
        if (n > 0) {
            out.append(buffer_.left(n));
            buffer_.remove(0, n);
        }
        return true;
    }

    bool writeByte(uint8_t b) override
    {
        if (!ctx_)
            return fail(-103, EBADF);
        const int r = lib_.write_data(ctx_, &b, 1);
        return r == 1 ? true : fail(r < 0 ? r : -104, EIO);
    }

    bool purgeInput() override
    {
        buffer_.clear();
        if (!ctx_)
            return fail(-103, EBADF);
        const int r = lib_.tciflush(ctx_);
        return r == 0 ? true : fail(r, EIO);
    }

    bool purgeOutput() override
    {
        if (!ctx_)
            return fail(-103, EBADF);
        const int r = lib_.tcoflush(ctx_);
        return r == 0 ? true : fail(r, EIO);
    }

    int lastError() const override { return errore_; }
    int32_t status() const override { return stato_; }

private:
    // Counts the cables on the counting session, which is kept (one USB
    // library session, whose device list the library keeps current) instead
    // of starting and ending a session each time.
    bool enumera(int32_t& count)
    {
        count = 0;
        if (!conta_)
            conta_ = lib_.new_();
        ftdi_context* c = conta_;
        if (!c)
            return fail(-101, ENOMEM);
        int totale = 0;
        bool ok = true;
        for (int prodotto : ProdottiFtdi) {
            ftdi_device_list* lista = nullptr;
            const int n = lib_.find_all(c, &lista, VendorFtdi, prodotto);
            if (lista)
                lib_.list_free(&lista);
            if (n < 0) {
                ok = fail(n, EIO);
                break;
            }
            totale += n;
        }
        if (!ok) { // a failed session is not kept: the next count starts a fresh one
            lib_.free_(conta_);
            conta_ = nullptr;
        }
        if (ok)
            count = totale;
        return ok;
    }

    bool apri(int indice)
    {
        ftdi_context* c = lib_.new_();
        if (!c)
            return fail(-101, ENOMEM);
        // The adapters are numbered across the product ids in their order.
        int resto = indice;
        for (int prodotto : ProdottiFtdi) {
            ftdi_device_list* lista = nullptr;
            const int n = lib_.find_all(c, &lista, VendorFtdi, prodotto);
            if (lista)
                lib_.list_free(&lista);
            if (n < 0)
                break;
            if (resto < n) {
                const int r = lib_.open_desc_index(c, VendorFtdi, prodotto, nullptr, nullptr,
                                                   static_cast<unsigned>(resto));
                if (r != 0) {
                    lib_.free_(c);
                    return fail(r, EBUSY);
                }
                ctx_ = c;
                auto* testa = reinterpret_cast<TestaContestoFtdi*>(ctx_);
                // Give the kernel's serial driver back when the interface is
                // released at close.
                if (lib_.auto_detach && testa->usb_dev)
                    lib_.auto_detach(testa->usb_dev, 1);
                handle_ = ++ultimoHandle_;
                buffer_.clear();
                stato_ = 0;
                errore_ = 0;
                return true;
            }
            resto -= n;
        }
        lib_.free_(c);
        return fail(-102, ENODEV);
    }

    // Moves what the chip has received into our buffer.
    bool raccogli()
    {
        if (!ctx_)
            return fail(-103, EBADF);
        unsigned char buf[512];
        for (int giri = 0; giri < 8; ++giri) {
            const int r = lib_.read_data(ctx_, buf, sizeof buf);
            if (r < 0)
                return fail(r, EIO);
            if (r == 0)
                break;
            buffer_.append(reinterpret_cast<const char*>(buf), r);
            if (r < static_cast<int>(sizeof buf))
                break;
        }
        return true;
    }

    bool fail(int stato, int errore)
    {
        stato_ = stato;
        errore_ = errore;
        return false;
    }

    const char* nomeLib_;
    LibFtdi lib_;
    ftdi_context* ctx_ = nullptr;
    ftdi_context* conta_ = nullptr; // the counting session
    std::unique_ptr<SorveglianzaUsb> sorveglianza_; // made at the first count
    ConteggioCavi conteggio_;
    int32_t handle_ = 0;
    QByteArray buffer_;
    int stato_ = 0;
    int errore_ = 0;
    static inline int32_t ultimoHandle_ = 0;
};

} // namespace

std::unique_ptr<PortDriver> creaFtdiUsbDriver(const char* libreria)
{
    return std::make_unique<FtdiUsbDriver>(libreria);
}

PortDriver& ftdiUsbDriver()
{
    static FtdiUsbDriver d("libftdi1.so.2");
    return d;
}
