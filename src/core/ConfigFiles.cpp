#include "core/ConfigFiles.h"

#include "core/Codecs.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TabellaCorrezione TabADT{};

namespace {

// Reply headers that turn a block line into a reply frame for the decoders.
const char* const TestaB2 = "42010F0D00";
const char* const TestaB3 = "4201480E00";
const char* const TestaB5 = "4201483100";
const char* const CodaFinta = "FF"; // where the checksum would be

QByteArray FrameDaRiga(const char* testa, const QString& hex)
{
    return HexToStringa(QString::fromLatin1(testa) + hex + QString::fromLatin1(CodaFinta));
}

int (*fonteVersioneFirmware)() = nullptr;

bool IsHex(const QString& s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

// A section head or a block line: where a table that is too short ends.
bool IsIntestazione(const QString& t)
{
    return t.startsWith(QLatin1Char('[')) || t.startsWith(QLatin1String("B2"))
           || t.startsWith(QLatin1String("B3")) || t.startsWith(QLatin1String("B5"));
}

QString (*fonteDidascalie)(int, const QString&) = nullptr;

// A field as the installer knows it: the caption of its control.
QString NomeCampo(int blocco, const char* campo)
{
    const QString nome = QString::fromLatin1(campo);
    const QString didascalia = fonteDidascalie ? fonteDidascalie(blocco, nome) : QString();
    return didascalia.isEmpty() ? nome : didascalia;
}

// A 16-bit word as four hex digits, most significant first.
QString Parola16(long parola) { return QStringLiteral("%1").arg(parola, 4, 16, QLatin1Char('0')).toUpper(); }

QString FuoriIntervalloBlocco3(const QString& campo, int valore, int minimo, int massimo)
{
    return TestoTradotto("the setting \"%1\" of block B3 holds %2, outside %3 to %4.")
        .arg(campo)
        .arg(valore)
        .arg(minimo)
        .arg(massimo);
}

// A field of a block-3 payload the program cannot take as it stands: the
// decoder would put another value in its place, or the encoder would send
// another word. cilindriCaricati: the cylinder count the load gives the block
// (the factory file adapted to the ECU), 0 for the file's own. Empty when
// every one fits.
QString CampoFuoriScalaBlocco3(const QByteArray& dati, int cilindriCaricati)
{
    // Coils and cylinders: bytes 0 and 1, 1 to 8.
    const char* const conteggi[] = {"Bobine", "Cilindri"};
    for (int k = 0; k < 2 && k < dati.size(); ++k) {
        const int v = quint8(dati[k]);
        if (v < 1 || v > 8)
            return FuoriIntervalloBlocco3(NomeCampo(3, conteggi[k]), v, 1, 8);
    }
    // The switch-over speed: a period word at byte 4, held as the engine
    // speed it stands for (FFFF: none). 0000 stands for no speed: it would go
    // out as FFFF.
    constexpr int ParolaSwtchRpm = 4;
    if (ParolaSwtchRpm + 1 < dati.size() && dati[ParolaSwtchRpm] == 0 && dati[ParolaSwtchRpm + 1] == 0)
        return TestoTradotto("the setting \"%1\" of block B3 holds the word %2, which is no engine speed: the ECU "
                             "would be sent another value.")
            .arg(NomeCampo(3, "SwtchRpm"), QStringLiteral("0000"));
    // Any other word is held as the speed it stands for with the file's coils
    // and cylinders, and goes out as that speed with the counts the ECU gets:
    // a speed the word cannot carry would be clamped to FFFF (none) or 0000.
    if (ParolaSwtchRpm + 1 < dati.size()) {
        const long parola = quint8(dati[ParolaSwtchRpm]) | (quint8(dati[ParolaSwtchRpm + 1]) << 8);
        const int bobine = quint8(dati[0]);
        const int cilindri = cilindriCaricati > 0 ? cilindriCaricati : quint8(dati[1]);
        const double giri = GiriSwtchDaParola(parola, FattoreGiri(bobine, quint8(dati[1])));
        const std::optional<long> inviata = ParolaSwtchDaGiri(giri, FattoreGiri(bobine, cilindri));
        if (giri != 0.0 && (!inviata || *inviata <= 0 || *inviata >= 65535))
            return TestoTradotto("the setting \"%1\" of block B3 holds the word %2, %3 rpm, which with %4 coils and "
                                 "%5 cylinders would go out as the word %6: the ECU would be sent another value.")
                .arg(NomeCampo(3, "SwtchRpm"), Parola16(parola))
                .arg(qlonglong(giri))
                .arg(bobine)
                .arg(cilindri)
                .arg(Parola16(inviata.value_or(0))
                     + (inviata == 65535 ? TestoTradotto(" (no switch-over speed)") : QString()));
    }
    // The six level thresholds: words from byte 40, low byte first, 0 to 32767.
    constexpr int PrimaSoglia = 40;
    for (int i = 0; i < 6; ++i) {
        const int p = PrimaSoglia + 2 * i;
        if (p + 1 >= dati.size())
            break;
        const int v = quint8(dati[p]) | (quint8(dati[p + 1]) << 8);
        if (v > 32767)
            return FuoriIntervalloBlocco3(
                TestoTradotto("%1, threshold %2").arg(NomeCampo(3, "SoglieLivello")).arg(i + 1), v, 0, 32767);
    }
    return {};
}

// The text of a table entry the ECU's word cannot hold.
QString VoceFuoriScala(const QString& tabella, int n, double valore)
{
    // The ends of the word, in the entry's own unit.
    const double unita = n <= UltimaVoceCorrezione ? K_Time_Inj
                         : (n == VoceOffsetTabCorr || n == VoceAlfaTabCorr) ? 0.001
                                                                            : 1.0;
    return TestoTradotto("entry %1 of the table %2 is %3, outside what the ECU can hold (%4 to %5).")
        .arg(n)
        .arg(tabella, NumeroSistemaToString(valore), NumeroSistemaToString(-32768.0 * unita),
             NumeroSistemaToString(32767.0 * unita));
}

bool IsNumero(const QString& riga)
{
    double v = 0;
    return StringaSistemaToDouble(riga, &v);
}

// Reads and checks the whole file. On failure *errore names the line.
bool Analizza(const QStringList& righe, ContenutoConfigurazione& c, QString* errore, int cilindriCaricati)
{
    auto fallisci = [&](int riga, const QString& testo) {
        *errore = riga > 0 ? TestoTradotto("Line %1: %2").arg(riga).arg(testo) : testo;
        return false;
    };
    // The line of each section head and block line met so far: a file holds
    // each once, and a second one would silently take the place of the first.
    QHash<QString, int> viste;
    for (int i = 0; i < righe.size(); ++i) {
        const QString t = righe[i].trimmed();
        const int numero = i + 1;
        if (t.isEmpty())
            continue;
        const bool sezione = t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
        const bool bloccoRiga = t.startsWith(QLatin1String("B2")) || t.startsWith(QLatin1String("B3"))
                                || t.startsWith(QLatin1String("B5"));
        if (sezione || bloccoRiga) {
            const QString nome = sezione ? t : t.left(2);
            if (const int prima = viste.value(nome); prima > 0)
                return fallisci(numero, (sezione ? TestoTradotto("the section %1 is here a second time (the first is "
                                                                 "at line %2): a configuration file holds each "
                                                                 "section once.")
                                                 : TestoTradotto("the block %1 is here a second time (the first is at "
                                                                 "line %2): a configuration file holds each block "
                                                                 "once."))
                                            .arg(nome)
                                            .arg(prima));
            viste.insert(nome, numero);
        }
        if (bloccoRiga) {
            const QChar tipo = t.at(1);
            const QString hex = t.mid(2).trimmed();
            QList<int> lunghezze;
            if (tipo == QLatin1Char('2'))
                lunghezze = {LunghezzaBlocco2};
            else if (tipo == QLatin1Char('3'))
                lunghezze = {LunghezzaBlocco3};
            else
                lunghezze = {LunghezzaBlocco5, LunghezzaBlocco5Corta};
            if (!IsHex(hex) || !lunghezze.contains(hex.size() / 2) || hex.size() % 2 != 0)
                return fallisci(numero, TestoTradotto("block B%1 must hold %2 hexadecimal digits.")
                                           .arg(tipo)
                                           .arg(lunghezze.first() * 2));
            if (tipo == QLatin1Char('3')) {
                if (const QString campo = CampoFuoriScalaBlocco3(HexToStringa(hex), cilindriCaricati);
                    !campo.isEmpty())
                    return fallisci(numero, campo);
            }
            if (tipo == QLatin1Char('2'))
                c.b2 = hex;
            else if (tipo == QLatin1Char('3'))
                c.b3 = hex;
            else
                c.b5 = hex;
        } else if (t == QLatin1String("[COR]") || t == QLatin1String("[ADT]")) {
            TabellaCorrezione tab{};
            for (int k = 0; k < NumVociTabCorr; ++k) {
                const int r = i + 1 + k;
                const bool finito = r >= righe.size()
                                    || (r == righe.size() - 1 && righe[r].trimmed().isEmpty())
                                    || IsIntestazione(righe[r].trimmed());
                if (finito)
                    return fallisci(numero, TestoTradotto("the table %1 ends after %2 of its %3 values.")
                                               .arg(t)
                                               .arg(k)
                                               .arg(NumVociTabCorr));
                // A value is taken only when it also reads back from the text
                // a save writes for it (15 digits can round beyond the
                // largest double).
                double riletto = 0;
                if (!StringaSistemaToDouble(righe[r].trimmed(), &tab[k]))
                    return fallisci(r + 1, TestoTradotto("in the table %1, %2").arg(t, TestoNonNumero(righe[r])));
                if (!StringaSistemaToDouble(NumeroSistemaToString(tab[k]), &riletto))
                    return fallisci(r + 1, TestoTradotto("a value of the table %1 is not a number.").arg(t));
            }
            const int primaRiga = i + 2; // line number of the first value
            i += NumVociTabCorr;
            // The table must end here: the next line with text is no number.
            for (int r = i + 1; r < righe.size(); ++r) {
                const QString dopo = righe[r].trimmed();
                if (dopo.isEmpty())
                    continue;
                if (IsNumero(dopo))
                    return fallisci(r + 1, TestoTradotto("the table %1 holds more than %2 values.")
                                              .arg(t)
                                              .arg(NumVociTabCorr));
                break;
            }
            // The correction table goes to the ECU as it stands: a value its
            // word cannot hold is refused, never cut to fit; so is one whose
            // saved text it would not hold.
            for (int k = 0; k < NumVociTabCorr && t == QLatin1String("[COR]"); ++k) {
                double riletto = 0;
                StringaSistemaToDouble(NumeroSistemaToString(tab[k]), &riletto);
                if (!VoceTabCorrNellaParola(k, tab[k]) || !VoceTabCorrNellaParola(k, riletto))
                    return fallisci(primaRiga + k, VoceFuoriScala(t, k, tab[k]));
            }
            if (t == QLatin1String("[COR]"))
                c.cor = tab;
            else
                c.adt = tab;
        }
        // Anything else ("[INFO]" and its line, section heads) is ignored.
    }
    if (!c.b2)
        return fallisci(0, TestoTradotto("The file holds no block B2."));
    if (!c.b3)
        return fallisci(0, TestoTradotto("The file holds no block B3."));
    if (!c.cor)
        return fallisci(0, TestoTradotto("The file holds no table [COR]."));
    if (!c.adt)
        return fallisci(0, TestoTradotto("The file holds no table [ADT]."));
    return true;
}

} // namespace

void SegnalaFileDanneggiato(const QString& percorso, const QString& errore)
{
    MostraMessaggio(TestoTradotto("The configuration file cannot be loaded:\r\n%1\r\n\r\n%2\r\n\r\n"
                                  "Nothing has been changed.")
                        .arg(QDir::toNativeSeparators(percorso), errore),
                    TitoloApplicazione, MsgIcon::Critical);
}

QString PercheFileNonLeggibile(const QString& percorso)
{
    // Looked at as FileEsiste looks, without waiting on whatever is there.
    const QByteArray nome = QFile::encodeName(percorso);
    const auto sistema = [](int e) {
        return TestoTradotto("It cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(e)));
    };
    struct stat st {};
    if (::stat(nome.constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            return TestoTradotto("The file does not exist.");
        return e == EACCES
                   ? TestoTradotto("The program is not allowed to read it (see the permissions of its folder).")
                   : sistema(e);
    }
    if (S_ISDIR(st.st_mode))
        return TestoTradotto("It is a folder, not a file.");
    if (!S_ISREG(st.st_mode))
        return TestoTradotto("It is not a file but a device or a pipe.");
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return TestoTradotto("It cannot be read.");
    }
    const int e = errno;
    return e == EACCES || e == EPERM
               ? TestoTradotto("The program is not allowed to read it (see the file's permissions).")
               : sistema(e);
}

QByteArray LeggiConfigurazione(QIODevice& file)
{
    return LeggiAlPiu(file, MassimoFileConfigurazione + 1);
}

bool AnalizzaConfigurazione(const QByteArray& testo, ContenutoConfigurazione& c, QString* errore,
                            int cilindriCaricati)
{
    // Only as much as a configuration file can hold is looked at.
    const QByteArrayView letti = QByteArrayView(testo).first(std::min(testo.size(), MassimoFileConfigurazione + 1));
    QStringList righe;
    CursoreRighe cursore(letti, true);
    QByteArrayView riga;
    while (cursore.prossima(&riga)) {
        if (riga.size() > MassimoRigaConfigurazione) {
            *errore = TestoTradotto("Line %1: %2")
                          .arg(righe.size() + 1)
                          .arg(TestoTradotto("the line is longer than any line of a configuration file (%1 "
                                             "characters at most).")
                                   .arg(MassimoRigaConfigurazione));
            return false;
        }
        righe.append(DaCp1252(riga));
    }
    if (testo.size() > MassimoFileConfigurazione) {
        *errore = TestoTradotto("Line %1: %2")
                      .arg(righe.size())
                      .arg(TestoTradotto("the file goes on beyond the %1 bytes a configuration file can hold.")
                               .arg(MassimoFileConfigurazione));
        return false;
    }
    return Analizza(righe, c, errore, cilindriCaricati);
}

bool FileConfigurazioneIntegro(const QString& percorso, int cilindriCaricati)
{
    QFile file;
    ContenutoConfigurazione c;
    QString errore;
    return ApriFileLettura(file, percorso)
           && AnalizzaConfigurazione(LeggiConfigurazione(file), c, &errore, cilindriCaricati);
}

bool DecodificaBloccoFile(int blocco, const QString& hex)
{
    switch (blocco) {
    case 2: return DecodificaBlocco2(FrameDaRiga(TestaB2, hex));
    case 3: return DecodificaBlocco3(FrameDaRiga(TestaB3, hex));
    case 5: return DecodificaBlocco5(FrameDaRiga(TestaB5, hex));
    default: return false;
    }
}

void ImpostaFonteVersioneFirmware(int (*fonte)()) { fonteVersioneFirmware = fonte; }

void ImpostaFonteDidascalie(QString (*fonte)(int, const QString&)) { fonteDidascalie = fonte; }

int VersioneFirmwareEcu() { return fonteVersioneFirmware ? fonteVersioneFirmware() : 0; }

QString PercorsoDefaultXar() { return PercorsoRoot(QStringLiteral("LNG/Default.Xar")); }

bool SalvaFileConfigurazione(const QString& percorso)
{
    const std::optional<QByteArray> testo = TestoConfigurazione();
    QString perche;
    if (!testo)
        perche = TestoTradotto("A block does not encode.");
    else if (ScriviFileSicuro(percorso, *testo, &perche))
        return true;
    // Why, as the system says it ("No space left on device").
    MostraMessaggio(TestoTradotto("The configuration could not be saved to\r\n%1\r\n\r\n%2")
                        .arg(QDir::toNativeSeparators(percorso), perche),
                    TitoloApplicazione, MsgIcon::Critical);
    return false;
}

std::optional<QByteArray> TestoConfigurazione()
{
    const QString crlf = QStringLiteral("\r\n");
    QString testo;
    auto riga = [&](const QString& r) { testo += r + crlf; };

    BloccoParametri2 b2 = Blk2;
    b2.StatoAlim = 0;
    BloccoParametri3 b3 = Blk3;
    for (auto& m : b3.ModoInj)
        if (m != 0)
            m = 1;
    const auto c2 = CodificaBlocco2(b2, DaScrivereVuoto2());
    const auto c3 = CodificaBlocco3(b3, DaScrivereVuoto3());
    const bool conBlocco5 = VersioneFirmwareEcu() >= 133;
    const auto c5 = conBlocco5 ? CodificaBlocco5(Blk5, DaScrivereVuoto5()) : std::nullopt;

    if (!c2 || !c3 || (conBlocco5 && !c5))
        return std::nullopt;
    riga(QStringLiteral("[INFO]"));
    riga(QString::fromLatin1(TestoRelease) + QLatin1Char(' ') + TitoloApplicazione
         + QStringLiteral(", file created ")
         + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    riga(QStringLiteral("[BLK2]"));
    riga(QStringLiteral("B2") + StringaToHex(c2->Dati));
    riga(QStringLiteral("[BLK3]"));
    riga(QStringLiteral("B3") + StringaToHex(c3->Dati));
    if (conBlocco5) {
        riga(QStringLiteral("[BLK5]"));
        riga(QStringLiteral("B5") + StringaToHex(c5->Dati));
    }
    riga(QStringLiteral("[COR]"));
    for (double v : TabCorrezione)
        riga(NumeroSistemaToString(v));
    riga(QStringLiteral("[ADT]"));
    for (double v : TabADT)
        riga(NumeroSistemaToString(v));

    return ACp1252(testo);
}

bool CaricaConfigurazioneSenzaInvio(const QString& percorso)
{
    ContenutoConfigurazione c;
    QFile file;
    if (!ApriFileLettura(file, percorso)) {
        SegnalaFileDanneggiato(percorso, PercheFileNonLeggibile(percorso));
        return false;
    }
    QString errore;
    if (!AnalizzaConfigurazione(LeggiConfigurazione(file), c, &errore)) {
        SegnalaFileDanneggiato(percorso, errore);
        return false;
    }
    const BloccoParametri2 prima2 = Blk2;
    const BloccoParametri3 prima3 = Blk3, salvato3 = Blk3Salvato;
    const BloccoParametri5 prima5 = Blk5, salvato5 = Blk5Salvato;
    if (!DecodificaBloccoFile(2, *c.b2) || !DecodificaBloccoFile(3, *c.b3)
        || (c.b5 && !DecodificaBloccoFile(5, *c.b5))) {
        Blk2 = prima2;
        Blk3 = prima3;
        Blk3Salvato = salvato3;
        Blk5 = prima5;
        Blk5Salvato = salvato5;
        K_gm = FattoreGiri();
        SegnalaFileDanneggiato(percorso, TestoTradotto("A block does not decode."));
        return false;
    }
    TabCorrezione = *c.cor;
    TabADT = *c.adt;
    return true;
}

void CaricaBlocco5DaFile(const QString& percorso)
{
    QFile file;
    ErroreFile errore;
    if (!ApriFileLettura(file, percorso, &errore)) {
        if (errore.mancante())
            MostraMessaggio(QStringLiteral("SISTEM ERROR\r\n\r\nFile: ") + percorso + QStringLiteral(" not found!"),
                            QStringLiteral("SYSTEM ERROR"), MsgIcon::Critical);
        else
            SegnalaFileDanneggiato(percorso, errore.Motivo());
        return;
    }
    CaricaBlocco5DaTesto(LeggiConfigurazione(file));
}

void CaricaBlocco5DaTesto(const QByteArray& testo)
{
    for (const QByteArrayView grezza : RigheTestoGrezze(testo, true)) {
        // Only a line that holds "B5" can be the block's line.
        if (!grezza.contains("B5"))
            continue;
        const QString t = DaCp1252(grezza).trimmed();
        if (t.startsWith(QLatin1String("B5"))) {
            DecodificaBloccoFile(5, t.mid(2).trimmed());
            return;
        }
    }
}
