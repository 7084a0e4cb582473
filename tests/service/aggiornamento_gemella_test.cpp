// The write-back when the line breaks during it, on the link bench against
// the simulated ECU. A blank car set up from the same file as the car being
// updated (blocks 2 and 3 byte-equal, no work hours yet, its own correction
// table and block 5) cannot be told from the car just flashed: what it holds
// is saved with a record of its own before anything is written into it, as
// the question promises, or nothing is written. The final texts name what
// each car took and whose settings each saved file holds.

#include "service/BancoGemella.h"
#include "service/SceltaRecupero.h"

namespace {

// The write-back's writes, in the order it sends them.
const uint8_t ScrittureRipristino[] = {CMD_WRT_MEM2,      CMD_WRT_MEM3,      CMD_WRT_TBL_COR,
                                       CMD_WRT_MEM5,      CMD_WRIT_DCOL,     CMD_CANC_SMPL_BNZ,
                                       CMD_CANC_SMPL_GAS, CMD_CANC_ERR,      CMD_SAVE_FLASH};

// A blank car A is updated; right after it takes each write of the
// write-back, the line breaks for a second and its blank twin B answers (or
// A itself). Yes: what the car on the line holds is in a file before
// anything is written into it: with a record of its own, the final text
// calling that file this ECU's; or, when it is A with the part of its table
// that the erase cleared and the write-back had not reached yet, with no
// record, the final text calling it the state the update had left. The text
// says what A took (every write, when it took them all: "part" only where
// part is so), and A's record stays. No, Enter,
// Esc: nothing is written into the car on the line, and the window does not
// say that nothing was written.
TEST_F(Gemella, ABlankTwinAfterABreakAtEachWriteBackWriteIsSavedFirstOrGetsNothing)
{
    const MsgResult risposte[] = {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    for (const bool stessa : {false, true})
        for (const uint8_t dopo : ScrittureRipristino)
            for (const MsgResult risposta : risposte)
                for (const bool invio : {false, true}) {
                    if (invio && risposta != MsgResult::No)
                        continue;
                    SCOPED_TRACE(QStringLiteral("%1, after write %2, %3")
                                     .arg(stessa ? QStringLiteral("A itself back") : QStringLiteral("the twin"))
                                     .arg(dopo, 2, 16, QLatin1Char('0'))
                                     .arg(invio ? QStringLiteral("Enter") : QString::number(int(risposta)))
                                     .toStdString());
                    nuovaRiga();
                    banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
                    banco.ecu.cancellazioneAzzeraTabella = true;
                    collaudo = banco.ecu.datiCollaudo;
                    preparaGemella();
                    EcuSim* verso = stessa ? &banco.ecu : &b;
                    bool interrotta = false;
                    int scrittePrima = 0;      // writes the car on the line had taken at the break
                    int primaScrittura = -1;   // a record of its own stood at its first write after the break
                    std::array<int16_t, 192> tabellaDopo{};
                    QByteArray blocco5Dopo;
                    daCollegare = nullptr;
                    banco.aOgniPasso = [&] {
                        collegaSeDovuto();
                        if (!interrotta && banco.comm.ComState == ComPronto && presa(banco.ecu, dopo)) {
                            interrotta = true;
                            scrittePrima = ScrittureIn(*verso);
                            tabellaDopo = verso->tabellaCorrezione;
                            blocco5Dopo = verso->blocco5;
                            interrompi(verso);
                        }
                        if (interrotta && primaScrittura < 0 && !daCollegare && ScrittureIn(*verso) > scrittePrima)
                            primaScrittura = FileConTabella(tabellaDopo).isEmpty() ? 0 : 1;
                    };
                    int domande = 0;
                    bool promessa = false;
                    banco.caselle.allaComparsa = [&] {
                        const auto& box = banco.caselle.boxes.back();
                        if (box.buttons == MsgButtons::YesNo) {
                            ++domande;
                            promessa = box.text.contains(TestoPropri(TestoProprio::AggSiScriviSalva));
                        }
                        banco.caselle.answers = {box.buttons != MsgButtons::YesNo ? box.predefinito
                                                 : invio                         ? box.predefinito
                                                                                 : risposta};
                    };
                    aggiorna();
                    banco.aOgniPasso = nullptr;
                    banco.caselle.allaComparsa = nullptr;
                    ASSERT_TRUE(interrotta) << "the break never came";
                    const QString detto = logica->Stato.messaggio;
                    EXPECT_EQ(domande, 1) << detto.toStdString();
                    EXPECT_TRUE(promessa);
                    // A took what it acknowledged before the break, and is told so.
                    EXPECT_TRUE(detto.contains(Inizio(TestoProprio::AggPresoQuesta))) << detto.toStdString();
                    EXPECT_TRUE(detto.contains(TestoPropri(TestoProprio::AggPresoBlocco2))) << detto.toStdString();
                    // A's record stays: no verified use by A, no choice naming it.
                    EXPECT_TRUE(CopieInSospeso().contains(logica->Record())) << detto.toStdString();
                    // A itself may hold just these settings by then: the file
                    // in hand, with its record, holds them already.
                    const bool giaSalvate = stessa && ChunkDi(tabellaDopo) == logica->Copie().tabella
                        && blocco5Dopo == logica->Copie().blk5;
                    if (risposta == MsgResult::Yes && giaSalvate) {
                        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << detto.toStdString();
                        EXPECT_TRUE(logica->CopieProprieRipristino().isEmpty());
                    } else if (risposta == MsgResult::Yes) {
                        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << detto.toStdString();
                        EXPECT_EQ(primaScrittura, 1) << "written before what it held was saved";
                        const QString proprie = FileConTabella(tabellaDopo);
                        ASSERT_FALSE(proprie.isEmpty());
                        EXPECT_EQ(logica->CopieProprieRipristino(), QStringList{proprie});
                        // A before the write-back reached its table holds
                        // the state the update left in it.
                        const bool lasciato = stessa && (dopo == CMD_WRT_MEM2 || dopo == CMD_WRT_MEM3);
                        EXPECT_EQ(logica->StatiLasciati(), lasciato ? QStringList{proprie} : QStringList{});
                        EXPECT_EQ(CopieInSospeso().contains(proprie), !lasciato);
                        EXPECT_TRUE(detto.contains(
                            lasciato ? TestoPropri(TestoProprio::AggStatoLasciato).arg(NomeFileCopie(proprie))
                                     : TestoPropri(TestoProprio::AggCopieProprieRipristino)
                                           .arg(DescriviFileCopie(proprie))))
                            << detto.toStdString();
                        const bool tutto = dopo == CMD_SAVE_FLASH;
                        EXPECT_TRUE(detto.contains(Coda(tutto ? TestoProprio::AggRecordRestaNonRiletta
                                                              : TestoProprio::AggRecordRestaParziale)))
                            << detto.toStdString();
                        EXPECT_FALSE(detto.contains(Coda(tutto ? TestoProprio::AggRecordRestaParziale
                                                               : TestoProprio::AggRecordRestaNonRiletta)))
                            << detto.toStdString();
                        CopieUpdate c;
                        ASSERT_EQ(LeggiCopie(proprie, c), StatoCopie::Valide);
                        EXPECT_EQ(c.blk5, blocco5Dopo);
                        EXPECT_EQ(verso->tabellaCorrezione, tabella);
                    } else {
                        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu) << detto.toStdString();
                        EXPECT_EQ(ScrittureIn(*verso), scrittePrima);
                        EXPECT_EQ(verso->tabellaCorrezione, tabellaDopo);
                        EXPECT_EQ(verso->blocco5, blocco5Dopo);
                        EXPECT_TRUE(logica->CopieProprieRipristino().isEmpty());
                        EXPECT_TRUE(detto.contains(Inizio(TestoProprio::AggNonConfermataDopo))) << detto.toStdString();
                        EXPECT_FALSE(detto.contains(Inizio(TestoProprio::AggNonConfermata))) << detto.toStdString();
                    }
                }
}

// Two breaks in one write-back: A (serial A01) takes block 2; a blank car
// answers, Yes, gives up what it holds and takes blocks 2 and 3; then A
// answers again, by its serial, and takes everything. The final text calls
// the saved file the other car's, says what that car took, and does not
// call that file this ECU's; A's record closes, the other car's stays.
TEST_F(Gemella, TwoBreaksNameEachCarsSavedFileAndWhatEachTook)
{
    for (const char* lingua : {"English", "Italiano"}) {
        SCOPED_TRACE(lingua);
        nuovaRiga();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        banco.ecu.impostaMatricola("0000000A01");
        collaudo = banco.ecu.datiCollaudo;
        preparaGemella();
        const std::array<int16_t, 192> tabellaB = b.tabellaCorrezione;
        armaDueInterruzioni();
        aggiorna();
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;
        ASSERT_EQ(interruzioni_, 2);
        const QString detto = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << detto.toStdString();
        EXPECT_TRUE(ecuComePrima());
        // B's own settings, in a record of their own that stays.
        const QString fileB = RecordConTabella(tabellaB);
        ASSERT_FALSE(fileB.isEmpty());
        EXPECT_EQ(logica->CopieProprieRipristino(), QStringList{fileB});
        EXPECT_EQ(b.richieste(CMD_WRT_TBL_COR), 0);
        EXPECT_TRUE(detto.contains(TestoPropri(TestoProprio::AggPresoAltra)
                                       .arg(Prese({TestoProprio::AggPresoBlocco2, TestoProprio::AggPresoBlocco3}),
                                            DescriviFileCopie(fileB))))
            << detto.toStdString();
        // Not called the settings of the ECU that ended with these settings.
        EXPECT_FALSE(detto.contains(Inizio(TestoProprio::AggCopieProprieRipristino))) << detto.toStdString();
        // A, on the line at the end, took them whole: nothing said of a part.
        EXPECT_FALSE(detto.contains(Inizio(TestoProprio::AggPresoQuesta))) << detto.toStdString();
        EXPECT_FALSE(CopieInSospeso().contains(logica->Record()));
        EXPECT_TRUE(CopieInSospeso().contains(fileB));
    }
}

// The ECU stores the test data otherwise than they were written (their last
// byte changed, so that it tells another serial): the read-back after the
// write-back names them, the update fails, and the record of the settings
// stays; the window and the words after it say that the record is not offered
// to this ECU by its test data, and at Next the ECU is named as the car just
// written, not as another car that got nothing.
TEST_F(Gemella, TestDataStoredOtherwiseFailTheUpdateNamedAndTheRecordStays)
{
    for (const char* lingua : {"English", "Italiano"}) {
        SCOPED_TRACE(lingua);
        nuovaRiga();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        banco.ecu.impostaMatricola("0000000A01");
        banco.ecu.collaudoAlterato = true;
        aggiorna();
        banco.ecu.collaudoAlterato = false;
        const QString detto = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Interrotto) << detto.toStdString();
        EXPECT_FALSE(FirmwareVerificato);
        EXPECT_TRUE(detto.contains(TestoPropri(TestoProprio::AggImpostazioniDiverse)
                                       .arg(TestoPropri(TestoProprio::AggPresoCollaudo))))
            << detto.toStdString();
        EXPECT_GT(banco.ecu.richieste(CMD_READ_DCOL_FL), 1);
        EXPECT_FALSE(logica->Record().isEmpty());
        EXPECT_TRUE(CopieInSospeso().contains(logica->Record()));
        ASSERT_EQ(GetDatiMsg(logica->Copie().datiCollaudo), QByteArray("TQL16 0000000A01"));
        ASSERT_EQ(banco.ecu.datiCollaudo, QByteArray("TQL16 0000000A00"));
        const QString tornato = TestoPropri(TestoProprio::AggCollaudoTornato)
                                    .arg(QStringLiteral("TQL16 0000000A00"), QStringLiteral("TQL16 0000000A01"));
        EXPECT_TRUE(detto.contains(tornato)) << detto.toStdString();
        EXPECT_TRUE(logica->NotaUscita().contains(tornato)) << logica->NotaUscita().toStdString();
        // Next: it is the car just written, and nothing more is written.
        const int scritture = ScrittureIn(banco.ecu);
        aggiorna();
        const QString dopo = logica->Stato.messaggio;
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu) << dopo.toStdString();
        EXPECT_TRUE(dopo.contains(
            TestoPropri(TestoProprio::AggEcuAppenaScritta).arg(QStringLiteral("TQL16 0000000A00"))))
            << dopo.toStdString();
        EXPECT_FALSE(dopo.contains(Inizio(TestoProprio::AggAltraEcuDopo))) << dopo.toStdString();
        EXPECT_EQ(ScrittureIn(banco.ecu), scritture);
        EXPECT_TRUE(CopieInSospeso().contains(logica->Record()));
    }
}

// A blank car whose erase clears its correction table is updated; the line
// breaks right after block 2, or right after the table's second part, or the
// car's restart after the write end outlasts the watch; the same car answers
// and Yes lets it be written. What it held then is the state the update had
// left in it: kept as a file, with no record, so that no later car (another
// blank one) is ever offered an erased or half-erased table; the final text
// names that file for what it is.
TEST_F(Gemella, TheStateAnUpdateLeftInItsOwnCarIsKeptButNeverOffered)
{
    enum class Quando { DopoBlocco2, DopoMetaTabella, Riavvio };
    const std::pair<Quando, const char*> casi[] = {
        {Quando::DopoBlocco2, "a break after block 2"},
        {Quando::DopoMetaTabella, "a break after the table's second part"},
        {Quando::Riavvio, "a silence of the car's restart"},
    };
    for (const auto& caso : casi) {
        const Quando quando = caso.first;
        SCOPED_TRACE(caso.second);
        nuovaRiga();
        banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
        banco.ecu.cancellazioneAzzeraTabella = true;
        banco.ecu.durataRiavvioUs = quando == Quando::Riavvio ? 5e6 : 0;
        collaudo = banco.ecu.datiCollaudo;
        bool interrotta = quando == Quando::Riavvio;
        daCollegare = nullptr;
        banco.aOgniPasso = [&] {
            collegaSeDovuto();
            const bool ora = quando == Quando::DopoBlocco2 ? presa(banco.ecu, CMD_WRT_MEM2)
                                                           : banco.ecu.richieste(CMD_WRT_TBL_COR) >= 2;
            if (!interrotta && banco.comm.ComState == ComPronto && ora) {
                interrotta = true;
                interrompi(&banco.ecu);
            }
        };
        banco.caselle.answers = {MsgResult::Yes};
        aggiorna();
        banco.aOgniPasso = nullptr;
        banco.ecu.durataRiavvioUs = 0;
        const QString detto = logica->Stato.messaggio;
        ASSERT_EQ(banco.caselle.boxes.size(), 1u) << detto.toStdString();
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << detto.toStdString();
        EXPECT_TRUE(ecuComePrima());
        // What it held: the table's parts the write-back had not reached yet
        // were erased.
        ASSERT_EQ(logica->CopieProprieRipristino().size(), 1);
        const QString copia = logica->CopieProprieRipristino()[0];
        EXPECT_EQ(logica->StatiLasciati(), QStringList{copia});
        CopieUpdate tenute;
        ASSERT_EQ(LeggiCopie(copia, tenute), StatoCopie::Valide);
        EXPECT_EQ(tenute.tabella.mid(288), QByteArray(96, '\0'));
        EXPECT_EQ(tenute.tabella.left(192) == logica->Copie().tabella.left(192), quando == Quando::DopoMetaTabella);
        EXPECT_TRUE(detto.contains(TestoPropri(TestoProprio::AggStatoLasciato).arg(NomeFileCopie(copia))))
            << detto.toStdString();
        EXPECT_FALSE(detto.contains(Inizio(TestoProprio::AggCopieProprieRipristino))) << detto.toStdString();
        // No record offers it: another blank car is shown none of it.
        EXPECT_FALSE(CopieInSospeso().contains(copia));
        RitrattoEcu altra;
        altra.modo = RitrattoEcu::Modo::Funzionante;
        altra.collaudoLetto = true;
        altra.prodotto = RitrattoEcu::Prodotto::Questo;
        for (const VoceRecupero& v : OffertaPerEcu(altra, true, RecordInSospesoTutti()).voci) {
            CopieUpdate offerte;
            EXPECT_NE(v.piano.copie, copia);
            if (!v.piano.copie.isEmpty() && LeggiCopie(v.piano.copie, offerte) == StatoCopie::Valide) {
                EXPECT_NE(offerte.tabella.mid(288), QByteArray(96, '\0'));
            }
        }
    }
}

// The line breaks right after the correction table's second part; whoever
// answers is refused (No, Enter, or another car that tells its serial). The
// text counts what the car this update is for acknowledged and the part in
// flight: blocks 2 and 3, two of the table's four parts, perhaps the third.
TEST_F(Gemella, ARefusalAfterABreakCountsWhatWasAcknowledgedAndThePartInFlight)
{
    enum class Chi { StessaNo, StessaInvio, AltraMatricola };
    const std::pair<Chi, const char*> casi[] = {
        {Chi::StessaNo, "the same car, No"},
        {Chi::StessaInvio, "the same car, Enter"},
        {Chi::AltraMatricola, "another car that tells its serial"},
    };
    for (const char* lingua : {"English", "Italiano"})
        for (const auto& caso : casi) {
            const Chi chi = caso.first;
            SCOPED_TRACE(
                QStringLiteral("%1, %2").arg(QString::fromLatin1(lingua), QString::fromLatin1(caso.second)).toStdString());
            nuovaRiga();
            ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
            banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
            collaudo = banco.ecu.datiCollaudo;
            preparaGemella();
            b.impostaMatricola("0000000B02");
            EcuSim* verso = chi == Chi::AltraMatricola ? &b : &banco.ecu;
            bool interrotta = false;
            int scrittePrima = 0; // writes the car on the line had taken at the break
            daCollegare = nullptr;
            banco.aOgniPasso = [&] {
                collegaSeDovuto();
                if (!interrotta && banco.comm.ComState == ComPronto && banco.ecu.richieste(CMD_WRT_TBL_COR) >= 2) {
                    interrotta = true;
                    scrittePrima = ScrittureIn(*verso);
                    interrompi(verso);
                }
            };
            banco.caselle.invio = chi == Chi::StessaInvio;
            banco.caselle.answers = chi == Chi::StessaNo ? std::vector<MsgResult>{MsgResult::No}
                                                          : std::vector<MsgResult>{};
            aggiorna();
            banco.aOgniPasso = nullptr;
            banco.caselle.invio = false;
            const QString detto = logica->Stato.messaggio;
            EXPECT_EQ(logica->Esito(), EsitoAggiornamento::AltraEcu) << detto.toStdString();
            // The third part went out into the break.
            EXPECT_EQ(banco.ecu.richieste(CMD_WRT_TBL_COR), 2);
            const QString prese =
                QStringList{TestoPropri(TestoProprio::AggPresoBlocco2), TestoPropri(TestoProprio::AggPresoBlocco3),
                            TestoPropri(TestoProprio::AggPresoTabellaParti).arg(2),
                            TestoPropri(TestoProprio::AggPresoForse)
                                .arg(TestoPropri(TestoProprio::AggPresoTabellaParte).arg(3))}
                    .join(QStringLiteral(", "));
            EXPECT_TRUE(detto.contains(TestoPropri(TestoProprio::AggPresoQuesta).arg(prese))) << detto.toStdString();
            EXPECT_EQ(ScrittureIn(*verso), scrittePrima);
        }
}

// A car holds the state an earlier update of its settings left in it (its
// table erased from the third part on: a write-back cut short), while that
// update's record stands, and is updated again. What this update reads from
// it is no car's settings: it is written back as read, and kept as a file
// with no record. The earlier record stands, whether this update ends
// verified (its car's settings given back settle no older record then) or
// not; and then the program's last box says, in its first paragraph too,
// that the file is kept as a file only.
TEST_F(Gemella, AnUpdateOfAHalfWrittenCarKeepsWhatItReadAsAFileOnly)
{
    for (const bool completa : {true, false}) {
        SCOPED_TRACE(completa ? "verified" : "the write end unanswered");
        nuovaRiga();
        banco.ecu.impostaMatricola("0000000A01");
        QString record;
        ASSERT_TRUE(SalvaCopie(CopieDellAuto(banco.ecu, banco.comm.FirmwareEcu, 3600), &record, nullptr));
        for (int n = 96; n < 192; ++n)
            banco.ecu.tabellaCorrezione[size_t(n)] = 0;
        tabella = banco.ecu.tabellaCorrezione;
        collaudo = banco.ecu.datiCollaudo;
        if (!completa)
            banco.ecu.aggiungiGuasto({TipoGuasto::Perso, CMD_WRT_FLASH_END});
        aggiorna();
        EXPECT_EQ(logica->Esito(), completa ? EsitoAggiornamento::Completato : EsitoAggiornamento::Interrotto)
            << logica->Stato.messaggio.toStdString();
        const QString letta = logica->PercorsoCopie();
        CopieUpdate copia;
        ASSERT_EQ(LeggiCopie(letta, copia), StatoCopie::Valide);
        EXPECT_EQ(copia.tabella, ChunkDi(tabella));
        EXPECT_TRUE(logica->Record().isEmpty());
        EXPECT_EQ(CopieInSospeso(), QStringList{record});
        if (completa) {
            EXPECT_TRUE(ecuComePrima());
        } else {
            const QString box = TestoUscitaInterrotta({letta, logica->NotaUscita()});
            EXPECT_TRUE(box.startsWith(TestoPropri(TestoProprio::UscitaInterrottaSoloFile).arg(NomeFileCopie(letta))))
                << box.toStdString();
        }
    }
}

} // namespace
