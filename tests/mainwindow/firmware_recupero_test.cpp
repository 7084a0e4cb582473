// What a start does with the records of unfinished firmware updates, on the
// link bench against the simulated ECU: for each kind of ECU on the line
// (running or in its boot loader, its serial, its product), each set of
// records standing and each answer of the installer, what the ECU receives
// and which records and files stand afterwards; then the cable moved while
// the start's question is open.

#include "mainwindow/BancoFirmware.h"

#include <QDateTime>

namespace {

enum class Stato { Funziona, BootLoader };
enum class Matr { A, B, FF, Zero, Illeggibile };
enum class Prod { Questo, Altro, Taciuto, Rifiutato };
enum class Danno { Nessuno, Danneggiato, Mancante };
struct Rec {
    QByteArray collaudo; // its test data
    char marcatore;      // its block 3's byte 2
    Danno danno = Danno::Nessuno;
};
// The installer's answer: to the Yes/No question, or the row chosen.
struct Risposta {
    std::vector<MsgResult> caselle; // empty: Enter on each box
    std::vector<int> scelte;        // empty: Enter on each choice (nothing)
};
enum class Riceve { Niente, Record, Fabbrica, SoloFlash };

const QByteArray CollaudoA = "TQL16 0000000A01";
const QByteArray CollaudoB = "TQL16 0000000B02";
const QByteArray CollaudoFF(16, char(0xFF));
const QByteArray Collaudo00(16, '\0');

struct Riga {
    const char* nome;
    Stato stato;
    Matr matricola;
    Prod prodotto;
    std::vector<Rec> records; // oldest first
    Risposta risposta;
    Riceve riceve;
    int recordScritto;         // Riceve::Record: whose settings, by index
    std::vector<int> restano;  // records standing afterwards, by index
    int copieProprie;          // settings files the ECU's own settings went to
    bool esce;                 // the program ends
    std::function<void(EcuSim&)> guasto = nullptr;
};

struct Recupero : AggiornamentoConEcu {
    // The record of an unfinished update, as an update saves it (or of this
    // kind), with this age; its settings are the bench ECU's but for block
    // 3's byte 2.
    QString record(const Rec& r, int etaS, TipoRecord tipo = TipoRecord::Aggiornamento)
    {
        CopieUpdate c;
        c.blk2 = banco.ecu.blocco2;
        QByteArray b3 = banco.ecu.blocco3;
        b3[2] = r.marcatore;
        c.blk3 = b3;
        c.blk5 = banco.ecu.blocco5;
        c.tabella = QByteArray(384, '\0');
        c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + r.collaudo);
        c.identita = QStringLiteral("013215032010 TQL16 VESKAR 6W4410");
        c.quando = QDateTime::currentDateTime().addSecs(-etaS);
        c.valide = true;
        QString p;
        EXPECT_TRUE(SalvaCopie(c, &p, nullptr, tipo));
        QFile pending(p.chopped(4) + QStringLiteral(".pending"));
        EXPECT_TRUE(pending.open(QIODevice::ReadWrite));
        pending.setFileTime(c.quando, QFileDevice::FileModificationTime);
        pending.close();
        if (r.danno == Danno::Mancante) {
            QFile::remove(p);
        } else if (r.danno == Danno::Danneggiato) {
            QFile f(p);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            f.resize(f.size() / 2);
        }
        return p;
    }
    // The record of a settings file as earlier versions wrote it: the file
    // and the serial, no kind.
    static void formaPrecedente(const QString& percorso)
    {
        QFile f(percorso.chopped(4) + QStringLiteral(".pending"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime quando = f.fileTime(QFileDevice::FileModificationTime);
        QByteArray testo = f.readAll();
        ASSERT_GT(testo.indexOf("[Kind]"), 0);
        testo.truncate(testo.indexOf("[Kind]"));
        f.resize(0);
        f.seek(0);
        f.write(testo);
        f.flush();
        f.setFileTime(quando, QFileDevice::FileModificationTime);
    }
    // The modification time of a settings file and of its record.
    static void ora(const QString& percorso, const QDateTime& quando)
    {
        for (const QString& p : {percorso, percorso.chopped(4) + QStringLiteral(".pending")}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << p.toStdString();
            f.setFileTime(quando, QFileDevice::FileModificationTime);
        }
    }
    void ecu(Stato stato, Matr matricola, Prod prodotto)
    {
        EcuSim& e = banco.ecu;
        e.azzeraGuasti();
        e.rifiutaLettureFlash = false;
        e.impostaModo(ModoEcu::Run);
        e.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        e.impostaIdentita(file.versione, file.giorno, file.mese, file.anno,
                          prodotto == Prod::Altro ? QByteArray(" TQL16 VESKAR 9X9999") : file.testo);
        e.datiCollaudo = matricola == Matr::B ? CollaudoB
            : matricola == Matr::FF           ? CollaudoFF
            : matricola == Matr::Zero         ? Collaudo00
                                              : CollaudoA;
        if (matricola == Matr::Illeggibile)
            e.aggiungiGuasto({TipoGuasto::Stato, CMD_READ_DCOL_FL});
        if (prodotto == Prod::Rifiutato) {
            e.aggiungiGuasto({TipoGuasto::Stato, CMD_READ_FIRMWARE});
            e.rifiutaLettureFlash = true;
        }
        if (prodotto == Prod::Taciuto)
            e.cancellaFlash();
        if (stato == Stato::BootLoader) {
            if (prodotto == Prod::Taciuto)
                e.impostaModo(ModoEcu::Programmazione);
            else
                e.interrompiAggiornamento();
        }
        ricorda();
    }
    QByteArray bloccoTreFabbrica() const
    {
        CaricaConfigurazioneSenzaInvio(PercorsoDefaultXar());
        return CodificaBlocco3(Blk3, Blk3)->Dati;
    }
};

TEST_F(Recupero, EachEcuEachRecordEachAnswer)
{
    const Rec a{CollaudoA, 41};
    const Rec b{CollaudoB, 88};
    const Rec vuotoA{CollaudoFF, 41};
    const Rec vuotoB{CollaudoFF, 88};
    const Rec aDanneggiato{CollaudoA, 41, Danno::Danneggiato};
    const Rec aMancante{CollaudoA, 41, Danno::Mancante};
    // Its serial's file-name form is A's.
    const Rec collide{"TQL16-0000000A01", 55, Danno::Danneggiato};
    const Risposta invio{};
    auto si = Risposta{{MsgResult::Yes}, {}};
    auto no = Risposta{{MsgResult::No}, {}};
    auto sceglie = [](int i) { return Risposta{{}, {i}}; };
    using enum Stato;
    using enum Matr;
    using enum Prod;
    using enum Riceve;
    const Riga righe[] = {
        // A sound ECU of this product.
        {"sound, nothing stands", Funziona, A, Questo, {}, invio, Niente, -1, {}, 0, false},
        // Its own record carries its serial: what it holds now is saved
        // first all the same (the record is what it held once).
        {"sound, its own record, Yes", Funziona, A, Questo, {b, a}, si, Record, 1, {0}, 1, false},
        {"sound, its own record, Enter", Funziona, A, Questo, {a}, invio, Niente, -1, {0}, 0, false},
        {"sound, its own record, No closes it", Funziona, A, Questo, {a}, no, Niente, -1, {}, 0, false},
        {"sound, another's record", Funziona, A, Questo, {b}, si, Niente, -1, {0}, 0, false},
        {"sound, its own record damaged, Yes closes it", Funziona, A, Questo, {aDanneggiato}, si, Niente, -1, {}, 0,
         false},
        {"sound, its own record missing, Enter", Funziona, A, Questo, {aMancante}, invio, Niente, -1, {0}, 0, false},
        {"sound, another's damaged record whose file name collides", Funziona, A, Questo, {collide}, si, Niente, -1,
         {0}, 0, false},
        {"sound, blank, one blank record, Enter", Funziona, FF, Questo, {vuotoA}, invio, Niente, -1, {0}, 0, false},
        // (A sound car's rows: each record's settings, then closing it.)
        {"sound, blank, two blank records, the older chosen", Funziona, FF, Questo, {vuotoA, vuotoB}, sceglie(2),
         Record, 0, {1}, 1, false},
        {"sound, blank, a blank record closed from the chooser", Funziona, FF, Questo, {vuotoA}, sceglie(1), Niente,
         -1, {}, 0, false},
        {"sound, zeros, another's record chosen", Funziona, Zero, Questo, {b}, sceglie(0), Record, 0, {}, 1, false},
        {"sound, test data unreadable, its record, Enter", Funziona, Illeggibile, Questo, {a}, invio, Niente, -1, {0},
         0, false},
        // Running, and its product is another or untold.
        {"another product, its own record", Funziona, A, Altro, {a}, si, Niente, -1, {0}, 0, false},
        {"running, its identity erased", Funziona, A, Taciuto, {a}, si, Niente, -1, {0}, 0, true},
        {"running, its identity refused", Funziona, A, Rifiutato, {a}, si, Niente, -1, {0}, 0, false},
        // In its boot loader.
        {"boot loader, nothing stands, Yes", BootLoader, A, Questo, {}, si, Fabbrica, -1, {}, 0, false},
        {"boot loader, nothing stands, Enter", BootLoader, A, Questo, {}, invio, Niente, -1, {}, 0, true},
        {"boot loader, its record chosen", BootLoader, A, Questo, {a}, sceglie(0), Record, 0, {}, 0, false},
        {"boot loader, two blank records, the older chosen", BootLoader, FF, Questo, {vuotoA, vuotoB}, sceglie(1),
         Record, 0, {1}, 0, false},
        {"boot loader, two blank records, Enter", BootLoader, FF, Questo, {vuotoA, vuotoB}, invio, Niente, -1, {0, 1},
         0, true},
        {"boot loader, a damaged record, the factory settings for it", BootLoader, A, Questo, {aDanneggiato},
         sceglie(0), Fabbrica, -1, {}, 0, false},
        {"boot loader, a missing record, the factory settings alone", BootLoader, A, Questo, {aMancante}, sceglie(1),
         Fabbrica, -1, {0}, 0, false},
        {"boot loader, erased, its record chosen", BootLoader, A, Taciuto, {a}, sceglie(0), Record, 0, {}, 0, false},
        {"boot loader of another product", BootLoader, A, Altro, {a}, sceglie(0), Niente, -1, {0}, 0, false},
        // A zone lost during the recovery: Retry, then the installer
        // confirms the ECU in its boot loader, and the flash starts over.
        {"boot loader, a zone lost, Retry and Yes", BootLoader, A, Questo, {a},
         Risposta{{MsgResult::Retry, MsgResult::Yes}, {0}}, Record, 0, {}, 0, false,
         [](EcuSim& e) {
             Guasto g{TipoGuasto::Perso, CMD_WRT_FLASH_ZONE};
             g.zona = 0xFF9000;
             g.volte = 1;
             e.aggiungiGuasto(g);
         }},
        {"boot loader, a zone lost, Enter abandons", BootLoader, A, Questo, {a}, Risposta{{}, {0}}, SoloFlash, -1, {0},
         0, true,
         [](EcuSim& e) {
             Guasto g{TipoGuasto::Perso, CMD_WRT_FLASH_ZONE};
             g.zona = 0xFF9000;
             e.aggiungiGuasto(g);
         }},
    };
    const QByteArray fabbrica = bloccoTreFabbrica();
    for (const Riga& r : righe) {
        SCOPED_TRACE(r.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        vista.aggiornamenti = vista.recuperi = 0;
        ecu(r.stato, r.matricola, r.prodotto);
        QStringList records;
        for (size_t i = 0; i < r.records.size(); ++i)
            records.append(record(r.records[i], int(3600 * (r.records.size() - i))));
        if (r.guasto)
            r.guasto(banco.ecu);
        banco.ecu.azzeraConteggi();
        banco.caselle.answers = r.risposta.caselle;
        banco.caselle.invio = true;
        banco.scelte.risposte = r.risposta.scelte;
        const bool fine = finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
        EXPECT_EQ(fine, r.prodotto != Rifiutato && r.prodotto != Altro);
        EXPECT_EQ(RichiestaUscita, r.esce);

        // What the ECU received.
        switch (r.riceve) {
        case Niente:
            EXPECT_TRUE(nullaScritto());
            EXPECT_TRUE(ecuComePrima());
            break;
        case SoloFlash:
            EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM3), 0);
            EXPECT_EQ(banco.ecu.blocco3, blocco3);
            break;
        case Record:
            EXPECT_EQ(banco.ecu.blocco3[2], r.records[size_t(r.recordScritto)].marcatore);
            EXPECT_EQ(banco.ecu.datiCollaudo, r.records[size_t(r.recordScritto)].collaudo);
            EXPECT_EQ(banco.comm.FirmwareEcuVersNum(), file.versione);
            break;
        case Fabbrica:
            EXPECT_EQ(banco.ecu.blocco3, fabbrica);
            EXPECT_EQ(banco.ecu.richieste(CMD_WRIT_DCOL), 0);
            break;
        }

        // Which records stand, and where the ECU's own settings went: their
        // record stands too, offered at the next start as what the car held
        // before other settings were written into it.
        QStringList restano;
        for (int i : r.restano)
            restano.append(records[i]);
        QStringList proprie = QDir(CartellaCopie()).entryList({QStringLiteral("*.ecu")}, QDir::Files);
        for (const QString& p : records)
            proprie.removeAll(QFileInfo(p).fileName());
        ASSERT_EQ(proprie.size(), r.copieProprie);
        for (const QString& p : proprie) {
            // What the ECU held before its erase, read back from its file.
            const QString percorso = CartellaCopie() + QLatin1Char('/') + p;
            CopieUpdate c;
            ASSERT_EQ(LeggiCopie(percorso, c), StatoCopie::Valide);
            EXPECT_EQ(c.blk3[2], blocco3[2]);
            EXPECT_EQ(GetDatiMsg(c.datiCollaudo), collaudo);
            restano.append(percorso);
            for (const RecordInSospeso& rec : RecordInSospesoTutti()) {
                if (rec.percorso == percorso) {
                    EXPECT_EQ(rec.tipo, TipoRecord::PrimaDiUnRecupero);
                }
            }
        }
        QStringList sospesi = CopieInSospeso();
        std::sort(sospesi.begin(), sospesi.end());
        std::sort(restano.begin(), restano.end());
        EXPECT_EQ(sospesi, restano);
        banco.caselle.invio = false;
    }
}

// The records earlier versions of the program wrote (tests/fixtures/backup,
// byte for byte: an update's record with its serial and no kind line, the
// record of what a car held before a recovery, an update's record of the
// first form, and a record whose key lines lost their brackets), each beside
// a sound settings file. The car of each record is offered its settings and,
// on Yes, gets them back exactly; the record whose lines name nothing is
// damaged: Yes closes it and writes nothing. A car in its boot loader is
// shown them all and gets the row it picks.
TEST_F(Recupero, RecordsOfEarlierVersionsAreOfferedAndGivenBackExactly)
{
    struct Caso {
        const char* nome;
        Stato stato;
        const char* file; // the record it is offered, or picked from the chooser
        bool scritto;     // its settings are given back
    };
    const Caso casi[] = {
        {"its update record, no kind line", Stato::Funziona, "TQL16_0000000A01_20261214_093015", true},
        {"what it held before a recovery", Stato::Funziona, "TQL16_0000000B02_20261214_101500", true},
        {"its update record of the first form", Stato::Funziona, "TQL16_0000000C03_20261212_164530", true},
        {"a record that names nothing", Stato::Funziona, "TQL16_0000000D04_20261213_110545", false},
        {"in its boot loader, picked", Stato::BootLoader, "TQL16_0000000A01_20261214_093015", true},
        {"in its boot loader, the first form picked", Stato::BootLoader, "TQL16_0000000C03_20261212_164530", true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        const QStringList fixture = copyFixtures(banco.radice, QStringLiteral("backup"), QStringLiteral("BACKUP"));
        ASSERT_EQ(fixture.size(), 8);
        const QString percorso = CartellaCopie() + QLatin1Char('/') + QString::fromLatin1(c.file) + ".ecu";
        CopieUpdate sue;
        ASSERT_EQ(LeggiCopie(percorso, sue), StatoCopie::Valide);
        ecu(c.stato, Matr::A, Prod::Questo);
        banco.ecu.datiCollaudo = GetDatiMsg(sue.datiCollaudo);
        ricorda();
        banco.ecu.azzeraConteggi();
        banco.caselle.answers = {MsgResult::Yes};
        banco.scelte.allaComparsa = [&] {
            const QStringList& voci = banco.scelte.scelte.back().voci;
            for (int i = 0; i < voci.size(); ++i)
                if (voci[i].contains(NomeFileCopie(percorso))) {
                    banco.scelte.risposte = {i};
                    return;
                }
        };
        finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
        banco.scelte.allaComparsa = nullptr;
        EXPECT_EQ(banco.scelte.scelte.size(), c.stato == Stato::BootLoader ? 1u : 0u);
        if (!c.scritto) {
            EXPECT_TRUE(nullaScritto());
            EXPECT_TRUE(ecuComePrima());
            EXPECT_FALSE(CopieInSospeso().contains(percorso));
            EXPECT_EQ(CopieInSospeso().size(), 3);
            continue;
        }
        // Exactly the file's settings (block 2 but the bytes the ECU owns).
        const EcuSim& e = banco.ecu;
        EXPECT_TRUE(FirmwareVerificato);
        EXPECT_EQ(e.blocco3, sue.blk3);
        EXPECT_EQ(e.blocco2.left(1) + e.blocco2.mid(3, 10), sue.blk2.left(1) + sue.blk2.mid(3, 10));
        EXPECT_EQ(e.blocco5, sue.blk5);
        EXPECT_EQ(e.datiCollaudo, GetDatiMsg(sue.datiCollaudo));
        QByteArray tabella;
        for (const int16_t v : e.tabellaCorrezione) {
            tabella.append(char(uint16_t(v) & 0xFF));
            tabella.append(char(uint16_t(v) >> 8));
        }
        EXPECT_EQ(tabella, sue.tabella);
        // Its record is closed by the recovery that used it; the others stand,
        // and so does, beside them, what a running car held before.
        EXPECT_FALSE(CopieInSospeso().contains(percorso));
        QStringList prima;
        for (const RecordInSospeso& r : RecordInSospesoTutti())
            if (!fixture.contains(QFileInfo(r.percorso).fileName()) && r.tipo == TipoRecord::PrimaDiUnRecupero
                && r.copie.blk3 == blocco3)
                prima << r.percorso;
        EXPECT_EQ(prima.size(), c.stato == Stato::Funziona ? 1 : 0);
        EXPECT_EQ(CopieInSospeso().size(), 3 + prima.size());
    }
}

// The start asks about the ECU in its boot loader; while its question is
// open the cable moves to another ECU, erased, that the records do not
// name. The answer was about the first ECU: the new one gets nothing (the
// gate sees that it does not say what the first one said), and the record
// stays.
TEST_F(Recupero, AnAnswerHoldsOnlyForTheEcuOnTheLineWhenItWasAsked)
{
    ecu(Stato::BootLoader, Matr::A, Prod::Questo);
    const QString r = record(Rec{CollaudoA, 41}, 60);
    EcuSim d = banco.ecu;
    d.cancellaFlash();
    d.impostaModo(ModoEcu::Programmazione);
    d.impostaMatricola("0000000D04");
    d.blocco3[2] = 99;
    const QByteArray blocco3D = d.blocco3;
    banco.scelte.risposte = {0};
    banco.scelte.allaComparsa = [&] { banco.suCom[1] = &d; };
    banco.caselle.invio = true; // the question the gate then asks: Enter
    finoA([] { return RichiestaUscita; }, 120'000'000);
    banco.suCom[1] = &banco.ecu;
    // The start then looks at the new ECU afresh, and Enter chooses nothing.
    ASSERT_EQ(banco.scelte.scelte.size(), 2u);
    EXPECT_NE(banco.scelte.scelte[0].testo, banco.scelte.scelte[1].testo);
    for (int cmd : {CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_MEM3, CMD_WRIT_DCOL})
        EXPECT_EQ(d.richieste(uint8_t(cmd)), 0) << cmd;
    EXPECT_EQ(d.blocco3, blocco3D);
    EXPECT_EQ(CopieInSospeso(), QStringList{r});
    banco.caselle.invio = false;
}

// While the start's chooser is open for A (in its boot loader, its record
// standing), the cable moves to B, after a break or none; the installer picks
// A's row, then answers every later question. The line is watched while the
// chooser is open: after a break the pick holds for nobody, and B gets only
// what an answer about B itself gave it. Without a break, a boot loader that
// says what A says cannot be told from A (as the README states).
TEST_F(Recupero, ACableMovedWhileTheStartsChooserIsOpenIsSeen)
{
    enum class Kind { BootLoader, Erased, BlankRunning, B02Running, OtherBootLoader };
    struct Altra {
        const char* nome;
        Kind kind;
    };
    const Altra altre[] = {
        {"this product's boot loader", Kind::BootLoader},  {"an erased boot loader", Kind::Erased},
        {"blank and running", Kind::BlankRunning},         {"B02 running", Kind::B02Running},
        {"another product's boot loader", Kind::OtherBootLoader},
    };
    for (const Altra& altra : altre)
        for (const double pausa : {0.0, 1e6, 3e6, 4.5e6})
            for (const bool si : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, break %2 s, %3")
                                 .arg(altra.nome)
                                 .arg(pausa / 1e6)
                                 .arg(si ? "Yes" : "Enter")
                                 .toStdString());
                NuovoAvvio();
                QDir(CartellaCopie()).removeRecursively();
                vista.aggiornamenti = vista.recuperi = 0;
                ecu(Stato::BootLoader, Matr::A, Prod::Questo);
                const QString r = record(Rec{CollaudoA, 41}, 60);
                EcuSim d;
                d.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
                d.chiave = d.motoreAcceso = false;
                d.blocco3[2] = 99;
                switch (altra.kind) {
                case Kind::BootLoader:
                    d.datiCollaudo = QByteArray(16, char(0xFF));
                    d.interrompiAggiornamento();
                    break;
                case Kind::Erased:
                    d.cancellaFlash();
                    d.impostaModo(ModoEcu::Programmazione);
                    break;
                case Kind::BlankRunning:
                    d.datiCollaudo = QByteArray(16, char(0xFF));
                    break;
                case Kind::B02Running:
                    d.impostaMatricola("0000000B02");
                    break;
                case Kind::OtherBootLoader:
                    d.impostaIdentita(140, 1, 6, 2012, QByteArray(" XQZ99 OTHER 9X9999"));
                    d.interrompiAggiornamento();
                    break;
                }
                const QByteArray blocco3D = d.blocco3, descrittoreD = d.descrittore();
                banco.scelte.risposte = {0};
                banco.scelte.allaComparsa = [&] {
                    if (banco.scelte.scelte.size() != 1)
                        return;
                    if (pausa > 0) {
                        banco.suCom.erase(1);
                        banco.corri(pausa);
                    }
                    banco.suCom[1] = &d;
                    banco.corri(1'000'000); // the installer reads the rows
                };
                int domande = 0;
                banco.caselle.allaComparsa = [&] {
                    domande += banco.caselle.boxes.back().buttons == MsgButtons::YesNo;
                    banco.caselle.answers = {si ? MsgResult::Yes : banco.caselle.boxes.back().predefinito};
                };
                finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
                banco.scelte.allaComparsa = nullptr;
                banco.caselle.allaComparsa = nullptr;
                banco.suCom[1] = &banco.ecu;

                const bool limite = pausa <= 0 && altra.kind == Kind::BootLoader;
                if (limite)
                    continue;
                const bool scritta = d.blocco3 != blocco3D || d.descrittore() != descrittoreD
                    || d.richieste(CMD_ERASE_FLASH) > 0;
                // Only a car that cannot be told from A by its serial or its
                // product may be written, and only after Yes to a question
                // showing it.
                const bool puo = si && pausa > 0
                    && (altra.kind == Kind::BootLoader || altra.kind == Kind::Erased
                        || altra.kind == Kind::BlankRunning);
                if (!puo) {
                    EXPECT_FALSE(scritta);
                    EXPECT_EQ(d.richieste(CMD_WRT_MEM3), 0);
                    EXPECT_TRUE(CopieInSospeso().contains(r));
                } else if (scritta) {
                    EXPECT_GE(domande, 1);
                }
                // What a running car held before anything replaced it stands
                // in a file of its own.
                if (altra.kind == Kind::BlankRunning && d.blocco3 != blocco3D) {
                    bool salvate = false;
                    for (const RecordInSospeso& rec : RecordInSospesoTutti())
                        salvate = salvate || (rec.stato == StatoCopie::Valide && rec.copie.blk3 == blocco3D);
                    EXPECT_TRUE(salvate);
                }
            }
}

// Two update records of car A: R1, left by an update long ago, and R2, newer;
// one of the earlier versions' form (no kind line), the other of the current
// one. At a start A, in its boot loader or running, is given back R2 from the
// chooser, verified: R2 closes, and so does R1, its file kept. A running A's
// present state is saved before anything is written into it (its serial is
// R2's, but R2 is what it held once). At the next start, A running, R1 is
// offered in no form; only what A held before R2 was written stands.
TEST_F(Recupero, TheNewerRecordGivenBackSettlesTheOlderAndARunningCarIsSavedFirst)
{
    struct Caso {
        const char* nome;
        Stato stato;
        bool r1Precedente, r2Precedente; // of the earlier versions' form
    };
    const Caso casi[] = {
        {"in its boot loader, the older of the earlier form", Stato::BootLoader, true, false},
        {"in its boot loader, the newer of the earlier form", Stato::BootLoader, false, true},
        {"running, the older of the earlier form", Stato::Funziona, true, false},
        {"running, the newer of the earlier form", Stato::Funziona, false, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        vista.aggiornamenti = vista.recuperi = 0;
        ecu(c.stato, Matr::A, Prod::Questo);
        const QString r1 = record(Rec{CollaudoA, 41}, 10 * 3600);
        const QString r2 = record(Rec{CollaudoA, 42}, 3600);
        if (c.r1Precedente)
            formaPrecedente(r1);
        if (c.r2Precedente)
            formaPrecedente(r2);
        banco.ecu.azzeraConteggi();
        banco.scelte.allaComparsa = [&] {
            const QStringList& voci = banco.scelte.scelte.back().voci;
            for (int i = 0; i < voci.size(); ++i)
                if (voci[i].contains(NomeFileCopie(r2))) {
                    banco.scelte.risposte = {i}; // its settings
                    return;
                }
        };
        banco.caselle.invio = true;
        finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
        banco.scelte.allaComparsa = nullptr;
        ASSERT_EQ(banco.scelte.scelte.size(), 1u);
        ASSERT_TRUE(FirmwareVerificato);
        EXPECT_EQ(banco.ecu.blocco3[2], 42);
        // R2 closed by the recovery that used it, R1 settled by it; both
        // files kept.
        EXPECT_FALSE(CopieInSospeso().contains(r2));
        EXPECT_FALSE(CopieInSospeso().contains(r1));
        EXPECT_TRUE(QFileInfo::exists(r1));
        EXPECT_TRUE(QFileInfo::exists(r2));
        // What a running A held, read before anything was written into it.
        QStringList prima;
        for (const RecordInSospeso& r : RecordInSospesoTutti())
            if (r.tipo == TipoRecord::PrimaDiUnRecupero && r.stato == StatoCopie::Valide && r.copie.blk3 == blocco3
                && GetDatiMsg(r.copie.datiCollaudo) == CollaudoA)
                prima << r.percorso;
        ASSERT_EQ(prima.size(), c.stato == Stato::Funziona ? 1 : 0);
        EXPECT_EQ(CopieInSospeso(), prima);

        // The next start, A running with R2's settings.
        riavvia();
        banco.caselle.invio = true;
        finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
        EXPECT_TRUE(FirmwareVerificato);
        EXPECT_TRUE(nullaScritto());
        EXPECT_TRUE(banco.scelte.scelte.empty());
        for (const auto& box : banco.caselle.boxes)
            EXPECT_FALSE(box.text.contains(NomeFileCopie(r1))) << box.text.toStdString();
        // Only what A held before: its question, Enter writing nothing.
        ASSERT_EQ(banco.caselle.boxes.size(), prima.size());
        if (!prima.isEmpty()) {
            EXPECT_TRUE(banco.caselle.boxes[0].text.contains(NomeFileCopie(prima[0])));
            EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(
                TestoPropri(TestoProprio::RecPrimaDiUnRecupero).section(QLatin1Char('%'), 0, 0)));
        }
        banco.caselle.invio = false;
    }
}

// The chooser of a car in its boot loader (shown every record): records
// whose files' times run against the dates they were saved on, and a BACKUP
// folder copied whole, each file taking the time of the copy. Each group is
// listed newest first by the date its rows show, and the first row gives the
// car the newest update's settings.
TEST_F(Recupero, TheChooserOrdersEachGroupByTheDateItsRowsShow)
{
    for (const bool copiata : {false, true}) {
        SCOPED_TRACE(copiata ? "a BACKUP folder copied whole" : "file times against the dates saved");
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        vista.aggiornamenti = vista.recuperi = 0;
        // (Its test data, which its erase kept, are those of the settings
        // it gets from the first row.)
        ecu(Stato::BootLoader, copiata ? Matr::A : Matr::FF, Prod::Questo);
        QStringList attese; // the rows' files, in the order expected
        QByteArray blocco3Primo;
        if (copiata) {
            // Updates: A01 (2026-12-14 09:30), C03 (2026-12-12 16:45); what a
            // car held before a recovery: B02; a record that names nothing.
            const QStringList nomi = copyFixtures(banco.radice, QStringLiteral("backup"), QStringLiteral("BACKUP"));
            const QDateTime copia = QDateTime::currentDateTime().addSecs(-60);
            for (const QString& n : nomi)
                if (n.endsWith(QLatin1String(".ecu")))
                    ora(CartellaCopie() + QLatin1Char('/') + n, copia);
            for (const char* n : {"TQL16_0000000A01_20261214_093015", "TQL16_0000000C03_20261212_164530",
                                  "TQL16_0000000B02_20261214_101500", "TQL16_0000000D04_20261213_110545"})
                attese << CartellaCopie() + QLatin1Char('/') + QString::fromLatin1(n) + QStringLiteral(".ecu");
            CopieUpdate a01;
            ASSERT_EQ(LeggiCopie(attese[0], a01), StatoCopie::Valide);
            blocco3Primo = a01.blk3;
        } else {
            const QString u1 = record(Rec{CollaudoFF, 11}, 9 * 3600);
            const QString u2 = record(Rec{CollaudoFF, 12}, 3600);
            const QString u3 = record(Rec{CollaudoB, 13}, 5 * 3600);
            const QString p1 = record(Rec{CollaudoFF, 21}, 8 * 3600, TipoRecord::PrimaDiUnRecupero);
            const QString p2 = record(Rec{CollaudoA, 22}, 2 * 3600, TipoRecord::PrimaDiUnRecupero);
            // Each file's time runs against its date: the oldest is the newest file.
            const QDateTime adesso = QDateTime::currentDateTime();
            int n = 0;
            for (const QString& p : {u1, p1, u3, p2, u2})
                ora(p, adesso.addSecs(-600 * ++n));
            attese = {u2, u3, u1, p2, p1};
            blocco3Primo = blocco3;
            blocco3Primo[2] = 12;
        }
        banco.ecu.azzeraConteggi();
        banco.scelte.risposte = {0};
        finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
        ASSERT_EQ(banco.scelte.scelte.size(), 1u);
        const QStringList voci = banco.scelte.scelte[0].voci;
        ASSERT_EQ(voci.size(), attese.size() + 1); // and the factory settings
        for (qsizetype i = 0; i < attese.size(); ++i)
            EXPECT_TRUE(voci[i].startsWith(NomeFileCopie(attese[i]))) << i << ": " << voci[i].toStdString();
        EXPECT_TRUE(FirmwareVerificato);
        EXPECT_EQ(banco.ecu.blocco3, blocco3Primo);
        EXPECT_FALSE(CopieInSospeso().contains(attese[0]));
    }
}

// A car whose erase clears its correction table (telling its serial, or
// blank; storing every table entry as sent, or entry 5 otherwise) is updated,
// and the program is killed during the erase (nothing more reaches the car;
// the files stay as they are). At the next start the car, in its boot loader,
// is given its record back, and the program is killed during the write-back,
// after the table's second part. The same again: the car, running and half
// written, is given its record back and the program is killed during the
// erase; then in the write-back; the last start gives the record back to its
// end. What the car held at each start it was running (an erased or half
// written table, as the car stores it) is kept as a file only: no record
// offers it, to this car or to another blank car, and the window and the
// last box say so of each such file.
TEST_F(Recupero, KillsAtTheEraseAndInTheWriteBackLeaveNoCopyOfTheirStateOffered)
{
    struct Caso {
        const char* nome;
        bool vuota;
        int voceAltrimenti; // the table entry the car stores otherwise (-1: none)
    };
    const Caso casi[] = {
        {"a car that tells its serial", false, -1},
        {"a blank car", true, -1},
        {"a car that tells its serial and stores entry 5 otherwise", false, 5},
        {"a blank car that stores entry 5 otherwise", true, 5},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        banco.ecu = EcuSim();
        banco.ecu.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        NuovoAvvio();
        QDir(CartellaCopie()).removeRecursively();
        if (c.vuota)
            banco.ecu.datiCollaudo = CollaudoFF;
        banco.ecu.cancellazioneAzzeraTabella = true;
        banco.ecu.voceTabellaAlterata = c.voceAltrimenti;
        ricorda();
        banco.ecu.azzeraConteggi();
        const QByteArray sullaLinea = banco.ecu.datiCollaudo;

        // One start of the program, killed when `uccidi` holds (none: to its
        // end); its question answered Yes, the car's record picked from its
        // chooser, every other box Enter. The offers it made name no file but
        // the record's.
        QString record, messaggio;
        auto avvio = [&](const std::function<bool()>& uccidi) {
            SCOPED_TRACE(banco.caselle.boxes.size());
            bool ucciso = false;
            const auto timer = banco.aOgniPasso;
            banco.aOgniPasso = [&, timer] {
                timer();
                if (uccidi && !ucciso && uccidi()) {
                    ucciso = true;
                    banco.suCom.erase(1);
                }
            };
            banco.caselle.allaComparsa = [&] {
                const auto& box = banco.caselle.boxes.back();
                banco.caselle.answers = {box.buttons == MsgButtons::YesNoCancel || box.buttons == MsgButtons::YesNo
                                             ? MsgResult::Yes
                                             : box.predefinito};
            };
            banco.scelte.allaComparsa = [&] {
                const QStringList& voci = banco.scelte.scelte.back().voci;
                for (int i = 0; i < voci.size(); ++i)
                    if (!record.isEmpty() && voci[i].contains(NomeFileCopie(record))) {
                        banco.scelte.risposte = {i};
                        return;
                    }
            };
            vista.dopoAvanti = [&](AggiornamentoFirmware& a) {
                if (record.isEmpty())
                    record = a.PercorsoCopie();
                messaggio = a.Stato.messaggio;
            };
            finoA([] { return RichiestaUscita || FirmwareVerificato; }, 300'000'000);
            vista.dopoAvanti = nullptr;
            banco.caselle.allaComparsa = nullptr;
            banco.scelte.allaComparsa = nullptr;
            banco.suCom[1] = &banco.ecu;
            EXPECT_EQ(ucciso, bool(uccidi));
            ASSERT_FALSE(record.isEmpty());
            for (const QString& r : CopieInSospeso())
                EXPECT_EQ(r, record);
            for (const QFileInfo& f : QDir(CartellaCopie()).entryInfoList({QStringLiteral("*.ecu")}, QDir::Files)) {
                if (f.absoluteFilePath() == record)
                    continue;
                const QString nome = NomeFileCopie(f.absoluteFilePath());
                for (const auto& s : banco.scelte.scelte)
                    EXPECT_FALSE(s.voci.join(QString()).contains(nome)) << s.voci.join(' ').toStdString();
                for (const auto& box : banco.caselle.boxes) {
                    if (box.buttons == MsgButtons::YesNoCancel) {
                        EXPECT_FALSE(box.text.contains(nome)) << box.text.toStdString();
                    }
                }
            }
        };
        const auto nellaCancellazione = [this] { return banco.ecu.richieste(CMD_ERASE_FLASH) > 0; };
        const auto nelRipristino = [this] { return banco.ecu.richieste(CMD_WRT_TBL_COR) >= 2; };
        avvio(nellaCancellazione);
        for (int volta = 0; volta < 2; ++volta) {
            if (volta > 0) {
                riavvia();
                avvio(nellaCancellazione); // running, half written: saved first, then erased
            }
            riavvia();
            EXPECT_EQ(banco.ecu.modo(), ModoEcu::Scrittura);
            avvio(nelRipristino); // in its boot loader
        }
        riavvia();
        avvio(nullptr);

        // What the car held at the two starts it ran half written: each a
        // file with no record, its table erased from the third part on.
        QStringList tenute;
        for (const QFileInfo& f : QDir(CartellaCopie()).entryInfoList({QStringLiteral("*.ecu")}, QDir::Files))
            if (f.absoluteFilePath() != record)
                tenute << f.absoluteFilePath();
        ASSERT_EQ(tenute.size(), 2);
        for (const QString& t : tenute) {
            CopieUpdate copia;
            ASSERT_EQ(LeggiCopie(t, copia), StatoCopie::Valide);
            EXPECT_EQ(copia.tabella.mid(192), QByteArray(192, '\0'));
        }
        // The last window, or the program's last box, names the last one
        // for what it is, and no longer as the car's settings.
        const QString ultima = TestoPropri(TestoProprio::AggStatoLasciatoPrima).arg(NomeFileCopie(tenute.last()));
        const bool completata = c.voceAltrimenti < 0;
        const QString propria = TestoPropri(TestoProprio::AggCopieProprie).section(QLatin1Char('%'), 0, 0);
        EXPECT_EQ(FirmwareVerificato, completata);
        if (completata) {
            EXPECT_TRUE(messaggio.contains(ultima)) << messaggio.toStdString();
            EXPECT_FALSE(messaggio.contains(propria)) << messaggio.toStdString();
        } else {
            ASSERT_FALSE(banco.caselle.boxes.empty());
            const QString box = banco.caselle.boxes.back().text;
            EXPECT_TRUE(box.startsWith(TestoPropri(TestoProprio::UscitaInterrotta).arg(DescriviFileCopie(record))))
                << box.toStdString();
            EXPECT_TRUE(box.contains(ultima)) << box.toStdString();
            EXPECT_FALSE(box.contains(propria)) << box.toStdString();
        }
        // The car's own settings, given back whole unless it stores one
        // entry otherwise (then the read-back fails and the record stays).
        EXPECT_EQ(banco.ecu.blocco3, blocco3);
        EXPECT_EQ(banco.ecu.datiCollaudo, sullaLinea);
        EXPECT_EQ(CopieInSospeso(), completata ? QStringList{} : QStringList{record});

        // Another blank car at the next start is offered none of the kept files.
        riavvia();
        EcuSim b = banco.ecu;
        b.datiCollaudo = CollaudoFF;
        for (int n = 0; n < 192; ++n)
            b.tabellaCorrezione[n] = int16_t(7 - n);
        b.voceTabellaAlterata = -1;
        banco.suCom[1] = &b;
        banco.caselle.invio = true;
        finoA([] { return RichiestaUscita || FirmwareVerificato; }, 120'000'000);
        banco.caselle.invio = false;
        banco.suCom[1] = &banco.ecu;
        EXPECT_EQ(banco.scelte.scelte.size(), completata ? 0u : 1u);
        for (const auto& s : banco.scelte.scelte)
            for (const QString& t : tenute)
                EXPECT_FALSE(s.voci.join(QString()).contains(NomeFileCopie(t)));
        EXPECT_EQ(b.richieste(CMD_ERASE_FLASH), 0);
    }
}

} // namespace
