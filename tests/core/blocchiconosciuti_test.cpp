// Whether a block edit pending across a reconnection belongs to the ECU found
// there: the first read of the block on the new connection against the form
// the edit was made on and the forms written since.

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray Forma(char riempimento, int n = LunghezzaBlocco3) { return QByteArray(n, riempimento); }

// Block 2's payload with the two work counters and the two switches given,
// and the ECU's own bytes (fuel asked and in use, RUN/SLAVE, cut-off).
QByteArray Blocco2(quint32 minuti1, quint32 minuti2, char compRpm, char acqVuoto, char propri = 0)
{
    QByteArray b(LunghezzaBlocco2, 0);
    for (int k = 0; k < 4; ++k) {
        b[3 + k] = char((minuti1 >> (8 * k)) & 0xFF);
        b[7 + k] = char((minuti2 >> (8 * k)) & 0xFF);
    }
    b[11] = compRpm;
    b[12] = acqVuoto;
    b[0] = b[1] = b[2] = b[13] = propri;
    return b;
}

TEST(BloccoConosciuto, UnaModificaAttraversoUnaRiconnessione)
{
    const QByteArray a = Forma('a'), b = Forma('b'), inviata = Forma('s');
    struct Caso {
        const char* nome;
        std::optional<QByteArray> lettoPrima; // read on the connection the edit was made on
        bool scritta;                         // a write of `inviata` went out (its reply lost)
        QByteArray lettoDopo;                 // the first read on the new connection
        bool pendente;
        bool scartata;
    };
    const Caso casi[] = {
        {"the same ECU", a, false, a, true, false},
        {"another ECU", a, false, b, true, true},
        {"the same ECU, which took the write whose reply was lost", a, true, inviata, true, false},
        {"another ECU, after a write", a, true, b, true, true},
        {"an edit made before any ECU was read", std::nullopt, false, a, true, true},
        {"nothing pending", a, false, b, false, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        BloccoEcuConosciuto blocco(StessoBlocco);
        blocco.NuovaConnessione();
        if (c.lettoPrima) {
            EXPECT_FALSE(blocco.Letto(*c.lettoPrima, false));
        }
        if (c.scritta)
            blocco.Inviato(inviata);
        blocco.NuovaConnessione();
        EXPECT_FALSE(blocco.Scrivibile()) << "nothing is written before the block was read";
        EXPECT_EQ(blocco.Letto(c.lettoDopo, c.pendente), c.scartata);
        // An edit that stands waits for the end of the first reads.
        EXPECT_EQ(blocco.InAttesa(), c.pendente && !c.scartata);
        EXPECT_EQ(blocco.Scrivibile(), !blocco.InAttesa());
        // Later reads on the same connection are what this ECU holds.
        EXPECT_FALSE(blocco.Letto(b, true));
        blocco.LettureConcluse();
        EXPECT_TRUE(blocco.Scrivibile());
    }
}

TEST(BloccoConosciuto, Blocco2ConfrontaIlParametriNonLoStatoDellaCentralina)
{
    const QByteArray nota = Blocco2(6000, 120, 1, 0);
    struct Caso {
        const char* nome;
        QByteArray letto;
        bool stesso;
    };
    const Caso casi[] = {
        {"as it was", nota, true},
        {"fuel, mode and cut-off changed by the car", Blocco2(6000, 120, 1, 0, 3), true},
        {"the counters went on a few minutes", Blocco2(6005, 121, 1, 0), true},
        {"a counter went on past the bound", Blocco2(6000 + 61, 120, 1, 0), false},
        {"a counter went back", Blocco2(5999, 120, 1, 0), false},
        {"another switch", Blocco2(6000, 120, 0, 0), false},
        {"another length", nota.left(10), false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(StessoBlocco2(c.letto, nota), c.stesso);
    }
    // Block 5 of older firmware comes short and is compared over its length.
    EXPECT_TRUE(StessoBlocco(Forma('x', LunghezzaBlocco5Corta), Forma('x', LunghezzaBlocco5)));
    EXPECT_FALSE(StessoBlocco(QByteArray(), QByteArray()));
}

// What a read drops: the edit's fields, countdown and write flag, kept to be
// named; an edit of the same block made after the read is the new ECU's.
TEST(BloccoConosciuto, LaLetturaScartaLaModificaEDiceQuale)
{
    AzzeraRichiesteScrittura();
    ModificheScartate = 0;
    NuovaConnessioneBlocchi();
    BloccoLettoDallaEcu(3, Forma('a'));
    BloccoLettoDallaEcu(5, Forma('a', LunghezzaBlocco5));
    Blk3DaScrivere.SwtchRpm = 2500;
    RitardoScritturaBlk3 = 1.0;
    Blk5DaScrivere.SwtchSeq = 4;
    RichiestaScritturaBlk5 = true;

    NuovaConnessioneBlocchi();
    BloccoLettoDallaEcu(3, Forma('b'));
    BloccoLettoDallaEcu(5, Forma('a', LunghezzaBlocco5));
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
    EXPECT_EQ(RitardoScritturaBlk3, 0.0);
    EXPECT_FALSE(RichiestaScritturaBlk3);
    EXPECT_EQ(Blk5DaScrivere.SwtchSeq, 4) << "block 5 is the one it was made on";
    EXPECT_TRUE(RichiestaScritturaBlk5);
    EXPECT_EQ(PrendiModificheScartate(), unsigned(ScritturaPendente::Blocco3));
    EXPECT_EQ(ModificheScartate, 0u);

    Blk3DaScrivere.SwtchRpm = 3000;
    RitardoScritturaBlk3 = 1.0;
    BloccoLettoDallaEcu(3, Forma('c'));
    EXPECT_EQ(Blk3DaScrivere.SwtchRpm, 3000);
    LettureConcluseBlocchi();
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = 0;
    RichiestaScritturaBlk5 = false;
}

} // namespace
