// The calibration's kept records at its start and at its accept: a record
// that may be this ECU's offered before a run, the records an accepted run
// supersedes closed, and what stays said on the page.

#include "core/CorrectionTable.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/LinkStateMachine.h"
#include "link/TrafficLog.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/LogicaTaratura.h"
#include "requests/CorrectionTableEcu.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

namespace {

const QString Crlf = QStringLiteral("\r\n");

} // namespace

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
        case MsgResult::Yes:
            if (ObjComm && !RichiestaUscita && RestituisciRecordTaratura(*ObjComm, r, *prova)) {
                // The page shows the table the ECU holds now, and its line.
                TabCorrezione = TabCorrezioneEcu;
                TabCorrezioneConosciuta.Adotta(TabCorrezioneEcu);
                NormalizzaTabellaCorrezione();
                vista_.PlottaLineaRifMod();
                vista_.PlottaMatricePuntiMod(false);
                vista_.AggiornaStatoPuntoMod();
            }
            return false;
        default:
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
