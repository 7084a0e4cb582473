/*
 * Fills the level sensor, injector and lambda sensor tables from the sections of the scale
 * configuration lines. Each reader hands a Lettore and a section prefix to PerOgniSezione. That
 * helper finds every key line and calls a lambda, which consumes the fixed sequence of value lines
 * after the key and fills one row. Lettore keeps only the first fault, which each reader shows in
 * one error box after the whole run. The lookups at the end scan the tables linearly and give the
 * first matching row.
 */
#include "core/TypeTables.h"

#include "core/ScaleSettings.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

QList<LevelGasType> TabLevelGasType;
// The injector table starts with one default row and the lambda table with its NULL row, so each
// has a row before any file is read.
QList<TipoInj> TabTipoInj{TipoInj{}};
QList<TipoLambda> TabTipoLambda{TipoLambda{QStringLiteral("NULL"), 0, 0.001, {}}};

namespace {

// Walks the lines of one reader run and keeps its first fault.
class Lettore {
public:
    explicit Lettore(const QList<QStringView>& righe) : righe_(righe) {}

    bool guasto() const { return presente_; }
    const ErroreEsecuzione& errore() const { return errore_; }

    // A later fault never replaces the first one.
    void segna(long numero, const QString& descrizione)
    {
        if (presente_)
            return;
        presente_ = true;
        errore_.numero = numero;
        errore_.descrizione = descrizione;
    }

    // Section number of a key line that starts with the prefix: -1 when the
    // line is not such a key, -2 when it is one with a bad number.
    static int numeroSezione(QStringView riga, QLatin1StringView prefisso)
    {
        if (!riga.startsWith(prefisso))
            return -1;
        if (riga.size() < 3)
            return -2;
        const char16_t d1 = riga[riga.size() - 3].unicode();
        const char16_t d2 = riga[riga.size() - 2].unicode();
        if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9')
            return -2;
        return (d1 - '0') * 10 + (d2 - '0');
    }

    // The next value line of the section at i; false at the end of the file.
    bool prossima(qsizetype& i, QStringView* riga)
    {
        // Moving i forward leaves the caller's index on the last line read, so the section loop
        // resumes after it. Running off the end records "Section cut short".
        ++i;
        if (i >= righe_.size()) {
            segna(ErrIndiceFuori, QStringLiteral("Section cut short"));
            return false;
        }
        *riga = righe_[i];
        return true;
    }

    // On failure the caller skips its assignment, so the field keeps its earlier value.
    bool intero(QStringView testo, long long minimo, long long massimo, long long* v)
    {
        if (LeggiIntero(testo, minimo, massimo, v))
            return true;
        if (!presente_) // only the first fault is kept: no text for a later one
            segna(ErrTipoNonValido, QStringLiteral("Not a whole number: \"%1\"").arg(TrimSpazi(testo)));
        return false;
    }

    bool sistema(QStringView testo, double* v)
    {
        if (VistaSistemaToDouble(TrimSpazi(testo), v))
            return true;
        if (!presente_)
            segna(ErrTipoNonValido, QStringLiteral("Not a number: \"%1\"").arg(TrimSpazi(testo)));
        return false;
    }

    qsizetype size() const { return righe_.size(); }
    QStringView operator[](qsizetype i) const { return righe_[i]; }

private:
    const QList<QStringView>& righe_;
    bool presente_ = false;
    ErroreEsecuzione errore_;
};

// The bounds of a signed 16-bit value, so the int16_t casts after a successful read never wrap.
constexpr long long kIntMin = -32768;
constexpr long long kIntMax = 32767;

// Runs sezione(nn, i) for every key line "<prefisso>NN]" of the file, i being
// the key line's index (the section moves it on to the last line it read);
// sezione returns false when the file ended inside the section. A scrambled
// line that did not decode and a key with a bad number are faults.
template <class Sezione>
void PerOgniSezione(Lettore& l, const RigheConfigurazione& file, QLatin1StringView prefisso, Sezione sezione)
{
    // An undecodable line is recorded as a fault, but the sections that did decode are still read.
    if (!file.ok)
        l.segna(ErrTipoNonValido, QStringLiteral("Unreadable scrambled line"));
    for (qsizetype i = 0; i < l.size(); ++i) {
        const int nn = Lettore::numeroSezione(l[i], prefisso);
        if (nn == -2 && !l.guasto())
            l.segna(ErrTipoNonValido, QStringLiteral("Bad section key ") + l[i].toString());
        if (nn < 0)
            continue;
        // False means the file ended inside a section, so there is nothing left to scan.
        if (!sezione(nn, i))
            break;
    }
}

} // namespace

void ImpostaTabLevelGasTypeIniziale()
{
    LevelGasType r;
    r.Soglie = {0, 204, 409, 618, 823, 1023};
    TabLevelGasType = {r};
}

void IniziaLevelGasType() { IniziaLevelGasType(LeggiFileConfigScale()); }

void IniziaLevelGasType(const RigheConfigurazione& file)
{
    // With no file the table is left as it stands and the problem goes through SegnalaConfigScale
    // instead of the error box.
    if (!file.esiste) {
        SegnalaConfigScale(QStringLiteral("IniziaLevelGasType_Err"), QStringLiteral("Config level sensor error"),
                           file, false);
        return;
    }
    Lettore l(file.righe);
    PerOgniSezione(l, file, QLatin1StringView("[GasLevel_"), [&](int nn, qsizetype& i) {
        // Rows are placed by section number: rows below nn that no section fills keep default or
        // earlier values.
        TabLevelGasType.resize(nn + 1);
        LevelGasType& r = TabLevelGasType[nn];
        QStringView riga;
        long long v = 0;
        double d = 0.0;
        if (!l.prossima(i, &riga))
            return false;
        r.Nome = TrimSpazi(riga).toString();
        if (!l.prossima(i, &riga))
            return false;
        if (l.intero(riga, kIntMin, kIntMax, &v))
            r.Id = std::int16_t(v);
        if (!l.prossima(i, &riga))
            return false;
        r.Misura = TrimSpazi(riga).toString();
        // Six thresholds, one per line; a line that fails keeps that threshold.
        for (int k = 0; k < 6; ++k) {
            if (!l.prossima(i, &riga))
                return false;
            if (l.intero(riga, kIntMin, kIntMax, &v))
                r.Soglie[k] = std::int16_t(v);
        }
        if (!l.prossima(i, &riga))
            return false;
        if (l.sistema(riga, &d))
            r.VoltFondoScala = d;
        if (!l.prossima(i, &riga))
            return false;
        if (l.intero(riga, 0, 255, &v))
            r.Invertito = std::uint8_t(v);
        return true;
    });
    if (l.guasto())
        VisualizzaErrore(QStringLiteral("IniziaLevelGasType_Err"),
                         TestoInConfigScale(QStringLiteral("Config level sensor error")), l.errore());
}

void IniziaTipoInj() { IniziaTipoInj(LeggiFileConfigScale()); }

void IniziaTipoInj(const RigheConfigurazione& file)
{
    if (!file.esiste) {
        // A file there but not to be taken (junk, empty) gives no type, as
        // one without sections.
        if (file.errore.presente() && !file.errore.mancante())
            TabTipoInj = {TipoInj{}};
        SegnalaConfigScale(QStringLiteral("IniziaTipoInj_Err"), QStringLiteral("Config injector type error"), file,
                           false);
        return;
    }
    TabTipoInj = {TipoInj{}};
    Lettore l(file.righe);
    PerOgniSezione(l, file, QLatin1StringView("[InjType_"), [&](int, qsizetype& i) {
        // A blank row is appended and the one before it is filled. The first section fills the
        // default row 0, each later one the previous spare, so rows follow file order from 0. The
        // trailing spare is removed after the loop.
        TabTipoInj.append(TipoInj{});
        TipoInj& r = TabTipoInj[TabTipoInj.size() - 2];
        QStringView riga;
        long long v = 0;
        double d = 0.0;
        if (!l.prossima(i, &riga))
            return false;
        if (l.intero(riga, kIntMin, kIntMax, &v))
            r.Id = std::int16_t(v);
        if (!l.prossima(i, &riga))
            return false;
        r.Nome = TrimSpazi(riga).toString();
        double* tempi[] = {&r.Tempo1, &r.Tempo3, &r.Tempo2}; // file order: 1, 3, 2
        for (double* t : tempi) {
            if (!l.prossima(i, &riga))
                return false;
            if (l.sistema(riga, &d))
                *t = d * K_Time_Pwm;
        }
        if (!l.prossima(i, &riga))
            return false;
        // Read without a fault check, so a bad line records no fault.
        r.Valore4 = StringaToDouble(riga);
        if (!l.prossima(i, &riga))
            return false;
        r.Valore5 = StringaToDouble(riga);
        if (!l.prossima(i, &riga))
            return false;
        r.Ricetta = TrimSpazi(riga).toString();
        return true;
    });
    if (TabTipoInj.size() >= 2)
        TabTipoInj.removeLast();
    if (l.guasto())
        VisualizzaErrore(QStringLiteral("IniziaTipoInj_Err"), TestoInConfigScale(QStringLiteral("Config injector type error")),
                         l.errore());
}

void IniziaTipoLambda(const QString& nomeNessunaSonda)
{
    IniziaTipoLambda(LeggiFileConfigScale(), nomeNessunaSonda);
}

void IniziaTipoLambda(const RigheConfigurazione& file, const QString& nomeNessunaSonda)
{
    // The lambda table is cut back to the NULL row before the file is checked, so a missing file
    // also leaves just that row.
    if (TabTipoLambda.isEmpty())
        TabTipoLambda.append(TipoLambda{});
    TabTipoLambda.resize(1);
    TabTipoLambda[0] = TipoLambda{QStringLiteral("NULL"), 0, 0.001, {}};

    if (!file.esiste) {
        SegnalaConfigScale(QStringLiteral("IniziaTipoLambda_Err"), QStringLiteral("Config lambda sensor error"), file,
                           false);
        return;
    }
    Lettore l(file.righe);
    PerOgniSezione(l, file, QLatin1StringView("[Lambda_"), [&](int nn, qsizetype& i) {
        TabTipoLambda.resize(nn + 1);
        TipoLambda& r = TabTipoLambda[nn];
        QStringView riga;
        long long v = 0;
        if (!l.prossima(i, &riga))
            return false;
        // Section 00 takes its name from the language text; its name line is still consumed.
        r.Nome = nn == 0 ? nomeNessunaSonda : TrimSpazi(riga).toString();
        if (!l.prossima(i, &riga))
            return false;
        if (l.intero(riga, kIntMin, kIntMax, &v))
            r.Id = std::int16_t(v);
        if (!l.prossima(i, &riga))
            return false;
        // The file gives thousandths: a line of 5 gives 0.005.
        r.KLambda = StringaToDouble(riga) / 1000.0;
        if (!l.prossima(i, &riga))
            return false;
        // The range line is "start|end". Without the bar a fault is recorded and Valori keeps what
        // it held.
        const QList<QStringView> estremi = riga.split(QLatin1Char('|'));
        double a = 0.0;
        double b = 0.0;
        if (estremi.size() < 2) {
            l.segna(ErrIndiceFuori, QStringLiteral("Range without \"|\": \"%1\"").arg(riga));
        } else if (l.sistema(estremi[0], &a) && l.sistema(estremi[1], &b)) {
            const float fa = Singolo(a / 1000.0);
            const float fb = Singolo(b / 1000.0);
            // Eleven evenly spaced points from start to end: ends of 0 and 1 give 0, 0.1, …, 1.
            // The last point is then set exactly to the end, so float rounding cannot shift it.
            for (int k = 0; k <= 10; ++k)
                r.Valori[k] = fa + (fb - fa) * float(k) / 10.0f;
            r.Valori[10] = fb;
        }
        return true;
    });
    if (l.guasto())
        VisualizzaErrore(QStringLiteral("IniziaTipoLambda_Err"),
                         TestoInConfigScale(QStringLiteral("Config lambda sensor error")), l.errore());
}

// First match wins when Ids repeat; -1 when none matches.
int IndiceLevelGasType(int id)
{
    for (int i = 0; i < TabLevelGasType.size(); ++i)
        if (TabLevelGasType[i].Id == id)
            return i;
    return -1;
}

int IndiceTipoLambda(int id)
{
    for (int i = 0; i < TabTipoLambda.size(); ++i)
        if (TabTipoLambda[i].Id == id)
            return i;
    return -1;
}

const LevelGasType* RigaLevelGasType(int indice)
{
    // The pointer points into the QList, so a later read that resizes or reassigns the table can
    // invalidate it.
    return indice >= 0 && indice < TabLevelGasType.size() ? &TabLevelGasType[indice] : nullptr;
}

const TipoInj* RigaTipoInj(int indice)
{
    return indice >= 0 && indice < TabTipoInj.size() ? &TabTipoInj[indice] : nullptr;
}

const TipoLambda* RigaTipoLambda(int indice)
{
    return indice >= 0 && indice < TabTipoLambda.size() ? &TabTipoLambda[indice] : nullptr;
}
