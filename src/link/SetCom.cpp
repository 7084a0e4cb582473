#include "link/SetCom.h"

#include "link/ClsComm.h"
#include "link/TrafficLog.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The handle file's path, and its name for the system calls, made again only
// when the installation root changes: the file is written at every opening
// and closing of the port.
struct PercorsoHandle {
    QString radice;
    QString percorso;
    QByteArray nativo;
    bool pronto = false;
};

const PercorsoHandle& percorsoHandle()
{
    thread_local PercorsoHandle p;
    if (!p.pronto || p.radice != PathRoot) {
        p.radice = PathRoot;
        p.percorso = PercorsoRoot(QStringLiteral("BIN/Handle.ini"));
        p.nativo = QFile::encodeName(p.percorso);
        p.pronto = true;
    }
    return p;
}

// Writes the handle file. It is a volatile record (the open port's handle or
// an empty line), not a setting: a regular file already there is written in
// place (truncated, one write), with no temporary file and no sync. A file
// that is not there, is not a regular file or cannot be opened for writing
// goes through ScriviFileSicuro, which creates it or says why it cannot be
// written. (Should a write in place fail half-way, the file may be left short;
// it is then written again the safe way, or the failure is reported.)
bool scriviHandle(const QByteArray& contenuto, QString* errore)
{
    const PercorsoHandle& p = percorsoHandle();
    struct stat st {};
    if (::lstat(p.nativo.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const int fd = ::open(p.nativo.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0) {
            bool scritto = true;
            for (qsizetype fatto = 0; scritto && fatto < contenuto.size();) {
                const ssize_t n = ::write(fd, contenuto.constData() + fatto, size_t(contenuto.size() - fatto));
                if (n > 0)
                    fatto += n;
                else if (n == 0 || errno != EINTR)
                    scritto = false;
            }
            if (::close(fd) != 0)
                scritto = false;
            if (scritto)
                return true;
        }
    }
    return ScriviFileSicuro(p.percorso, contenuto, errore);
}

// "\BIN\SetCom.ini", "/BIN/SetCom.ini" and "BIN/SetCom.ini" name the same file.
QString percorsoIni(const QString& pathIni)
{
    QString rel = pathIni;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return PercorsoRoot(rel);
}

// A number as the settings and handle files print it: a blank (or the minus
// sign) in front and a blank behind.
QString numeroStampato(int64_t v)
{
    return (v < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(v < 0 ? -v : v)
        + QLatin1Char(' ');
}

QString decimale(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

constexpr long ErrFineFile = 62;   // a key line without its value line
constexpr long ErrAccessoFile = 75; // the file cannot be read

// The handle file holds one number.
constexpr qint64 MassimoFileHandle = 4096;

// The most a link settings file holds: twelve keys and their values (a path
// among them), each written many times over.
constexpr qint64 MassimoFileSetCom = 64 * 1024;

// An integer value of a settings line: digits with an optional sign (and an
// optional decimal part, rounded half to even), within [minimo, massimo].
// Fails with the number of the conversion error.
std::optional<double> intero(const QString& testo, double minimo, double massimo, long& errore)
{
    static const QRegularExpression forma(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]*)?$"));
    const QString t = testo.trimmed();
    bool ok = forma.match(t).hasMatch();
    double v = ok ? t.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(v)) {
        errore = ErrTipoNonValido;
        return std::nullopt;
    }
    v = std::nearbyint(v);
    if (v < minimo || v > massimo) {
        errore = ErrOverflow;
        return std::nullopt;
    }
    return v;
}

} // namespace

bool FileLinkNonScrittoSegnalato = false;

void SegnalaFileLinkNonScritto(const QString& nome, const QString& errore)
{
    if (FileLinkNonScrittoSegnalato)
        return;
    FileLinkNonScrittoSegnalato = true;
    ScriviLogRxTx(QStringLiteral("WriteFile "), nome + QStringLiteral(" ") + errore);
    VisualizzaErrore(QStringLiteral("WriteSetCom_Err"), nome + QStringLiteral(" "),
                     ErroreEsecuzione{ErrAccessoFile, errore});
}

bool SalvaHandleIni(int32_t handle)
{
    // The number as numeroStampato prints it, then CR LF.
    char riga[24];
    char* fine = riga;
    *fine++ = handle < 0 ? '-' : ' ';
    fine = std::to_chars(fine, riga + sizeof riga, handle < 0 ? -int64_t(handle) : int64_t(handle)).ptr;
    *fine++ = ' ';
    *fine++ = '\r';
    *fine++ = '\n';
    QString errore;
    if (scriviHandle(QByteArray::fromRawData(riga, fine - riga), &errore))
        return true;
    SegnalaFileLinkNonScritto(QStringLiteral("BIN/Handle.ini"), errore);
    return false;
}

void CancellaHandleIni()
{
    struct stat st {};
    if (::stat(percorsoHandle().nativo.constData(), &st) != 0)
        return; // no file (or a link to none): nothing to empty
    QString errore;
    if (!scriviHandle(QByteArrayLiteral("\r\n"), &errore))
        SegnalaFileLinkNonScritto(QStringLiteral("BIN/Handle.ini"), errore);
}

void FileHandleVerificaChiusura()
{
    const PercorsoHandle& p = percorsoHandle();
    struct stat st {};
    if (::stat(p.nativo.constData(), &st) != 0)
        return;
    // The recorded handle is only read: it is left alone (see the header).
    // Anything but a regular file of one line, or a file that cannot be
    // read, is said with why.
    QByteArray riga;
    ErroreFile errore;
    if (!LeggiFileLimitato(p.percorso, MassimoFileHandle, &riga, &errore) && !errore.mancante())
        MostraMessaggio(QStringLiteral("FileHandleVerificaChiusura: ") + QDir::toNativeSeparators(p.percorso)
                            + QStringLiteral(": ") + errore.Motivo(),
                        TitoloApplicazione, MsgIcon::None, MsgButtons::Ok);
}

// ------------------------------------------------------------ settings file

namespace {

// A value of the file that cannot be read: the box names the file and says
// that the setting keeps its default.
void RiportaSetCom(bool& riportato, const QString& percorso, long numero, const QString& descrizione)
{
    if (riportato)
        return;
    riportato = true;
    ErroreEsecuzione e;
    e.numero = numero;
    e.descrizione = descrizione;
    Avvisa([=] {
        VisualizzaErrore(QStringLiteral("ReadSetCom_Err") + QString::number(numero),
                         TestoNelFile(percorso, TestoTradotto("a setting cannot be read: it keeps its default."))
                             + QStringLiteral("\r\n\r\n"),
                         e);
    });
}

// A file that cannot be taken at all: its defaults are those of a missing
// file (the link searches for the ECU), said with why.
void RiportaSetComInutile(const QString& percorso, const ErroreFile& errore, long numero)
{
    const QString etichetta = QStringLiteral("ReadSetCom_Err") + (numero ? QString::number(numero) : QString());
    Avvisa([=] {
        VisualizzaErrore(etichetta,
                         TestoFileNonUsato(percorso, errore,
                                           TestoTradotto("The link searches for the ECU on the USB cable and on "
                                                         "COM1 to COM9, with the default settings."))
                             + QStringLiteral("\r\n\r\n"),
                         ErroreEsecuzione{});
    });
}

} // namespace

void ClsComm::DefaultSetCom()
{
    Setport = QStringLiteral("38400,N,8,1");
    comPort_ = 1;
    MemoPath = PathRoot;
    Titolo = QStringLiteral("Default Setting");
    AttesaByteTx_usec = 500;
    AttesaGlobaleDefault_usec = 4000000;
    MolAttesaGlobale = 500;
    NumReSend = 10;
    Idle_usec = 100000;
    UsbCom = 1;
    FlagRicercaCom = 0;
    DCB_fBitFields = 0;
}

bool ClsComm::ReadSetCom(const QString& pathIni)
{
    DefaultSetCom();
    const QString percorso = percorsoIni(pathIni);
    QByteArray testo;
    ErroreFile errore;
    if (!LeggiFileLimitato(percorso, MassimoFileSetCom, &testo, &errore)) {
        // Missing: the defaults, and the file is written once the ECU
        // answers. There but not to be taken: reported, the defaults stay.
        MemoDatiCom = errore.mancante();
        if (!errore.mancante())
            RiportaSetComInutile(percorso, errore, ErrAccessoFile);
        AttesaGlobale_usec = AttesaGlobaleDefault_usec;
        return false;
    }
    ReadSetComDaTesto(testo, percorso);
    return false;
}

void ClsComm::ReadSetComDaTesto(const QByteArray& testo, const QString& percorsoFile)
{
    DefaultSetCom();
    FlagRicercaCom = 255;
    const QString percorso = percorsoFile.isEmpty() ? percorsoIni(QStringLiteral("BIN/SetCom.ini")) : percorsoFile;
    bool riportato = false; // at most one box per reading
    auto riporta = [&](long numero, const QString& descrizione) {
        RiportaSetCom(riportato, percorso, numero, descrizione);
    };
    bool trovata = false; // a key of the file was found

    const QStringList linee = RigheTesto(testo, true);

    const int fine = linee.size() - (linee.isEmpty() || !linee.last().isEmpty() ? 0 : 1);
    for (int i = 0; i < fine; ++i) {
        const QString k = linee.at(i).trimmed().toUpper();
        static const char* const chiavi[] = {"[SETPORT]", "[COMPORT]", "[MEMOPATH]", "[TITOLO]",
                                             "[ATTESABYTETX_USEC]", "[ATTESAGLOBALE_USEC]", "[MOLATTESAGLOBALE]",
                                             "[IDLE_USEC]", "[NUMRESEND]", "[USBCOM]", "[SEARCHCOM]",
                                             "[DCB_FBITFIELDS]"};
        int chiave = -1;
        for (int j = 0; j < 12; ++j) {
            if (k == QLatin1String(chiavi[j])) {
                chiave = j;
                break;
            }
        }
        if (chiave < 0)
            continue;
        trovata = true;
        if (i + 1 >= fine) {
            riporta(ErrFineFile, QStringLiteral("Input past end of file"));
            break;
        }
        const QString valore = linee.at(++i).trimmed();
        long errore = 0;
        std::optional<double> v;
        switch (chiave) {
        case 0: Setport = valore; break;
        case 1:
            if ((v = intero(valore, -32768, 32767, errore)))
                comPort_ = static_cast<int16_t>(*v);
            break;
        case 2: MemoPath = valore; break;
        case 3: Titolo = valore; break;
        case 4: // pause after every byte: up to 0.1 s
            if ((v = intero(valore, 1, 100000, errore)))
                AttesaByteTx_usec = *v;
            break;
        case 5: // reply wait: up to the longest wait of one attempt
            if ((v = intero(valore, 1, MaxAttesaRisposta_usec, errore)))
                AttesaGlobaleDefault_usec = *v;
            break;
        case 6:
            if ((v = intero(valore, 1, 100000, errore)))
                MolAttesaGlobale = *v;
            break;
        case 7: // quiet time before reading: up to 10 s
            if ((v = intero(valore, 0, 10000000, errore)))
                Idle_usec = *v;
            break;
        case 8:
            if ((v = intero(valore, 0, 100, errore)))
                NumReSend = static_cast<int16_t>(*v);
            break;
        case 9: UsbCom = valore == QLatin1String("1") ? 1 : 0; break;
        case 10:
            if ((v = intero(valore, 0, 255, errore)))
                FlagRicercaCom = static_cast<uint8_t>(*v);
            break;
        case 11:
            if ((v = intero(valore, -2147483648.0, 2147483647.0, errore)))
                DCB_fBitFields = static_cast<int32_t>(*v);
            break;
        }
        if (errore != 0)
            riporta(errore, errore == ErrOverflow ? QStringLiteral("Overflow") : QStringLiteral("Type mismatch"));
    }
    if (!trovata) {
        // Not a settings file (empty, junk): a fixed port it cannot name is
        // no choice; the link searches, as without a file.
        FlagRicercaCom = 0;
        RiportaSetComInutile(percorso,
                             testo.trimmed().isEmpty()
                                 ? ErroreFile::Di(ErroreFile::Tipo::Vuoto)
                                 : ErroreFile::DiContenuto("it holds none of the link settings (a key such as "
                                                           "[Comport] with its value on the next line)."),
                             0);
    }
    MemoDatiCom = false;
    AttesaGlobale_usec = AttesaGlobaleDefault_usec;
}

QByteArray ClsComm::TestoSetCom()
{
    if (Setport.isEmpty())
        Setport = QStringLiteral("38400,N,8,1");
    if (comPort_ < 1)
        comPort_ = 1;
    if (MemoPath.isEmpty())
        MemoPath = PathRoot;
    if (Titolo.isEmpty())
        Titolo = QStringLiteral("Default Setting");
    if (AttesaByteTx_usec <= 0)
        AttesaByteTx_usec = 500;
    if (AttesaGlobaleDefault_usec <= 0)
        AttesaGlobaleDefault_usec = 4000000;
    if (MolAttesaGlobale <= 0)
        MolAttesaGlobale = 500;

    const QString righe[] = {
        QStringLiteral("[Setport]"), Setport,
        QStringLiteral("[Comport]"), QString::number(comPort_),
        QStringLiteral("[MemoPath]"), MemoPath,
        QStringLiteral("[Titolo]"), Titolo,
        QStringLiteral("[AttesaByteTx_usec]"), decimale(AttesaByteTx_usec),
        QStringLiteral("[AttesaGlobale_usec]"), decimale(AttesaGlobaleDefault_usec),
        QStringLiteral("[MolAttesaGlobale]"), decimale(MolAttesaGlobale),
        QStringLiteral("[Idle_usec]"), decimale(Idle_usec),
        QStringLiteral("[NumResend]"), QString::number(NumReSend),
        QStringLiteral("[UsbCom]"), QString::number(UsbCom),
        QStringLiteral("[SearchCom]"), numeroStampato(FlagRicercaCom),
        QStringLiteral("[DCB_fBitFields]"), QString::number(DCB_fBitFields),
    };
    QByteArray contenuto;
    for (const QString& r : righe) {
        contenuto.append(ACp1252(r));
        contenuto.append("\r\n");
    }
    return contenuto;
}

bool ClsComm::WriteSetCom(const QString& pathIni)
{
    const QByteArray contenuto = TestoSetCom();
    QString errore;
    if (!ScriviFileSicuro(percorsoIni(pathIni), contenuto, &errore))
        SegnalaFileLinkNonScritto(QStringLiteral("BIN/SetCom.ini"), errore);
    return false;
}
