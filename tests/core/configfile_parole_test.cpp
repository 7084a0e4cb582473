// Configuration files whose block words stand at the ends of their fields
// (0000, FFFF, 7FFF, 8000 and their byte and long forms), loaded into the
// simulated ECU through the real link: each word goes out in the block's
// write with its meaning, or the file is refused with nothing sent and the
// line named. And
// the refusals that say why in the installer's words: the decimal mark
// expected, a line or a file longer than a configuration file holds, read no
// further than that.

#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "requests/ConfigFilesEcu.h"
#include "requests/Scheduler.h"
#include "support/BlocchiEcu.h"
#include "support/TestSupport.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"

#include <QBuffer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// A field of a block payload: where it stands and how many bytes it takes.
struct Campo {
    int blocco;
    QString nome;
    int da;
    int byte;
};

std::vector<Campo> CampiDeiBlocchi()
{
    std::vector<Campo> c;
    auto aggiungi = [&c](int blocco, const char* nome, int da, int byte) {
        c.push_back({blocco, QString::fromLatin1(nome), da, byte});
    };
    auto serie = [&](int blocco, const char* nome, int da, int quanti, int byte, bool alRovescio) {
        for (int i = 0; i < quanti; ++i)
            c.push_back({blocco, QStringLiteral("%1(%2)").arg(QLatin1String(nome)).arg(alRovescio ? quanti - 1 - i : i),
                         da + i * byte, byte});
    };
    aggiungi(2, "RichiestaAlim", 0, 1);
    aggiungi(2, "StatoAlim", 1, 1);
    aggiungi(2, "StatoEcu", 2, 1);
    aggiungi(2, "MinutiLavoro1", 3, 4);
    aggiungi(2, "MinutiLavoro2", 7, 4);
    aggiungi(2, "AbilCompRpm", 11, 1);
    aggiungi(2, "AbilAcqVacum", 12, 1);
    aggiungi(2, "CutOff", 13, 1);
    aggiungi(3, "Bobine", 0, 1);
    aggiungi(3, "Cilindri", 1, 1);
    aggiungi(3, "SwtchTemp", 2, 2);
    aggiungi(3, "SwtchRpm", 4, 2);
    aggiungi(3, "TpyInj", 6, 1);
    aggiungi(3, "TypFuel", 7, 1);
    aggiungi(3, "InjTempo1", 8, 2);
    aggiungi(3, "InjTempo2", 10, 2);
    aggiungi(3, "InjTempo3", 12, 2);
    serie(3, "ModoInj", 14, 8, 1, true);
    serie(3, "OffsetGasInj", 22, 8, 2, true);
    aggiungi(3, "TpyGLS", 38, 1);
    aggiungi(3, "ByteRiservato", 39, 1);
    serie(3, "SoglieLivello", 40, 6, 2, false);
    aggiungi(3, "SoglieLivello(6)", 52, 1);
    aggiungi(3, "PressVolRef", 53, 2);
    aggiungi(3, "SwtchDelay", 55, 2);
    aggiungi(3, "TempVolRef", 57, 2);
    aggiungi(3, "SwtchForce", 59, 2);
    aggiungi(3, "LambdaType", 61, 1);
    aggiungi(3, "SwtchBar", 62, 2);
    aggiungi(3, "SwtchDelayPress", 64, 2);
    aggiungi(3, "SafetyCar", 66, 1);
    aggiungi(3, "EmptyGas", 67, 1);
    aggiungi(3, "MaxPower", 68, 1);
    aggiungi(3, "MaxPowerSoh", 69, 2);
    aggiungi(3, "TypSensTemp", 71, 1);
    aggiungi(3, "TypSensMap", 72, 1);
    aggiungi(3, "BadBit", 73, 1);
    aggiungi(5, "notOsservaRpm", 0, 1);
    aggiungi(5, "versoComm", 1, 1);
    aggiungi(5, "SingleChComm", 2, 1);
    aggiungi(5, "soh_Tfra_Comm", 3, 2);
    aggiungi(5, "Soh_Ton_Comm", 5, 2);
    aggiungi(5, "DefTimeSovra", 7, 2);
    aggiungi(5, "ValuePreInj", 9, 2);
    aggiungi(5, "TemperUnderPreInj", 11, 2);
    aggiungi(5, "SwtchSeq", 13, 1);
    aggiungi(5, "GiriMappaturaMax", 14, 2);
    aggiungi(5, "GiriMappaturaMin", 16, 2);
    aggiungi(5, "MinRpmAbil", 18, 1);
    aggiungi(5, "RpmHight", 19, 2);
    aggiungi(5, "RpmLow", 21, 2);
    return c;
}

// The ends of a field of that many bytes, as the payload holds them (low
// byte first): 0, all ones, the largest and the smallest signed value.
std::vector<QByteArray> Estremi(int byte)
{
    QByteArray zero(byte, '\0'), uni(byte, '\xFF'), massimo(byte, '\xFF'), minimo(byte, '\0');
    massimo[byte - 1] = '\x7F';
    minimo[byte - 1] = '\x80';
    return {zero, uni, massimo, minimo};
}

// The words a file cannot carry into the ECU as they stand: counts outside 1
// to 8 (the decoder would put 4 in their place), a switch-over speed word of
// 0000 (no engine speed: it would go out as FFFF), level thresholds beyond
// their field (the decoder would keep the old value).
bool Rifiutata(const Campo& c, const QByteArray& parola)
{
    if (c.blocco != 3)
        return false;
    if (c.nome == QLatin1String("Bobine") || c.nome == QLatin1String("Cilindri"))
        return true; // none of 00, FF, 7F, 80 is a count of 1 to 8
    if (c.nome == QLatin1String("SwtchRpm"))
        return parola == QByteArray(2, '\0');
    if (c.nome.startsWith(QLatin1String("SoglieLivello(")) && c.byte == 2)
        return quint8(parola[1]) >= 0x80;
    return false;
}

class ParoleAgliEstremi : public ::testing::Test {
protected:
    BancoLink b;
    QString par;
    QStringList righe; // of the saved file

    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        ObjComm = &b.comm;
        b.comm.FirmwareEcu = QStringLiteral("013301012008 ZB316 CLI COD"); // with block 5
        ASSERT_TRUE(b.connetti());
        for (int blocco : {2, 3, 5})
            ASSERT_TRUE(InviaRichiestaLettura(b.comm, blocco));
        Blk3.Bobine = 4;
        Blk3.Cilindri = 4;
        Blk3.SwtchRpm = 2000;
        K_gm = FattoreGiri();
        par = b.radice.path(QStringLiteral("estremi.par"));
        ASSERT_TRUE(SalvaFileConfigurazione(par));
        righe = DaCp1252(b.radice.read(QStringLiteral("estremi.par"))).split(QStringLiteral("\r\n"));
    }
    void TearDown() override { ObjComm = nullptr; }

    // The index of the block's line in the file.
    int RigaBlocco(int blocco) const
    {
        const QString testa = QStringLiteral("B%1").arg(blocco);
        for (int i = 0; i < righe.size(); ++i)
            if (righe[i].startsWith(testa))
                return i;
        ADD_FAILURE() << "no line " << testa.toStdString();
        return 0;
    }
    QByteArray& BloccoEcu(int blocco) { return blocco == 2 ? b.ecu.blocco2 : blocco == 3 ? b.ecu.blocco3 : b.ecu.blocco5; }
};

// The payload of each block write that went out on the line, by command.
struct Scritture {
    std::map<uint8_t, QByteArray> dati;
    Scritture()
    {
        ImpostaFunzioneInvio([this](ClsComm& comm, const QByteArray& frame) {
            dati[uint8_t(frame[3])] = frame.mid(4, frame.size() - 5);
            return InviaAttendi(comm, frame);
        });
    }
    ~Scritture() { ImpostaFunzioneInvio({}); }
};

// A refused file: nothing sent, the ECU's block as it was, one box naming
// the line.
void AttesoRifiuto(BancoLink& b, EsitoCaricamento esito, const Scritture& inviate, const QByteArray& ecuPrima,
                   const QByteArray& ecuOra, int riga)
{
    EXPECT_EQ(esito, EsitoCaricamento::FileDanneggiato);
    EXPECT_TRUE(inviate.dati.empty());
    EXPECT_TRUE(b.ecu.richiesteRicevute().empty());
    EXPECT_EQ(ecuOra, ecuPrima);
    ASSERT_EQ(b.caselle.boxes.size(), 1u);
    EXPECT_TRUE(b.caselle.boxes[0].text.contains(QStringLiteral("Line %1:").arg(riga)))
        << b.caselle.boxes[0].text.toStdString();
}

uint8_t ComandoScrittura(int blocco)
{
    return blocco == 2 ? CMD_WRT_MEM2 : blocco == 3 ? CMD_WRT_MEM3 : CMD_WRT_MEM5;
}

TEST_F(ParoleAgliEstremi, EachWordReachesTheEcuWithItsMeaningOrTheFileIsRefusedWithNothingSent)
{
    for (const Campo& c : CampiDeiBlocchi()) {
        for (const QByteArray& parola : Estremi(c.byte)) {
            SCOPED_TRACE(QStringLiteral("B%1 %2 = %3").arg(c.blocco).arg(c.nome, StringaToHex(parola)).toStdString());
            const int r = RigaBlocco(c.blocco);
            QByteArray payload = HexToStringa(righe[r].mid(2));
            payload.replace(c.da, c.byte, parola);
            QStringList file = righe;
            file[r] = QStringLiteral("B%1").arg(c.blocco) + StringaToHex(payload);
            b.radice.write(QStringLiteral("estremi.par"), ACp1252(file.join(QStringLiteral("\r\n"))));
            const QByteArray primaEcu = BloccoEcu(c.blocco);
            b.ecu.azzeraConteggi();
            b.caselle.boxes.clear();

            Scritture inviate;
            const EsitoCaricamento esito = CaricaConfigurazione(par, b.comm);
            if (Rifiutata(c, parola)) {
                AttesoRifiuto(b, esito, inviate, primaEcu, BloccoEcu(c.blocco), r + 1);
                continue;
            }
            ASSERT_EQ(esito, EsitoCaricamento::Riuscito);
            EXPECT_TRUE(b.caselle.boxes.empty());
            ASSERT_EQ(inviate.dati.count(ComandoScrittura(c.blocco)), 1u);
            const QByteArray& inviato = inviate.dati[ComandoScrittura(c.blocco)];
            ASSERT_EQ(inviato.size(), payload.size());
            const QByteArray scritto = inviato.mid(c.da, c.byte);
            if (c.blocco == 2 && c.da < 3) {
                // The fuel and the ECU's mode are never taken from a file.
                EXPECT_EQ(scritto, primaEcu.mid(c.da, c.byte));
            } else if (c.nome == QLatin1String("SwtchRpm")) {
                // Held as an engine speed: the word that goes out may be
                // rounded, the speed it stands for is the file's.
                EXPECT_EQ(Blocco3DellEcu(inviato).SwtchRpm, Blocco3DellEcu(payload).SwtchRpm);
                if (parola == QByteArray(2, '\xFF')) {
                    EXPECT_EQ(scritto, parola); // no switch-over speed
                }
            } else {
                EXPECT_EQ(StringaToHex(scritto), StringaToHex(parola));
            }
        }
    }
}

// The switch-over speed word means, with a factor k: none for FFFF, else the
// speed k / w (rounded, halves to even). The block-3 encoder sends a speed r
// as k / r rounded, held to the word: a speed too low for the word goes out
// as FFFF, none.
long GiriDellaParola(long w, double k) { return w == 65535 ? 0 : std::lrint(k / double(w)); }
long ParolaDeiGiri(long r, double k) { return r == 0 ? 65535 : std::lrint(std::min(k / double(r), 65535.0)); }
double Fattore(int bobine, int cilindri) { return float(bobine * 240000000.0 / (cilindri * 16.0)); }

// The file's switch-over word reaches the ECU as the speed it stands for, or
// the file is refused: a speed the word can carry only rounded stays, one
// that would go out as FFFF (none) or 0000 does not.
bool SwtchSenzaSignificato(long w, int bobine, int cilindriFile, int cilindriEcu)
{
    if (w == 0)
        return true;
    if (w == 65535)
        return false;
    const long inviata = ParolaDeiGiri(GiriDellaParola(w, Fattore(bobine, cilindriFile)), Fattore(bobine, cilindriEcu));
    return inviata == 0 || inviata == 65535;
}

// Every coil and cylinder count the ECU takes, with the switch-over words at
// the top of their range (the slowest speeds): the file's own, and the
// factory file adapted to an ECU with another cylinder count, which keeps the
// speed in rpm and sends it with the new factor.
TEST_F(ParoleAgliEstremi, SwitchOverWordsAtTheTopOfTheirRangeGoOutWithTheirSpeedOrTheFileIsRefused)
{
    SL_6Cil = QStringLiteral("6");
    SL_8Cil = QStringLiteral("8");
    const int r = RigaBlocco(3);
    struct Caso {
        int bobine, cilindri;
        long parola;
        int cilindriEcu; // 0: the file is no factory file
    };
    std::vector<Caso> casi;
    int rifiutate = 0;
    for (int bobine = 1; bobine <= 8; ++bobine)
        for (int cilindri = 1; cilindri <= 8; ++cilindri) {
            // The top words, the last of them that keeps its speed and the
            // first that does not.
            std::vector<long> parole = {65535, 65534, 65533, 64512};
            for (long w = 65534; w > 60000; --w)
                if (!SwtchSenzaSignificato(w, bobine, cilindri, cilindri)) {
                    if (w < 65534)
                        parole.insert(parole.end(), {w, w + 1});
                    break;
                }
            for (long w : parole)
                casi.push_back({bobine, cilindri, w, 0});
        }
    // The factory file adapted: words the file's own counts carry, sent with
    // twice, 4/3 of, half or an eighth of the factor: 188 rpm (9C40) is too
    // slow for 4 coils and 4 cylinders, 115 rpm (FDE8) for 4 and 6; a speed
    // of millions of rpm (0001, 0004) too fast for 2 coils and 8 cylinders.
    casi.insert(casi.end(), {{4, 8, 40000, 4}, {4, 8, 40000, 6}, {4, 8, 65000, 6}, {4, 8, 32000, 4},
                             {4, 4, 65534, 8}, {2, 1, 1, 8}, {2, 1, 4, 8}, {2, 1, 65535, 8}});

    for (const Caso& c : casi) {
        SCOPED_TRACE(QStringLiteral("%1 coils, %2 cylinders%3, word %4")
                         .arg(c.bobine)
                         .arg(c.cilindri)
                         .arg(c.cilindriEcu > 0 ? QStringLiteral(" (factory file, ECU of %1)").arg(c.cilindriEcu)
                                                : QString())
                         .arg(c.parola, 4, 16, QLatin1Char('0'))
                         .toStdString());
        QByteArray payload = HexToStringa(righe[r].mid(2));
        payload[0] = char(c.bobine);
        payload[1] = char(c.cilindri);
        payload[4] = char(c.parola & 0xFF);
        payload[5] = char(c.parola >> 8);
        QStringList file = righe;
        file[r] = QStringLiteral("B3") + StringaToHex(payload);
        const QString nome = c.cilindriEcu > 0 ? QStringLiteral("LNG/Default.Xar") : QStringLiteral("estremi.par");
        b.radice.write(nome, ACp1252(file.join(QStringLiteral("\r\n"))));
        QByteArray collaudo(20, '\0');
        collaudo[13] = char(c.cilindriEcu);
        b.comm.MemoDataCollaudo = collaudo;
        const int cilindriEcu = c.cilindriEcu > 0 ? c.cilindriEcu : c.cilindri;
        const QByteArray primaEcu = b.ecu.blocco3;
        b.ecu.azzeraConteggi();
        b.caselle.boxes.clear();

        Scritture inviate;
        const EsitoCaricamento esito = CaricaConfigurazione(b.radice.path(nome), b.comm);
        if (SwtchSenzaSignificato(c.parola, c.bobine, c.cilindri, cilindriEcu)) {
            ++rifiutate;
            AttesoRifiuto(b, esito, inviate, primaEcu, b.ecu.blocco3, r + 1);
            continue;
        }
        ASSERT_EQ(esito, EsitoCaricamento::Riuscito);
        EXPECT_TRUE(b.caselle.boxes.empty());
        ASSERT_EQ(inviate.dati.count(CMD_WRT_MEM3), 1u);
        const QByteArray& inviato = inviate.dati[CMD_WRT_MEM3];
        ASSERT_EQ(inviato.size(), LunghezzaBlocco3);
        EXPECT_EQ(int(inviato[1]), cilindriEcu);
        const long scritta = quint8(inviato[4]) | (quint8(inviato[5]) << 8);
        const long giri = GiriDellaParola(c.parola, Fattore(c.bobine, c.cilindri));
        EXPECT_EQ(scritta, ParolaDeiGiri(giri, Fattore(c.bobine, cilindriEcu)));
        EXPECT_EQ(GiriDellaParola(scritta, Fattore(c.bobine, cilindriEcu)), giri);
    }
    // Among them the words the issue met: FFFE with 2 coils and 4 cylinders.
    EXPECT_TRUE(SwtchSenzaSignificato(65534, 2, 4, 4));
    EXPECT_GT(rifiutate, 0);
}

// What is wrong with a file, said as the installer can act on it, in a box
// no wider than a few dozen characters, whatever the file holds; a file
// longer than a configuration file is refused from what a bounded read gives.
TEST(ConfigurazioneRifiutata, SaysWhyInTheInstallersWordsAndReadsNoFurtherThanTheFileCanHold)
{
    VirtualTime tempo;
    TempRoot root;
    RecordingMessages boxes;
    ClsComm comm;
    ImpostaDefaultConfigScale();
    ObjComm = &comm;
    comm.ComState = ComFermo;
    const QByteArray fabbrica = root.read("LNG/Default.Xar");
    const qsizetype cor = fabbrica.indexOf("[COR]\r\n");
    ASSERT_GT(cor, 0);
    const int rigaCor = int(fabbrica.left(cor).count("\r\n")) + 1; // of "[COR]"
    const qsizetype primo = cor + 7;
    const qsizetype fine = fabbrica.indexOf("\r\n", primo);
    const QByteArray lunga(2 * 1024 * 1024, '7');
    QByteArray tanteRighe;
    while (tanteRighe.size() <= MassimoFileConfigurazione)
        tanteRighe += "[INFO]\r\n";

    struct Caso {
        const char* nome;
        QByteArray valore; // of the first value of [COR]
        QByteArray coda;   // after the file
        int riga;          // named, 0: the last line read
        QString testo;
    };
    const Caso casi[] = {
        {"a point for the decimal mark", "2.4", {}, rigaCor + 1,
         QStringLiteral("in the table [COR], \"2.4\" is not a number: the decimal mark is \",\".")},
        {"junk bytes", QByteArray("\x01\x02\x9D" "ab", 5), {}, rigaCor + 1,
         QStringLiteral("in the table [COR], \"\\x01\\x02\\x9Dab\" is not a number.")},
        {"a line of 2 MB", lunga, {}, rigaCor + 1,
         QStringLiteral("the line is longer than any line of a configuration file (1024 characters at most).")},
        {"a file beyond what one holds", "1", tanteRighe, 0,
         QStringLiteral("the file goes on beyond the 65536 bytes a configuration file can hold.")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QByteArray file = fabbrica;
        file.replace(primo, fine - primo, c.valore);
        file += c.coda;
        root.write("SAMPLES/rotto.par", file);

        // What the readers read of it.
        QBuffer dispositivo(&file);
        ASSERT_TRUE(dispositivo.open(QIODevice::ReadOnly));
        const QByteArray letto = LeggiConfigurazione(dispositivo);
        EXPECT_LE(dispositivo.pos(), MassimoFileConfigurazione + 1);
        EXPECT_EQ(letto, file.left(MassimoFileConfigurazione + 1));

        boxes.boxes.clear();
        EXPECT_EQ(CaricaConfigurazione(root.path("SAMPLES/rotto.par"), comm), EsitoCaricamento::FileDanneggiato);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const QString& testo = boxes.boxes[0].text;
        const int riga = c.riga > 0 ? c.riga : int(letto.count('\n')) + 1;
        EXPECT_TRUE(testo.contains(QStringLiteral("Line %1: ").arg(riga) + c.testo)) << testo.toStdString();
        EXPECT_LE(RigaPiuLunga(testo), 160) << testo.toStdString();
    }
    ObjComm = nullptr;
}

} // namespace
