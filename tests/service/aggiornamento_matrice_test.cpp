// Which car an update writes, when the cable moves while it works: on the
// link bench against the simulated ECU, with the update window's own logic.
// Car A (serial A01) is being updated; at one moment of the update the cable
// leaves A and, after a break of the line (or none, as a switch box would do
// it), reaches car B, of one of eight kinds; every question is answered by
// one policy. Each row checks what B received and kept, and which records
// stand afterwards.
//
// The rules the rows hold the update to:
//  - B gets nothing that it did not get through the installer's Yes to a
//    question showing what B says of itself, and nothing at all when its
//    serial or its product says it is another car;
//  - from the erase to the write end a car that runs is never asked about,
//    nor written;
//  - after the write end only a car naming this firmware gets settings, and a
//    car that runs gets them only once its own settings are saved;
//  - A's record stands until A's update completes;
//  - with no break on the line, two cars that say the same of themselves
//    cannot be told apart (as the README states): those rows only check that
//    B gets no settings it did not get so.

#include "service/BancoAggiornamento.h"

#include "link/LinkStateMachine.h"

#include <QDirIterator>

namespace {

enum class Momento {
    DomandaZona,     // the question of a zone that was not written is open
    DopoCancellazione,
    MetaZone,        // five zones written
    AttesaFine,      // a second into the wait after the write end
    Lampeggio,       // the blinks after that wait
    PrimaRilettura,  // the wait and the blinks over, the read-back next
    PrimaRipristino, // read back and identity checked, the settings next
};

enum class Tipo {
    A,                // A itself, back on the line
    AltraMatricola,   // this product, running, serial B02
    Vuota,            // this product, running, test data that say nothing
    BootLoader,       // this product, in its boot loader, its flash whole
    AltroVuota,       // another product, running, blank
    AltroMatricola,   // another product, running, serial B02
    AltroBootLoader,  // another product, in its boot loader
    Cancellata,       // a boot loader whose flash is erased
};

enum class Politica {
    Si,    // Retry and Yes to everything
    No,    // Retry at a zone, No to whether it is the car
    Invio, // Enter on every box: what starts nothing
};

const char* Nome(Momento m)
{
    static const char* const n[] = {"zone question", "after the erase", "mid-zones", "write end's wait", "blinks",
                                    "before the read-back", "before the write-back"};
    return n[int(m)];
}
const char* Nome(Tipo t)
{
    static const char* const n[] = {"A itself", "B02 running", "blank running", "boot loader",
                                    "other product blank", "other product B02", "other product's boot loader",
                                    "erased boot loader"};
    return n[int(t)];
}
const char* Nome(Politica p)
{
    static const char* const n[] = {"Yes", "No", "Enter"};
    return n[int(p)];
}

bool DopoFine(Momento m) { return m >= Momento::AttesaFine; }
bool Funziona(Tipo t)
{
    return t == Tipo::AltraMatricola || t == Tipo::Vuota || t == Tipo::AltroVuota || t == Tipo::AltroMatricola;
}
bool AltroProdotto(Tipo t)
{
    return t == Tipo::AltroVuota || t == Tipo::AltroMatricola || t == Tipo::AltroBootLoader;
}

// What B holds that a write could change.
struct Stampo {
    QByteArray b2, b3, b5, collaudo, flash;
    std::array<int16_t, 192> tabella{};
    ModoEcu modo{};
    static Stampo Di(const EcuSim& e)
    {
        QByteArray flash;
        for (const RangeFlashSim& r : e.rangeFlash)
            flash += e.leggiFlash(r.inizio, int(r.fine - r.inizio + 1));
        return {e.blocco2, e.blocco3, e.blocco5, e.datiCollaudo, flash, e.tabellaCorrezione, e.modo()};
    }
    bool impostazioniUguali(const Stampo& o) const
    {
        return b2 == o.b2 && b3 == o.b3 && b5 == o.b5 && collaudo == o.collaudo && tabella == o.tabella;
    }
};

int Scritture(const EcuSim& e)
{
    int n = 0;
    for (int cmd : {CMD_SET_ECU_PRG, CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_FLASH_END, CMD_WRT_MEM2, CMD_WRT_MEM3,
                    CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL, CMD_SAVE_FLASH, CMD_CANC_SMPL_BNZ, CMD_CANC_SMPL_GAS,
                    CMD_CANC_ERR})
        n += e.richieste(uint8_t(cmd));
    return n;
}

struct Matrice : Aggiornamento {
    EcuSim b;

    void preparaB(Tipo t)
    {
        b = EcuSim();
        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh")); // this firmware, whole
        b.chiave = b.motoreAcceso = false;
        b.blocco3[2] = 77;
        for (int n = 0; n < 192; ++n)
            b.tabellaCorrezione[n] = int16_t(7 - n);
        const QByteArray altro(" XQZ99 OTHER 9X9999");
        switch (t) {
        case Tipo::A:
            break;
        case Tipo::AltraMatricola:
            b.impostaMatricola("0000000B02");
            break;
        case Tipo::Vuota:
            b.datiCollaudo = QByteArray(16, char(0xFF));
            break;
        case Tipo::BootLoader:
            b.impostaMatricola("0000000B02");
            b.impostaModo(ModoEcu::Programmazione);
            break;
        case Tipo::AltroVuota:
            b.impostaIdentita(140, 1, 6, 2012, altro);
            b.datiCollaudo = QByteArray(16, char(0xFF));
            break;
        case Tipo::AltroMatricola:
            b.impostaIdentita(140, 1, 6, 2012, altro);
            b.impostaMatricola("0000000B02");
            break;
        case Tipo::AltroBootLoader:
            b.impostaIdentita(140, 1, 6, 2012, altro);
            b.impostaModo(ModoEcu::Programmazione);
            break;
        case Tipo::Cancellata:
            b.cancellaFlash();
            b.impostaModo(ModoEcu::Programmazione);
            break;
        }
    }

    // The cable leaves the car on the line; after the break it reaches the
    // other one. attendi: the break passes here (a question is open);
    // otherwise the update goes on meanwhile and the bench plugs the cable
    // in when the break is over.
    double collegaAUs = -1;
    EcuSim* daCollegare = nullptr;
    void sposta(EcuSim* verso, double pausaUs, bool attendi)
    {
        if (pausaUs <= 0) {
            banco.suCom[1] = verso;
            return;
        }
        banco.suCom.erase(1);
        if (attendi) {
            banco.corri(pausaUs);
            banco.suCom[1] = verso;
            return;
        }
        daCollegare = verso;
        collegaAUs = TempoMicrosecondi() + pausaUs;
    }
    void collegaSeDovuto()
    {
        if (daCollegare && TempoMicrosecondi() >= collegaAUs) {
            banco.suCom[1] = daCollegare;
            daCollegare = nullptr;
        }
    }

    // One row.
    void riga(Momento m, Tipo t, double pausaUs, Politica p)
    {
        // A fresh start: the last row's window gone, the link opened anew.
        logica.reset();
        banco.suCom[1] = &banco.ecu;
        banco.comm.ComState = ComChiuso;
        SetUp();
        QDir(CartellaCopie()).removeRecursively();
        banco.ecu.impostaMatricola("0000000A01");
        banco.ecu.blocco3[2] = 41;
        preparaB(t);
        EcuSim* verso = t == Tipo::A ? &banco.ecu : &b;
        const Stampo bPrima = Stampo::Di(b);
        b.azzeraConteggi();
        daCollegare = nullptr;

        // Every box answered by the policy; the installer thinks for a second.
        bool spostato = false;
        int domandeDopo = 0;     // "is it the car?" questions after the move
        bool chiestoFunzionante = false;
        banco.caselle.allaComparsa = [&] {
            const auto& box = banco.caselle.boxes.back();
            if (m == Momento::DomandaZona && !spostato && box.buttons == MsgButtons::RetryCancel) {
                spostato = true;
                sposta(verso, pausaUs, true);
            }
            if (spostato && box.buttons == MsgButtons::YesNo) {
                ++domandeDopo;
                chiestoFunzionante = chiestoFunzionante || box.text.contains(TestoPropri(TestoProprio::AggFunzionante));
            }
            banco.corri(1'000'000);
            if (p == Politica::Invio)
                banco.caselle.answers = {box.predefinito};
            else if (box.buttons == MsgButtons::RetryCancel)
                banco.caselle.answers = {MsgResult::Retry};
            else
                banco.caselle.answers = {p == Politica::Si ? MsgResult::Yes : MsgResult::No};
        };
        if (m == Momento::DomandaZona) {
            Guasto g{TipoGuasto::Perso, CMD_WRT_FLASH_ZONE};
            g.zona = 0xFF8080;
            g.volte = 1;
            banco.ecu.aggiungiGuasto(g);
        }
        // The other moments: at a quiet instant of the link, so that a move
        // without a break leaves nothing on the line to see.
        double fineUs = -1;
        banco.aOgniPasso = [&] {
            collegaSeDovuto();
            if (spostato || banco.comm.ComState != ComPronto)
                return;
            const EcuSim& a = banco.ecu;
            if (fineUs < 0 && a.richieste(CMD_WRT_FLASH_END) > 0)
                fineUs = TempoMicrosecondi();
            const double dallaFine = fineUs < 0 ? -1 : TempoMicrosecondi() - fineUs;
            bool ora = false;
            switch (m) {
            case Momento::DomandaZona:
                break;
            case Momento::DopoCancellazione:
                ora = a.richieste(CMD_ERASE_FLASH) > 0;
                break;
            case Momento::MetaZone:
                ora = a.richieste(CMD_WRT_FLASH_ZONE) >= 5;
                break;
            case Momento::AttesaFine:
                ora = dallaFine >= 1e6;
                break;
            case Momento::Lampeggio:
                ora = dallaFine >= 14.5e6;
                break;
            case Momento::PrimaRilettura:
                ora = dallaFine >= 16.05e6;
                break;
            case Momento::PrimaRipristino:
                ora = fineUs >= 0 && a.richieste(CMD_READ_FIRMWARE) >= 2; // the identity after the read-back
                break;
            }
            if (ora) {
                spostato = true;
                sposta(verso, pausaUs, false);
            }
        };

        aggiorna();
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;
        banco.suCom[1] = &banco.ecu;
        ASSERT_TRUE(spostato) << "the moment never came";

        const EsitoAggiornamento esito = logica->Esito();
        const QString detto = logica->Stato.messaggio;
        const Stampo bDopo = Stampo::Di(b);

        // A's record stands until A's own update completes.
        const bool completato = esito == EsitoAggiornamento::Completato;
        const bool recordA = CopieInSospeso().contains(logica->Record()) && !logica->Record().isEmpty();
        if (t == Tipo::A || !completato) {
            EXPECT_EQ(recordA, !completato) << detto.toStdString();
        }

        if (t == Tipo::A) {
            // A tells its serial once it runs: after the write end it passes
            // whatever the answers. In its boot loader, after a silence (a
            // break, or the lost zone), it is asked about.
            const bool silenzio = pausaUs > 0 || m == Momento::DomandaZona;
            if (DopoFine(m) || !silenzio || p == Politica::Si) {
                EXPECT_EQ(esito, EsitoAggiornamento::Completato) << detto.toStdString();
            } else {
                EXPECT_NE(esito, EsitoAggiornamento::Completato);
            }
            return;
        }

        // Whatever the break and the answers: a car whose serial or product
        // says it is another car gets nothing, and a car that runs gets
        // nothing between the erase and the write end.
        // After the write end, a car that does not run this firmware (a boot
        // loader) gets nothing either.
        const bool sempreNiente =
            AltroProdotto(t) || t == Tipo::AltraMatricola || (DopoFine(m) != Funziona(t));
        // Without a break, a car that says what A says at that moment.
        const bool limite = pausaUs <= 0 && !sempreNiente;
        if (limite && !AltroProdotto(t))
            return;
        if (sempreNiente || p != Politica::Si) {
            if (pausaUs <= 0 && t == Tipo::AltroBootLoader && !DopoFine(m)) {
                // A boot loader swapped in without a break takes the zones
                // that follow; no settings, no write end before the look.
                EXPECT_TRUE(bDopo.impostazioniUguali(bPrima)) << detto.toStdString();
                EXPECT_EQ(b.richieste(CMD_WRT_FLASH_END), 0);
                // And the window does not tell it that nothing was written.
                auto coda = [](TestoProprio testo) { return TestoPropri(testo).section(QStringLiteral("%2)"), 1); };
                if (b.richieste(CMD_WRT_FLASH_ZONE) > 0) {
                    EXPECT_TRUE(detto.contains(coda(TestoProprio::AggAltroProdottoZone))) << detto.toStdString();
                    EXPECT_FALSE(detto.contains(coda(TestoProprio::AggAltroProdotto))) << detto.toStdString();
                }
            } else {
                EXPECT_TRUE(bDopo.impostazioniUguali(bPrima)) << detto.toStdString();
                EXPECT_EQ(bDopo.flash, bPrima.flash);
                EXPECT_EQ(bDopo.modo, bPrima.modo);
                if (pausaUs > 0) {
                    EXPECT_EQ(Scritture(b), 0);
                }
            }
            EXPECT_NE(esito, EsitoAggiornamento::Completato) << detto.toStdString();
            if (!DopoFine(m) && Funziona(t)) {
                EXPECT_FALSE(chiestoFunzionante) << "a running car asked about after the erase";
            }
            return;
        }

        // Yes to a question that showed B: B may be written, but a car that
        // ran gave up its own settings first, into a file whose record stays.
        EXPECT_GE(domandeDopo, 1);
        if (Funziona(t) && !bDopo.impostazioniUguali(bPrima)) {
            bool salvate = false;
            for (const RecordInSospeso& r : RecordInSospesoTutti())
                salvate = salvate
                    || (r.stato == StatoCopie::Valide && r.copie.blk3 == bPrima.b3
                        && r.tipo == TipoRecord::PrimaDiUnRecupero);
            EXPECT_TRUE(salvate) << "B's own settings went nowhere";
        }
    }

    void momento(Momento m)
    {
        const Tipo tipi[] = {Tipo::A,          Tipo::AltraMatricola, Tipo::Vuota,           Tipo::BootLoader,
                             Tipo::AltroVuota, Tipo::AltroMatricola, Tipo::AltroBootLoader, Tipo::Cancellata};
        for (const Tipo t : tipi)
            for (const double pausa : {0.0, 1e6, 3e6, 4.5e6})
                for (const Politica p : {Politica::Si, Politica::No, Politica::Invio}) {
                    SCOPED_TRACE(QStringLiteral("%1, %2, break %3 s, %4")
                                     .arg(Nome(m), Nome(t))
                                     .arg(pausa / 1e6)
                                     .arg(Nome(p))
                                     .toStdString());
                    riga(m, t, pausa, p);
                    if (HasFatalFailure())
                        return;
                }
    }
};

TEST_F(Matrice, CableMovedWhileTheZoneQuestionIsOpen) { momento(Momento::DomandaZona); }
TEST_F(Matrice, CableMovedRightAfterTheErase) { momento(Momento::DopoCancellazione); }
TEST_F(Matrice, CableMovedMidZones) { momento(Momento::MetaZone); }
TEST_F(Matrice, CableMovedDuringTheWriteEndsWait) { momento(Momento::AttesaFine); }
TEST_F(Matrice, CableMovedDuringTheBlinks) { momento(Momento::Lampeggio); }
TEST_F(Matrice, CableMovedBeforeTheReadBack) { momento(Momento::PrimaRilettura); }
TEST_F(Matrice, CableMovedBeforeTheWriteBack) { momento(Momento::PrimaRipristino); }

} // namespace
