/*
 * Keeps, for parameter blocks 2, 3 and 5, a tracker of the form the ECU was last read to hold and
 * of the forms sent since, and drops a pending edit when a connection's first read finds none of
 * them. BloccoLettoDallaEcu asks ModificaBloccoInSospeso whether an edit is pending and passes
 * that to the tracker's Letto. On a mismatch, ScartaModificaBlocco records the edited field names
 * and clears the to-write copy, countdown and write flag. Dropped edits collect in
 * ModificheScartate, campiScartati and ConfigurazioneScartata until the Prendi functions take them
 * and clear them. NuovaConnessioneBlocchi must run before a connection's reads, or the first-read
 * rule is not applied.
 */
#include "core/BlocchiEcuConosciuti.h"

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

// Block 2 is compared with StessoBlocco2, so its counters and state bytes do not count as a
// change; blocks 3 and 5 use plain byte equality.
BloccoEcuConosciuto Blk2Conosciuto(StessoBlocco2);
BloccoEcuConosciuto Blk3Conosciuto(StessoBlocco);
BloccoEcuConosciuto Blk5Conosciuto(StessoBlocco);
unsigned ModificheScartate = 0;
QString ConfigurazioneScartata;

namespace {

// Field names per block id, each name at most once. Filled by AggiungiCampiScartati and emptied
// only by PrendiCampiScartati.
QMap<int, QStringList> campiScartati;

// The names of the fields that hold an edit; nomi gives each name with
// whether its field differs from its marker.
QStringList Diversi(std::initializer_list<std::pair<const char*, bool>> nomi)
{
    QStringList out;
    for (const auto& n : nomi)
        if (n.second)
            out << QString::fromLatin1(n.first);
    return out;
}

} // namespace

// A field holds an edit when it differs from the same field of the empty to-write copy, which
// serves as the "no change" marker.
QStringList CampiDaScrivere(const BloccoParametri2& r)
{
    const BloccoParametri2 v = DaScrivereVuoto2();
    return Diversi({
        {"RichiestaAlim", r.RichiestaAlim != v.RichiestaAlim},
        {"StatoAlim", r.StatoAlim != v.StatoAlim},
        {"StatoEcu", r.StatoEcu != v.StatoEcu},
        {"MinutiLavoro1", r.MinutiLavoro1 != v.MinutiLavoro1},
        {"MinutiLavoro2", r.MinutiLavoro2 != v.MinutiLavoro2},
        {"AbilCompRpm", r.AbilCompRpm != v.AbilCompRpm},
        {"AbilAcqVacum", r.AbilAcqVacum != v.AbilAcqVacum},
        {"CutOff", r.CutOff != v.CutOff},
    });
}

QStringList CampiDaScrivere(const BloccoParametri3& r)
{
    const BloccoParametri3 v = DaScrivereVuoto3();
    // SoglieLivello is compared over all elements but the last, so the last one, checked in the
    // entry below, is reported under its own name.
    return Diversi({
        {"Bobine", r.Bobine != v.Bobine},
        {"Cilindri", r.Cilindri != v.Cilindri},
        {"SwtchTemp", r.SwtchTemp != v.SwtchTemp},
        {"SwtchRpm", r.SwtchRpm != v.SwtchRpm},
        {"TpyInj", r.TpyInj != v.TpyInj},
        {"TypFuel", r.TypFuel != v.TypFuel},
        {"InjTempo1", r.InjTempo1 != v.InjTempo1},
        {"InjTempo2", r.InjTempo2 != v.InjTempo2},
        {"InjTempo3", r.InjTempo3 != v.InjTempo3},
        {"ModoInj", r.ModoInj != v.ModoInj},
        {"OffsetGasInj", r.OffsetGasInj != v.OffsetGasInj},
        {"TpyGLS", r.TpyGLS != v.TpyGLS},
        {"ByteRiservato", r.ByteRiservato != v.ByteRiservato},
        {"SoglieLivello", !std::equal(v.SoglieLivello.begin(), v.SoglieLivello.end() - 1, r.SoglieLivello.begin())},
        {"SoglieLivello[6]", r.SoglieLivello.back() != v.SoglieLivello.back()},
        {"PressVolRef", r.PressVolRef != v.PressVolRef},
        {"SwtchDelay", r.SwtchDelay != v.SwtchDelay},
        {"TempVolRef", r.TempVolRef != v.TempVolRef},
        {"SwtchForce", r.SwtchForce != v.SwtchForce},
        {"LambdaType", r.LambdaType != v.LambdaType},
        {"SwtchBar", r.SwtchBar != v.SwtchBar},
        {"SwtchDelayPress", r.SwtchDelayPress != v.SwtchDelayPress},
        {"SafetyCar", r.SafetyCar != v.SafetyCar},
        {"EmptyGas", r.EmptyGas != v.EmptyGas},
        {"MaxPower", r.MaxPower != v.MaxPower},
        {"MaxPowerSoh", r.MaxPowerSoh != v.MaxPowerSoh},
        {"TypSensTemp", r.TypSensTemp != v.TypSensTemp},
        {"TypSensMap", r.TypSensMap != v.TypSensMap},
        {"BadBit", r.BadBit != v.BadBit},
    });
}

QStringList CampiDaScrivere(const BloccoParametri5& r)
{
    const BloccoParametri5 v = DaScrivereVuoto5();
    return Diversi({
        {"notOsservaRpm", r.notOsservaRpm != v.notOsservaRpm},
        {"versoComm", r.versoComm != v.versoComm},
        {"SingleChComm", r.SingleChComm != v.SingleChComm},
        {"soh_Tfra_Comm", r.soh_Tfra_Comm != v.soh_Tfra_Comm},
        {"Soh_Ton_Comm", r.Soh_Ton_Comm != v.Soh_Ton_Comm},
        {"DefTimeSovra", r.DefTimeSovra != v.DefTimeSovra},
        {"ValuePreInj", r.ValuePreInj != v.ValuePreInj},
        {"TemperUnderPreInj", r.TemperUnderPreInj != v.TemperUnderPreInj},
        {"SwtchSeq", r.SwtchSeq != v.SwtchSeq},
        {"GiriMappaturaMax", r.GiriMappaturaMax != v.GiriMappaturaMax},
        {"GiriMappaturaMin", r.GiriMappaturaMin != v.GiriMappaturaMin},
        {"MinRpmAbil", r.MinRpmAbil != v.MinRpmAbil},
        {"RpmHight", r.RpmHight != v.RpmHight},
        {"RpmLow", r.RpmLow != v.RpmLow},
    });
}

QStringList CampiDaScrivereBlocco(int id)
{
    switch (id) {
    case 2: return CampiDaScrivere(Blk2DaScrivere);
    case 3: return CampiDaScrivere(Blk3DaScrivere);
    case 5: return CampiDaScrivere(Blk5DaScrivere);
    default: return {};
    }
}

// Swapping with an empty map hands over the contents and leaves the global empty in one step.
QMap<int, QStringList> PrendiCampiScartati()
{
    QMap<int, QStringList> m;
    m.swap(campiScartati);
    return m;
}

// letto_ going false makes Scrivibile false until Letto runs on this connection.
void BloccoEcuConosciuto::NuovaConnessione()
{
    letto_ = false;
    ereditata_ = false;
}

// With nothing read yet (nota_ empty), only the forms sent can match.
bool BloccoEcuConosciuto::Noto(const QByteArray& dati) const
{
    if (nota_ && uguali_(dati, *nota_))
        return true;
    return std::any_of(inviati_.begin(), inviati_.end(), [&](const QByteArray& f) { return uguali_(dati, f); });
}

// Only the first read after NuovaConnessione weighs the pending edit. Later reads, and reads with
// nothing pending, just record the form. Example: after a reconnection, with an edit pending, the
// ECU holds a form sent earlier. Noto is true, so scarta is false and ereditata_ is true, and the
// edit waits for LettureConcluse.
bool BloccoEcuConosciuto::Letto(const QByteArray& dati, bool pendente)
{
    bool scarta = false;
    if (!letto_) {
        letto_ = true;
        if (pendente) {
            scarta = !Noto(dati);
            ereditata_ = !scarta;
        }
    }
    // A read is what the ECU holds now, so it replaces the known form, and the earlier sends no
    // longer matter.
    nota_ = dati;
    inviati_.clear();
    return scarta;
}

void BloccoEcuConosciuto::Inviato(const QByteArray& dati)
{
    inviati_.removeAll(dati); // sent again: the newest once more
    // After removing a duplicate, a full list loses its oldest entry, so the list never exceeds
    // MaxInviati.
    if (inviati_.size() >= MaxInviati)
        inviati_.removeFirst();
    inviati_.append(dati);
}

bool StessoBlocco(const QByteArray& letto, const QByteArray& noto)
{
    // Example: a 10-byte read against a 12-byte known form compares the first 10 bytes. If either
    // is empty, n is 0 and the result is false.
    const qsizetype n = std::min(letto.size(), noto.size());
    return n > 0 && letto.left(n) == noto.left(n);
}

namespace {

// Block 2's payload: fuel asked for, fuel in use, RUN/SLAVE, two work
// counters (4 bytes each, low byte first), two switches, cut-off.
constexpr int Contatore1 = 3;
// Counter 1 takes bytes 3 to 6 and counter 2 bytes 7 to 10; the switches are bytes 11 and 12.
// Other bytes are not compared.
constexpr int Contatore2 = 7;
constexpr int Interruttori = 11;
constexpr int NumInterruttori = 2;

// Little-endian value: bytes 0x10 0x01 0x00 0x00 give 16 + 1·256 = 272. The double holds every
// 32-bit value exactly.
double Contatore(const QByteArray& b, int da)
{
    double v = 0.0;
    double peso = 1.0;
    for (int k = 0; k < 4; ++k, peso *= 256.0)
        v += double(uint8_t(b[da + k])) * peso;
    return v;
}

bool ContatoreAvanti(const QByteArray& letto, const QByteArray& noto, int da)
{
    const double d = Contatore(letto, da) - Contatore(noto, da);
    // A counter that went back, or forward by more than MinutiContatoriInAvanti, does not match. A
    // difference of 0 to 60 does.
    return d >= 0.0 && d <= MinutiContatoriInAvanti;
}

} // namespace

bool StessoBlocco2(const QByteArray& letto, const QByteArray& noto)
{
    // Either payload of the wrong length never matches, which also keeps the fixed offsets inside
    // the arrays.
    if (letto.size() != LunghezzaBlocco2 || noto.size() != LunghezzaBlocco2)
        return false;
    return letto.mid(Interruttori, NumInterruttori) == noto.mid(Interruttori, NumInterruttori)
           && ContatoreAvanti(letto, noto, Contatore1) && ContatoreAvanti(letto, noto, Contatore2);
}

BloccoEcuConosciuto* BloccoConosciuto(int id)
{
    switch (id) {
    case 2: return &Blk2Conosciuto;
    case 3: return &Blk3Conosciuto;
    case 5: return &Blk5Conosciuto;
    default: return nullptr;
    }
}

// Any one of the three signs counts. For any other id, nothing is pending.
bool ModificaBloccoInSospeso(int id)
{
    switch (id) {
    case 2:
        return RitardoScritturaBlk2 > 0 || RichiestaScritturaBlk2 || !(Blk2DaScrivere == DaScrivereVuoto2());
    case 3:
        return RitardoScritturaBlk3 > 0 || RichiestaScritturaBlk3 || !(Blk3DaScrivere == DaScrivereVuoto3());
    case 5:
        return RitardoScritturaBlk5 > 0 || RichiestaScritturaBlk5 || !(Blk5DaScrivere == DaScrivereVuoto5());
    default:
        return false;
    }
}

void DisarmaSenzaModifiche(int id)
{
    // Acts only when the copy equals the empty one, so an edit still held is never disarmed.
    const auto disarma = [](const auto& daScrivere, const auto& vuoto, double& ritardo, bool& scrittura) {
        if (!(daScrivere == vuoto))
            return;
        ritardo = 0;
        scrittura = false;
    };
    if (id == 2)
        disarma(Blk2DaScrivere, DaScrivereVuoto2(), RitardoScritturaBlk2, RichiestaScritturaBlk2);
    else if (id == 3 && ModoInjRichiesta == 0)
        disarma(Blk3DaScrivere, DaScrivereVuoto3(), RitardoScritturaBlk3, RichiestaScritturaBlk3);
    else if (id == 5)
        disarma(Blk5DaScrivere, DaScrivereVuoto5(), RitardoScritturaBlk5, RichiestaScritturaBlk5);
}

void NuovaConnessioneBlocchi()
{
    // BloccoConosciuto never returns nullptr for these ids.
    for (int id : {2, 3, 5})
        BloccoConosciuto(id)->NuovaConnessione();
}

void LettureConcluseBlocchi()
{
    for (int id : {2, 3, 5})
        BloccoConosciuto(id)->LettureConcluse();
}

void BloccoLettoDallaEcu(int id, const QByteArray& dati)
{
    BloccoEcuConosciuto* b = BloccoConosciuto(id);
    // Pending is checked before Letto clears the sent forms. Letto runs even with nothing pending,
    // so the read form is always recorded for a known id.
    if (!b || !b->Letto(dati, ModificaBloccoInSospeso(id)))
        return;
    ScartaModificaBlocco(id);
}

namespace {

// A zero bit marks an id that is not 2, 3 or 5; NotaModificaScartata uses it to ignore such ids.
unsigned BitBlocco(int id)
{
    switch (id) {
    case 2: return ScritturaPendente::Blocco2;
    case 3: return ScritturaPendente::Blocco3;
    case 5: return ScritturaPendente::Blocco5;
    default: return 0;
    }
}

void AggiungiCampiScartati(int id, const QStringList& campi)
{
    // operator[] creates the entry even when campi is empty.
    QStringList& tutti = campiScartati[id];
    for (const QString& c : campi)
        if (!tutti.contains(c))
            tutti << c;
}

} // namespace

void NotaModificaScartata(int id, const QStringList& campi)
{
    if (BitBlocco(id) == 0)
        return;
    AggiungiCampiScartati(id, campi);
    ModificheScartate |= BitBlocco(id);
}

QString PrendiConfigurazioneScartata()
{
    QString f;
    f.swap(ConfigurazioneScartata);
    return f;
}

void ScartaModificaBlocco(int id)
{
    if (!ModificaBloccoInSospeso(id))
        return;
    // The names are collected before AzzeraDaScrivere clears the copy; in the other order, the
    // list would come out empty.
    const auto scarta = [id](auto& daScrivere, double& ritardo, bool& scrittura, unsigned bit) {
        AggiungiCampiScartati(id, CampiDaScrivere(daScrivere));
        AzzeraDaScrivere(daScrivere);
        ritardo = 0;
        scrittura = false;
        ModificheScartate |= bit;
    };
    // Since ModificaBloccoInSospeso is false for any other id, the else branch is reached only for
    // block 5.
    if (id == 2)
        scarta(Blk2DaScrivere, RitardoScritturaBlk2, RichiestaScritturaBlk2, ScritturaPendente::Blocco2);
    else if (id == 3)
        scarta(Blk3DaScrivere, RitardoScritturaBlk3, RichiestaScritturaBlk3, ScritturaPendente::Blocco3);
    else
        scarta(Blk5DaScrivere, RitardoScritturaBlk5, RichiestaScritturaBlk5, ScritturaPendente::Blocco5);
}

void BloccoInviatoAllaEcu(int id, const QByteArray& dati)
{
    // Sends for ids other than 2, 3 and 5 are not tracked.
    if (BloccoEcuConosciuto* b = BloccoConosciuto(id))
        b->Inviato(dati);
}

unsigned PrendiModificheScartate()
{
    const unsigned m = ModificheScartate;
    ModificheScartate = 0;
    return m;
}
