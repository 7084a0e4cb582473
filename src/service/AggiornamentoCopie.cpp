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

// After its flash, an ECU that holds these blocks 2 and 3 and test data
// holds what it is to be given back, apart at most from what a flash may set
// afresh: the correction table, and block 5 (which older firmware lacks).
bool StessiBlocchi(const CopieUpdate& a, const CopieUpdate& b)
{
    return a.valide && b.valide && Blocco2ComeScritto(a.blk2, b.blk2) && a.blk3 == b.blk3
        && a.datiCollaudo == b.datiCollaudo;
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
    // What the ECU on the line holds goes to disk before its erase, whoever's
    // settings it is then given: with a record of its own, which stays, so
    // that a wrong choice can be undone at a later start.
    CopieUpdate proprie;
    if (!leggiCopie(proprie)) {
        fallimento(true);
        return false;
    }
    if (copie_.valide && StesseImpostazioni(proprie, copie_)) {
        silenziProprie_ = comm_.Silenzi;
        return true; // it holds just what it is to be given back
    }
    if (scritturaConclusa_ && StessiBlocchi(proprie, copie_)) {
        // After this window's write end: the car it flashed, with what it
        // was given back before the break, or its table as its flash left
        // it. Nothing of its own is lost, and no record stands for it.
        silenziProprie_ = comm_.Silenzi;
        return true;
    }
    QString percorso, errore;
    if (!SalvaCopie(proprie, &percorso, &errore, TipoRecord::PrimaDiUnRecupero)) {
        copieNonSalvate(errore);
        return false;
    }
    silenziProprie_ = comm_.Silenzi;
    copieProprie_ = percorso;
    copieProprieDopoFine_ = scritturaConclusa_;
    ScriviLogRxTx(QStringLiteral("UPDATE "), testoCopieProprie());
    return true;
}

QString AggiornamentoFirmware::testoCopieProprie() const
{
    // Only an ECU asked about before the erase was erased.
    return TestoPropri(copieProprieDopoFine_ ? TestoProprio::AggCopieProprieRipristino : TestoProprio::AggCopieProprie)
        .arg(DescriviFileCopie(copieProprie_));
}

bool AggiornamentoFirmware::proprieInMano() const
{
    if (silenziProprie_ && *silenziProprie_ == comm_.Silenzi)
        return true;
    return prova_ && prova_->ritratto.collaudoLetto && !prova_->ritratto.matricola.isEmpty() && matricolaInMano_
        && *matricolaInMano_ == prova_->ritratto.matricola;
}
