/*
 * Keeps, in file-scope state, the writes that went out to a car without their reply and the
 * correction tables cut short in a car. NotaScritturaForse and ScritturaRisposta maintain a map
 * keyed by ScritturaPendente bit. NotaScritturaTabella, TabellaIntera and TabellaInParteRinumerata
 * maintain a list of cut tables with at most one entry per ECU number. When another car takes the
 * line, ScrittureForsePerAltraEcu gathers what concerns the dropped car into one record and
 * forgets its perhaps writes. PrendiScritteForseScartate hands that record over once and then
 * clears it.
 */
#include "core/ScrittureForse.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Records.h"
#include "core/Requests.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The number of chunks a whole table is written in: prese at or above it means the car took every
// part.
constexpr int PartiTabella = NumVociTabCorr / NumVociBloccoTabCorr;

QMap<unsigned, ScritturaForse> forse;
QList<TabellaInParte> tabelle;
// Only the latest non-empty gathering is kept: a second ScrittureForsePerAltraEcu with something
// to report overwrites one not yet taken.
ScritteForseScartate scartate;

QList<TabellaInParte>::iterator TabellaDi(quint64 ecu)
{
    return std::find_if(tabelle.begin(), tabelle.end(), [ecu](const TabellaInParte& t) { return t.ecu == ecu; });
}

unsigned BitDelBlocco(int id)
{
    // Any id other than 3 or 5 maps to Blocco2.
    return id == 3 ? ScritturaPendente::Blocco3 : id == 5 ? ScritturaPendente::Blocco5 : ScritturaPendente::Blocco2;
}

} // namespace

void NotaScritturaForse(unsigned scrittura, quint64 ecu, const QStringList& campi)
{
    // operator[] inserts an empty entry for a write not yet noted, so the field merge below starts
    // from nothing.
    ScritturaForse& f = forse[scrittura];
    if (f.ecu != ecu)
        f = {ecu, {}};
    for (const QString& c : campi)
        if (!f.campi.contains(c))
            f.campi << c;
}

// Removes the perhaps whatever car it went to.
void ScritturaRisposta(unsigned scrittura) { forse.remove(scrittura); }

std::optional<ScritturaForse> ScritturaForseDi(unsigned scrittura)
{
    const auto it = forse.constFind(scrittura);
    if (it == forse.constEnd())
        return std::nullopt;
    return *it;
}

QStringList CampiForseInSospeso(int id, quint64 ecu)
{
    // The filter below walks f->campi, so the result keeps the order the fields went out in, not
    // the order CampiDaScrivereBlocco gives.
    const auto f = ScritturaForseDi(BitDelBlocco(id));
    if (!f || f->ecu != ecu)
        return {};
    const QStringList inSospeso = CampiDaScrivereBlocco(id);
    QStringList campi;
    for (const QString& c : f->campi)
        if (inSospeso.contains(c))
            campi << c;
    return campi;
}

void NotaScritturaTabella(quint64 ecu, const TabellaCorrezione& tabella, int prese, bool forseParte)
{
    // A whole table reached the car, so any cut table noted for it is dropped rather than stored.
    if (prese >= PartiTabella) {
        TabellaIntera(ecu);
        return;
    }
    if (prese <= 0 && !forseParte)
        return; // nothing reached the car: what it held stands
    // One entry per ECU: a new cut replaces the old one in place and resets detta, so the failure
    // is reported again.
    auto it = TabellaDi(ecu);
    if (it == tabelle.end()) {
        tabelle.append({ecu, tabella, prese, forseParte, false});
        return;
    }
    // Cut again: made whole, the car gets this table.
    *it = {ecu, tabella, prese, forseParte, false};
}

void TabellaIntera(quint64 ecu)
{
    tabelle.erase(std::remove_if(tabelle.begin(), tabelle.end(), [ecu](const TabellaInParte& t) { return t.ecu == ecu; }),
                  tabelle.end());
}

const QList<TabellaInParte>& TabelleInParte() { return tabelle; }

std::optional<TabellaInParte> TabellaInParteDi(quint64 ecu)
{
    const auto it = TabellaDi(ecu);
    if (it == tabelle.end())
        return std::nullopt;
    return *it;
}

void TabellaInParteDetta(quint64 ecu)
{
    const auto it = TabellaDi(ecu);
    if (it != tabelle.end())
        it->detta = true;
}

// Any entry already under a is dropped first, so the list still holds one entry per ECU after the
// renumbering.
void TabellaInParteRinumerata(quint64 da, quint64 a)
{
    if (da == a)
        return;
    TabellaIntera(a);
    const auto it = TabellaDi(da);
    if (it != tabelle.end())
        it->ecu = a;
}

bool AncoraInParte(const TabellaInParte& t, const TabellaCorrezione& letta)
{
    const QByteArray l = TabellaInChunk(letta);
    const QByteArray r = TabellaInChunk(t.tabella);
    // Two bytes per entry: with 48 entries per chunk and prese 2, the first 192 bytes must match.
    // A read equal to the whole cut-from table, or with a differing prefix, gives false.
    const qsizetype prese = qsizetype(t.prese) * NumVociBloccoTabCorr * 2;
    return l != r && l.left(prese) == r.left(prese);
}

void ScrittureForsePerAltraEcu(quint64 ecu)
{
    ScritteForseScartate s;
    s.ecu = ecu;
    // For each block, perhaps fields are reported only while ModificaBloccoInSospeso says that
    // block still waits.
    for (int id : {3, 5, 2}) {
        if (!ModificaBloccoInSospeso(id))
            continue;
        // Only what it carried and still waits is named as perhaps written.
        const QStringList campi = CampiForseInSospeso(id, ecu);
        if (campi.isEmpty())
            continue;
        s.scritture |= BitDelBlocco(id);
        s.campi[id] = campi;
    }
    // The clear is reported only while one of the two clear requests still stands.
    if (const auto f = ScritturaForseDi(ScritturaPendente::CancPunti);
        f && f->ecu == ecu && (RichiestaCancPuntiBnz || RichiestaCancPuntiGas))
        s.scritture |= ScritturaPendente::CancPunti;
    if (RitardoScritturaTabCorr > 0)
        if ((s.tabella = TabellaInParteDi(ecu)))
            s.scritture |= ScritturaPendente::Tabella;
    // The writes are dropped with what waited: none of them is perhaps any more.
    for (auto it = forse.begin(); it != forse.end();)
        it = it->ecu == ecu ? forse.erase(it) : std::next(it);
    // With nothing to report, an earlier record not yet taken stays as it was.
    if (s.scritture != 0)
        scartate = s;
}

ScritteForseScartate PrendiScritteForseScartate()
{
    ScritteForseScartate s;
    // The swap leaves scartate default-constructed, with no bits set, so a second call returns an
    // empty record.
    std::swap(s, scartate);
    return s;
}
