#pragma once
// A folder of the tree made read-only, as an installer makes it with chmod,
// and read-only for root too: for as long as the object lives, the calling
// thread does without the capabilities that let root write past a file's
// mode (a test running as root would otherwise write anywhere). With
// `fileAnche` its files are made read-only as well.
//
// Header only, Linux.

#include <QDir>
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// For as long as it lives, the calling thread does without the effective
// capabilities that pass over file modes (root reads, writes and searches
// then only what a file's or a folder's mode lets it); a process without them
// is not changed.
class PermessiRispettati {
public:
    PermessiRispettati() { capacita(false); }
    ~PermessiRispettati() { capacita(true); }
    PermessiRispettati(const PermessiRispettati&) = delete;
    PermessiRispettati& operator=(const PermessiRispettati&) = delete;

private:
    void capacita(bool attive)
    {
        __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct d[2]{};
        if (::syscall(SYS_capget, &h, d) != 0)
            return;
        const uint32_t maschera = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        if (attive)
            d[0].effective |= tolte_;
        else {
            tolte_ = d[0].effective & maschera;
            d[0].effective &= ~maschera;
        }
        (void)::syscall(SYS_capset, &h, d);
    }
    uint32_t tolte_ = 0;
};

class CartellaSolaLettura {
public:
    explicit CartellaSolaLettura(const QString& cartella, bool fileAnche = false) : cartella_(cartella)
    {
        if (fileAnche)
            for (const QString& n : QDir(cartella).entryList(QDir::Files | QDir::Hidden)) {
                const QString p = cartella + QLatin1Char('/') + n;
                file_.emplace_back(p, QFile::permissions(p));
                QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            }
        modo_ = QFile::permissions(cartella);
        QFile::setPermissions(cartella, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::ExeOther);
        rispettati_.emplace();
    }
    ~CartellaSolaLettura()
    {
        rispettati_.reset();
        QFile::setPermissions(cartella_, modo_);
        for (const auto& [p, modo] : file_)
            QFile::setPermissions(p, modo);
    }
    CartellaSolaLettura(const CartellaSolaLettura&) = delete;
    CartellaSolaLettura& operator=(const CartellaSolaLettura&) = delete;

private:
    QString cartella_;
    QFile::Permissions modo_;
    std::vector<std::pair<QString, QFile::Permissions>> file_;
    std::optional<PermessiRispettati> rispettati_;
};
