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

using namespace AggiornamentoInterno;

namespace {

// What an ECU held is the state that an update of these settings leaves in a
// car it erased and had not finished writing back: its test data and blocks 2
// and 3 are these settings' (block 2 but the bytes the ECU owns), and each
// part of its correction table is either these settings' part or erased
// (every byte 0x00 or every byte 0xFF), one at least erased where these
// settings' is not. Nothing in it is a car's own beyond what the update wrote.
bool StatoLasciatoDa(const CopieUpdate& tenute, const CopieUpdate& scritte)
{
    if (!tenute.valide || !scritte.valide
        || DatiScritturaCollaudo(tenute.datiCollaudo) != DatiScritturaCollaudo(scritte.datiCollaudo)
        || !Blocco2ComeScritto(tenute.blk2, scritte.blk2) || tenute.blk3 != scritte.blk3
        || tenute.tabella.size() != scritte.tabella.size())
        return false;
    constexpr int BytePerParte = 2 * NumVociBloccoTabCorr;
    bool cancellata = false;
    for (qsizetype da = 0; da < tenute.tabella.size(); da += BytePerParte) {
        const QByteArray tenuta = tenute.tabella.mid(da, BytePerParte);
        if (tenuta == scritte.tabella.mid(da, BytePerParte))
            continue;
        if (tenuta != QByteArray(tenuta.size(), '\0') && tenuta != QByteArray(tenuta.size(), char(0xFF)))
            return false;
        cancellata = true;
    }
    return cancellata;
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
    QString errore;
    if (SalvaCopie(copie_, &percorsoCopie_, &errore)) {
        record_ = percorsoCopie_;
        recordPropri_.append(percorsoCopie_);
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
    // it is then given: with a record of its own, which stays, so that a
    // wrong choice can be undone at a later start. After the write end, the
    // car this window flashed cannot be told from a car set up from the same
    // file that holds the same blocks and test data: whatever it holds
    // beyond the settings in hand is saved, as the question promised.
    CopieUpdate proprie;
    if (!leggiCopie(proprie)) {
        fallimento(true);
        return false;
    }
    if (copie_.valide && StesseImpostazioni(proprie, copie_)) {
        // It holds just what it is to be given back: the settings file in
        // hand, with its record, holds them already.
        silenziProprie_ = comm_.Silenzi;
        return true;
    }
    // What this window's own erase and write-back left in the car it erased
    // is kept as a file, and offered by no record: it is not a car's
    // settings.
    const bool statoLasciato = scritturaConclusa_ && StatoLasciatoDa(proprie, copie_);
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
    ScriviLogRxTx(QStringLiteral("UPDATE "), testoCopieProprie());
    return true;
}

QString AggiornamentoFirmware::testoCopieProprie() const
{
    // Only an ECU asked about before the erase was erased.
    return TestoPropri(TestoProprio::AggCopieProprie).arg(DescriviFileCopie(copieProprie_));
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
    return TestoPropri(TestoProprio::UscitaInterrotta)
               .arg(fine.copieAuto.isEmpty() ? QStringLiteral("-") : DescriviFileCopie(fine.copieAuto))
        + (fine.nota.isEmpty() ? QString() : Crlf + fine.nota);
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
    if (silenziProprie_ && *silenziProprie_ == comm_.Silenzi)
        return true;
    return prova_ && prova_->ritratto.collaudoLetto && !prova_->ritratto.matricola.isEmpty() && matricolaInMano_
        && *matricolaInMano_ == prova_->ritratto.matricola;
}
