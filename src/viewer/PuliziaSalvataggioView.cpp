#include "viewer/PuliziaSalvataggioView.h"

#include "viewer/LetturaRighe.h"
#include "viewer/TipoRegistrazioneView.h"

#include "link/TrafficLog.h"
#include "service/TestiPropri.h"
#include "util/LineFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace registrazioni;

namespace {

// The lines of a file cut at CR LF, read in blocks (see perRiga); f gets
// each line and whether it is the last one (what follows the last CR LF).
// False when the file cannot be read to its end; true also when f stopped it.
template <typename F>
bool perRigaCrLfFile(QIODevice& file, F&& f, qsizetype massimo = BloccoFlusso)
{
    return perBloccoCrLfFile(
        file,
        [&](QByteArrayView righe, bool ultima) {
            if (ultima)
                return f(righe, true);
            bool continua = true;
            perRiga(righe, [&](QByteArrayView r) { return continua = f(r, false); });
            return continua;
        },
        massimo);
}

// The cleaning over the lines of a log given one at a time: a line is held
// until the next one tells whether it stays (of neighbours with the same tag
// only the last one does; the first line is compared as having no tag).
// Kept lines that are not empty go to scrivi, each without its line end.
class Pulitura {
public:
    // False when scrivi asked to stop.
    template <typename F>
    bool riga(QByteArrayView r, F&& scrivi)
    {
        bool continua = true;
        if (haPrecedente_) {
            const QByteArrayView a = primo_ ? QByteArrayView() : token(precedente_, 1);
            if (a == token(r, 1))
                cambiato = true;
            else if (!precedente_.isEmpty())
                continua = scrivi(QByteArrayView(precedente_));
            primo_ = false;
        }
        precedente_.resize(0);
        precedente_.append(r);
        haPrecedente_ = true;
        return continua;
    }
    // The last line stays.
    template <typename F>
    bool fine(F&& scrivi)
    {
        return !haPrecedente_ || precedente_.isEmpty() || scrivi(QByteArrayView(precedente_));
    }
    bool cambiato = false;

private:
    QByteArray precedente_;
    bool haPrecedente_ = false;
    bool primo_ = true;
};

} // namespace

bool PulisciLogRxTx(QByteArrayView dati, QByteArray* pulito)
{
    Pulitura p;
    QByteArray fuori;
    fuori.reserve(dati.size());
    auto scrivi = [&](QByteArrayView r) {
        fuori.append(r).append("\r\n");
        return true;
    };
    perRiga(dati, [&](QByteArrayView r) { return p.riga(r, scrivi); });
    p.fine(scrivi);
    if (!p.cambiato)
        return false;
    *pulito = std::move(fuori);
    return true;
}

namespace {

std::function<bool(int)>& sincronizzaDisco()
{
    static std::function<bool(int)> f;
    return f;
}

bool sincronizza(int fd)
{
    if (const auto& f = sincronizzaDisco())
        return f(fd);
    return ::fdatasync(fd) == 0;
}

// A file written through a temporary file beside it and a rename. Its data
// are forced to the disk before the rename only when the rename replaces a
// file that exists, so that a crash never costs the old copy; a new name
// skips that wait (a crash can cost only the new file). Until commit() the
// destination is untouched; a file not committed is removed.
class FileSalvato {
public:
    explicit FileSalvato(const QString& destinazione) : destinazione_(destinazione) {}
    ~FileSalvato() { annulla(); }
    FileSalvato(const FileSalvato&) = delete;
    FileSalvato& operator=(const FileSalvato&) = delete;

    bool apri()
    {
        // A link is followed: its target is the file replaced.
        const QFileInfo info(destinazione_);
        finale_ = QFile::encodeName(info.isSymLink() && info.exists() ? info.canonicalFilePath() : destinazione_);
        struct stat st {};
        const bool esiste = ::stat(finale_.constData(), &st) == 0;
        for (int tentativo = 0; tentativo < 100 && fd_ < 0; ++tentativo) {
            temporaneo_ = finale_ + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            fd_ = ::open(temporaneo_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            return errore();
        if (esiste)
            (void)::fchmod(fd_, st.st_mode & 07777);
        return true;
    }
    int fd() const { return fd_; }
    bool scrivi(const char* p, qsizetype n)
    {
        while (n > 0) {
            const ssize_t k = ::write(fd_, p, size_t(n));
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return fallito(k == 0 ? ENOSPC : errno);
            p += k;
            n -= k;
        }
        return true;
    }
    // Whether the rename will replace a file (the sync is to come).
    bool sostituisce() const
    {
        struct stat st {};
        return ::stat(finale_.constData(), &st) == 0;
    }
    bool commit()
    {
        if (fd_ < 0)
            return false;
        if (sostituisce() && !sincronizza(fd_)) {
            fallito(errno != 0 ? errno : EIO);
            annulla();
            return false;
        }
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 || ::rename(temporaneo_.constData(), finale_.constData()) != 0) {
            errore();
            ::unlink(temporaneo_.constData());
            return false;
        }
        return true;
    }
    void annulla()
    {
        if (fd_ < 0)
            return;
        ::close(std::exchange(fd_, -1));
        ::unlink(temporaneo_.constData());
    }
    QString errorString() const { return errore_; }
    // Notes a failure (an errno) for errorString(); false.
    bool fallito(int numero)
    {
        errore_ = qt_error_string(numero);
        return false;
    }

private:
    bool errore() { return fallito(errno); }
    QString destinazione_;
    QByteArray finale_, temporaneo_;
    int fd_ = -1;
    QString errore_;
};

// A file written at length that will be synced goes to the disk while it is
// written, each few megabytes as they are done, so that the sync at its
// commit waits for little more than the last of them. A hint only: its
// failures change nothing.
class AvvioScrittura {
public:
    explicit AvvioScrittura(int fd) : fd_(fd) {}
    void blocco(qint64 pos)
    {
#if defined(__linux__)
        if (fd_ < 0 || pos - avviato_ < Passo)
            return;
        ::sync_file_range(fd_, avviato_, pos - avviato_, SYNC_FILE_RANGE_WRITE);
        avviato_ = pos;
#else
        (void)pos;
#endif
    }

private:
    static constexpr qint64 Passo = 8 << 20;
    int fd_;
    qint64 avviato_ = 0;
};

// Where the cleaning writes: bytes from memory, runs of the input as they
// stand there (at the input's offset), and the end of each block.
class UscitaDevice {
public:
    explicit UscitaDevice(QIODevice& out) : out_(out) {}
    bool scrivi(const char* p, qsizetype n) { return out_.write(p, n) == n; }
    bool run(qint64, const char* p, qsizetype n) { return scrivi(p, n); }
    bool blocco() { return true; }

private:
    QIODevice& out_;
};

// Into a saved file. The runs of a block, mostly a few lines each, go out
// together in one gathering write (writev) straight from the block read, so
// no byte is copied in this process; the block must stay unchanged until
// blocco(). A copy of a whole file is done by the kernel (copy_file_range:
// the bytes never come here) where it can, else read and written (another
// file system, a kernel without it).
class UscitaFile {
public:
    UscitaFile(FileSalvato& out, int sorgente)
        : out_(out), sorgente_(sorgente), avvio_(out.sostituisce() ? out.fd() : -1)
    {
    }
    bool scrivi(const char* p, qsizetype n) { return svuota() && aggiungi(p, n) && svuota(); }
    bool run(qint64, const char* p, qsizetype n) { return aggiungi(p, n); }
    bool blocco()
    {
        const bool ok = svuota();
        avvio_.blocco(scritti_);
        return ok;
    }
    // Copies up to n bytes of the input from its offset by the kernel: the
    // count copied, 0 at the input's end, -1 when the kernel cannot (then
    // and after it the caller writes the bytes itself).
    qint64 copiaKernel(qint64 offset, qsizetype n)
    {
#if defined(__linux__)
        while (sorgente_ >= 0) {
            loff_t da = offset;
            const ssize_t k = ::copy_file_range(sorgente_, &da, out_.fd(), nullptr, size_t(n), 0);
            if (k < 0 && errno == EINTR)
                continue;
            if (k >= 0) {
                scritti_ += k;
                return k;
            }
            sorgente_ = -1;
        }
#else
        (void)offset;
        (void)n;
#endif
        return -1;
    }

private:
    bool aggiungi(const char* p, qsizetype n)
    {
        if (n <= 0)
            return true;
        if (pezzi_.size() == MassimoPezzi && !svuota())
            return false;
        pezzi_.push_back({const_cast<char*>(p), size_t(n)});
        scritti_ += n;
        return true;
    }
    bool svuota()
    {
        const size_t k = pezzi_.size();
        for (size_t i = 0; i < k;) {
            const ssize_t fatti = ::writev(out_.fd(), pezzi_.data() + i, int(k - i));
            if (fatti < 0 && errno == EINTR)
                continue;
            if (fatti <= 0) {
                pezzi_.clear();
                return out_.fallito(fatti == 0 ? ENOSPC : errno);
            }
            size_t resto = size_t(fatti);
            while (i < k && resto >= pezzi_[i].iov_len)
                resto -= pezzi_[i++].iov_len;
            if (resto > 0) { // written in part
                pezzi_[i].iov_base = static_cast<char*>(pezzi_[i].iov_base) + resto;
                pezzi_[i].iov_len -= resto;
            }
        }
        pezzi_.clear();
        return true;
    }
    static constexpr size_t MassimoPezzi = 1024;
    FileSalvato& out_;
    int sorgente_;
    AvvioScrittura avvio_;
    std::vector<iovec> pezzi_;
    qint64 scritti_ = 0;
};

// The tag of a line, token 1 as token() cuts it, found without a call: the
// tokens before it are short in every log line.
inline QByteArrayView etichettaRiga(const char* p, const char* fine)
{
    while (p < fine && *p != ' ')
        ++p;
    if (p == fine)
        return {};
    const char* const inizio = ++p;
    while (p < fine && *p != ' ')
        ++p;
    return QByteArrayView(inizio, p - inizio);
}

inline bool stessaEtichetta(QByteArrayView a, QByteArrayView b)
{
    // Mostly one letter each.
    const qsizetype n = a.size();
    return n == b.size() && (n == 0 || (a[0] == b[0] && (n == 1 || std::memcmp(a.data(), b.data(), size_t(n)) == 0)));
}

// The cleaning from one device to another in one pass. The lines are taken
// in place from large blocks of the input and the kept ones go out as runs
// of whole lines as they stand there, their CR LF with them; only a line
// held across the end of a block is copied aside. *identica tells that the
// output is the input byte for byte: no line went, no empty line was left
// out and the input ends with a CR LF. False when reading or writing failed.
template <typename Uscita>
bool pulisciInBlocchi(QIODevice& in, Uscita& out, bool* cambiato, bool* identica, const PassoCaricamento& passo,
                      qsizetype blocco)
{
    const qsizetype dimensione = bloccoLettura(in, std::max<qsizetype>(blocco, 1));
    QByteArray dati(dimensione, Qt::Uninitialized);
    Ritmo ritmo(passo);
    bool scritto = true;
    bool tolte = false;   // a line went
    bool diversa = false; // an empty line was left out, or a CR LF added at the end
    qint64 offsetDati = in.pos(); // where dati[0] stands in the input
    // The run of kept lines waiting to go out: [daScrivere, fineScrivere) of dati.
    qsizetype daScrivere = 0, fineScrivere = 0;
    auto scriviRun = [&] {
        const qsizetype n = fineScrivere - daScrivere;
        if (scritto && n > 0)
            scritto = out.run(offsetDati + daScrivere, dati.constData() + daScrivere, n);
        daScrivere = fineScrivere = 0;
    };
    // The line held until the next one tells whether it stays (of
    // neighbours with the same tag only the last one does; the first line
    // is compared as having no tag): [precInizio, precFine) of dati, or the
    // copy in salvata when it came from an earlier block.
    bool haPrec = false, primo = true, salvata = false;
    qsizetype precInizio = 0, precFine = 0;
    QByteArray copia;
    QByteArrayView etichettaPrec;
    auto tieni = [&] {
        if (salvata) {
            if (copia.isEmpty()) {
                diversa = true;
                return;
            }
            scriviRun();
            copia.append("\r\n");
            scritto = scritto && out.scrivi(copia.constData(), copia.size());
            return;
        }
        if (precFine == precInizio) {
            diversa = true;
        } else if (fineScrivere > daScrivere && precInizio == fineScrivere) {
            fineScrivere = precFine + 2;
        } else {
            scriviRun();
            daScrivere = precInizio;
            fineScrivere = precFine + 2;
        }
    };
    // One line at [inizio, fine) of dati.
    auto riga = [&](qsizetype inizio, qsizetype fine) {
        ritmo();
        const QByteArrayView etichetta = etichettaRiga(dati.constData() + inizio, dati.constData() + fine);
        if (haPrec) {
            if (primo ? etichetta.isEmpty() : stessaEtichetta(etichettaPrec, etichetta))
                tolte = true;
            else
                tieni();
            primo = false;
        }
        haPrec = true;
        salvata = false;
        precInizio = inizio;
        precFine = fine;
        etichettaPrec = etichetta;
    };
    bool letto = true;
    qsizetype resto = 0;
    while (scritto) {
        if (dati.size() < resto + dimensione)
            dati.resize(resto + dimensione);
        const qint64 letti = in.read(dati.data() + resto, dimensione);
        if (letti < 0) {
            letto = false;
            break;
        }
        const qsizetype n = resto + qsizetype(letti);
        if (letti == 0) {
            // What follows the last CR LF is the last line; it stays.
            riga(0, n);
            scriviRun();
            scritto = scritto && out.blocco();
            if (n > 0 && scritto) {
                dati.resize(n);
                dati.append("\r\n");
                scritto = out.scrivi(dati.constData(), dati.size());
                diversa = true;
            }
            break;
        }
        // The unfinished line holds no CR LF, but its last CR may meet the
        // first LF of the new bytes.
        const qsizetype da = std::max<qsizetype>(resto - 1, 0);
        qsizetype fine = QByteArrayView(dati.constData() + da, n - da).lastIndexOf(QByteArrayView("\r\n"));
        if (fine < 0) {
            resto = n;
            continue;
        }
        fine += da;
        const char* const base = dati.constData();
        perRigaLog(QByteArrayView(base, fine), [&](QByteArrayView r) { riga(r.data() - base, r.data() - base + r.size()); });
        scriviRun();
        scritto = scritto && out.blocco();
        if (haPrec && !salvata) {
            copia = QByteArray(dati.constData() + precInizio, precFine - precInizio);
            salvata = true;
            etichettaPrec = token(QByteArrayView(copia), 1);
        }
        resto = n - (fine + 2);
        std::memmove(dati.data(), dati.constData() + fine + 2, size_t(resto));
        offsetDati += fine + 2;
    }
    scritto = scritto && out.blocco();
    *cambiato = tolte;
    *identica = !tolte && !diversa;
    return letto && scritto;
}

} // namespace

bool PulisciLogRxTx(QIODevice& in, QIODevice& out, bool* cambiato, const PassoCaricamento& passo, qsizetype blocco)
{
    bool identica = false;
    UscitaDevice uscita(out);
    return pulisciInBlocchi(in, uscita, cambiato, &identica, passo, blocco);
}

void setSincronizzaDisco(std::function<bool(int fd)> f)
{
    sincronizzaDisco() = std::move(f);
}

bool CleanLogRxTx(const QString& percorso, bool* cambiato, QString* errore, const PassoCaricamento& passo)
{
    if (cambiato)
        *cambiato = false;
    if (!QFileInfo::exists(percorso))
        return true;
    auto erroreLettura = [&] {
        if (errore)
            *errore = QStringLiteral("cannot read ") + percorso;
        return false;
    };
    // First a look for a line that goes (in a log saved by the viewer the
    // first one), then the rewrite through a temporary file.
    {
        QFile f;
        if (!ApriFileLettura(f, percorso))
            return erroreLettura();
        Pulitura p;
        Ritmo ritmo(passo);
        auto niente = [](QByteArrayView) { return true; };
        if (!perRigaCrLfFile(f, [&](QByteArrayView r, bool) {
                ritmo();
                p.riga(r, niente);
                return !p.cambiato;
            }))
            return erroreLettura();
        if (!p.cambiato)
            return true;
    }
    QFile in;
    FileSalvato out(percorso);
    if (!ApriFileLettura(in, percorso))
        return erroreLettura();
    if (!out.apri()) {
        if (errore)
            *errore = out.errorString();
        return false;
    }
    bool tolte = false, identica = false;
    UscitaFile uscita(out, in.handle());
    const bool pulito = pulisciInBlocchi(in, uscita, &tolte, &identica, passo, BloccoFlusso);
    if (!pulito || !out.commit()) {
        if (errore)
            *errore = in.error() != QFileDevice::NoError ? QStringLiteral("cannot read ") + percorso : out.errorString();
        out.annulla();
        return false;
    }
    if (cambiato)
        *cambiato = true;
    return true;
}

bool StessoFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

namespace {

// Copies the file, then coda, through a temporary file and a rename.
bool copiaFile(const QString& sorgente, const QString& destinazione, QString* errore, const PassoCaricamento& passo,
               const QByteArray& coda)
{
    QFile in;
    FileSalvato out(destinazione);
    QString perche;
    if (!ApriFileLettura(in, sorgente, perche)) {
        *errore = TestoPropri(TestoProprio::ViewCopiaNonLeggibile).arg(sorgente, perche);
        return false;
    }
    if (!out.apri()) {
        *errore = TestoPropri(TestoProprio::ViewCopiaNonScritta).arg(destinazione, out.errorString());
        return false;
    }
    UscitaFile uscita(out, in.handle());
    Ritmo ritmo(passo, 1);
    // By the kernel while it can, then the rest read and written.
    qint64 offset = 0;
    bool scritto = true, finito = false;
    while (!finito) {
        ritmo();
        const qint64 k = uscita.copiaKernel(offset, 1 << 20);
        // Nothing copied before the end the file claims (a file system
        // that gives no length to the kernel's copy): read it.
        if (k < 0 || (k == 0 && offset < in.size()))
            break;
        offset += k;
        finito = k == 0;
        uscita.blocco();
    }
    QByteArray pezzo;
    if (!finito && !in.seek(offset))
        scritto = out.fallito(EIO);
    while (!finito && scritto) {
        ritmo();
        if (pezzo.isEmpty())
            pezzo.resize(bloccoLettura(in, 1 << 20));
        const qint64 letti = in.read(pezzo.data(), pezzo.size());
        if (letti < 0) {
            *errore = TestoPropri(TestoProprio::ViewCopiaNonLeggibile).arg(sorgente, in.errorString());
            return false;
        }
        finito = letti == 0;
        scritto = uscita.run(offset, pezzo.constData(), letti) && uscita.blocco();
        offset += letti;
    }
    if (scritto && !coda.isEmpty())
        scritto = uscita.scrivi(coda.constData(), coda.size());
    if (scritto && out.commit())
        return true;
    *errore = TestoPropri(TestoProprio::ViewCopiaNonScritta).arg(destinazione, out.errorString());
    return false;
}

enum class EsitoCopiaPulita { Scritta, NienteDaTogliere, Fallita };

// The copy of a traffic log written already cleaned, in one pass, then
// coda. When no line goes the copy stands when it is the file byte for byte,
// else it is dropped (the caller copies the file as it is).
EsitoCopiaPulita copiaPulita(const QString& sorgente, const QString& destinazione, const PassoCaricamento& passo,
                             const QByteArray& coda)
{
    QFile in;
    FileSalvato out(destinazione);
    if (!ApriFileLettura(in, sorgente) || !out.apri())
        return EsitoCopiaPulita::Fallita;
    bool cambiato = false, identica = false;
    UscitaFile uscita(out, in.handle());
    const bool pulito = pulisciInBlocchi(in, uscita, &cambiato, &identica, passo, BloccoFlusso);
    if (!pulito || (!cambiato && !identica))
        return pulito ? EsitoCopiaPulita::NienteDaTogliere : EsitoCopiaPulita::Fallita;
    if (!coda.isEmpty() && !uscita.scrivi(coda.constData(), coda.size()))
        return EsitoCopiaPulita::Fallita;
    return out.commit() ? EsitoCopiaPulita::Scritta : EsitoCopiaPulita::Fallita;
}

} // namespace

bool SalvaCopiaView(const QString& sorgente, const QString& destinazione, const QString& logLive,
                    QString* errore, const PassoCaricamento& passo, const QByteArray& coda)
{
    if (StessoFile(destinazione, sorgente)) {
        *errore = TestoPropri(TestoProprio::ViewCopiaSuSeStessa);
        return false;
    }
    if (StessoFile(destinazione, logLive)) {
        *errore = TestoPropri(TestoProprio::ViewLogLiveSostituito);
        return false;
    }
    const bool live = StessoFile(sorgente, logLive);
    const bool aperto = live && LogRxTxAperto();
    if (aperto)
        ChiudiLogRxTx();
    // A traffic log is copied and cleaned in one pass; when that fails the
    // file is copied as it is and then cleaned in place.
    bool copiato = false;
    bool pulito = false;
    if (TipoFileRegistrazione(sorgente) == TipoRegistrazione::LogRxTx) {
        const EsitoCopiaPulita e = copiaPulita(sorgente, destinazione, passo, coda);
        copiato = e == EsitoCopiaPulita::Scritta;
        pulito = e != EsitoCopiaPulita::Fallita;
    }
    if (!copiato)
        copiato = copiaFile(sorgente, destinazione, errore, passo, coda);
    if (aperto && !RiapriLogRxTx() && copiato)
        *errore = TestoPropri(TestoProprio::ViewLogLiveNonRiaperto);
    if (!copiato)
        return false;
    if (!pulito && TipoFileRegistrazione(destinazione) == TipoRegistrazione::LogRxTx) {
        QString e;
        if (!CleanLogRxTx(destinazione, nullptr, &e, passo))
            *errore = QStringLiteral("CleanLogRxTx_Err: ") + e;
    }
    return true;
}
