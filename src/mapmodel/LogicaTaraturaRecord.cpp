// The calibration's kept records: the run's own saved before the ECU is
// touched and closed once the stop read back right, a record that may be
// this ECU's offered before a run, the records an accepted run supersedes
// closed, and what stays said on the page.

#include "core/CorrectionTable.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/LinkStateMachine.h"
#include "link/TrafficLog.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QDir>

namespace {

const QString Crlf = QStringLiteral("\r\n");

} // namespace

// The copies of the start on disk, with their record, before the ECU is
// touched. False, and the run not started, when they cannot be saved.
bool LogicaTaratura::SalvaCopieInizio()
{
    copie_ = CopieTaraturaCorrenti(ObjComm);
    QString percorso, errore;
    if (copie_.valide && SalvaCopie(copie_, &percorso, &errore, TipoRecord::Taratura)) {
        record_ = percorso;
        ScriviLogRxTx(QStringLiteral("Calibration "),
                      QStringLiteral("own settings saved: ") + DescriviFileCopie(percorso));
        return true;
    }
    copie_ = {};
    const QString testo = TestoPropri(TestoProprio::TaraCopieNonSalvate)
                              .arg(QDir::toNativeSeparators(CartellaCopie()), errore);
    ScriviLogRxTx(QStringLiteral("Calibration "), QString(testo).replace(Crlf, QStringLiteral(" ")));
    TaraAvviata = false;
    StatoTaratura = TaraStatoInattivo;
    Passo(nullptr);
    TestoNonRipristinato = testo;
    Messaggio(testo);
    Pulsanti(false, true);
    vista_.AttivaTimer(false);
    Mostra();
    MostraMessaggio(testo, TitoloApplicazione, MsgIcon::Critical);
    if (ObjComm)
        ObjComm->LoadWDogSend();
    return false;
}

// After a stop the ECU acknowledged: what it reads back now against the
// saved copies; the record goes only when they match.
void LogicaTaratura::ChiudiRecordSeRiavuto(bool blocco5, bool tabella)
{
    if (record_.isEmpty() || !ObjComm)
        return;
    if (!tabella || !InviaRichiestaLettura(*ObjComm, 3) || (blocco5 && !InviaRichiestaLettura(*ObjComm, 5))
        || !CopieNellEcu(copie_, blocco5) || !cancello_.Continua(*ObjComm)) {
        ScriviLogRxTx(QStringLiteral("Calibration "),
                      QStringLiteral("own settings not confirmed, kept: ") + DescriviFileCopie(record_));
        DiciSullaPagina(TestoPropri(TestoProprio::TaraNonRiletta).arg(DescriviFileCopie(record_)));
        return;
    }
    QString errore;
    if (ChiudiRecord(record_, &errore)) {
        record_.clear();
        riavuta_ = true;
        return;
    }
    ScriviLogRxTx(QStringLiteral("Calibration "), errore);
    DiciSullaPagina(TestoPropri(TestoProprio::TaraRecordNonChiuso).arg(DescriviFileCopie(record_), errore));
}

void LogicaTaratura::DiciSullaPagina(const QString& testo)
{
    TestoNonRipristinato = testo;
    Messaggio(testo);
}

bool LogicaTaratura::OffriRecordAllAvvio()
{
    if (!ObjComm)
        return true;
    const QString matricola = MatricolaCollaudo(ObjComm->MemoDataCollaudo);
    for (const RecordInSospeso& r : RecordTaraturaPerEcu(matricola)) {
        if (r.stato != StatoCopie::Valide)
            continue;
        const std::optional<ProvaEcu> prova = ProvaRecordTaratura(*ObjComm, r);
        if (!prova)
            continue;
        const QString domanda =
            TestoPropri(TestoProprio::TaraRecordAllAvvio).arg(DataCopie(r.quando), DescriviFileCopie(r.percorso));
        ScriviLogRxTx(QStringLiteral("Calibration "), QString(domanda).replace(Crlf, QStringLiteral(" ")));
        // The answer holds for the ECU on the line as the question opened.
        SorveglianzaAttiva sorveglianza(*ObjComm);
        switch (MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Question, MsgButtons::YesNoCancel)) {
        case MsgResult::No:
            recordSuperati_ << r.percorso;
            return true;
        case MsgResult::Yes: {
            QString esito;
            if (ObjComm && !RichiestaUscita && RestituisciRecordTaratura(*ObjComm, r, *prova, &esito)) {
                // The page shows the table the ECU holds now, and its line.
                TabCorrezione = TabCorrezioneEcu;
                TabCorrezioneConosciuta.Adotta(TabCorrezioneEcu);
                NormalizzaTabellaCorrezione();
                vista_.PlottaLineaRifMod();
                vista_.PlottaMatricePuntiMod(false);
                vista_.AggiornaStatoPuntoMod();
            }
            if (!esito.isEmpty())
                DiciSullaPagina(esito);
            return false;
        }
        default:
            // Nothing written: the page says the settings stay kept.
            DiciSullaPagina(RipristinoTaraturaRifiutato(r));
            return false;
        }
    }
    return true;
}

void LogicaTaratura::ChiudiRecordSuperati()
{
    const QString nonChiusi =
        ChiudiRecordTaraturaSuperati(MatricolaCollaudo(copie_.datiCollaudo), recordSuperati_ + QStringList{record_});
    record_.clear();
    recordSuperati_.clear();
    if (nonChiusi.isEmpty())
        return;
    ScriviLogRxTx(QStringLiteral("Calibration "), QString(nonChiusi).replace(Crlf, QStringLiteral(" ")));
    TestoNonRipristinato = nonChiusi;
    MostraMessaggio(nonChiusi, TitoloApplicazione, MsgIcon::Warning);
}
