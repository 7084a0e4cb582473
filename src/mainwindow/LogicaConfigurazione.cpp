#include "mainwindow/LogicaConfigurazione.h"

#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/NumeroSistema.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

QString SogliaRitardoTempComm;
QString ListaRitardoTempComm;
QString ListaRitardoTempComm2;

namespace {

const QString SogliaRitardoDefault = QStringLiteral("40");
const QString ListaRitardoDefault = QStringLiteral("60|65|70|75|80|85|90|95|100|105|110|115|120");
const QString ListaRitardo2Default = QStringLiteral("20|25|30|35|40|45|50|55|60|65|70");

// a >= b, allowing for the last-digit error of a value that went through a
// scale factor (0.3 seconds comes back from the ECU as 12 x 0.025 =
// 0.30000000000000004, which must still match the item "0,3").
bool AlmenoUguale(double a, double b)
{
    return a >= b - 1e-9 * std::max(1.0, std::fabs(b));
}

bool Uguale(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// The value line of a key, when the key stands in the file and its value line
// is not the file's last line.
const QStringView* ValoreChiave(const QList<QStringView>& righe, const QString& chiave)
{
    const qsizetype i = righe.indexOf(chiave);
    if (i >= 0 && i + 1 < righe.size() - 1)
        return &righe[i + 1];
    return nullptr;
}

// Calls f on each "|"-separated part of a line (an empty line has none)
// until f gives false.
template <typename F>
void PerParte(QStringView riga, F&& f)
{
    if (riga.isEmpty())
        return;
    for (qsizetype da = 0;;) {
        const qsizetype fine = riga.indexOf(QLatin1Char('|'), da);
        if (fine < 0) {
            f(riga.sliced(da));
            return;
        }
        if (!f(riga.sliced(da, fine - da)))
            return;
        da = fine + 1;
    }
}

QStringList Parti(QStringView riga)
{
    QStringList voci;
    if (!riga.isEmpty())
        voci.reserve(riga.count(QLatin1Char('|')) + 1);
    PerParte(riga, [&voci](QStringView p) {
        voci.append(p.toString());
        return true;
    });
    return voci;
}

// The names of a type table, in its order.
template <typename Tabella>
QStringList Nomi(const Tabella& tabella)
{
    QStringList n;
    n.reserve(tabella.size());
    for (const auto& t : tabella)
        n.append(t.Nome);
    return n;
}

// The built-in lists, for a file that lacks its own. Made once for each
// decimal separator (their numbers are written in the system format) and
// handed out as shared copies, so that reading such a file makes no text per
// item.
struct ListePredefinite {
    QStringList rpm, temp, bar, ritardo, forza, sequenza;
};

const ListePredefinite& Predefinite()
{
    static ListePredefinite liste;
    static QChar separatore;
    if (!liste.rpm.isEmpty() && separatore == SeparatoreSistema())
        return liste;
    separatore = SeparatoreSistema();
    liste = ListePredefinite{};
    liste.rpm.reserve(15);
    liste.rpm << QStringLiteral("0");
    for (int v = 400; v <= 3000; v += 200)
        liste.rpm << QString::number(v);
    liste.temp.reserve(11);
    for (int v = 20; v <= 70; v += 5)
        liste.temp << QString::number(v);
    liste.bar.reserve(12);
    for (int k = 1; k <= 12; ++k)
        liste.bar << NumeroSistemaToString(k / 10.0);
    liste.ritardo.reserve(18);
    for (int k = 1; k <= 9; ++k)
        liste.ritardo << NumeroSistemaToString(k / 10.0);
    for (int k = 2; k <= 10; ++k)
        liste.ritardo << NumeroSistemaToString(k / 2.0);
    liste.forza = {QStringLiteral("0"),   QStringLiteral("30"),  QStringLiteral("60"),
                   QStringLiteral("90"),  QStringLiteral("120"), QStringLiteral("240"),
                   QStringLiteral("300"), QStringLiteral("420"), QStringLiteral("600")};
    liste.sequenza.reserve(13);
    for (int k = 0; k <= 12; ++k)
        liste.sequenza << NumeroSistemaToString(k / 2.0);
    return liste;
}

// Index of the first item with exactly this value; -1 when none.
int VoceUguale(const QStringList& voci, double x)
{
    for (int i = 0; i < voci.size(); ++i)
        if (const auto v = NumeroVoce(voci[i]); v && Uguale(*v, x))
            return i;
    return -1;
}

// The index when it is one of the list's items.
std::optional<int> SeNellaLista(const QStringList& voci, int i)
{
    if (i >= 0 && i < voci.size())
        return i;
    return std::nullopt;
}

} // namespace

std::optional<double> NumeroVoce(const QString& testo)
{
    double v = 0;
    if (!StringaSistemaToDouble(testo, &v))
        return std::nullopt;
    return v;
}

int PrimaVoceAlmeno(const QStringList& voci, double x)
{
    for (int i = 0; i < voci.size(); ++i)
        if (const auto v = NumeroVoce(voci[i]); v && AlmenoUguale(*v, x))
            return i;
    return -1;
}

QStringList VociCilindri()
{
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
}

ListeConfigurazione LeggiListeConfigurazione(const RigheConfigurazione& file)
{
    ListeConfigurazione l;
    const bool esiste = file.esiste;
    const QList<QStringView>& righe = file.righe;
    bool errore = false;

    // A list from its key, or the built-in list (made only when it is used);
    // `voce` turns a part of the file's line into the item shown (false: the
    // part is bad and the list ends before it).
    auto lista = [&](QStringList& voci, const QString& chiave, auto predefinita, auto voce) {
        if (!esiste) {
            errore = true;
            return;
        }
        const QStringView* valore = ValoreChiave(righe, chiave);
        if (!valore) {
            voci = predefinita();
            return;
        }
        voci.clear();
        if (!valore->isEmpty())
            voci.reserve(valore->count(QLatin1Char('|')) + 1);
        PerParte(*valore, [&](QStringView parte) {
            QString v;
            if (!voce(parte, v)) {
                errore = true;
                return false;
            }
            voci.append(std::move(v));
            return true;
        });
    };
    auto testo = [](QStringView p, QString& v) {
        v = p.toString();
        return true;
    };
    auto decimi = [](QStringView p, QString& v) {
        v = NumeroSistemaToString(StringaToDouble(p) / 10);
        return true;
    };
    auto decimiSistema = [](QStringView p, QString& v) {
        double x = 0;
        if (!VistaSistemaToDouble(p, &x))
            return false;
        v = NumeroSistemaToString(x / 10);
        return true;
    };
    auto globale = [&](QString& g, const QString& chiave, const QString& predefinito) {
        if (!esiste) {
            errore = true;
            return;
        }
        const QStringView* valore = ValoreChiave(righe, chiave);
        g = valore ? valore->toString() : predefinito;
    };

    lista(l.SwtchRpm, QStringLiteral("[RPM DI COMM.]"), [] { return Predefinite().rpm; }, testo);

    lista(l.SwtchTemp, QStringLiteral("[TEMP. DI COMM.]"), [] { return Predefinite().temp; }, testo);

    globale(SogliaRitardoTempComm, QStringLiteral("[SOGLIA RITARDO TEMP. DI COMM.]"), SogliaRitardoDefault);
    globale(ListaRitardoTempComm, QStringLiteral("[RITARDO TEMP. DI COMM.]"), ListaRitardoDefault);
    globale(ListaRitardoTempComm2, QStringLiteral("[RITARDO TEMP. DI COMM. TAB.2]"), ListaRitardo2Default);

    lista(l.SwtchBar, QStringLiteral("[PRESSIONI DI FINE GAS]"), [] { return Predefinite().bar; }, decimi);

    lista(l.SwtchDelayPress, QStringLiteral("[RITARDO DI FINE GAS]"), [] { return Predefinite().ritardo; }, decimi);

    l.EmptyGas = {MsgOpzione0, MsgEmptyGas1};
    l.SwtchCilindri = VociCilindri();
    l.SwtchBobine = l.SwtchCilindri;

    lista(l.SwtchForce, QStringLiteral("[FORZA COMM.]"), [] { return Predefinite().forza; }, testo);

    if (!TabTipoLambda.isEmpty() && TabTipoLambda[0].Nome != QLatin1String("NULL"))
        l.SwtchLambdaType = Nomi(TabTipoLambda);
    else
        l.SwtchLambdaType = {MsgOpzione0, QStringLiteral("0..0,8"), QStringLiteral("0..5 Direct"),
                             QStringLiteral("0..5 Inverted"), QStringLiteral("0,8..1,6")};
    l.TpyInj = Nomi(TabTipoInj);
    l.TpyGLS = Nomi(TabLevelGasType);

    lista(l.SwtchSeq, QStringLiteral("[SEQUENZA COMMUTAZIONE]"), [] { return Predefinite().sequenza; },
          decimiSistema);

    // A file that cannot be taken (missing among them) is said once with
    // why; a bad value of a file read is said naming it.
    if (!esiste)
        SegnalaConfigScale(QStringLiteral("RiempiCmbSwtch_Err"), QStringLiteral("Config error"), file, true);
    else if (errore)
        VisualizzaErrore(QStringLiteral("RiempiCmbSwtch_Err"), TestoInConfigScale(QStringLiteral("Config error")));
    return l;
}

VociScelte VociRitardo(const QString& temperatura, double ritardo)
{
    const QString& fonte = QString::compare(temperatura, SogliaRitardoTempComm, Qt::CaseSensitive) <= 0
                               ? ListaRitardoTempComm
                               : ListaRitardoTempComm2;
    VociScelte r;
    r.voci = Parti(fonte);
    r.scelta = int(r.voci.size()) - 1;
    for (int i = 0; i < r.voci.size(); ++i) {
        const auto v = NumeroVoce(r.voci[i]);
        if (!v || AlmenoUguale(*v, ritardo)) {
            r.scelta = i;
            break;
        }
    }
    return r;
}

VociScelte BandeRpm(std::int32_t giriMin)
{
    VociScelte r;
    r.voci.reserve(SoglieMappingMin.size());
    for (int i = 0; i < SoglieMappingMin.size(); ++i) {
        // Written in place, one text an item: "min - max", each number of
        // at most 11 characters.
        char testo[32];
        char* p = std::to_chars(testo, testo + 11, SoglieMappingMin[i]).ptr;
        std::memcpy(p, " - ", 3);
        p = std::to_chars(p + 3, p + 14, i < SoglieMappingMax.size() ? SoglieMappingMax[i] : 0).ptr;
        r.voci.append(QString::fromLatin1(testo, p - testo));
    }
    r.scelta = IndiceBandaRpm(giriMin);
    return r;
}

int IndiceBandaRpm(std::int32_t giriMin)
{
    int scelta = -1;
    for (int i = 0; i < SoglieMappingMax.size() && i < SoglieMappingMin.size(); ++i)
        if (giriMin >= SoglieMappingMin[i])
            scelta = i;
    return scelta;
}

int BandaMostrata(const BloccoParametri5& b5, const BloccoParametri5& daScrivere)
{
    // Run after every scheduler run: no item texts are made here.
    const bool minimo = daScrivere.GiriMappaturaMin != NessunaModificaLong;
    const bool massimo = daScrivere.GiriMappaturaMax != NessunaModificaLong;
    const int32_t giriMin = minimo ? daScrivere.GiriMappaturaMin : b5.GiriMappaturaMin;
    const int32_t giriMax = massimo ? daScrivere.GiriMappaturaMax : b5.GiriMappaturaMax;
    const int n = int(std::min(SoglieMappingMin.size(), SoglieMappingMax.size()));
    if (minimo || massimo)
        for (int i = 0; i < n; ++i)
            if (SoglieMappingMin[i] == giriMin && SoglieMappingMax[i] == giriMax)
                return i;
    return IndiceBandaRpm(giriMin);
}

ScelteConfigurazione ScelteDaBlocchi(const ListeConfigurazione& l, const BloccoParametri3& b3,
                                     const BloccoParametri5& b5)
{
    ScelteConfigurazione s;
    // A value no item reaches leaves the list's choice as it is.
    auto almeno = [](const QStringList& voci, double x) -> std::optional<int> {
        const int i = PrimaVoceAlmeno(voci, x);
        if (i >= 0)
            return i;
        return std::nullopt;
    };

    s.SwtchTemp = almeno(l.SwtchTemp, b3.SwtchTemp);
    s.SwtchRpm = b3.SwtchRpm == 65535 ? std::optional<int>(0) : almeno(l.SwtchRpm, b3.SwtchRpm);
    s.SwtchCilindri = VoceUguale(l.SwtchCilindri, b3.Cilindri);
    s.SwtchBobine = PrimaVoceAlmeno(l.SwtchBobine, b3.Bobine);

    for (int r = 0; r < TabTipoInj.size(); ++r)
        if (TabTipoInj[r].Id == b3.TpyInj) {
            s.TpyInj = r < l.TpyInj.size() ? r : -1;
            break;
        }

    s.TpyGLS = SeNellaLista(l.TpyGLS, IndiceLevelGasType(b3.TpyGLS));
    s.SwtchLambdaType = SeNellaLista(l.SwtchLambdaType, IndiceTipoLambda(b3.LambdaType));
    if (s.SwtchLambdaType)
        if (const TipoLambda* t = RigaTipoLambda(b3.LambdaType))
            s.KLambda = t->KLambda;

    s.SwtchBar = almeno(l.SwtchBar, b3.SwtchBar / 1000);
    s.SwtchDelayPress = almeno(l.SwtchDelayPress, b3.SwtchDelayPress);
    s.SwtchForce = almeno(l.SwtchForce, b3.SwtchForce);
    s.EmptyGas = b3.EmptyGas != 0 ? 1 : 0;
    s.SwtchSeq = PrimaVoceAlmeno(l.SwtchSeq, b5.SwtchSeq * 25.0 / 1000.0);
    return s;
}
