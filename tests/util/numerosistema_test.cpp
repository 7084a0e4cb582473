// The one-pass reading of plain numbers gives exactly (bit for bit) what the
// general conversion of the system format gives, and leaves to it every text
// it cannot convert exactly.

#include "util/NumeroSistema.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// The text read three ways: the general conversion, the byte conversion and
// the plain form (where it claims the whole text).
void confronta(const std::string& t)
{
    const char sep = char(SeparatoreSistema().unicode());
    double generale = -77.0, byte = -77.0, semplice = -77.0;
    const bool okGenerale = StringaSistemaToDouble(QString::fromLatin1(t.data(), qsizetype(t.size())), &generale);
    const bool okByte = ByteSistemaToDouble(QByteArrayView(t.data(), qsizetype(t.size())), &byte);
    EXPECT_EQ(okByte, okGenerale) << '"' << t << '"';
    EXPECT_EQ(std::memcmp(&byte, &generale, sizeof byte), 0) << '"' << t << "\": " << byte << " vs " << generale;
    const char* fine = t.data() + t.size();
    const char* letto = NumeroSistemaSemplice(t.data(), fine, sep, &semplice);
    if (letto == fine) {
        EXPECT_TRUE(okGenerale) << '"' << t << '"';
        EXPECT_EQ(std::memcmp(&semplice, &generale, sizeof semplice), 0)
            << '"' << t << "\": " << semplice << " vs " << generale;
    } else if (!letto) {
        EXPECT_EQ(semplice, -77.0) << '"' << t << "\": untouched when not claimed";
    }
}

} // namespace

TEST(NumeroSistema, PlainFormMatchesTheGeneralConversionOnTrickyNumbers)
{
    for (const char sep : {',', '.'}) {
        ImpostaSeparatoreSistema(QLatin1Char(sep));
        const std::string casi[] = {
            "0", "-0", "+0", "-0#0", "#5", "5#", "-#5", "+#0", "#", "-", "+", "", " ", "  7  ", " -12#5 ",
            "1#2#3", "1 2", "+-1", "--1", "1e5", "1 e5", "1E-2", "4#35", "0#1", "0#3", "2#675", "1#005",
            "9007199254740992", "9007199254740993", "9007199254740991", "18014398509481984", "900719925474099#3",
            "90071992547409#93", "0#0000000000000000000001", "0#00000000000000000000001", "1#0000000000000000000000",
            "00000000000000000000000012", "0000000000#0000000000003", "123456789012345#6", "99999999999999999999",
            "1#7976931348623157", "4#9406564584124654", "2#2250738585072011", "0#30000000000000004",
            "\t5", "5\t", "5\xa0", "\xa0" "5", "12|", "1x", "x1", "1#5 x", "12345678901234567890#5",
        };
        for (std::string c : casi) {
            for (char& ch : c)
                if (ch == '#')
                    ch = sep;
            confronta(c);
        }
    }
    ImpostaSeparatoreSistema(QLatin1Char(','));
}

TEST(NumeroSistema, PlainFormMatchesTheGeneralConversionOnRandomNumbers)
{
    std::mt19937_64 caso(22);
    for (const char sep : {',', '.'}) {
        ImpostaSeparatoreSistema(QLatin1Char(sep));
        for (int i = 0; i < 20000; ++i) {
            std::string t(size_t(caso() % 3), ' ');
            if (caso() % 3 == 0)
                t += caso() % 2 ? '-' : '+';
            // Up to 24 digits, the separator anywhere among them (or nowhere).
            const int cifre = 1 + int(caso() % 24);
            const int posizione = int(caso() % size_t(cifre + 2));
            for (int k = 0; k < cifre; ++k) {
                if (k == posizione)
                    t += sep;
                const unsigned d = unsigned(caso() % 10);
                t += char('0' + (caso() % 4 == 0 ? 9 : d)); // many nines reach the exact limit
            }
            t += std::string(size_t(caso() % 2), ' ');
            confronta(t);
        }
        // Doubles written with every digit they need.
        for (int i = 0; i < 20000; ++i) {
            const double x = std::ldexp(double(caso() >> 11), int(caso() % 60) - 60);
            char testo[64];
            std::snprintf(testo, sizeof testo, "%.*f", int(caso() % 23), x);
            std::string t(testo);
            for (char& ch : t)
                if (ch == '.')
                    ch = sep;
            confronta(t);
        }
    }
    ImpostaSeparatoreSistema(QLatin1Char(','));
}
