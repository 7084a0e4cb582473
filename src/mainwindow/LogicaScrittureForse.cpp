// What the program says of writes that went out without the ECU's answer:
// each is named as perhaps written, with the car it went to, never as not
// written (core/ScrittureForse.h); and a correction table cut short in a car
// is that car's to get back: when that car is on the line again its table is
// written whole again from the values it was cut from, and that is said.

#include "mainwindow/LogicaPrincipale.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScrittureForse.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/ConfigCommands.h"
#include "requests/ConfigFilesEcu.h"
#include "requests/CorrectionTableEcu.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr unsigned BitBlocchi[] = {ScritturaPendente::Blocco3, ScritturaPendente::Blocco5, ScritturaPendente::Blocco2};

int IdBlocco(unsigned bit)
{
    return bit == ScritturaPendente::Blocco3 ? 3 : bit == ScritturaPendente::Blocco5 ? 5 : 2;
}

QString Forse(const QString& cosa) { return TestoPropri(TestoProprio::AggPresoForse).arg(cosa); }

} // namespace

QString PartiTabellaPrese(int prese, bool forse)
{
    QStringList l;
    if (prese > 0)
        l << TestoPropri(TestoProprio::AggPresoTabellaParti).arg(prese);
    if (forse)
        l << Forse(TestoPropri(TestoProprio::AggPresoTabellaParte).arg(prese + 1));
    return l.join(QStringLiteral(", "));
}

QString NomiScrittureForse(unsigned scritture, const QMap<int, QStringList>& campi,
                           const std::optional<TabellaInParte>& tabella)
{
    QStringList l;
    for (unsigned bit : BitBlocchi)
        if (scritture & bit)
            l << Forse(NomiScritture(bit, {{IdBlocco(bit), campi.value(IdBlocco(bit))}}));
    if (scritture & ScritturaPendente::CancPunti)
        l << Forse(NomiScritture(ScritturaPendente::CancPunti));
    if (tabella)
        l << PartiTabellaPrese(tabella->prese, tabella->forse);
    return l.join(QStringLiteral("; "));
}

QString NomiScrittureConfigurazione(const ScrittureConfigurazione& s)
{
    QStringList l;
    if (s.scritte != 0)
        l << NomiScritture(s.scritte);
    const bool tabellaForse = s.forse == ScritturaPendente::Tabella;
    if (!(s.scritte & ScritturaPendente::Tabella) && (s.partiTabella > 0 || tabellaForse))
        l << PartiTabellaPrese(s.partiTabella, tabellaForse);
    if (s.forse != 0 && !tabellaForse)
        l << Forse(NomiScritture(s.forse));
    return l.join(QStringLiteral(", "));
}

QStringList TestiScartate(TestoProprio testo, unsigned scartate, QMap<int, QStringList> campi,
                          const QString& configurazione, const ScritteForseScartate& forse,
                          const ScrittureConfigurazione& scritteConfigurazione,
                          const std::function<QString(quint64)>& descriviEcu)
{
    // What went out to the car before without its answer leaves the list of
    // what was not written: it is named apart, as perhaps written into it.
    const unsigned inviate = forse.scritture & scartate;
    for (unsigned bit : BitBlocchi) {
        if (!(inviate & bit))
            continue;
        const int id = IdBlocco(bit);
        QStringList resto = campi.value(id);
        for (const QString& c : forse.campi.value(id))
            resto.removeAll(c);
        if (resto.isEmpty() && !forse.campi.value(id).isEmpty()) {
            scartate &= ~bit;
            campi.remove(id);
        } else {
            campi[id] = resto;
        }
    }
    scartate &= ~(inviate & (ScritturaPendente::CancPunti | ScritturaPendente::Tabella));
    QStringList elenco;
    if (inviate != 0)
        elenco << NomiScrittureForse(inviate, forse.campi,
                                     inviate & ScritturaPendente::Tabella ? forse.tabella : std::nullopt);
    quint64 ecu = forse.ecu;
    if ((scartate & ScritturaPendente::Configurazione) && scritteConfigurazione.Inviata()) {
        scartate &= ~ScritturaPendente::Configurazione;
        elenco << TestoPropri(TestoProprio::ConfigurazioneInParte)
                      .arg(QFileInfo(configurazione).fileName(), NomiScrittureConfigurazione(scritteConfigurazione));
        if (ecu == 0)
            ecu = scritteConfigurazione.ecu;
    }
    QStringList righe;
    if (scartate != 0)
        righe << TestoPropri(testo).arg(NomiScritture(scartate, campi, configurazione));
    if (!elenco.isEmpty())
        righe << TestoPropri(TestoProprio::ScritteForseEcuPrima).arg(elenco.join(QStringLiteral("; ")), descriviEcu(ecu));
    return righe;
}

QString LogicaPrincipale::DescriviAuto(quint64 ecu) const
{
    const std::optional<ProvaEcu> prova = decisione_.ProvaDi(ecu);
    return DescriviEcu(prova ? prova->ritratto : RitrattoEcu{});
}

QString LogicaPrincipale::TestoModificheScartate()
{
    const unsigned scartate = PrendiModificheScartate();
    const QMap<int, QStringList> campi = PrendiCampiScartati();
    const QString configurazione = PrendiConfigurazioneScartata();
    return TestiScartate(TestoProprio::ModificheNonDellaEcu, scartate, campi, configurazione,
                         PrendiScritteForseScartate(), PrendiScrittureConfigurazioneScartata(),
                         [this](quint64 ecu) { return DescriviAuto(ecu); })
        .join(QStringLiteral("\r\n\r\n"));
}

QString LogicaPrincipale::TestoForseInChiusura(unsigned& nonScritte) const
{
    // The car of the values: the close writes only into it.
    const quint64 ecu = EcuDeiValori;
    unsigned inviate = 0;
    QMap<int, QStringList> campi;
    for (unsigned bit : BitBlocchi) {
        if (!(nonScritte & bit))
            continue;
        // What it carried and still waits; the rest never went out.
        const int id = IdBlocco(bit);
        const QStringList forse = CampiForseInSospeso(id, ecu);
        if (forse.isEmpty())
            continue;
        inviate |= bit;
        campi[id] = forse;
        const QStringList inSospeso = CampiDaScrivereBlocco(id);
        if (std::all_of(inSospeso.begin(), inSospeso.end(), [&forse](const QString& c) { return forse.contains(c); }))
            nonScritte &= ~bit;
    }
    std::optional<TabellaInParte> tabella;
    if (nonScritte & ScritturaPendente::Tabella)
        tabella = TabellaInParteDi(ecu);
    if (inviate == 0 && !tabella)
        return {};
    if (tabella)
        nonScritte &= ~ScritturaPendente::Tabella;
    return TestoPropri(TestoProprio::ChiusuraForse).arg(NomiScrittureForse(inviate, campi, tabella), DescriviAuto(ecu));
}

void LogicaPrincipale::RendiInteraTabellaInParte()
{
    if (!ObjComm || RichiestaUscita || ::StatoTaratura != TaraStatoInattivo)
        return;
    // The car of the values with a write of its table still to go (an edit
    // of the line, a queued configuration): that write makes it whole.
    const bool scritturaInAttesa = RitardoScritturaTabCorr > 0 || !FileConfigInAttesa.isEmpty();
    // The cut tables of the car on the line (one car may have been cut under
    // several numbers): the newest is what it was being given last.
    std::optional<TabellaInParte> tagliata;
    for (const TabellaInParte& t : TabelleInParte()) {
        if (t.ecu == EcuDeiValori && scritturaInAttesa)
            return;
        if (decisione_.SullaLinea(t.ecu))
            tagliata = t;
    }
    if (!tagliata)
        return;
    for (const TabellaInParte& t : QList<TabellaInParte>(TabelleInParte()))
        if (t.ecu != tagliata->ecu && decisione_.SullaLinea(t.ecu))
            TabellaIntera(t.ecu);
    // It goes on under the number the car has now: a whole table written
    // into it from here on ends it.
    TabellaInParteRinumerata(tagliata->ecu, EcuDeiValori);
    tagliata->ecu = EcuDeiValori;
    // As read on this connection: a table whole, or written anew since, is
    // not the cut one any more.
    if (!AncoraInParte(*tagliata, TabCorrezioneEcu)) {
        TabellaIntera(tagliata->ecu);
        return;
    }
    const QString ecu = DescriviAuto(EcuDeiValori);
    const QString parti = PartiTabellaPrese(tagliata->prese, tagliata->forse);
    ScriviLogRxTx(QStringLiteral("TABLE "), QStringLiteral("the table of this ECU was cut short (") + parti
                                               + QStringLiteral("): written whole again"));
    bool intera = false;
    {
        RifiutoSenzaChiusura rifiuto(*ObjComm);
        intera = RestituisciTabellaCorrezione(*ObjComm, tagliata->tabella);
    }
    QString testo;
    if (intera) {
        TabellaIntera(tagliata->ecu);
        testo = TestoPropri(TestoProprio::TabellaInParteRifatta).arg(ecu, parti);
    } else if (!tagliata->detta) {
        TabellaInParteDetta(tagliata->ecu);
        testo = TestoPropri(TestoProprio::TabellaInParteNonRifatta).arg(ecu, parti);
    }
    if (testo.isEmpty())
        return;
    ScriviLogRxTx(QStringLiteral("TABLE "), QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    if (!RichiestaUscita)
        MostraMessaggio(testo, TitoloApplicazione, intera ? MsgIcon::Information : MsgIcon::Warning);
    if (ObjComm)
        ObjComm->LoadWDogSend();
}
