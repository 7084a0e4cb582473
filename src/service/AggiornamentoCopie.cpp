// The firmware update's reads of the car's own settings, and their saves
// with a record, before anything replaces them.

#include "service/AggiornamentoFirmware.h"

#include "service/AggiornamentoInterno.h"
#include "service/EsameEcu.h"
#include "service/TestiPropri.h"

#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "requests/CorrectionTableEcu.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

using namespace AggiornamentoInterno;

namespace {

// Every byte 0x00, or every byte 0xFF: what an erase leaves.
bool Cancellati(const QByteArray& b)
{
    return std::all_of(b.begin(), b.end(), [](char c) { return c == '\0'; })
        || std::all_of(b.begin(), b.end(), [](char c) { return c == char(0xFF); });
}

// A part of a car's correction table holds these settings' part as the car
// stored it: most of its entries are theirs. A car may store an entry or
// two otherwise than it was sent (a value it rounds or bounds); a part of
// its own is another table altogether.
bool ParteScritta(const QByteArray& tenuta, const QByteArray& scritta)
{
    qsizetype uguali = 0;
    for (qsizetype i = 0; i + 1 < tenuta.size(); i += 2)
        uguali += tenuta.mid(i, 2) == scritta.mid(i, 2);
    return 2 * uguali > tenuta.size() / 2;
}

// An ECU holds just the settings in hand: blocks, table and test data, and
// block 5 where theirs is a car's own. Settings read from firmware below 133
// carry LNG/Default.Xar's block 5 (that firmware keeps none): whatever the
// ECU holds there since its new firmware came with the flash.
bool TieneLeImpostazioni(const CopieUpdate& tenute, const CopieUpdate& scritte)
{
    if (StesseImpostazioni(tenute, scritte))
        return true;
    bool numero = false;
    const int versione = scritte.identita.left(4).toInt(&numero);
    if (!numero || versione >= 133)
        return false;
    CopieUpdate senzaBlocco5 = tenute;
    senzaBlocco5.blk5 = scritte.blk5;
    return StesseImpostazioni(senzaBlocco5, scritte);
}

// What an ECU held is the state that an update of these settings leaves in a
// car it erased and had not finished writing back, by the write-back's own
// steps: blocks 2 and 3 first (block 2 but the bytes the ECU owns: the erase
// leaves the blocks as they were, the car's own, which are these settings'),
// then the correction table's parts in order, then the test data. So its
// blocks are these settings'; its table is a run of parts that hold these
// settings' parts (as the car stored them) followed by a run of erased
// parts (every byte 0x00 or every byte 0xFF); its test data are these
// settings' or erased; and something of these settings is not in it yet
// (an erased part where theirs is not, or erased test data where theirs
// are not). Nothing in it is a car's own beyond what the update wrote.
bool StatoLasciatoDa(const CopieUpdate& tenute, const CopieUpdate& scritte)
{
    if (!tenute.valide || !scritte.valide || !Blocco2ComeScritto(tenute.blk2, scritte.blk2)
        || tenute.blk3 != scritte.blk3 || tenute.tabella.size() != scritte.tabella.size())
        return false;
    const bool collaudoScritto =
        DatiScritturaCollaudo(tenute.datiCollaudo) == DatiScritturaCollaudo(scritte.datiCollaudo);
    const bool collaudoCancellato = Cancellati(GetDatiMsg(tenute.datiCollaudo));
    if (!collaudoScritto && !collaudoCancellato)
        return false;
    constexpr int BytePerParte = 2 * NumVociBloccoTabCorr;
    bool daScrivere = !collaudoScritto;
    bool inScritte = true; // still in the run of parts written
    for (qsizetype da = 0; da < tenute.tabella.size(); da += BytePerParte) {
        const QByteArray tenuta = tenute.tabella.mid(da, BytePerParte);
        const QByteArray scritta = scritte.tabella.mid(da, BytePerParte);
        const bool cancellata = Cancellati(tenuta);
        inScritte = inScritte && ParteScritta(tenuta, scritta);
        if (!inScritte && !cancellata)
            return false;
        daScrivere = daScrivere || (cancellata && tenuta != scritta);
    }
    return daScrivere;
}

} // namespace

bool AggiornamentoFirmware::leggiCopie(CopieUpdate& copie)
{
    // Read on an unbroken line, so that they are all one ECU's: a silence
    // midway reads them again.
    for (int giro = 0; giro < Tentativi; ++giro) {
        const uint32_t silenzi = comm_.Silenzi;
        copie = {};
        if (!leggi3(CMD_READ_MEM2))
            return false;
        const auto c2 = CodificaBlocco2(Blk2, Blk2);
        if (!leggi3(CMD_READ_MEM3))
            return false;
        const auto c3 = CodificaBlocco3(Blk3, Blk3);
        bool tabella = false;
        for (int t = 0; t < Tentativi && !tabella; ++t)
            tabella = linkPronto() && LeggiTabellaCorrezione(comm_);
        if (!tabella)
            return false;
        // Read into the ECU's copy only: what the program writes back is
        // never a table a read can overwrite.
        copie.tabella = TabellaInChunk(TabCorrezioneEcu);
        if (comm_.FirmwareEcuVersNum() < 133)
            CaricaBlocco5DaFile(PercorsoDefaultXar());
        else if (!leggi3(CMD_READ_MEM5))
            return false;
        const auto c5 = CodificaBlocco5(Blk5, Blk5);
        if (!leggi3(CMD_READ_DCOL_FL))
            return false;
        if (!c2 || !c3 || !c5)
            return false;
        copie.blk2 = c2->Dati;
        copie.blk3 = c3->Dati;
        copie.blk5 = c5->Dati;
        copie.datiCollaudo = comm_.MemoDataCollaudo;
        copie.identita = comm_.FirmwareEcu;
        copie.quando = QDateTime::currentDateTime();
        copie.valide = true;
        if (comm_.Silenzi == silenzi)
            return true;
    }
    return false;
}

bool AggiornamentoFirmware::letture()
{
    CopieUpdate copie;
    if (!leggiCopie(copie))
        return false;
    copie_ = copie;
    percorsoCopie_.clear();
    record_.clear();
    matricolaInMano_ = MatricolaCopie(copie_);
    // Read just now, on an unbroken line, from the ECU on it: it is the one
    // they are for.
    RitrattoEcu letta;
    letta.modo = RitrattoEcu::Modo::Funzionante;
    letta.collaudoLetto = true;
    letta.matricola = *matricolaInMano_;
    // It answered its normal reads: it runs, whatever a lost reply of an
    // earlier attempt left in the link's idea of its state.
    if (comm_.EcuState == EcuPrg || comm_.EcuState == EcuFlash)
        comm_.EcuState = EcuRun;
    prova_ = ProvaEcu{letta, comm_.Silenzi};
    silenziProprie_ = comm_.Silenzi;
    return true;
}

bool AggiornamentoFirmware::salvaCopie()
{
    // Copies given by a recovery, or saved by an earlier try of this window,
    // are on disk already.
    if (!copie_.valide || !percorsoCopie_.isEmpty())
        return true;
    // A car that holds the state an earlier update left in it (cut short in
    // its erase or its write-back) holds no car's settings: they are written
    // back as read, and kept as a file that nothing offers.
    const bool lasciato = statoLasciatoDaUnAggiornamento(copie_);
    QString errore;
    if (lasciato ? SalvaSoloCopie(copie_, &percorsoCopie_, &errore) : SalvaCopie(copie_, &percorsoCopie_, &errore)) {
        if (!lasciato) {
            record_ = percorsoCopie_;
            recordPropri_.append(percorsoCopie_);
        }
        return true;
    }
    percorsoCopie_.clear();
    copieNonSalvate(errore);
    return false;
}

void AggiornamentoFirmware::copieNonSalvate(const QString& errore)
{
    const QString testo = TestoPropri(TestoProprio::AggCopieNonSalvate)
                              .arg(QDir::toNativeSeparators(CartellaCopie()), errore);
    ScriviLogRxTx(QStringLiteral("UPDATE "), QString(testo).replace(Crlf, QStringLiteral(" ")));
    MostraMessaggio(testo, TitoloFinestra, MsgIcon::Critical);
    fermato(testo);
}

bool AggiornamentoFirmware::salvaCopieProprie()
{
    // What the ECU on the line holds goes to disk before its erase, or before
    // settings are written into it after the write end, whoever's settings
    // it is then given (its serial matching theirs or not): with a record of
    // its own, which stays, so that a wrong choice can be undone at a later
    // start. After the write end, the car this window flashed cannot be told
    // from a car set up from the same file that holds the same blocks and
    // test data: whatever it holds beyond the settings in hand is saved, as
    // the question promised.
    CopieUpdate proprie;
    if (!leggiCopie(proprie)) {
        fallimento(true);
        return false;
    }
    if (copie_.valide && TieneLeImpostazioni(proprie, copie_)) {
        // It holds just what it is to be given back: the settings file in
        // hand, with its record, holds them already.
        silenziProprie_ = comm_.Silenzi;
        return true;
    }
    if (!scritturaConclusa_ && !copieProprie_.isEmpty()) {
        // Saved before this erase already (the line went silent since): the
        // same again is not saved twice.
        CopieUpdate salvate;
        if (LeggiCopie(copieProprie_, salvate) == StatoCopie::Valide && StesseImpostazioni(proprie, salvate)) {
            silenziProprie_ = comm_.Silenzi;
            return true;
        }
    }
    // What an update's erase and write-back left in a car (this window's, or
    // an earlier one's cut short) is kept as a file, and offered by no
    // record: it is not a car's settings.
    const bool statoLasciato = statoLasciatoDaUnAggiornamento(proprie);
    QString percorso, errore;
    if (statoLasciato ? !SalvaSoloCopie(proprie, &percorso, &errore)
                      : !SalvaCopie(proprie, &percorso, &errore, TipoRecord::PrimaDiUnRecupero)) {
        copieNonSalvate(errore);
        return false;
    }
    silenziProprie_ = comm_.Silenzi;
    if (scritturaConclusa_) {
        proprieRipristino_.append({comm_.Silenzi, percorso, statoLasciato});
        ScriviLogRxTx(QStringLiteral("UPDATE "),
                      TestoPropri(statoLasciato ? TestoProprio::AggStatoLasciato
                                                : TestoProprio::AggCopieProprieRipristino)
                          .arg(proprieRipristino_.last().nome()));
        return true;
    }
    copieProprie_ = percorso;
    copieProprieLasciate_ = statoLasciato;
    ScriviLogRxTx(QStringLiteral("UPDATE "), QString(testoCopieProprie()).replace(Crlf, QStringLiteral(" ")));
    return true;
}

bool AggiornamentoFirmware::statoLasciatoDaUnAggiornamento(const CopieUpdate& proprie) const
{
    // The settings in hand, or those of any standing record: an update or
    // recovery of them may have been cut short in this car.
    if (StatoLasciatoDa(proprie, copie_))
        return true;
    const QList<RecordInSospeso> records = RecordInSospesoTutti();
    return std::any_of(records.begin(), records.end(), [&](const RecordInSospeso& r) {
        return r.tipo != TipoRecord::Illeggibile && r.stato == StatoCopie::Valide && StatoLasciatoDa(proprie, r.copie);
    });
}

QString AggiornamentoFirmware::testoCopieProprie() const
{
    // Only an ECU asked about before the erase was erased. The state an
    // update left is named by its path alone (its test data and date say
    // nothing of a car).
    return copieProprieLasciate_ ? TestoPropri(TestoProprio::AggStatoLasciatoPrima).arg(NomeFileCopie(copieProprie_))
                                 : TestoPropri(TestoProprio::AggCopieProprie).arg(DescriviFileCopie(copieProprie_));
}

QStringList AggiornamentoFirmware::CopieProprieRipristino() const
{
    QStringList l;
    for (const CopiaRipristino& p : proprieRipristino_)
        l.append(p.percorso);
    return l;
}

QString AggiornamentoFirmware::CopiaRipristino::nome() const
{
    return statoLasciato ? NomeFileCopie(percorso) : DescriviFileCopie(percorso);
}

QStringList AggiornamentoFirmware::StatiLasciati() const
{
    QStringList l;
    for (const CopiaRipristino& p : proprieRipristino_)
        if (p.statoLasciato)
            l.append(p.percorso);
    return l;
}

QString TestoUscitaInterrotta(const FineAggiornamento& fine)
{
    // The next start offers the car's file only while its record stands: a
    // file kept without one is said to be so.
    const bool offerto = fine.copieAuto.isEmpty() || CopieInSospeso().contains(fine.copieAuto);
    const QString primo = offerto ? TestoPropri(TestoProprio::UscitaInterrotta)
                                        .arg(fine.copieAuto.isEmpty() ? QStringLiteral("-")
                                                                      : DescriviFileCopie(fine.copieAuto))
                                  : TestoPropri(TestoProprio::UscitaInterrottaSoloFile).arg(NomeFileCopie(fine.copieAuto));
    return primo + (fine.nota.isEmpty() ? QString() : Crlf + fine.nota);
}

QString AggiornamentoFirmware::NotaUscita() const
{
    QStringList righe;
    if (!copieProprie_.isEmpty())
        righe << testoCopieProprie();
    for (const CopiaRipristino& p : proprieRipristino_)
        righe << TestoPropri(p.statoLasciato ? TestoProprio::UscitaStatoLasciato : TestoProprio::UscitaCopiaConfermata)
                     .arg(p.nome());
    if (matricolaTornata_)
        righe << testoCollaudoTornato();
    return righe.join(Crlf);
}

bool AggiornamentoFirmware::proprieInMano() const
{
    // A serial equal to theirs is not enough: a record's settings are what
    // that car held once, not what it holds now.
    return silenziProprie_ && *silenziProprie_ == comm_.Silenzi;
}
