/*
 * Holds the scale settings with their defaults and reads them from ConfigScale.ini.
 * LeggiFileConfigScale loads the lines and rejects a file with no key line. LeggiConfigScale then
 * restores every default and walks the lines, matching each one against a table of key names whose
 * actions parse the line that follows. The first fault met is kept and shown in a single box at
 * the end.
 */
#include "core/ScaleSettings.h"

#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"


#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <limits>

// These initial values must match ImpostaDefaultConfigScale, which puts the same numbers back
// before each read.
double K_Time_Inj = 8.0 / 1000.0;
double K_Time_Pwm = 1.0;
double K_Lambda = 1.0 / 1000.0;
double K_Timer_Gen = 25.0 / 1000.0;
double K_VLevel_Sens = 4883.0 / 1000.0;
double K_Supply = 3360.0 / 100.0 / 1024.0;
double K_gm = 1.0;

QString PassWord00;
QString PassWord01;

double SommaTempoInj = 600.0 / 1000.0;
std::uint8_t AbilSommaTempoInj = 1;
QString Control_petrol_firmware;
QString SL_4Cil;
QString SL_6Cil;
QString SL_8Cil;

QList<std::int32_t> SoglieMappingMin{2200};
QList<std::int32_t> SoglieMappingMax{2700};
std::int32_t IndiceSogliaMapping = 0;

bool CkbeV_02_VISIBILE = false;
std::int32_t StepBadBit_us = 96;

void ImpostaDefaultConfigScale()
{
    K_Time_Inj = 8.0 / 1000.0;
    K_Time_Pwm = 1.0;
    K_Lambda = 1.0 / 1000.0;
    K_Timer_Gen = 25.0 / 1000.0;
    K_VLevel_Sens = 4883.0 / 1000.0;
    K_Supply = 3360.0 / 100.0 / 1024.0;
    K_gm = 1.0;
    PassWord00.clear();
    PassWord01.clear();
    SommaTempoInj = 600.0 / 1000.0;
    AbilSommaTempoInj = 1;
    Control_petrol_firmware.clear();
    SL_4Cil.clear();
    SL_6Cil.clear();
    SL_8Cil.clear();
    SoglieMappingMin = {2200};
    SoglieMappingMax = {2700};
    IndiceSogliaMapping = 0;
    CkbeV_02_VISIBILE = false;
    StepBadBit_us = 96;
}

namespace {

// The first fault of a run; the box shows only that one.
struct Guasto {
    bool presente = false;
    ErroreEsecuzione errore;
    void segna(long numero, const QString& descrizione)
    {
        if (presente)
            return;
        presente = true;
        errore.numero = numero;
        errore.descrizione = descrizione;
    }
};

// A scale factor: the value / 1000 when it reads as a number above 0.
void fattore(double& k, const QString& chiave, QStringView valore, Guasto& g)
{
    if (!IsStringaNumero(valore))
        return; // not a number: the default stays, as always
    // The file holds µs, mV or µV per count, so "8" under [K_Time_Inj_us] gives 0.008 ms. A value
    // of "0" or "-5" keeps the factor and records a fault.
    const double v = StringaToDouble(valore) / 1000.0;
    if (v > 0.0)
        k = v;
    else
        g.segna(ErrTipoNonValido, QStringLiteral("Invalid scale factor ") + chiave);
}

// "a,b|c,d|...": bands of whole numbers; false when any band is bad.
bool leggiBande(QStringView valore, QList<std::int32_t>& minimi, QList<std::int32_t>& massimi)
{
    const QStringView t = TrimSpazi(valore);
    if (t.isEmpty())
        return false;
    // For example, "2200,2700|3000,3500" gives minimi {2200, 3000} and massimi {2700, 3500}. Any
    // pieces after the second one in a band are not read.
    const QList<QStringView> bande = t.split(QLatin1Char('|'));
    // The outputs are cleared first, so on false they may hold the bands parsed before the bad
    // one. The caller reads into locals and copies them only on true.
    minimi.clear();
    massimi.clear();
    for (QStringView banda : bande) {
        const QList<QStringView> pezzi = banda.split(QLatin1Char(','));
        long long lo = 0;
        long long hi = 0;
        constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
        constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
        // A band with one piece, or a piece that is not a whole number in the int32 range, fails
        // the whole value.
        if (pezzi.size() < 2 || !LeggiIntero(pezzi[0], kMin, kMax, &lo) || !LeggiIntero(pezzi[1], kMin, kMax, &hi))
            return false;
        minimi.append(std::int32_t(lo));
        massimi.append(std::int32_t(hi));
    }
    return true;
}

} // namespace

QString PercorsoConfigScale() { return PercorsoRoot(QStringLiteral("LNG/ConfigScale.ini")); }

RigheConfigurazione LeggiFileConfigScale()
{
    const QString percorso = PercorsoConfigScale();
    RigheConfigurazione file = LeggiRigheConfigurazione(percorso, MassimoFileConfigScale);
    if (!file.esiste)
        return file;
    // A key line is a name in square brackets; a file without any is not
    // this file (junk, a text of another kind) and gives nothing to any
    // reader.
    const bool chiave = std::any_of(file.righe.cbegin(), file.righe.cend(), [](QStringView r) {
        // At least three characters are needed, so "[]" alone does not count as a key line.
        return r.size() >= 3 && r.startsWith(QLatin1Char('[')) && r.endsWith(QLatin1Char(']'));
    });
    // A file whose scrambled lines could not all be read is still returned, so that
    // LeggiConfigScale reports it.
    if (chiave || !file.ok) {
        FileLettoBene(percorso);
        return file;
    }
    RigheConfigurazione vuoto;
    // No lines at all, or a single empty line, counts as an empty file. Anything else without a
    // key line is reported as foreign content.
    vuoto.errore = file.righe.isEmpty() || (file.righe.size() == 1 && file.righe[0].isEmpty())
                       ? ErroreFile::Di(ErroreFile::Tipo::Vuoto)
                       : ErroreFile::DiContenuto("it holds no key line (a name in square brackets such as "
                                                 "[K_Time_Inj_us]): it is not a settings file of this program.");
    return vuoto;
}

bool SegnalaConfigScale(const QString& etichetta, const QString& testo, const RigheConfigurazione& file,
                        bool seManca)
{
    // There is nothing to report for a usable file, nor for a missing one unless the caller treats
    // absence as an error.
    if (file.esiste || (file.errore.mancante() && !seManca))
        return false;
    const QString percorso = PercorsoConfigScale();
    const ErroreFile e = file.errore.presente() ? file.errore : ErroreFile::Di(ErroreFile::Tipo::Mancante);
    // Returns false without showing a box when DaSegnalare declines this path and error.
    if (!DaSegnalare(percorso, e))
        return false;
    // The lambda copies the label, text, path and error, so it needs nothing from the caller once
    // it is built.
    Avvisa([=] {
        VisualizzaErrore(etichetta,
                         TestoFileNonUsato(percorso, e,
                                           TestoTradotto("The program uses its built-in settings instead; the "
                                                         "lists that come from this file stay empty."))
                             + QStringLiteral("\r\n\r\n") + testo,
                         ErroreEsecuzione{});
    });
    return true;
}

QString TestoInConfigScale(const QString& testo) { return TestoNelFile(PercorsoConfigScale(), testo); }

void LeggiConfigScale() { LeggiConfigScale(LeggiFileConfigScale()); }

void LeggiConfigScale(const RigheConfigurazione& file)
{
    // Defaults come first, so every key the file lacks keeps its default rather than a value from
    // an earlier read.
    ImpostaDefaultConfigScale();
    if (!file.esiste) {
        // seManca is false here: an absent file keeps the defaults without a box, but an empty or
        // foreign one is still reported.
        SegnalaConfigScale(QStringLiteral("LeggiConfigScale_Err"), QStringLiteral("Config scale error"), file, false);
        return;
    }
    Guasto guasto;
    if (!file.ok)
        guasto.segna(ErrTipoNonValido, QStringLiteral("Unreadable scrambled line"));
    const QList<QStringView>& righe = file.righe;

    using Azione = std::function<void(QStringView)>;
    struct Chiave {
        const char* nome;
        Azione applica;
    };
    const QString sStep = QStringLiteral("[StepBadBit_us]");
    // Each key name is compared with a whole line, case and brackets included. Its action receives
    // the next line as the value.
    const Chiave chiavi[] = {
        {"[K_Time_Inj_us]", [&](QStringView v) { fattore(K_Time_Inj, QStringLiteral("[K_Time_Inj_us]"), v, guasto); }},
        {"[K_Time_Pwm_us]", [&](QStringView v) { fattore(K_Time_Pwm, QStringLiteral("[K_Time_Pwm_us]"), v, guasto); }},
        {"[K_Lambda_mV]", [&](QStringView v) { fattore(K_Lambda, QStringLiteral("[K_Lambda_mV]"), v, guasto); }},
        {"[K_Timer_Gen_us]", [&](QStringView v) { fattore(K_Timer_Gen, QStringLiteral("[K_Timer_Gen_us]"), v, guasto); }},
        {"[K_VLevel_Sens_uV]", [&](QStringView v) { fattore(K_VLevel_Sens, QStringLiteral("[K_VLevel_Sens_uV]"), v, guasto); }},
        {"[PassWord00]", [&](QStringView v) { PassWord00 = v.toString(); }},
        {"[PassWord01]", [&](QStringView v) { PassWord01 = v.toString(); }},
        {"[SommaTempoInj_usec]",
         [&](QStringView v) {
             // The value is in µs, so "600" gives 0.6 ms. An empty or unreadable value keeps the
             // current one without recording a fault.
             double x = 0.0;
             if (!v.isEmpty() && VistaSistemaToDouble(TrimSpazi(v), &x))
                 SommaTempoInj = x / 1000.0;
         }},
        {"[Control_petrol_firmware]",
         [&](QStringView v) {
             // The value is left-padded with zeros and then cut to its last twelve characters:
             // "1234" gives "000000001234", and a longer text loses its leading characters.
             QString cifre = QStringLiteral("000000000000");
             cifre += TrimSpazi(v);
             Control_petrol_firmware = cifre.right(12);
         }},
        {"[SL_4Cil]", [&](QStringView v) { SL_4Cil = TrimSpazi(v).toString(); }},
        {"[SL_6Cil]", [&](QStringView v) { SL_6Cil = TrimSpazi(v).toString(); }},
        {"[SL_8Cil]", [&](QStringView v) { SL_8Cil = TrimSpazi(v).toString(); }},
        {"[SOGLIE MAPPING]",
         [&](QStringView v) {
             if (TrimSpazi(v).isEmpty())
                 return; // no bands: the ones there stay
             QList<std::int32_t> minimi;
             QList<std::int32_t> massimi;
             // Both lists are replaced together from one parse, which keeps their lengths equal
             // here.
             if (leggiBande(v, minimi, massimi)) {
                 SoglieMappingMin = minimi;
                 SoglieMappingMax = massimi;
             } else {
                 guasto.segna(ErrTipoNonValido, QStringLiteral("Invalid value of [SOGLIE MAPPING]"));
             }
         }},
        {"[CkbeV_02_VISIBILE]", [&](QStringView v) { CkbeV_02_VISIBILE = TrimSpazi(v) == QLatin1String("1"); }},
        {"[StepBadBit_us]",
         [&](QStringView v) {
             long long x = 0;
             if (LeggiIntero(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), &x))
                 StepBadBit_us = std::int32_t(x);
             else
                 guasto.segna(ErrTipoNonValido, QStringLiteral("Invalid value of [StepBadBit_us]"));
         }},
    };

    // The keys' texts, measured once; every key begins with '['.
    std::array<QLatin1StringView, std::size(chiavi)> nomi;
    for (size_t k = 0; k < nomi.size(); ++k)
        nomi[k] = QLatin1StringView(chiavi[k].nome);

    qsizetype i = 0;
    while (i < righe.size()) {
        const QStringView riga = righe[i];
        const Chiave* trovata = nullptr;
        if (riga.startsWith(QLatin1Char('[')))
            for (size_t k = 0; k < nomi.size(); ++k)
                if (riga == nomi[k]) {
                    trovata = &chiavi[k];
                    break;
                }
        // Lines that match no key are passed one at a time, so the value line of an unknown key is
        // simply examined next as a possible key.
        if (!trovata) {
            ++i;
            continue;
        }
        // A key on the last line has no value, so the fault is recorded and reading stops.
        if (i + 1 >= righe.size()) {
            guasto.segna(ErrIndiceFuori, QStringLiteral("No value after ") + QLatin1String(trovata->nome));
            break;
        }
        // For every key except [StepBadBit_us], the value line is then skipped, so a value that
        // spells a key name is not taken as a key. After "[StepBadBit_us]", "[SL_4Cil]", "X", the
        // second line is read both as the step value and as the [SL_4Cil] key, whose value is "X".
        trovata->applica(righe[i + 1]);
        // The value of the last key is looked at again as a possible key.
        i += (sStep == QLatin1String(trovata->nome)) ? 1 : 2;
    }

    if (guasto.presente) {
        const ErroreEsecuzione errore = guasto.errore;
        Avvisa([errore] {
            VisualizzaErrore(QStringLiteral("LeggiConfigScale_Err"), TestoInConfigScale(QStringLiteral("Config scale error")),
                             errore);
        });
    }
}
