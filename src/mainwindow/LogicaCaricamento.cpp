// The queued configuration's turn in the main scheduler (slot 1), and what
// its outcome says: a try cut short names what the ECU took and what not,
// and why; a load given up does the same; a load that waited (queued while
// no ECU answered, or cut short before) says when and into which ECU it was
// written.

#include "mainwindow/LogicaPrincipale.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/StatoProgramma.h"
#include "link/TrafficLog.h"
#include "requests/ConfigCommands.h"
#include "requests/ConfigFilesEcu.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QFileInfo>

#include <functional>

namespace {

// What the last try got into the ECU (what it acknowledged, and what went
// out without its answer as perhaps taken, with that ECU: ecu names it) and
// what not, and why, as the text t says it.
QString TestoScritture(TestoProprio t, const QString& file, const std::function<QString(quint64)>& ecu)
{
    const ScrittureConfigurazione& s = UltimeScrittureConfigurazione;
    QStringList non;
    if (s.nonScritte != 0)
        non << NomiScritture(s.nonScritte);
    if (s.nonSalvata)
        non << TestoPropri(TestoProprio::CaricamentoSalvataggio);
    const QString scritte = s.Inviata()
                                ? TestoPropri(TestoProprio::ScritteNellEcu).arg(NomiScrittureConfigurazione(s), ecu(s.ecu))
                                : TestoPropri(TestoProprio::CaricamentoNiente);
    const QString perche =
        TestoPropri(s.rifiutata ? TestoProprio::CaricamentoRifiutato : TestoProprio::CaricamentoSenzaRisposta);
    return TestoPropri(t).arg(QFileInfo(file).fileName(), perche, scritte, non.join(QStringLiteral(", ")));
}

QString Ora(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void Annota(const QString& testo)
{
    ScriviLogRxTx(QStringLiteral("CONFIG "), QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
}

void Di(const QString& testo, MsgIcon icona)
{
    Annota(testo);
    MostraMessaggio(testo, TitoloApplicazione, icona);
}

} // namespace

void LogicaPrincipale::ServiCaricamento()
{
    const ConfigurazioneInCoda coda = CodaConfigurazione();
    const auto apri = [this](const QString& file) { return vista_.ApriConfigurazione(file); };
    const auto descrivi = [this](quint64 ecu) { return DescriviAuto(ecu); };
    const auto abbandono = [&coda, &descrivi] {
        return TestoScritture(TestoProprio::CaricamentoAbbandonato, coda.file, descrivi);
    };
    switch (ServiConfigurazioneInAttesa(CaricamentoInCorso, apri, abbandono)) {
    case EsitoCodaConfigurazione::Caricata: {
        const QString ecu = decisione_.Valori() ? DescriviEcu(decisione_.Valori()->ritratto) : QString();
        const QString testo = TestoPropri(TestoProprio::CaricamentoScrittoDopo)
                                  .arg(QFileInfo(coda.file).fileName(), Ora(coda.quando),
                                       Ora(QDateTime::currentDateTime()), ecu);
        // Written at once into the car it was chosen on: nothing to tell.
        if (coda.attesa)
            Di(testo, MsgIcon::Information);
        else
            Annota(testo);
        break;
    }
    case EsitoCodaConfigurazione::DaRitentare: {
        // Said once for each file queued.
        const QString chiave = coda.file + QLatin1Char('|') + coda.quando.toString(Qt::ISODateWithMs);
        if (chiave != caricamentoInterrotto_) {
            caricamentoInterrotto_ = chiave;
            Di(TestoScritture(TestoProprio::CaricamentoInterrotto, coda.file, descrivi), MsgIcon::Warning);
        }
        break;
    }
    default:
        break;
    }
}
