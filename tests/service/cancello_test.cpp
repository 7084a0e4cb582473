// The decision on who may be written during a firmware update, and what the
// start offers an ECU that records of unfinished updates may concern: the
// rules alone, as tables, without a link.

#include "service/CancelloEcu.h"
#include "link/ClsComm.h"
#include "service/CopieAggiornamento.h"
#include "service/SceltaRecupero.h"
#include "service/TestiPropri.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using Modo = RitrattoEcu::Modo;
using Prodotto = RitrattoEcu::Prodotto;
using V = VerdettoCancello;

// Builds the ECU snapshot a row compares against. An empty optional means the test data were never
// read (collaudoLetto false); an empty QString means they were read but said nothing. The product
// code is blank for a product the ECU keeps to itself or that was never asked. For any other
// product, the code is the given one.
RitrattoEcu Ecu(Modo modo, std::optional<QString> matricola, Prodotto prodotto, QString codice = "6W4410")
{
    RitrattoEcu r;
    r.modo = modo;
    r.collaudoLetto = matricola.has_value();
    r.matricola = matricola.value_or(QString());
    r.prodotto = prodotto;
    r.codice = prodotto == Prodotto::Taciuto || prodotto == Prodotto::NonLetto ? QString() : codice;
    // Its identity, when read, names this firmware exactly when it names this
    // product (rows that need another firmware of this product say so).
    r.firmware = prodotto == Prodotto::NonLetto ? RitrattoEcu::Firmware::NonLetto
        : prodotto == Prodotto::Questo          ? RitrattoEcu::Firmware::ComeFile
                                                : RitrattoEcu::Firmware::Diverso;
    return r;
}

// Each row gives the snapshot read now, the line's silence count now, the proof taken earlier, the
// serial in hand and the moment of the update. DecidiCancello must return the row's verdict from
// these alone.
TEST(Cancello, DecisionTable)
{
    // A running ECU; its product defaults to this one, so its code is 6W4410 and its firmware is
    // the file's.
    const auto funziona = [](std::optional<QString> m, Prodotto p = Prodotto::Questo) {
        return Ecu(Modo::Funzionante, m, p);
    };
    // A boot loader never has its test data read. Its product defaults to Taciuto, which gives it
    // a blank code and firmware Diverso unless a row asks for another product.
    const auto bootLoader = [](Prodotto p = Prodotto::Taciuto) { return Ecu(Modo::BootLoader, std::nullopt, p); };
    const QString a = "TQL16 0000000A01";
    const QString b = "TQL16 0000000B02";
    // Pairs a snapshot with the silence count at which it was proven. A row whose silenzi equals
    // that count is an unbroken line; a larger count means a silence came between. For example, a
    // boot loader proven at 3 passes at 3 but is asked about at 4.
    const auto prova = [](const RitrattoEcu& r, uint32_t silenzi) { return std::optional(ProvaEcu{r, silenzi}); };
    // The four moments. Rows under the section comments use them: before the erase, from the erase
    // to the write end, after it, and during a calibration's writes.
    constexpr auto C = MomentoCancello::Cancellazione;
    constexpr auto F = MomentoCancello::Flash;
    constexpr auto S = MomentoCancello::Ripristino;
    constexpr auto T = MomentoCancello::Taratura;
    // The same product and serial, with only the firmware identity forced to Diverso. After the
    // write end this alone must give FirmwareDiverso.
    RitrattoEcu vecchioFirmware = funziona(a);
    vecchioFirmware.firmware = RitrattoEcu::Firmware::Diverso;
    // One case of the decision table. The fields are passed to DecidiCancello in this order.
    struct Riga {
        const char* nome;
        RitrattoEcu ora;
        uint32_t silenzi;
        std::optional<ProvaEcu> prova;
        // The serial in hand. It is nullopt in the factory-settings rows, where there is no
        // record, and an empty QString where the record's test data said nothing.
        std::optional<QString> inMano;
        MomentoCancello momento;
        V atteso;
    };
    // A default-built snapshot stands for an ECU that gave no answer; its row expects Muta.
    RitrattoEcu muta;
    // A running ECU with a serial that matches the one in hand. The altraPorta flag alone must
    // still make it Muta.
    RitrattoEcu altraPorta = funziona(a);
    altraPorta.altraPorta = true;
    // Row order does not matter, since each call is independent. The groups follow the moment and
    // what is compared: product, erase window, firmware, serial, mode, calibration.
    const Riga righe[] = {
        {"nobody answers", muta, 0, std::nullopt, a, C, V::Muta},
        {"the search moved on", altraPorta, 0, std::nullopt, a, S, V::Muta},
        // The product, before the erase.
        {"another product with the serial in hand", funziona(a, Prodotto::Altro), 0, std::nullopt, a, C,
         V::AltroProdotto},
        {"another product in its boot loader", bootLoader(Prodotto::Altro), 0, prova(bootLoader(), 0), a, C,
         V::AltroProdotto},
        {"running, will not tell its product, serial in hand", funziona(a, Prodotto::Taciuto), 0, std::nullopt, a, C,
         V::ProdottoTaciuto},
        {"running, product not asked", funziona(a, Prodotto::NonLetto), 0, prova(funziona(a), 0), a, C,
         V::ProdottoTaciuto},
        // From the erase to the write end: only the erased ECU, in its boot loader.
        {"running, its serial in hand, after the erase", funziona(a), 0, std::nullopt, a, F, V::AltraEcu},
        {"running, unbroken line, after the erase", funziona(QString()), 2, prova(bootLoader(), 2), a, F,
         V::AltraEcu},
        {"another product in its boot loader, after the erase", bootLoader(Prodotto::Altro), 2,
         prova(bootLoader(), 2), a, F, V::AltroProdotto},
        {"boot loader after a silence, after the erase", bootLoader(), 3, prova(bootLoader(), 2), a, F, V::Chiedi},
        {"boot loader on an unbroken line, after the erase", bootLoader(Prodotto::Questo), 2,
         prova(bootLoader(Prodotto::NonLetto), 2), a, F, V::Passa},
        // After the write end: only an ECU that names this firmware.
        {"another firmware, its serial in hand", vecchioFirmware, 0, std::nullopt, a, S, V::FirmwareDiverso},
        {"will not tell its identity, its serial in hand", funziona(a, Prodotto::Taciuto), 0, std::nullopt, a, S,
         V::FirmwareDiverso},
        {"still in its boot loader after the write end", bootLoader(Prodotto::Questo), 2, prova(funziona(a), 2), a, S,
         V::FirmwareDiverso},
        {"another product after the write end", funziona(b, Prodotto::Altro), 2, prova(funziona(a), 2), b, S,
         V::AltroProdotto},
        {"blank, this firmware, after the restart went silent", funziona(QString()), 3, prova(funziona(QString()), 2),
         a, S, V::Chiedi},
        {"boot loader, cannot tell, nothing proven", bootLoader(), 3, std::nullopt, a, C, V::Chiedi},
        {"boot loader, unbroken line since proven", bootLoader(), 3, prova(bootLoader(), 3), a, C, V::Passa},
        {"boot loader, the line went silent", bootLoader(), 4, prova(bootLoader(), 3), a, C, V::Chiedi},
        // The serial decides when it says something.
        {"serial in hand, after a silence", funziona(a), 9, prova(funziona(a), 1), a, C, V::Passa},
        {"serial in hand, never proven", funziona(a), 9, std::nullopt, a, S, V::Passa},
        {"another serial on an unbroken line", funziona(b), 1, prova(funziona(a), 1), a, S, V::AltraEcu},
        {"a serial where the record's test data said nothing", funziona(a), 1, prova(funziona(QString()), 1),
         QString(), S, V::AltraEcu},
        {"blank test data, nothing proven", funziona(QString()), 1, std::nullopt, a, C, V::Chiedi},
        {"blank test data, unbroken line since the reads", funziona(QString()), 1, prova(funziona(QString()), 1),
         QString(), C, V::Passa},
        {"test data unreadable, unbroken line", funziona(std::nullopt), 1, prova(funziona(QString()), 1), QString(),
         C, V::Passa},
        {"factory settings, no record: a serial alone proves nothing", funziona(b), 2, std::nullopt, std::nullopt, S,
         V::Chiedi},
        {"factory settings, a serial other than the one proven", funziona(b), 2, prova(funziona(a), 2), std::nullopt,
         S, V::AltraEcu},
        // What it says now against what it said when proven.
        {"running where the proof saw a boot loader", funziona(QString()), 2, prova(bootLoader(), 2), a, C,
         V::AltraEcu},
        {"the same product code in another case", Ecu(Modo::BootLoader, std::nullopt, Prodotto::Questo, "6w4410"), 2,
         prova(bootLoader(Prodotto::Questo), 2), a, C, V::Passa},
        // A calibration's writes: the running car it started on.
        {"calibration, the car's serial back after a silence", funziona(a, Prodotto::NonLetto), 3,
         prova(funziona(a, Prodotto::NonLetto), 2), a, T, V::Passa},
        {"calibration, another serial after a silence", funziona(b, Prodotto::NonLetto), 3,
         prova(funziona(a, Prodotto::NonLetto), 2), a, T, V::AltraEcu},
        {"calibration, blank test data where the car told its serial", funziona(QString(), Prodotto::NonLetto), 3,
         prova(funziona(a, Prodotto::NonLetto), 2), a, T, V::AltraEcu},
        {"calibration, blank test data on an unbroken line where the car told its serial",
         funziona(QString(), Prodotto::NonLetto), 2, prova(funziona(a, Prodotto::NonLetto), 2), a, T, V::AltraEcu},
        {"calibration, test data unread after a silence where the car told its serial",
         funziona(std::nullopt, Prodotto::NonLetto), 3, prova(funziona(a, Prodotto::NonLetto), 2), a, T, V::Muta},
        {"a record's serial, a blank car at a connection", funziona(QString(), Prodotto::NonLetto), 3, std::nullopt, a,
         T, V::AltraEcu},
        {"calibration, a serial where the car told none", funziona(b, Prodotto::NonLetto), 3,
         prova(funziona(QString(), Prodotto::NonLetto), 2), QString(), T, V::AltraEcu},
        {"calibration, a boot loader on an unbroken line", bootLoader(), 2, prova(funziona(a), 2), a, T, V::AltraEcu},
        {"calibration, another product", funziona(a, Prodotto::Altro), 2, prova(funziona(a), 2), a, T, V::AltraEcu},
        {"calibration, blank after a silence, the car blank", funziona(QString(), Prodotto::NonLetto), 3,
         prova(funziona(QString(), Prodotto::NonLetto), 2), QString(), T, V::Chiedi},
        {"calibration, test data unread, unbroken line", funziona(std::nullopt, Prodotto::NonLetto), 2,
         prova(funziona(a, Prodotto::NonLetto), 2), a, T, V::Passa},
    };
    // SCOPED_TRACE labels any failure with the row's name. EXPECT_EQ lets the remaining rows run
    // after a mismatch.
    for (const Riga& r : righe) {
        SCOPED_TRACE(r.nome);
        EXPECT_EQ(DecidiCancello(r.ora, r.silenzi, r.prova, r.inMano, r.momento), r.atteso);
    }
}

// The cheap check between two writes, on the link as it stands: a silence
// counted, a port about to be opened again (its silence not counted yet), or
// a mode the watch read that the proof does not expect each break the line.
TEST(Cancello, TheLineIsUnbrokenOnlyWhileTheLinkAndTheWatchSaySo)
{
    // Only the proven mode is set. LineaContinua compares it with the ECU state the watch reads,
    // so nothing else in the snapshot matters here.
    const auto prova = [](Modo m, uint32_t silenzi) {
        RitrattoEcu r;
        r.modo = m;
        return std::optional(ProvaEcu{r, silenzi});
    };
    // link and ecu take the byte constants from ClsComm.h, as the link and the watch report them.
    struct Riga {
        const char* nome;
        std::optional<ProvaEcu> prova;
        uint32_t silenzi;
        uint8_t link, ecu;
        bool continua;
    };
    // In these rows the answer is true only when three things hold. The silence count must equal
    // the proof's. The link must be ready or awaiting a reply. The watch must read a state that
    // agrees with the proven mode, with EcuSlave counted as running and EcuFlash as a boot loader.
    // A single mismatch gives false.
    const Riga righe[] = {
        {"nothing proven", std::nullopt, 0, ComPronto, EcuRun, false},
        {"ready, running as proven", prova(Modo::Funzionante, 4), 4, ComPronto, EcuSlave, true},
        {"a reply awaited", prova(Modo::BootLoader, 4), 4, ComAttesaRisposta, EcuFlash, true},
        {"a silence counted", prova(Modo::Funzionante, 4), 5, ComPronto, EcuRun, false},
        {"closed after a refusal, silence not yet counted", prova(Modo::Funzionante, 4), 4, ComChiuso, EcuRun, false},
        {"in error", prova(Modo::Funzionante, 4), 4, ComErrore, EcuRun, false},
        {"opening the port", prova(Modo::BootLoader, 4), 4, ComApertura, EcuFlash, false},
        {"the watch reads a running ECU where a boot loader was", prova(Modo::BootLoader, 4), 4, ComPronto, EcuRun,
         false},
        {"the watch reads a boot loader where a running ECU was", prova(Modo::Funzionante, 4), 4, ComPronto, EcuPrg,
         false},
    };
    for (const Riga& r : righe) {
        SCOPED_TRACE(r.nome);
        EXPECT_EQ(LineaContinua(r.prova, r.silenzi, r.link, r.ecu), r.continua);
    }
}

// Fixture for the start's offer. Records get paths under a temporary root, and their times come
// from a fixed clock so their order is fixed.
struct Offerta : ::testing::Test {
    TempRoot radice;
    QDateTime ora = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    // Counts records made so far. The nth record is named Rn.ecu and dated n minutes after ora, so
    // each one is newer than all earlier ones. For example, the third is R3.ecu at 9:03.
    int n = 0;

    // A record as the start reads it; newer than the ones made before it.
    RecordInSospeso record(std::optional<QString> matricola, StatoCopie stato = StatoCopie::Valide)
    {
        RecordInSospeso r;
        r.percorso = radice.path(QStringLiteral("BACKUP/R%1.ecu").arg(++n));
        r.stato = stato;
        r.quando = ora.addSecs(60 * n);
        r.matricola = std::move(matricola);
        // Only a record whose state is Valide has usable copies.
        r.copie.valide = stato == StatoCopie::Valide;
        return r;
    }
};

// OffertaPerEcu takes the ECU's snapshot, whether it is sound, and the records newest first. Each
// row checks the form of the offer, its entries (action, copies path, record path) and whether the
// start goes on.
TEST_F(Offerta, WhatEachEcuIsOfferedAndWhatEachAnswerDoes)
{
    using F = OffertaRecupero::Forma;
    using A = VoceRecupero::Azione;
    // (Each list below is newest first, as each row shows its date.)
    const RecordInSospeso senza = record(std::nullopt, StatoCopie::Danneggiate);
    const RecordInSospeso a = record("TQL16 0000000A01");
    const RecordInSospeso aDanneggiato = record("TQL16 0000000A01", StatoCopie::Danneggiate);
    const RecordInSospeso aMancante = record("TQL16 0000000A01", StatoCopie::Mancanti);
    const RecordInSospeso vuotoVecchio = record(QString());
    const RecordInSospeso vuotoNuovo = record(QString());
    // CAR-127 against an ECU whose serial is CAR 127, and AB_1 against one whose serial is AB.
    // Neither record may be taken for that car.
    const RecordInSospeso car = record("CAR-127", StatoCopie::Danneggiate);
    const RecordInSospeso ab1 = record("AB_1");
    const RitrattoEcu sanaA = Ecu(Modo::Funzionante, "TQL16 0000000A01", Prodotto::Questo);
    const RitrattoEcu sanaVuota = Ecu(Modo::Funzionante, QString(), Prodotto::Questo);
    const RitrattoEcu bootLoader = Ecu(Modo::BootLoader, std::nullopt, Prodotto::Questo);

    // An empty QString means none. For example, {Recupero, {}, {}} is the factory-settings entry,
    // and {Recupero, {}, record} restores the factory settings for that record.
    struct Voce {
        A azione;
        QString copie, record;
    };
    struct Riga {
        const char* nome;
        RitrattoEcu ecu;
        bool sana;
        // Built from the records above in creation order, reversed where needed so that newer ones
        // come first.
        QList<RecordInSospeso> records; // newest first
        F forma;
        std::vector<Voce> voci;
        bool prosegue;
    };
    const Riga righe[] = {
        {"sound, nothing stands", sanaA, true, {}, F::Nessuna, {}, true},
        {"sound, only other cars' records", sanaA, true, {vuotoNuovo, ab1}, F::Nessuna, {}, true},
        {"its own record: Yes its settings, No closes it", sanaA, true, {vuotoNuovo, a}, F::Domanda,
         {{A::Recupero, a.percorso, a.percorso}, {A::ChiudiRecord, {}, a.percorso}}, true},
        {"its own damaged record: Yes closes it", sanaA, true, {aDanneggiato}, F::Domanda,
         {{A::ChiudiRecord, {}, aDanneggiato.percorso}}, true},
        {"two records of its own: a sound car may close each", sanaA, true, {aMancante, a}, F::Scelta,
         {{A::ChiudiRecord, {}, aMancante.percorso},
          {A::Recupero, a.percorso, a.percorso},
          {A::ChiudiRecord, {}, a.percorso}},
         true},
        {"a serial whose file-name form collides names no other record", Ecu(Modo::Funzionante, "CAR 127",
                                                                              Prodotto::Questo),
         true, {car, senza}, F::Nessuna, {}, true},
        {"a serial that begins another's file name", Ecu(Modo::Funzionante, "AB", Prodotto::Questo), true, {ab1},
         F::Nessuna, {}, true},
        {"sound, cannot tell its serial: every record, nothing is its default", sanaVuota, true,
         {vuotoNuovo, a, senza}, F::Scelta,
         {{A::Recupero, vuotoNuovo.percorso, vuotoNuovo.percorso},
          {A::ChiudiRecord, {}, vuotoNuovo.percorso},
          {A::Recupero, a.percorso, a.percorso},
          {A::ChiudiRecord, {}, a.percorso},
          {A::ChiudiRecord, {}, senza.percorso}},
         true},
        {"boot loader, nothing saved: the factory settings or nothing", bootLoader, false, {}, F::Domanda,
         {{A::Recupero, {}, {}}}, false},
        {"boot loader, two blank records: both, newest first, and the factory settings", bootLoader, false,
         {vuotoNuovo, vuotoVecchio}, F::Scelta,
         {{A::Recupero, vuotoNuovo.percorso, vuotoNuovo.percorso},
          {A::Recupero, vuotoVecchio.percorso, vuotoVecchio.percorso},
          {A::Recupero, {}, {}}},
         false},
        {"boot loader, a damaged record: the factory settings for it", bootLoader, false, {aDanneggiato}, F::Scelta,
         {{A::Recupero, {}, aDanneggiato.percorso}, {A::Recupero, {}, {}}}, false},
        {"runs, will not tell its product: cannot be flashed", Ecu(Modo::Funzionante, QString(), Prodotto::Taciuto),
         false, {a}, F::Nessuna, {}, true},
    };
    for (const Riga& r : righe) {
        SCOPED_TRACE(r.nome);
        const OffertaRecupero o = OffertaPerEcu(r.ecu, r.sana, r.records);
        EXPECT_EQ(o.forma, r.forma);
        // With no offer, nothing else is checked, so rows with Nessuna list no entries.
        if (r.forma == F::Nessuna)
            continue;
        EXPECT_EQ(o.prosegue, r.prosegue);
        // An ASSERT failure returns from the whole test function. A wrong entry count therefore
        // skips the later rows as well as the index loop, which needs equal sizes.
        ASSERT_EQ(o.voci.size(), qsizetype(r.voci.size()));
        for (size_t i = 0; i < r.voci.size(); ++i) {
            EXPECT_EQ(o.voci[i].azione, r.voci[i].azione) << i;
            EXPECT_EQ(o.voci[i].piano.copie, r.voci[i].copie) << i;
            EXPECT_EQ(o.voci[i].piano.record, r.voci[i].record) << i;
        }
        // It says what the ECU says of itself; rows name their file below
        // the installation root.
        EXPECT_TRUE(o.testo.contains(DescriviEcu(r.ecu))) << o.testo.toStdString();
        // In the chooser, each entry that names a record must show its path relative to the
        // installation root, with the platform's separators.
        for (const VoceRecupero& v : o.voci) {
            if (o.forma == F::Scelta && !v.piano.record.isEmpty()) {
                EXPECT_TRUE(v.testo.startsWith(QDir::toNativeSeparators(QStringLiteral("BACKUP/"))))
                    << v.testo.toStdString();
            }
        }
    }

    // A damaged or a missing file is called so.
    const OffertaRecupero danneggiato = OffertaPerEcu(sanaA, true, {aDanneggiato});
    // section('%', 0, 0) keeps the text before the template's first placeholder. The check then
    // holds whatever value fills it.
    EXPECT_TRUE(danneggiato.testo.contains(TestoPropri(TestoProprio::RecCopieDanneggiate).section('%', 0, 0)));
    const OffertaRecupero mancante = OffertaPerEcu(sanaA, true, {aMancante});
    EXPECT_TRUE(mancante.testo.contains(TestoPropri(TestoProprio::RecCopieMancanti).section('%', 0, 0)));

    // In the chooser, what a car held before other settings were written into
    // it is named as such, apart from an unfinished update's settings.
    RecordInSospeso prima = record(QString());
    // A record of what the car held before a recovery wrote other settings into it.
    prima.tipo = TipoRecord::PrimaDiUnRecupero;
    const QString marca = TestoPropri(TestoProprio::RecVocePrimaDiUnRecupero);
    for (const RitrattoEcu& ecu : {sanaVuota, bootLoader}) {
        // Sound exactly when running. Each ECU is shown the marked record and an ordinary blank
        // one, which must give a chooser.
        const OffertaRecupero scelta = OffertaPerEcu(ecu, ecu.modo != Modo::BootLoader, {prima, vuotoNuovo});
        ASSERT_EQ(scelta.forma, F::Scelta);
        for (const VoceRecupero& v : scelta.voci) {
            // The marker appears in an entry's text exactly when that entry names the marked
            // record, and in no other.
            EXPECT_EQ(v.testo.contains(marca), v.piano.record == prima.percorso) << v.testo.toStdString();
        }
    }
}

} // namespace
