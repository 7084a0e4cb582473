// Recordings read and written by the viewer: the kind of a file, the log's
// scale constants, the log read in windows of whole lines, the decoding of a
// live-data reply, the text sample file, the cleaning and the save's copy.

#include "core/Codecs.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "link/TrafficLog.h"
#include "service/DialoghiFile.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"
#include "viewer/EsportaView.h"
#include "viewer/FrmView.h"
#include "viewer/RegistrazioniView.h"
#include "viewer/SvegliaManuale.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>

namespace {

// The hex of a live-data reply over the 85 data bytes, checksum included.
QByteArray risposta(const QByteArray& dati, uint8_t stato = 0, uint8_t comando = 0x0C)
{
    QByteArray b;
    b.append(char(0x42)).append(char(0x01)).append(char(dati.size())).append(char(comando)).append(char(stato));
    b.append(dati);
    uint8_t x = 0;
    for (char c : b)
        x ^= uint8_t(c);
    b.append(char(x));
    return b.toHex().toUpper();
}

// 85 data bytes with the period word (rpm) at its place and a pattern elsewhere.
QByteArray datiRealTime(uint16_t periodo, int seme = 1)
{
    QByteArray d(85, 0);
    for (int i = 0; i < 85; ++i)
        d[i] = char((i * 37 + seme * 11) & 0xFF);
    d[64] = char(periodo & 0xFF);
    d[65] = char(periodo >> 8);
    return d;
}

QByteArray rigaR(qint64 ms, const QByteArray& hex)
{
    return "\"" + QByteArray::number(ms) + " R " + hex + "\"\r\n";
}

const QByteArray Richiesta = "\"10 T 41020C4D\"\r\n";

void scrivi(const QString& percorso, const QByteArray& b)
{
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A log of exactly `dimensione` bytes: a request line, then replies with
// rising times, then one filler line; returns the replies' times.
std::vector<qint64> logDiDimensione(const QString& percorso, qint64 dimensione)
{
    QByteArray b = Richiesta;
    std::vector<qint64> tempi;
    const QByteArray hex = risposta(datiRealTime(5000));
    qint64 ms = 100000;
    for (;;) {
        const QByteArray r = rigaR(ms, hex);
        if (b.size() + r.size() + 10 > dimensione)
            break;
        b += r;
        tempi.push_back(ms);
        ms += 7;
    }
    b += "\"" + QByteArray(dimensione - b.size() - 3, 'x') + "\r\n";
    EXPECT_EQ(b.size(), dimensione);
    scrivi(percorso, b);
    return tempi;
}

TEST(RegistrazioniView, DecodingMatchesTheHexHelpersAndFillsTheThirdGroup)
{
    const QByteArray hex = risposta(datiRealTime(5000, 3));
    const QString h = QString::fromLatin1(hex);
    DatiRealTime d;
    DecodificaCampione(hex, d, 7500000.0, 0.002);
    int p = 10;
    auto parola = [&](bool segnata) {
        const double v = segnata ? HexToInteger(h.mid(p, 4)) : double(HexToWord(h.mid(p, 4)));
        p += 4;
        return v;
    };
    for (int i = 7; i >= 0; --i)
        EXPECT_DOUBLE_EQ(d.TempiInj1[size_t(i)], parola(true) * K_Time_Inj) << i;
    for (int i = 7; i >= 0; --i) {
        double t = parola(false) * K_Time_Inj;
        if (AbilSommaTempoInj != 0 && t > 0)
            t += SommaTempoInj;
        EXPECT_DOUBLE_EQ(d.TempiInjBnz[size_t(i)], t) << i;
    }
    for (int i = 7; i >= 0; --i)
        EXPECT_DOUBLE_EQ(d.TempiInj3[size_t(i)], parola(false) * K_Time_Inj) << i;
    for (int i = 7; i >= 0; --i)
        EXPECT_DOUBLE_EQ(d.TempiInjGasAgg[size_t(i)], parola(true) * K_Time_Inj) << i;
    EXPECT_EQ(parola(false), 5000);
    EXPECT_EQ(d.Giri, 1500);
    EXPECT_DOUBLE_EQ(d.PressVap, parola(false));
    EXPECT_DOUBLE_EQ(d.Vacuum, parola(false));
    EXPECT_DOUBLE_EQ(d.Lambda, parola(false) * 0.002);
    for (uint8_t b : {d.Key, d.EV1, d.EV2}) {
        EXPECT_EQ(b, HexToByte(h.mid(p, 2)));
        p += 2;
    }
    EXPECT_DOUBLE_EQ(d.LivelloSens, parola(false));
    EXPECT_EQ(d.TempVap, parola(true));
    EXPECT_EQ(d.TempGas, parola(true));
    EXPECT_DOUBLE_EQ(d.Supply, parola(false) * K_Supply);
    EXPECT_DOUBLE_EQ(d.LivelloGas, parola(false));
    EXPECT_EQ(p, 180);

    // A field cut short or not hex keeps its value; the ones before decode.
    DatiRealTime e;
    e.LivelloGas = 42;
    DecodificaCampione(hex.left(176), e, 7500000.0, 0.002);
    EXPECT_EQ(e.LivelloGas, 42);
    EXPECT_EQ(e.Giri, 1500);
    QByteArray guasto = hex;
    guasto[10] = 'G';
    DatiRealTime g;
    DecodificaCampione(guasto, g, 7500000.0, 0.002);
    EXPECT_EQ(g.TempiInj1[7], 0.0);
    EXPECT_EQ(g.TempiInj1[6], d.TempiInj1[6]);
}

// A whole reply is converted many digits at once: the same values as the
// decoding digit by digit (a reply cut before its checksum takes that way),
// lower-case digits alike, and any byte that is not a hex digit, wherever
// it stands, spoils the reply.
TEST(RegistrazioniView, WholeRepliesDecodeAsDigitByDigit)
{
    for (int seme = 1; seme <= 40; ++seme) {
        const QByteArray hex = risposta(datiRealTime(uint16_t(seme * 1543), seme));
        DatiRealTime intero, aCifre;
        DecodificaCampione(hex, intero, 7500000.0, 0.002);
        DecodificaCampione(hex.left(180), aCifre, 7500000.0, 0.002);
        EXPECT_EQ(intero, aCifre) << seme;
        DatiRealTime minuscolo;
        DecodificaCampione(hex.toLower(), minuscolo, 7500000.0, 0.002);
        EXPECT_EQ(minuscolo, intero) << seme;
    }
    const QByteArray hex = risposta(datiRealTime(5000));
    DatiRealTime atteso;
    ASSERT_TRUE(CampioneDaRigaLog(rigaR(5, hex).chopped(2), atteso, 15000000.0, 0.001));
    // Longer replies count whole: their extra bytes enter the checksum.
    DatiRealTime d;
    EXPECT_TRUE(CampioneDaRigaLog(rigaR(5, hex + "A5A5").chopped(2), d, 15000000.0, 0.001));
    EXPECT_EQ(d, atteso);
    EXPECT_FALSE(CampioneDaRigaLog(rigaR(5, hex + "A5A4").chopped(2), d, 15000000.0, 0.001));
    for (qsizetype k = 0; k < hex.size(); ++k)
        for (const char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\x80', '\xb0', '\xc1', '\xe1'}) {
            QByteArray guasto = hex;
            guasto[k] = c;
            EXPECT_FALSE(CampioneDaRigaLog(rigaR(5, guasto).chopped(2), d, 15000000.0, 0.001)) << k << " " << int(c);
        }
}

TEST(RegistrazioniView, LineKindsAndBadReplies)
{
    struct Caso { const char* riga; TipoRegistrazione tipo; };
    for (const Caso& c : {Caso{"\"10 T 41020C4D\"", TipoRegistrazione::LogRxTx},
                          Caso{"1000 | 2000 | 3", TipoRegistrazione::Testo},
                          Caso{"\"0 O [K_gm]\"", TipoRegistrazione::Sconosciuto},
                          Caso{"[K_gm]", TipoRegistrazione::Sconosciuto},
                          Caso{"1|2|3|4|5|6|7|8|9|10", TipoRegistrazione::Sconosciuto},
                          Caso{"\"10 R 41020C4D\"", TipoRegistrazione::Sconosciuto},
                          Caso{"", TipoRegistrazione::Sconosciuto}})
        EXPECT_EQ(TipoRigaRegistrazione(c.riga), c.tipo) << c.riga;

    const QByteArray buona = risposta(datiRealTime(5000));
    QByteArray checksum = buona;
    checksum[20] = checksum[20] == '0' ? '1' : '0';
    QByteArray nonHex = buona;
    nonHex[30] = 'Z';
    struct Riga { QByteArray riga; bool campione; };
    for (const Riga& r : {Riga{rigaR(5, buona).chopped(2), true},
                          Riga{rigaR(5, risposta(datiRealTime(5000), 7)).chopped(2), true}, // status decoded
                          Riga{rigaR(5, checksum).chopped(2), false},
                          Riga{rigaR(5, nonHex).chopped(2), false},
                          Riga{rigaR(5, buona + "0").chopped(2), false},  // odd count
                          Riga{rigaR(5, risposta(datiRealTime(5000), 0, 0x0D)).chopped(2), false},
                          Riga{rigaR(5, buona).chopped(2) + "\r", false}, // bare CR
                          Riga{"\"5 T " + buona + "\"", false},
                          Riga{"\"x R " + buona + "\"", false}}) {
        DatiRealTime d;
        EXPECT_EQ(CampioneDaRigaLog(r.riga, d, 15000000.0, 0.001), r.campione) << r.riga.toStdString();
        if (r.campione) {
            EXPECT_EQ(d.TimeMs, 5.0);
        }
    }
}

TEST(RegistrazioniView, HeaderConstants)
{
    struct Caso { QByteArray testo; double kgm, klambda; bool errore; };
    for (const Caso& c : {
             Caso{"\"0 O header\"\r\n\"[K_gm]\"\r\n 7500000 \r\n\"[K_Lambda]\"\r\n 0,002 \r\n", 7500000, 0.002, false},
             Caso{"\"0 O header\"\r\n", 15000000, 0.001, false},
             Caso{"\"[K_gm]\"\r\n-5\r\n\"[K_Lambda]\"\r\nabc\r\n", 15000000, 0.001, true},
             // Factors no car has: refused like any other bad value.
             Caso{"\"[K_gm]\"\r\n 1E+300 \r\n\"[K_Lambda]\"\r\n 0,002 \r\n", 15000000, 0.002, true},
             Caso{"\"[K_gm]\"\r\n 120000000 \r\n\"[K_Lambda]\"\r\n 5 \r\n", 120000000, 0.001, true},
             Caso{QByteArray(1200, 'x') + "\r\n\"[K_gm]\"\r\n 7500000 \r\n", 15000000, 0.001, false},
             Caso{"", 15000000, 0.001, false}}) {
        const CostantiLog k = LeggiCostantiLog(c.testo);
        EXPECT_DOUBLE_EQ(k.KGm, c.kgm) << c.testo.left(60).toStdString();
        EXPECT_DOUBLE_EQ(k.KLambda, c.klambda) << c.testo.left(60).toStdString();
        EXPECT_EQ(!k.errore.isEmpty(), c.errore) << k.errore.toStdString();
    }
}

// Each key's lines are counted over the header (the first 1000 bytes or
// so): the first gives the value; one further on is no header line.
TEST(RegistrazioniView, HeaderFactorLinesAreCounted)
{
    const QByteArray kgm = "\"[K_gm]\"\r\n 7500000 \r\n", klambda = "\"[K_Lambda]\"\r\n 0,002 \r\n";
    const QByteArray traffico = "\"10 T 41020C4D\"\r\n";
    struct Caso { const char* nome; QByteArray testo; int kgm, klambda; double valoreKGm; };
    for (const Caso& c : {
             Caso{"as the viewer writes it", "\"0 O h\"\r\n" + kgm + klambda + traffico, 1, 1, 7500000},
             Caso{"cleaned: its first line gone", kgm + klambda + traffico, 1, 1, 7500000},
             Caso{"as the program starts it", "\"0 O h\"\r\n" + traffico, 0, 0, KGmPredefinito},
             Caso{"two rpm factors", kgm + "\"[K_gm]\"\r\n 15000000 \r\n" + klambda, 2, 1, 7500000},
             Caso{"two of each", kgm + klambda + kgm + klambda + kgm, 3, 2, 7500000},
             Caso{"the second past the header", kgm + klambda + QByteArray(1100, 'x') + "\r\n" + kgm, 1, 1, 7500000},
         }) {
        const CostantiLog k = LeggiCostantiLog(c.testo);
        EXPECT_EQ(k.righeKGm, c.kgm) << c.nome;
        EXPECT_EQ(k.righeKLambda, c.klambda) << c.nome;
        EXPECT_DOUBLE_EQ(k.KGm, c.valoreKGm) << c.nome;
        EXPECT_TRUE(k.errore.isEmpty()) << c.nome;
    }
}

TEST(RegistrazioniView, LogRpmFollowsTheHeaderAndBadRepliesLeaveOneZeroSample)
{
    TempRoot root(false);
    const QString con = root.path("con.vfl"), senza = root.path("senza.vfl"), guasto = root.path("guasto.vfl");
    const QByteArray hex = risposta(datiRealTime(5000));
    scrivi(con, "\"0 O header\"\r\n\"[K_gm]\"\r\n 7500000 \r\n\"[K_Lambda]\"\r\n 0,001 \r\n" + Richiesta + rigaR(200, hex));
    scrivi(senza, Richiesta + rigaR(200, hex) + rigaR(300, hex));
    QByteArray rotta = hex;
    rotta[12] = rotta[12] == 'F' ? 'E' : 'F';
    scrivi(guasto, Richiesta + rigaR(200, rotta) + rigaR(300, rotta));
    // Written by a machine up for more than 2^32 ms, its clock stepping back.
    const QString tardi = root.path("tardi.vfl");
    scrivi(tardi, Richiesta + rigaR(4294967396, hex) + rigaR(4294967296, hex) + rigaR(4294967496, hex));

    struct Caso { QString file; int giri; size_t n; int64_t primo, ultimo; bool indietro = false; };
    for (const Caso& c : {Caso{con, 1500, 1, 200, 200}, Caso{senza, 3000, 2, 200, 300}, Caso{guasto, 0, 1, 0, 0},
                          Caso{tardi, 3000, 3, 4294967396, 4294967496, true}}) {
        EXPECT_EQ(TipoFileRegistrazione(c.file), TipoRegistrazione::LogRxTx);
        const CostantiLog k = CaricaCostantiRxTx(c.file);
        PosizioneLog pos;
        const RisultatoLog r = CaricaLogRxTx(c.file, 0, pos, k.KGm, k.KLambda);
        ASSERT_EQ(r.campioni.size(), c.n) << c.file.toStdString();
        EXPECT_EQ(r.campioni[0].Giri, c.giri);
        EXPECT_EQ(r.TempoPrimoCampione, c.primo);
        EXPECT_EQ(r.TempoUltimoCampione, c.ultimo);
        EXPECT_EQ(r.tempiIndietro, c.indietro);
        EXPECT_FALSE(r.finestre);
        if (c.giri == 0) {
            EXPECT_EQ(r.campioni[0], DatiRealTime{});
        }
    }
    int64_t t = -1;
    EXPECT_TRUE(TempoInizioLogRxTx(senza, &t));
    EXPECT_EQ(t, 200);
    EXPECT_TRUE(TempoInizioLogRxTx(tardi, &t));
    EXPECT_EQ(t, 4294967396);
}

TEST(RegistrazioniView, WindowsHoldWholeLinesAndEverySampleOnce)
{
    TempRoot root(false);
    const QString esatto = root.path("esatto.vfl"), uno = root.path("uno.vfl"), lungo = root.path("lungo.vfl");
    logDiDimensione(esatto, DimensioneFinestraLog);
    logDiDimensione(uno, DimensioneFinestraLog + 1);
    const std::vector<qint64> tempi = logDiDimensione(lungo, 6500000);

    PosizioneLog pos;
    RisultatoLog r = CaricaLogRxTx(esatto, 0, pos, KGmPredefinito, KLambdaPredefinito);
    EXPECT_FALSE(r.finestre);
    r = CaricaLogRxTx(uno, 0, pos, KGmPredefinito, KLambdaPredefinito);
    EXPECT_TRUE(r.finestre);
    EXPECT_FALSE(r.seekPrev);
    EXPECT_TRUE(r.seekNext);

    r = CaricaLogRxTx(lungo, 0, pos, KGmPredefinito, KLambdaPredefinito);
    EXPECT_TRUE(r.finestre);
    EXPECT_FALSE(r.seekPrev);
    EXPECT_TRUE(r.seekNext);
    std::vector<qint64> letti;
    std::vector<std::pair<qint64, qint64>> finestre;
    for (;;) {
        EXPECT_LE(r.fine - r.inizio, DimensioneFinestraLog);
        EXPECT_EQ(r.inizio, finestre.empty() ? 0 : finestre.back().second) << "windows follow each other";
        finestre.emplace_back(r.inizio, r.fine);
        for (const DatiRealTime& d : r.campioni)
            if (d.TimeMs != 0)
                letti.push_back(qint64(d.TimeMs));
        if (!r.seekNext)
            break;
        r = CaricaLogRxTx(lungo, +1, pos, KGmPredefinito, KLambdaPredefinito);
        EXPECT_TRUE(r.seekPrev);
    }
    EXPECT_EQ(finestre.back().second, 6500000);
    EXPECT_EQ(letti, tempi);

    // Back steps return to the exact previous windows; the first stops there.
    for (size_t i = finestre.size() - 1; i-- > 0;) {
        r = CaricaLogRxTx(lungo, -1, pos, KGmPredefinito, KLambdaPredefinito);
        EXPECT_EQ(std::make_pair(r.inizio, r.fine), finestre[i]);
        EXPECT_TRUE(r.seekNext);
    }
    EXPECT_FALSE(r.seekPrev);
    r = CaricaLogRxTx(lungo, +1, pos, KGmPredefinito, KLambdaPredefinito);
    r = CaricaLogRxTx(lungo, 0, pos, KGmPredefinito, KLambdaPredefinito);
    EXPECT_EQ(std::make_pair(r.inizio, r.fine), finestre[1]) << "a reload keeps the window";
    r = CaricaLogRxTx(uno, 0, pos, KGmPredefinito, KLambdaPredefinito);
    EXPECT_EQ(r.inizio, 0) << "another file starts at its first window";
}

// ">>" goes on from where the window shown ends, as the file is now: a log
// rewritten since (the same size, its lines moved) is read again for it.
TEST(RegistrazioniView, NextWindowFollowsARewrittenLog)
{
    TempRoot root(false);
    const QString p = root.path("lungo.vfl");
    logDiDimensione(p, 6500000);
    PosizioneLog pos;
    const RisultatoLog prima = CaricaLogRxTx(p, 0, pos, KGmPredefinito, KLambdaPredefinito);
    QByteArray b = root.read("lungo.vfl");
    b = "\"1 O x\"\r\n" + b.chopped(11) + "\r\n";
    scrivi(p, b);
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    PosizioneLog nuova;
    const RisultatoLog ora = CaricaLogRxTx(p, 0, nuova, KGmPredefinito, KLambdaPredefinito);
    ASSERT_NE(ora.fine, prima.fine);
    const RisultatoLog dopo = CaricaLogRxTx(p, +1, pos, KGmPredefinito, KLambdaPredefinito);
    EXPECT_EQ(dopo.inizio, ora.fine);
}

TEST(RegistrazioniView, TextSamples)
{
    const QByteArray riga1 = "1000 | 2000 | 3000 | 4000 | 1499,5 | 6 | 7 | 800 | 9 | 70000 | -40 | 12,5 | extra\r\n";
    const QByteArray riga2 = "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12\r\n";
    RisultatoTesto r = LeggiLogTesto("heading\r\n>10\r\n> 100 \r\n" + riga1 + riga2 + riga2.chopped(2));
    ASSERT_EQ(r.campioni.size(), 2u);
    EXPECT_EQ(r.rigaInterrotta, 0);
    EXPECT_EQ(r.TempoPrimoCampione, 100);
    EXPECT_EQ(r.TempoUltimoCampione, 100);
    const DatiRealTime& d = r.campioni[0];
    EXPECT_EQ(d.TimeMs, 100.0);
    EXPECT_EQ(r.campioni[1].TimeMs, 100.0);
    EXPECT_DOUBLE_EQ(d.TempiInj1[5], 1.0);
    EXPECT_DOUBLE_EQ(d.TempiInjBnz[7], 2.0);
    EXPECT_DOUBLE_EQ(d.TempiInj3[0], 3.0);
    EXPECT_EQ(d.TempiInj3[1], 0.0);
    EXPECT_DOUBLE_EQ(d.TempiInjGasAgg[0], 4.0);
    EXPECT_EQ(d.Giri, 1500) << "halves to even";
    EXPECT_DOUBLE_EQ(d.Lambda, 0.8);
    EXPECT_EQ(d.TempVap, 32767) << "clamped to 16 bits";
    EXPECT_EQ(d.TempGas, -40);
    EXPECT_DOUBLE_EQ(d.Supply, 12.5);
    EXPECT_FALSE(r.tempiIndietro);

    // Running times past 2^32 ms, and a step back.
    r = LeggiLogTesto("heading\r\n>3000000000\r\n" + riga2 + ">3000000000\r\n" + riga2 + ">-10\r\n" + riga2);
    ASSERT_EQ(r.campioni.size(), 3u);
    EXPECT_EQ(r.campioni[1].TimeMs, 6000000000.0);
    EXPECT_EQ(r.campioni[2].TimeMs, 5999999990.0);
    EXPECT_EQ(r.TempoPrimoCampione, 3000000000);
    EXPECT_EQ(r.TempoUltimoCampione, 5999999990);
    EXPECT_TRUE(r.tempiIndietro);

    // A field that does not convert, or one missing, stops at that line and
    // keeps what came before, the failing sample with its fields read so far.
    struct Caso { QByteArray riga; int giri; };
    for (const Caso& c : {Caso{"1 | 2 | 3 | 4 | 5 | x | 7 | 8 | 9 | 10 | 11 | 12\r\n", 5},
                          Caso{"1 | 2 | 3 | 4 | 5\r\n", 5}, Caso{"1 | 2 | 3 | 4 | \r\n", 0}}) {
        r = LeggiLogTesto("heading\r\n>1000\r\n" + riga2 + c.riga + riga2 + riga2);
        ASSERT_EQ(r.campioni.size(), 2u) << c.riga.toStdString();
        EXPECT_EQ(r.rigaInterrotta, 4);
        EXPECT_EQ(r.campioni[1].Giri, c.giri);
        EXPECT_EQ(r.campioni[1].TimeMs, 1000.0);
    }
    for (const QByteArray& vuoto : {QByteArray(), QByteArray("only line")}) {
        r = LeggiLogTesto(vuoto);
        EXPECT_EQ(r.campioni.size(), 1u);
        EXPECT_EQ(r.rigaInterrotta, 0);
    }
}

TEST(RegistrazioniView, CleaningKeepsTheLastOfEqualNeighbours)
{
    QByteArray pulito;
    ASSERT_TRUE(PulisciLogRxTx("\"h O x\"\r\n\"1 T a\"\r\n\"2 T b\"\r\n\"3 R c\"\r\n\"4 R d\"\r\n\"5 R e\"\r\n\"6 T f\"\r\n",
                               &pulito));
    EXPECT_EQ(pulito, "\"h O x\"\r\n\"2 T b\"\r\n\"5 R e\"\r\n\"6 T f\"\r\n");
    // The restart's header loses its first line: the next one has no tag.
    ASSERT_TRUE(PulisciLogRxTx("\"h O x\"\r\n\"[K_gm]\"\r\n 1 \r\n\"1 T a\"\r\n", &pulito));
    EXPECT_EQ(pulito, "\"[K_gm]\"\r\n 1 \r\n\"1 T a\"\r\n");

    TempRoot root(false);
    const QString p = root.path("pulito.vfl");
    const QByteArray senzaDoppi = "\"h O x\"\r\n\"1 T a\"\r\n\"2 R b\"\r\n\"3 T c\"\r\n";
    scrivi(p, senzaDoppi);
    const QDateTime vecchio = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(vecchio, QFileDevice::FileModificationTime));
    }
    bool cambiato = true;
    EXPECT_TRUE(CleanLogRxTx(p, &cambiato));
    EXPECT_FALSE(cambiato);
    EXPECT_EQ(root.read("pulito.vfl"), senzaDoppi);
    EXPECT_EQ(QFileInfo(p).lastModified().toSecsSinceEpoch(), vecchio.toSecsSinceEpoch());
}

TEST(RegistrazioniView, SaveRefusesTheShownFileAndTheLiveLogAndAlwaysReopensIt)
{
    TempRoot root;
    const QString live = PercorsoRoot("BIN/RxTx.TXT");
    ASSERT_TRUE(ApriLogRxTx());
    ScriviLogRxTx("T ", "41020C4D");
    const QString copia = root.path("SAMPLES/copia.vfl");
    QString errore;
    EXPECT_FALSE(SalvaCopiaView(live, live, live, &errore));
    EXPECT_FALSE(errore.isEmpty());
    const QString mostrato = root.path("mostrato.vfl");
    const QByteArray intestazione = "\"0 O header\"\r\n";
    scrivi(mostrato, intestazione + Richiesta + Richiesta);
    errore.clear();
    EXPECT_FALSE(SalvaCopiaView(mostrato, live, live, &errore)) << "the live log is never replaced";
    EXPECT_FALSE(errore.isEmpty());

    errore.clear();
    EXPECT_TRUE(SalvaCopiaView(mostrato, copia, live, &errore)) << errore.toStdString();
    EXPECT_EQ(root.read("SAMPLES/copia.vfl"), intestazione + Richiesta) << "a copied log is cleaned";
    EXPECT_EQ(root.read("mostrato.vfl"), intestazione + Richiesta + Richiesta);

    errore.clear();
    EXPECT_FALSE(SalvaCopiaView(live, root.path("no/such/folder/x.vfl"), live, &errore));
    EXPECT_FALSE(errore.isEmpty());
    EXPECT_TRUE(LogRxTxAperto());
    ScriviLogRxTx("T ", "41020D4C");
    ChiudiLogRxTx();
    EXPECT_TRUE(root.read("BIN/RxTx.TXT").contains("41020D4C")) << "the next link line reaches the live log";
}

// A log with nothing to take away is saved byte for byte, whether or not
// the cleaning would have left out an empty line or ended it with a CR LF.
TEST(RegistrazioniView, SaveCopiesALogWithoutEqualNeighboursAsItIs)
{
    TempRoot root(false);
    const QByteArray corpo = "\"h O x\"\r\n" + Richiesta + rigaR(5, risposta(datiRealTime(5000)));
    for (const QByteArray& log : {corpo, corpo + "\"9 T 4102\"", corpo + "\r\n" + Richiesta}) {
        const QString p = root.path("log.vfl"), copia = root.path("copia.vfl");
        scrivi(p, log);
        QFile::remove(copia);
        QString errore;
        ASSERT_TRUE(SalvaCopiaView(p, copia, root.path("live.txt"), &errore)) << errore.toStdString();
        EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();
        EXPECT_EQ(root.read("copia.vfl"), log);
    }
}

// A save to a new name does not wait for the disk. One that replaces a file
// forces the whole new copy to the disk (the temporary file, before the
// rename); when that fails the old file stays, no temporary file is left
// and the failure is reported. The same for a cleaned log, a file copied as
// it is (also from another file system, where the kernel's copy is refused)
// and a log cleaned in place.
TEST(RegistrazioniView, SaveSyncsOnlyWhenItReplacesAFile)
{
    TempRoot root(false);
    const QString destinazione = root.path("copia.vfl");
    struct Sync {
        QString file;
        QByteArray dati;
    };
    std::vector<Sync> sync;
    bool riesce = true;
    setSincronizzaDisco([&](int fd) {
        const QString f = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
        QFile in(f);
        sync.push_back({f, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("unreadable")});
        return riesce;
    });
    const QByteArray log = "\"h O x\"\r\n" + Richiesta + Richiesta + rigaR(5, risposta(datiRealTime(5000)));
    QByteArray pulito;
    ASSERT_TRUE(PulisciLogRxTx(log, &pulito));
    const QByteArray testo = "a | b | c\r\n1 | 2 | 3\r\n";
    QTemporaryDir altroFs(QStringLiteral("/dev/shm/vt-XXXXXX"));
    struct Caso {
        const char* cosa;
        QByteArray sorgente, atteso;
        bool inPosto; // cleaned in place (always replaces)
        QString cartella;
    };
    for (const Caso& c : {Caso{"log", log, pulito, false, root.root()}, Caso{"text", testo, testo, false, root.root()},
                          Caso{"text from tmpfs", testo, testo, false, altroFs.path()},
                          Caso{"in place", log, pulito, true, root.root()}}) {
        if (!altroFs.isValid() && c.cartella.isEmpty())
            continue; // no tmpfs here
        const QString sorgente = QDir(c.cartella).filePath(QStringLiteral("sorgente"));
        scrivi(sorgente, c.sorgente);
        QFile::remove(destinazione);
        sync.clear();
        riesce = true;
        QString errore;
        auto salva = [&] {
            if (!c.inPosto)
                return SalvaCopiaView(sorgente, destinazione, root.path("live.txt"), &errore);
            scrivi(destinazione, c.sorgente);
            sync.clear();
            return CleanLogRxTx(destinazione, nullptr, &errore);
        };
        if (!c.inPosto) {
            ASSERT_TRUE(salva()) << c.cosa << errore.toStdString();
            EXPECT_EQ(root.read("copia.vfl"), c.atteso) << c.cosa;
            EXPECT_TRUE(sync.empty()) << c.cosa << ": a new file is not synced";
            scrivi(destinazione, "old");
        }
        ASSERT_TRUE(salva()) << c.cosa << errore.toStdString();
        EXPECT_EQ(root.read("copia.vfl"), c.atteso) << c.cosa;
        ASSERT_EQ(sync.size(), 1u) << c.cosa;
        EXPECT_EQ(sync[0].dati, c.atteso) << c.cosa << ": the whole copy is synced";
        EXPECT_NE(QFileInfo(sync[0].file), QFileInfo(destinazione)) << c.cosa << ": before the rename";

        riesce = false;
        scrivi(destinazione, c.inPosto ? c.sorgente : QByteArray("old"));
        errore.clear();
        EXPECT_FALSE(salva()) << c.cosa;
        EXPECT_FALSE(errore.isEmpty()) << c.cosa;
        EXPECT_EQ(root.read("copia.vfl"), c.inPosto ? c.sorgente : QByteArray("old")) << c.cosa;
        EXPECT_EQ(QDir(root.root()).entryList({QStringLiteral("copia.vfl?*")}, QDir::Files), QStringList())
            << c.cosa << ": no temporary file left";
    }
    setSincronizzaDisco({});
}

// The window loads a long log window by window, a text file with its stop
// reported, and keeps what it shows for a file of no known kind.
TEST(RegistrazioniView, WindowLoadsRecordings)
{
    guiApp();
    TempRoot root;
    RecordingMessages caselle;
    ClsComm comm;
    comm.ComState = ComFermo;
    ObjComm = &comm;
    {
        FrmView w(nullptr);
        const QString lungo = root.path("lungo.vfl"), testo = root.path("t.txt"), altro = root.path("x.vflf");
        const size_t n = logDiDimensione(lungo, DimensioneFinestraLog + 1).size();
        ASSERT_TRUE(w.CaricaFileView(lungo, 0));
        EXPECT_FALSE(w.CmdSeekPrev->isHidden());
        EXPECT_FALSE(w.CmdSeekPrev->isEnabled());
        EXPECT_TRUE(w.CmdSeekNext->isEnabled());
        EXPECT_EQ(w.campioni.BufferCampioni.size(), n);
        w.CaricaScalaTemporale(true);
        EXPECT_EQ(w.SldSample->maximum(), w.TempoUltimoCampione - w.TempoPrimoCampione - 30000) << "less a screen";
        EXPECT_EQ(w.campioni.BufferCampioni[0].Giri, 3000);

        scrivi(testo, "h\r\n>100\r\n1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12\r\n1 | x\r\nlast\r\n");
        ASSERT_TRUE(w.CaricaFileView(testo, 0));
        EXPECT_EQ(w.campioni.BufferCampioni.size(), 2u);
        ASSERT_EQ(caselle.boxes.size(), 1u);
        EXPECT_TRUE(caselle.boxes[0].text.contains("line 4")) << caselle.boxes[0].text.toStdString();

        scrivi(altro, "1|2|3|4|5|6|7|8|9|10\r\n1|2|3|4|5|6|7|8|9|10\r\n");
        EXPECT_FALSE(w.CaricaFileView(altro, 0));
        EXPECT_EQ(w.campioni.BufferCampioni.size(), 2u);
        EXPECT_FALSE(w.CaricaFileView(root.path("gone.vfl"), 0));
    }
    ObjComm = nullptr;
    ChiudiLogRxTx();
}

// The window's file commands with their dialogs: the files chosen come from
// a queue ("" is a cancelled dialog).
struct ComandiFile : ::testing::Test {
    TempRoot root;
    RecordingMessages caselle;
    ClsComm comm;
    std::deque<QString> scelte;
    std::vector<RichiestaDialogo> dialoghi;

    void SetUp() override
    {
        guiApp();
        comm.ComState = ComFermo;
        ObjComm = &comm;
        setDialogoFile([this](QWidget*, const RichiestaDialogo& r) {
            dialoghi.push_back(r);
            const QString p = scelte.empty() ? QString() : scelte.front();
            if (!scelte.empty())
                scelte.pop_front();
            return p;
        });
    }
    void TearDown() override
    {
        setDialogoFile({});
        ObjComm = nullptr;
        ChiudiLogRxTx();
    }
};

TEST_F(ComandiFile, OpenSeekAndReload)
{
    FrmView w(nullptr);
    const QString lungo = root.path("SAMPLES/lungo.vfl"), esatto = root.path("SAMPLES/esatto.vfl");
    const QString altro = root.path("SAMPLES/x.vflf");
    const std::vector<qint64> tempi = logDiDimensione(lungo, 6500000);
    logDiDimensione(esatto, DimensioneFinestraLog);
    scrivi(altro, "1|2|3|4|5|6|7|8|9|10\r\n1|2|3|4|5|6|7|8|9|10\r\n");

    // Cancelled, or gone since the dialog: nothing changes.
    scelte = {QString(), root.path("SAMPLES/gone.vfl")};
    w.CmdOpen->click();
    w.CmdOpen->click();
    EXPECT_EQ(w.windowTitle(), "View");
    EXPECT_TRUE(w.FileCorrente.isEmpty());
    ASSERT_EQ(dialoghi.size(), 2u);
    EXPECT_FALSE(dialoghi[0].salva);
    EXPECT_EQ(dialoghi[0].cartella, root.path("SAMPLES"));
    EXPECT_EQ(dialoghi[0].filtro, "View Files  (*.vfl)|*.vfl|Text Files  (*.txt)|*.txt");

    scelte = {lungo};
    w.CmdOpen->click();
    EXPECT_EQ(w.FileCorrente, lungo);
    EXPECT_EQ(w.windowTitle(), "View 1.1 - [" + lungo + "]");
    ASSERT_EQ(caselle.boxes.size(), 1u) << "a log without factors in its header says so";
    caselle.boxes.clear();
    EXPECT_FALSE(w.CmdSeekNext->isHidden());
    EXPECT_FALSE(w.CmdSeekPrev->isEnabled());
    EXPECT_EQ(w.SldSample->value(), 0);
    EXPECT_TRUE(w.LblLoading->isHidden());

    // Stepping through every window with ">>" gives every reply once.
    std::vector<qint64> letti;
    for (;;) {
        for (const DatiRealTime& d : w.campioni.BufferCampioni)
            letti.push_back(qint64(d.TimeMs));
        if (!w.CmdSeekNext->isEnabled())
            break;
        w.CmdSeekNext->click();
        EXPECT_TRUE(w.CmdSeekPrev->isEnabled());
    }
    EXPECT_EQ(letti, tempi);
    const int32_t ultima = w.PosizioneFinestra;
    EXPECT_GT(ultima, 1);
    w.CmdReload->click();
    EXPECT_EQ(w.PosizioneFinestra, ultima) << "a reload keeps the window";
    EXPECT_TRUE(w.CmdReload->isEnabled());
    w.CmdSeekPrev->click();
    EXPECT_LT(w.PosizioneFinestra, ultima);

    // Nothing of it runs again while a load is under way.
    const int32_t finestraPrima = w.PosizioneFinestra;
    const size_t dialoghiPrima = dialoghi.size();
    w.FileInCaricamento = true;
    w.CmdSeekNext->click();
    scelte = {esatto};
    w.CmdOpen->click();
    EXPECT_EQ(w.PosizioneFinestra, finestraPrima);
    EXPECT_EQ(w.FileCorrente, lungo);
    EXPECT_EQ(dialoghi.size(), dialoghiPrima);
    w.FileInCaricamento = false;
    scelte.clear();

    // A file of no known kind is named and changes nothing.
    const size_t n = w.campioni.BufferCampioni.size();
    const int32_t finestra = w.PosizioneFinestra;
    scelte = {altro};
    w.CmdOpen->click();
    ASSERT_EQ(caselle.boxes.size(), 1u);
    EXPECT_EQ(caselle.boxes[0].text, "x.vflf is not a recording.");
    EXPECT_EQ(w.FileCorrente, lungo);
    EXPECT_EQ(w.windowTitle(), "View 1.1 - [" + lungo + "]");
    EXPECT_EQ(w.campioni.BufferCampioni.size(), n);

    // A seek on a file that vanished does nothing.
    QFile::rename(lungo, lungo + ".old");
    w.CmdSeekNext->click();
    w.CmdSeekPrev->click();
    EXPECT_EQ(w.PosizioneFinestra, finestra);
    EXPECT_EQ(w.campioni.BufferCampioni.size(), n);

    // A log of exactly one window: no seek buttons.
    scelte = {esatto};
    w.CmdOpen->click();
    EXPECT_TRUE(w.CmdSeekNext->isHidden());
    EXPECT_TRUE(w.CmdSeekPrev->isHidden());
    EXPECT_EQ(w.PosizioneFinestra, 1);
}

// A text file whose time steps back is drawn and read as the searches in
// order give: the first drawn sample and the one under the cursor.
TEST_F(ComandiFile, TextWhoseTimeStepsBackIsSearchedInOrder)
{
    FrmView w(nullptr);
    const QString file = root.path("SAMPLES/indietro.txt");
    const QByteArray s = "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12\r\n";
    // Times 1000, 2000, 800, 1300, 3000, 3000.
    scrivi(file, "h\r\n>1000\r\n" + s + ">1000\r\n" + s + ">-1200\r\n" + s + ">500\r\n" + s + ">1700\r\n" + s + s +
                     "last\r\n");
    scelte = {file};
    w.CmdOpen->click();
    const std::vector<DatiRealTime>& b = w.campioni.BufferCampioni;
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[2].TimeMs, 800);
    EXPECT_FALSE(w.campioni.TempiCrescenti);

    // The first index from the slider's position on, in order.
    auto primo = [&](double posizione) {
        for (size_t i = 0; i + 1 < b.size(); ++i)
            if (b[i].TimeMs - b[0].TimeMs >= posizione)
                return int32_t(i);
        return int32_t(b.size()) - 1;
    };
    // Within one screen the slider does not move: the redraw is given the
    // positions itself.
    EXPECT_EQ(w.SldSample->maximum(), 0);
    for (const int posizione : {500, 0, 300, 1500, 1999}) {
        DrawLinee(w.campioni, posizione, w.canali, w.SecondiDivisione, w.tracce);
        EXPECT_EQ(w.campioni.NumeroCampioni, primo(posizione) + 1) << posizione;
    }
    DrawLinee(w.campioni, 500, w.canali, w.SecondiDivisione, w.tracce);
    EXPECT_EQ(w.campioni.NumeroCampioni, 2) << "drawn from the sample after the one at 2000";

    // At the start the segments' x go 0, 0, -1800, -1050, 1500 (1 s a
    // division): the cursor reads the first segment whose x is not below it.
    while (w.SecondiDivisione > 1)
        w.CmdSecDivM->click();
    w.SldSample->setValue(0);
    const auto& tx = w.campioni.TabXCampioni;
    const auto& ti = w.campioni.TabIndiciCampioni;
    ASSERT_EQ(tx, (std::vector<int32_t>{0, 0, -1800, -1050, 1500}));
    for (const double x : {0.0, 1.0, 1500.0, 1501.0}) {
        int32_t atteso = -1;
        for (size_t i = 1; i < tx.size(); ++i)
            if (x <= tx[i]) {
                atteso = ti[i - 1];
                break;
            }
        w.AggiornaValoriCursore(x);
        if (atteso >= 0) {
            EXPECT_TRUE(w.LblSample->text().startsWith(QString::number(atteso) + QLatin1Char(' '))) << x;
        } else {
            EXPECT_EQ(w.LblSignal[0]->text(), w.canali.canali[0].nome) << x;
        }
    }
    w.AggiornaValoriCursore(0);
    EXPECT_EQ(w.LblSample->text(), "0 1000");
}

// The read-out under the cursor follows a file just opened, as a mouse move
// over the same place would show it, without waiting for one.
TEST_F(ComandiFile, OpenRefreshesTheReadOutUnderTheCursor)
{
    FrmView w(nullptr);
    const QString a = root.path("SAMPLES/a.vfl"), b = root.path("SAMPLES/b.vfl");
    QByteArray la = Richiesta, lb = Richiesta;
    for (int i = 0; i < 200; ++i) {
        la += rigaR(100000 + 20 * i, risposta(datiRealTime(5000)));
        lb += rigaR(300000 + 30 * i, risposta(datiRealTime(2500, 3)));
    }
    scrivi(a, la);
    scrivi(b, lb);
    auto lettura = [&w] {
        QStringList l{w.LblOffsetTime->text(), w.LblSample->text()};
        for (const auto& s : w.LblSignal)
            l << s->text();
        return l;
    };
    scelte = {a};
    w.CmdOpen->click();
    w.AggiornaValoriCursore(900); // the mouse over the traces
    const QStringList suA = lettura();
    scelte = {b};
    w.CmdOpen->click();
    const QStringList aperta = lettura();
    w.AggiornaValoriCursore(w.PctSignal->cursore());
    EXPECT_EQ(aperta, lettura());
    EXPECT_NE(aperta, suA);
}

// At the slider's end the recording's last sample stands on the screen; past
// it the read-out names no sample (not the last one it named).
TEST_F(ComandiFile, SliderEndsAtTheLastSampleAndTheReadOutPastItNamesNone)
{
    FrmView w(nullptr);
    const QString a = root.path("SAMPLES/a.vfl");
    QByteArray la = Richiesta;
    for (int i = 0; i < 100; ++i)
        la += rigaR(100000 + 500 * i, risposta(datiRealTime(5000)));
    scrivi(a, la);
    scelte = {a};
    w.CmdOpen->click();
    ASSERT_EQ(w.SldSample->maximum(), 49500 - 30000) << "six divisions of 5 s before the end";
    w.SldSample->setValue(w.SldSample->maximum());
    ASSERT_GT(w.campioni.TabIndiciCampioni.size(), 1u);
    EXPECT_EQ(w.campioni.TabIndiciCampioni.back(), 99) << "the last sample drawn";
    w.AggiornaValoriCursore(8500);
    EXPECT_TRUE(w.LblSample->text().startsWith(QStringLiteral("9"))) << w.LblSample->text().toStdString();
    w.AggiornaValoriCursore(9100);
    EXPECT_EQ(w.LblSample->text(), QString());
    EXPECT_EQ(w.LblSignal[5]->text(), w.canali.canali[5].nome);
}

TEST_F(ComandiFile, SaveCleansTheCopyAndRefusesTheShownFile)
{
    FrmView w(nullptr);
    const QString mostrato = root.path("SAMPLES/mostrato.vfl"), copia = root.path("SAMPLES/copia.vfl");
    const QByteArray hex = risposta(datiRealTime(5000));
    const QByteArray intestazione = "\"0 O h\"\r\n";
    scrivi(mostrato, intestazione + Richiesta + Richiesta + rigaR(200, hex));
    scelte = {mostrato};
    w.CmdOpen->click();
    ASSERT_EQ(w.FileCorrente, mostrato);
    ASSERT_EQ(caselle.boxes.size(), 1u) << "a log without factors in its header says so";
    caselle.boxes.clear();

    scelte = {copia};
    w.CmdSaveLogOsc->click();
    EXPECT_EQ(dialoghi.back().filtro, "View Files  (*.vfl)|*.vfl|");
    EXPECT_TRUE(dialoghi.back().salva);
    EXPECT_EQ(w.FileCorrente, copia);
    EXPECT_EQ(w.windowTitle(), "View 1.1 - [" + copia + "]");
    EXPECT_EQ(root.read("SAMPLES/copia.vfl"), intestazione + Richiesta + rigaR(200, hex));
    EXPECT_TRUE(caselle.boxes.empty());

    scelte = {copia}; // the file shown: the overwrite question, then the refusal
    EXPECT_FALSE(w.SalvaFileView());
    ASSERT_FALSE(caselle.boxes.empty());
    EXPECT_EQ(caselle.boxes.back().text, "The file shown cannot be saved onto itself.");
    EXPECT_EQ(w.FileCorrente, copia);

    scelte = {QString()};
    EXPECT_FALSE(w.SalvaFileView());
    EXPECT_EQ(w.FileCorrente, copia);
}

TEST_F(ComandiFile, HeaderValueRetryGoesOnCancelKeepsWhatWasFound)
{
    const QString p = root.path("k.vfl");
    scrivi(p, "\"0 O h\"\r\n\"[K_gm]\"\r\n -1 \r\n\"[K_Lambda]\"\r\n 0,002 \r\n" + Richiesta);
    for (MsgResult risposta : {MsgResult::Retry, MsgResult::Cancel}) {
        FrmView w(nullptr);
        caselle.boxes.clear();
        caselle.answers = {risposta};
        ASSERT_TRUE(w.CaricaFileView(p, 0));
        ASSERT_GE(caselle.boxes.size(), 1u);
        EXPECT_TRUE(caselle.boxes[0].text.startsWith("CaricaCostantiRxTx_Err:"));
        EXPECT_EQ(caselle.boxes[0].buttons, MsgButtons::RetryCancel);
        EXPECT_EQ(w.KGmRegistrazione, KGmPredefinito);
        EXPECT_EQ(w.KLambdaRegistrazione, risposta == MsgResult::Retry ? 0.002 : KLambdaPredefinito);
    }
}

// A recording's factors serve its own review: the car's stay as they were.
// Factors no car has are refused with the reader's box, and the samples
// decode with the defaults; a log with no sample to draw says why.
TEST_F(ComandiFile, BadFactorsAndLogsWithNothingToDrawSaySo)
{
    K_gm = FattoreGiri(4, 6);
    K_Lambda = 0.005;
    FrmView w(nullptr);
    const QByteArray hex = risposta(datiRealTime(5000));
    auto conKGm = [&](const char* valore) {
        return "\"0 O h\"\r\n\"[K_gm]\"\r\n " + QByteArray(valore) + " \r\n\"[K_Lambda]\"\r\n 0,002 \r\n" + Richiesta +
               rigaR(100, hex) + rigaR(200, hex);
    };
    QByteArray rotta = hex;
    rotta[20] = rotta[20] == 'F' ? 'E' : 'F'; // the checksum no longer holds
    const QByteArray altra = "\"0 O h\"\r\n\"[K_gm]\"\r\n 7500000 \r\n" + Richiesta;
    struct Caso { const char* nome; QByteArray dati; const char* box; double kGm; int giri; };
    for (const Caso& c : {Caso{"zero.vfl", conKGm("0"), "CaricaCostantiRxTx_Err:[K_gm] \"0\"", KGmPredefinito, 3000},
                          Caso{"meno.vfl", conKGm("-1"), "CaricaCostantiRxTx_Err:[K_gm] \"-1\"", KGmPredefinito, 3000},
                          Caso{"enorme.vfl", conKGm("1e300"), "CaricaCostantiRxTx_Err:[K_gm] \"1e300\"", KGmPredefinito, 3000},
                          Caso{"nan.vfl", conKGm("nan"), "CaricaCostantiRxTx_Err:[K_gm] \"nan\"", KGmPredefinito, 3000},
                          Caso{"altra.vfl", altra + rigaR(100, hex), nullptr, 7500000, 1500},
                          Caso{"guaste.vfl", altra + rigaR(100, rotta) + rigaR(200, rotta) + rigaR(300, hex.left(40)),
                               "guaste.vfl holds no sample that can be read", 7500000, 0},
                          Caso{"indietro.vfl", altra + rigaR(900, hex) + rigaR(600, hex) + rigaR(300, hex),
                               "In indietro.vfl the times run backwards at sample 1", 7500000, 1500}}) {
        SCOPED_TRACE(c.nome);
        const QString p = root.path(c.nome);
        scrivi(p, c.dati);
        caselle.boxes.clear();
        caselle.answers = {MsgResult::Retry};
        ASSERT_TRUE(w.CaricaFileView(p, 0));
        if (c.box) {
            ASSERT_EQ(caselle.boxes.size(), 1u);
            EXPECT_TRUE(caselle.boxes[0].text.startsWith(QString::fromUtf8(c.box))) << caselle.boxes[0].text.toStdString();
        } else {
            EXPECT_TRUE(caselle.boxes.empty());
        }
        EXPECT_EQ(w.KGmRegistrazione, c.kGm);
        EXPECT_EQ(w.campioni.BufferCampioni[0].Giri, c.giri);
        w.CaricaScalaTemporale(true);
        w.DrawLinee();
        EXPECT_EQ(K_gm, FattoreGiri(4, 6)) << "the car's factors stay";
        EXPECT_EQ(K_Lambda, 0.005);
    }
}

// A traffic log opened whose header lacks a factor, or holds one more than
// once, is shown with a box naming the value used (its speeds decode with
// it); a header as the viewer writes it opens without one, and a reload
// says nothing again.
TEST_F(ComandiFile, ARecordingWithoutItsFactorOrWithTwoSaysWhichIsUsed)
{
    FrmView w(nullptr);
    const QByteArray hex = risposta(datiRealTime(5000));
    auto chiave = [](const char* nome, const char* valore) {
        return "\"" + QByteArray(nome) + "\"\r\n " + QByteArray(valore) + " \r\n";
    };
    const QByteArray kgm = chiave("[K_gm]", "7500000"), klambda = chiave("[K_Lambda]", "0,002");
    struct Caso { const char* nome; QByteArray testata; const char* box; int giri; };
    for (const Caso& c : {
             Caso{"one.vfl", kgm + klambda, nullptr, 1500},
             Caso{"none.vfl", QByteArray(),
                  "none.vfl has no engine-speed factor ([K_gm]) in its header: the default, 15000000, is used.\r\n"
                  "none.vfl has no lambda factor ([K_Lambda]) in its header: the default, 0,001, is used.",
                  3000},
             Caso{"two.vfl", kgm + chiave("[K_gm]", "15000000") + klambda,
                  "two.vfl has 2 lines of the engine-speed factor ([K_gm]) in its header: the first, 7500000, is used.",
                  1500},
             Caso{"lambda.vfl", kgm,
                  "lambda.vfl has no lambda factor ([K_Lambda]) in its header: the default, 0,001, is used.", 1500},
         }) {
        SCOPED_TRACE(c.nome);
        const QString p = root.path(QStringLiteral("SAMPLES/") + QString::fromLatin1(c.nome));
        scrivi(p, "\"0 O h\"\r\n" + c.testata + Richiesta + rigaR(100, hex) + rigaR(200, hex));
        caselle.boxes.clear();
        scelte = {p};
        QTest::mouseClick(w.CmdOpen, Qt::LeftButton);
        ASSERT_EQ(w.FileCorrente, p);
        EXPECT_EQ(w.campioni.BufferCampioni[0].Giri, c.giri);
        if (c.box) {
            ASSERT_EQ(caselle.boxes.size(), 1u);
            EXPECT_EQ(caselle.boxes[0].text.toStdString(), c.box);
            EXPECT_EQ(caselle.boxes[0].title, "View");
        } else {
            EXPECT_TRUE(caselle.boxes.empty());
        }
        caselle.boxes.clear();
        QTest::mouseClick(w.CmdReload, Qt::LeftButton);
        EXPECT_TRUE(caselle.boxes.empty());
        EXPECT_EQ(w.campioni.BufferCampioni[0].Giri, c.giri);
    }
}

TEST_F(ComandiFile, ExportTableAndItsFailures)
{
    std::vector<DatiRealTime> c(3);
    c[0].TimeMs = 100;
    c[0].TempiInj1[0] = 2.5;
    c[0].TempiInjBnz[0] = 4;
    c[0].Vacuum = 300;
    c[0].PressVap = 1200;
    c[0].Lambda = 0.45;
    c[0].Giri = 1500;
    c[0].TempGas = -5;
    c[0].TempVap = 60;
    c[1] = c[0];
    c[1].TempiInjBnz[0] = 5;
    c[2] = c[1];
    c[2].TimeMs = 104;
    c[2].TempiInjBnz[0] = 6;
    EXPECT_EQ(TestoVflf(c), "100|2,5|4|300|1200|450|1500|-5|60|0\r\n"
                            "100|2,5|5|300|1200|450|1500|-5|60|0,25\r\n")
        << "two samples at one time give 0; the last sample has no line";
    EXPECT_EQ(TestoVflf({DatiRealTime{}}), "");

    FrmView w(nullptr);
    w.campioni.BufferCampioni = c;
    scelte = {root.path("SAMPLES/e.vflf"), root.path("no/folder/e.vflf"), QString()};
    EXPECT_TRUE(w.EsportaCampioniVflf());
    EXPECT_EQ(dialoghi.back().filtro, "View Files Format (*.vflf)|*.vflf|");
    EXPECT_EQ(root.read("SAMPLES/e.vflf"), TestoVflf(c));
    EXPECT_EQ(TipoFileRegistrazione(root.path("SAMPLES/e.vflf")), TipoRegistrazione::Sconosciuto);
    EXPECT_FALSE(w.EsportaCampioniVflf());
    ASSERT_EQ(caselle.boxes.size(), 1u) << "a write error is reported";
    w.EsportaFileFormat();
    EXPECT_EQ(caselle.boxes.size(), 1u) << "a cancelled export says nothing";
}

// tests/fixtures/viewer holds a live recording of the simulated ECU as the
// viewer writes it: run.TXT is the traffic log of the run, run.vfl its copy
// saved at the end-of-recording prompt. VT_GENERA_FIXTURES=1 writes them
// again from this test's run.
TEST(FixtureView, TheSavedRecordingIsTheCleanedLogAndLoadsTheSameSamples)
{
    guiApp();
    setFabbricaSvegliaPoll([](QObject*) { return std::make_unique<SvegliaManuale>(); });
    QByteArray grezzo, salvato;
    {
        BancoLink banco;
        ImpostaDefaultConfigScale();
        K_gm = FattoreGiri(2, 4);
        ASSERT_TRUE(banco.connetti());
        ObjComm = &banco.comm;
        const QString copia = banco.radice.path("SAMPLES/run.vfl");
        setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return copia; });
        {
            FrmView w(nullptr);
            for (int i = 0; i < 12; ++i)
                ASSERT_TRUE(w.acquisizione->Timer1_Timer());
            w.SelezionaOpzione(1);
            banco.caselle.answers = {MsgResult::Yes};
            w.acquisizione->Timer1_Timer();
            EXPECT_EQ(w.FileCorrente, copia);
            EXPECT_GE(w.campioni.BufferCampioni.size(), 12u) << "the saved copy is shown";
        }
        setDialogoFile({});
        ObjComm = nullptr;
        ChiudiLogRxTx();
        grezzo = banco.radice.read("BIN/RxTx.TXT");
        salvato = banco.radice.read("SAMPLES/run.vfl");
    }
    setFabbricaSvegliaPoll({});
    QByteArray pulito;
    ASSERT_TRUE(PulisciLogRxTx(grezzo, &pulito));
    EXPECT_EQ(salvato, pulito);
    if (qEnvironmentVariableIsSet("VT_GENERA_FIXTURES")) {
        QDir().mkpath(fixturePath("viewer"));
        scrivi(fixturePath("viewer/run.TXT"), grezzo);
        scrivi(fixturePath("viewer/run.vfl"), salvato);
    }

    // The committed pair: the same cleaning, the header's factors found in
    // both, every reply of the run decoded from either.
    ASSERT_TRUE(PulisciLogRxTx(readFixture("viewer/run.TXT"), &pulito));
    EXPECT_EQ(readFixture("viewer/run.vfl"), pulito);
    std::vector<DatiRealTime> campioni[2];
    int i = 0;
    for (const char* f : {"viewer/run.TXT", "viewer/run.vfl"}) {
        const QString p = fixturePath(f);
        EXPECT_EQ(TipoFileRegistrazione(p), TipoRegistrazione::LogRxTx);
        const CostantiLog k = CaricaCostantiRxTx(p);
        EXPECT_TRUE(k.errore.isEmpty());
        EXPECT_NE(k.KGm, KGmPredefinito) << "the viewer's header holds the run's factor";
        PosizioneLog pos;
        const RisultatoLog r = CaricaLogRxTx(p, 0, pos, k.KGm, k.KLambda);
        EXPECT_GE(r.campioni.size(), 12u);
        EXPECT_GT(r.campioni.back().Giri, 0);
        campioni[i++] = r.campioni;
    }
    EXPECT_EQ(campioni[0], campioni[1]);
}

// The fast number reading of the readers gives what the general conversion
// gives, with either decimal separator.
TEST(RegistrazioniView, ByteNumbersMatchTheGeneralConversion)
{
    for (const QChar sep : {QLatin1Char(','), QLatin1Char('.')}) {
        ImpostaSeparatoreSistema(sep);
        for (const char* t : {"12", " -3,25 ", "+7.5", "1e3", "2,5E-2", "1.", ",5", ".", "", "  ", "1,2,3",
                              "1e", "1e+", "--1", "0x10", "inf", "nan", "1e400", "1e-400", "12\xa0",
                              "\t 42 \r", "0,1000000000000000055511151231257827", "99999999999999999999999"}) {
            double a = -1, b = -1;
            const bool okA = ByteSistemaToDouble(t, &a);
            const bool okB = StringaSistemaToDouble(QString::fromLatin1(t), &b);
            EXPECT_EQ(okA, okB) << t << " sep " << char(sep.unicode());
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t << ": " << a << " vs " << b;
        }
    }
    ImpostaSeparatoreSistema(QLatin1Char(','));
}

// A clock that moves 10 ms at every reading.
class OrologioCheCorre final : public MicroClock {
public:
    double now = 0;
    double micros() override { return now += 10000; }
    double secondsOfDay() override { return now / 1e6; }
};

// The long readers let the window's step run now and then, never more
// often than every IntervalloEventiUs, and not once a line.
TEST(RegistrazioniView, LoadersLetEventsRunAtMostEvery50ms)
{
    OrologioCheCorre orologio;
    setMicroClock(&orologio);
    QByteArray testo = "heading\r\n";
    for (int i = 0; i < 100000; ++i)
        testo += ">10 \r\n1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12\r\n";
    testo += "last";
    std::vector<double> passi;
    const PassoCaricamento passo = [&] { passi.push_back(orologio.now); };
    const RisultatoTesto r = LeggiLogTesto(testo, passo);
    EXPECT_EQ(r.campioni.size(), 100000u);
    ASSERT_GE(passi.size(), 2u);
    EXPECT_LT(passi.size(), 200000u / 256);
    for (size_t i = 1; i < passi.size(); ++i)
        EXPECT_GE(passi[i] - passi[i - 1], IntervalloEventiUs);

    // The log reader and the save likewise.
    TempRoot root(false);
    const QString lungo = root.path("lungo.vfl");
    logDiDimensione(lungo, DimensioneFinestraLog);
    passi.clear();
    PosizioneLog pos;
    CaricaLogRxTx(lungo, 0, pos, KGmPredefinito, KLambdaPredefinito, passo);
    EXPECT_GE(passi.size(), 2u);
    for (size_t i = 1; i < passi.size(); ++i)
        EXPECT_GE(passi[i] - passi[i - 1], IntervalloEventiUs);
    passi.clear();
    QString errore;
    EXPECT_TRUE(SalvaCopiaView(lungo, root.path("copia.vfl"), root.path("live.txt"), &errore, passo));
    EXPECT_GE(passi.size(), 2u);
    setMicroClock(nullptr);
}

// Files read in blocks give what the same bytes give in memory, whatever
// falls on a block border: the text reader, the cleaning in place and the
// save (which writes a log's copy already cleaned).
TEST(RegistrazioniView, BlockReadersMatchTheReadersInMemory)
{
    TempRoot root(false);
    const QByteArray campione = "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12\r\n";
    for (const qsizetype spostamento : {0, 1, 2}) {
        // A CR LF whose CR ends the first block of 1 MiB (spostamento 1),
        // which starts or ends it.
        QByteArray testo = "heading\r\n";
        int k = 0;
        while (testo.size() < (1 << 20) - 200)
            testo += (k++ % 3 == 0 ? QByteArray(">7\r\n") : campione);
        testo += QByteArray((1 << 20) - testo.size() - 2 + spostamento, '#') + "\r\n";
        for (int i = 0; i < 100; ++i)
            testo += campione;
        testo += "1 | x\r\nlast";
        const QString pt = root.path("t.txt");
        scrivi(pt, testo);
        RisultatoTesto daFile;
        ASSERT_TRUE(CaricaLogTesto(pt, &daFile));
        const RisultatoTesto inMemoria = LeggiLogTesto(testo);
        EXPECT_EQ(daFile.campioni, inMemoria.campioni) << spostamento;
        EXPECT_EQ(daFile.rigaInterrotta, inMemoria.rigaInterrotta);
        EXPECT_GT(daFile.rigaInterrotta, 0);
        EXPECT_EQ(daFile.TempoUltimoCampione, inMemoria.TempoUltimoCampione);

        // A log with equal neighbours on both sides of the border.
        QByteArray log = "\"0 O header\"\r\n\"[K_gm]\"\r\n 1 \r\n" + Richiesta;
        const QByteArray r = rigaR(5, risposta(datiRealTime(5000)));
        while (log.size() < (1 << 20) - 300)
            log += (log.size() % 7 == 0 ? r + r : Richiesta + r);
        log += "\"9 T " + QByteArray((1 << 20) - log.size() - 9 + spostamento, 'A') + "\"\r\n" + Richiesta + "\r\n" +
               r + r + "\"99 R tail\"";
        const QString pl = root.path("l.vfl"), copia = root.path("copia.vfl");
        scrivi(pl, log);
        QByteArray atteso;
        ASSERT_TRUE(PulisciLogRxTx(log, &atteso));
        QString errore;
        ASSERT_TRUE(SalvaCopiaView(pl, copia, root.path("live.txt"), &errore)) << errore.toStdString();
        EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();
        EXPECT_EQ(root.read("copia.vfl"), atteso) << spostamento;
        bool cambiato = false;
        ASSERT_TRUE(CleanLogRxTx(pl, &cambiato));
        EXPECT_TRUE(cambiato);
        EXPECT_EQ(root.read("l.vfl"), atteso) << spostamento;
    }
}

// Bad logs load without a crash and are drawn and read out: an empty file,
// header lines only, a reply cut by a bare CR, times that go backwards; two
// header values that are not positive numbers keep their defaults and are
// reported in one box.
TEST(RegistrazioniView, BadLogsInTheWindow)
{
    guiApp();
    TempRoot root;
    RecordingMessages caselle;
    ClsComm comm;
    comm.ComState = ComFermo;
    ObjComm = &comm;
    {
        FrmView w(nullptr);
        const QByteArray hex = risposta(datiRealTime(5000));
        const QByteArray intestazione = "\"0 O header\"\r\n\"[K_gm]\"\r\n x7 \r\n\"[K_Lambda]\"\r\n -1 \r\n";
        struct Caso { const char* nome; QByteArray dati; bool caricato; size_t n; };
        for (const Caso& c : {Caso{"vuoto.vfl", "", false, 1},
                              Caso{"testata.vfl", "\"0 O header\"\r\n\"[K_gm]\"\r\n 1 \r\n", false, 1},
                              Caso{"cr.vfl", Richiesta + rigaR(5, hex).chopped(2) + "\r" + rigaR(6, hex) + rigaR(7, hex), true, 1},
                              Caso{"indietro.vfl", Richiesta + rigaR(900, hex) + rigaR(500, hex) + rigaR(100, hex) +
                                                       rigaR(700, hex), true, 4}}) {
            const QString p = root.path(c.nome);
            scrivi(p, c.dati);
            w.campioni.BufferCampioni.assign(1, DatiRealTime{});
            EXPECT_EQ(w.CaricaFileView(p, 0), c.caricato) << c.nome;
            EXPECT_EQ(w.campioni.BufferCampioni.size(), c.n) << c.nome;
            w.CaricaScalaTemporale(true);
            w.DrawLinee();
            for (double x : {0.0, 500.0, 3000.0, 9000.0})
                w.AggiornaValoriCursore(x);
        }
        ASSERT_EQ(caselle.boxes.size(), 1u) << "only the times running backwards say so";
        EXPECT_TRUE(caselle.boxes[0].text.contains("indietro.vfl"));
        caselle.boxes.clear();

        // Both constants faulty: one box naming both, the defaults used.
        const QString k = root.path("k.vfl");
        scrivi(k, intestazione + Richiesta + rigaR(100, hex));
        ASSERT_TRUE(w.CaricaFileView(k, 0));
        ASSERT_EQ(caselle.boxes.size(), 1u);
        EXPECT_TRUE(caselle.boxes[0].text.startsWith("CaricaCostantiRxTx_Err:"));
        EXPECT_TRUE(caselle.boxes[0].text.contains("[K_gm]") && caselle.boxes[0].text.contains("[K_Lambda]"));
        EXPECT_EQ(w.campioni.BufferCampioni[0].Giri, 3000);
        EXPECT_DOUBLE_EQ(w.KLambdaRegistrazione, KLambdaPredefinito);
    }
    ObjComm = nullptr;
    ChiudiLogRxTx();
}

} // namespace
