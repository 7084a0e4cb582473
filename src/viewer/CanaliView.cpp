/*
 * Keeps the viewer's eight channels, seeded from the fixed table CanaliPredefiniti, whose index is
 * the channel number everywhere: in canali, in the settings file's block order and in the panel
 * rows. LeggiOsciConfig reads at most MassimoFileOsciConfig bytes and passes them to
 * LeggiOsciConfigDaTesto, which overwrites only the values that pass their checks. TestoOsciConfig
 * writes the same five-line blocks back in table order, so a saved file reads back whole.
 * RegolaAbilitazione, CommutaMostra and ResizeVisiblePicture each restore an enabled or drawn
 * channel when a change would leave none, and keep CanaleSelezionato in step.
 */
#include "viewer/CanaliView.h"

#include "util/Cp1252.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/NumeroSistema.h"
#include "util/TestiTradotti.h"

#include <cmath>

const std::array<DefinizioneCanale, NumCanaliView> CanaliPredefiniti = {{
    {"T Inj Gas", 3, 64, 1065, 0xFFFF00},
    {"T Inj Benz", 2, 64, 1650, 0x00FFFF},
    {"Vacuum", 6, 0.5, 2820, 0x0080FF},
    {"Press", 1, 0.5, 3405, 0x0000FF},
    {"Lambda", 7, 512, 4575, 0x00FF00},
    {"Rpm", 0, 0.25, 5745, 0xFF8080},
    {"Temp Inj", 5, 2, 6330, 0xFFFFFF},
    {"Temp Gas", 4, 8, 6630, 0xFF00FF},
}};

// The flags keep the Canale defaults (enabled and shown); the name is the key itself until
// InizializzaCanali supplies the real names.
CanaliView::CanaliView()
{
    for (int k = 0; k < NumCanaliView; ++k) {
        const auto& d = CanaliPredefiniti[size_t(k)];
        Canale& c = canali[size_t(k)];
        c.colore = d.colore;
        c.offset = d.offset;
        c.guadagno = d.guadagno;
        c.nome = QString::fromLatin1(d.chiave);
    }
}

namespace {

// A bare number line: the sign place (a blank unless negative), the number,
// a blank.
void aggiungiNumeroNudo(QString& t, double v)
{
    const QString n = NumeroSistemaToString(v);
    // A minus sign takes the sign place itself, so 0.25 becomes " 0,25 " with a comma separator
    // and -105 becomes "-105 ".
    if (!n.startsWith(QLatin1Char('-')))
        t += QLatin1Char(' ');
    t += n;
    t += QLatin1String(" \r\n");
}

// The channel whose key line "[name]" the line is; -1 for any other line.
int canaleDellaChiave(const QString& riga)
{
    // At least one character must sit between the brackets, and the name must equal a key exactly,
    // so a different case or extra blanks make it an unknown line.
    if (riga.size() < 3 || riga.front() != QLatin1Char('[') || riga.back() != QLatin1Char(']'))
        return -1;
    const QStringView nome = QStringView(riga).mid(1, riga.size() - 2);
    for (int c = 0; c < NumCanaliView; ++c)
        if (nome == QLatin1String(CanaliPredefiniti[size_t(c)].chiave))
            return c;
    return -1;
}

bool numero(const QString& riga, double* v)
{
    // Infinite and NaN results count as failures; *v is written only on success.
    double x = 0;
    if (!StringaSistemaToDouble(riga, &x) || !std::isfinite(x))
        return false;
    *v = x;
    return true;
}

} // namespace

bool CanaliView::LeggiOsciConfig(const QString& percorso, QString* errore, bool* mancante)
{
    if (mancante)
        *mancante = false;
    QByteArray testo;
    ErroreFile e;
    QString primo;
    bool chiavi = false;
    // Success needs both a clean parse and at least one channel key; a clean text with no key
    // falls through to the "holds no channel" message below.
    if (LeggiFileLimitato(percorso, MassimoFileOsciConfig, &testo, &e)) {
        if (LeggiOsciConfigDaTesto(testo, &primo, &chiavi) && chiavi)
            return true;
        // primo holds the parser's first problem; the values that passed their checks are already
        // stored in canali.
        if (!primo.isEmpty()) {
            // A value that cannot be read: the others were taken.
            if (errore)
                *errore = TestoNelFile(percorso, primo + QStringLiteral("\r\n")
                                                     + TestoTradotto("The values that cannot be read keep their "
                                                                     "defaults."));
            return false;
        }
        e = testo.trimmed().isEmpty() ? ErroreFile::Di(ErroreFile::Tipo::Vuoto)
                                      : ErroreFile::DiContenuto("it holds no channel (a line such as [T Inj Gas]).");
    } else if (e.mancante()) {
        if (mancante)
            *mancante = true;
        return true;
    }
    if (errore)
        *errore = TestoFileNonUsato(percorso, e, TestoTradotto("The channels keep their default settings."));
    return false;
}

bool CanaliView::LeggiOsciConfigDaTesto(const QByteArray& testo, QString* errore, bool* chiavi)
{
    if (chiavi)
        *chiavi = false;
    const QStringList righe = RigheTesto(testo, false);
    // The first problem only: later ones are not even put into words.
    QString primo;
    auto segnala = [&](const QString& riga, QLatin1String motivo, const QString& coda = QString()) {
        if (primo.isEmpty())
            primo = riga + motivo + coda;
    };
    for (qsizetype i = 0; i < righe.size(); ++i) {
        const QString& r = righe[i];
        if (QStringView(r).trimmed().isEmpty())
            continue;
        // ++i also steps over the one value line that belongs to each of these keys.
        if (r == QLatin1String("[LastPath]") || r == QLatin1String("[SecDiv]") || r == QLatin1String("[ChannelSel]")) {
            ++i;
            continue;
        }
        const int k = canaleDellaChiave(r);
        // Any other line outside a block is skipped without a report.
        if (k < 0)
            continue;
        if (chiavi)
            *chiavi = true;
        // When a key appears twice, the later block's values overwrite the earlier ones.
        Canale& c = canali[size_t(k)];
        // The four value lines; a block cut short (the file ends, or the
        // next key comes) reads what it has and the next block is read.
        int letti = 0;
        // letti counts the value lines taken; once the block is cut it is stored as -1 - letti, so
        // later calls stop at once and the count survives. Example: a key, two numbers, then the
        // next key: calls one and two succeed, the third meets the key and sets letti to -3, the
        // fourth returns false, and i then advances by 2 so the loop resumes on that key.
        auto valore = [&](double* v) {
            if (letti < 0)
                return false;
            const qsizetype j = i + 1 + letti;
            if (j >= righe.size() || canaleDellaChiave(righe[j]) >= 0) {
                segnala(r, QLatin1String(": block cut short"));
                letti = -1 - letti;
                return false;
            }
            // A line that is not a number still counts as taken, so the values after it keep their
            // places.
            ++letti;
            if (!numero(righe[j], v)) {
                segnala(r, QLatin1String(": not a number: "), righe[j]);
                return false;
            }
            return true;
        };
        double v = 0;
        if (valore(&v)) {
            if (v == 1 || v == 0)
                c.mostrato = v == 1;
            else
                segnala(r, QLatin1String(": shown flag not 0 or 1"));
        }
        if (valore(&v)) {
            if (v >= 0 && v <= 0xFFFFFF && v == std::floor(v))
                c.colore = uint32_t(v);
            else
                segnala(r, QLatin1String(": colour out of range"));
        }
        if (valore(&v)) {
            if (v >= OffsetMinimo && v <= OffsetMassimo)
                c.offset = v;
            else
                segnala(r, QLatin1String(": offset beyond the picture"));
        }
        if (valore(&v)) {
            if (v > 0 && v <= GuadagnoMassimoFile)
                c.guadagno = v;
            else
                segnala(r, QLatin1String(": gain out of range"));
        }
        i += letti >= 0 ? letti : -1 - letti;
    }
    if (!primo.isEmpty() && errore)
        *errore = primo;
    // The result is true even when no key was seen; LeggiOsciConfig checks *chiavi for that case.
    return primo.isEmpty();
}

QByteArray CanaliView::TestoOsciConfig() const
{
    QString t;
    t.reserve(640);
    for (int k = 0; k < NumCanaliView; ++k) {
        const Canale& c = canali[size_t(k)];
        t += QLatin1Char('[');
        t += QLatin1String(CanaliPredefiniti[size_t(k)].chiave);
        t += QLatin1String("]\r\n");
        t += QLatin1String(c.mostrato ? "1\r\n" : "0\r\n");
        aggiungiNumeroNudo(t, double(c.colore));
        aggiungiNumeroNudo(t, c.offset);
        aggiungiNumeroNudo(t, c.guadagno);
    }
    return ACp1252(t);
}

bool CanaliView::SalvaOsciConfig(const QString& percorso, QString* errore) const
{
    return ScriviFileSicuro(percorso, TestoOsciConfig(), errore);
}

void CanaliView::InizializzaCanali(const std::array<QString, NumCanaliView>& nomi)
{
    for (int k = 0; k < NumCanaliView; ++k) {
        canali[size_t(k)].abilitato = true;
        // Names are chosen by indiceNome, not by channel number: channel 0 (T Inj Gas) takes
        // nomi[3].
        canali[size_t(k)].nome = nomi[size_t(CanaliPredefiniti[size_t(k)].indiceNome)];
    }
    CanaleSelezionato = 0;
    CilindroSelezionato = 0;
}

void CanaliView::Reset()
{
    for (int k = 0; k < NumCanaliView; ++k) {
        canali[size_t(k)].offset = CanaliPredefiniti[size_t(k)].offset;
        canali[size_t(k)].guadagno = CanaliPredefiniti[size_t(k)].guadagno;
    }
}

bool CanaliView::RegolaAbilitazione()
{
    for (const Canale& c : canali)
        if (c.abilitato)
            return false;
    canali[0].abilitato = true;
    return true;
}

int CanaliView::PrimoDisegnabile() const
{
    for (int k = 0; k < NumCanaliView; ++k)
        if (disegnabile(k))
            return k;
    return -1;
}

bool CanaliView::CommutaMostra(int k)
{
    if (k < 0 || k >= NumCanaliView)
        return false;
    Canale& c = canali[size_t(k)];
    c.mostrato = !c.mostrato;
    // Drawn means enabled and shown. If k is disabled, the toggle changes nothing that is drawn;
    // when nothing was drawn before, k's flag is set and the selection stays.
    bool nessuno = PrimoDisegnabile() < 0;
    if (nessuno)
        c.mostrato = true;
    const int primo = PrimoDisegnabile();
    CanaleSelezionato = disegnabile(k) ? k : (primo >= 0 ? primo : CanaleSelezionato);
    return nessuno;
}

// The arithmetic is on integers: for 8 enabled rows, (6870 - 585 - 720) / 8 = 695, then / 15 = 46,
// times 15 gives 690; a single row gives 6195. A count below 1 is taken as 1, so there is no
// division by zero.
int AltezzaRigaPannello(int abilitati)
{
    if (abilitati < 1)
        abilitati = 1;
    return int((PannelloBasso - PannelloAlto - PannelloSpazio * abilitati) / abilitati / 15) * 15;
}

LayoutPannello ResizeVisiblePicture(CanaliView& c)
{
    LayoutPannello l;
    int n = 0;
    for (const Canale& ch : c.canali)
        n += ch.abilitato ? 1 : 0;
    l.altezzaRiga = AltezzaRigaPannello(n);
    int alto = PannelloAlto;
    int primoAbilitato = -1;
    for (int k = 0; k < NumCanaliView; ++k) {
        if (!c.canali[size_t(k)].abilitato) {
            l.alto[size_t(k)] = l.altoMostra[size_t(k)] = -1;
            continue;
        }
        if (primoAbilitato < 0)
            primoAbilitato = k;
        else
            alto += l.altezzaRiga + PannelloSpazio;
        l.alto[size_t(k)] = alto;
        // With 8 enabled rows of 690, the tops are 585, 1365, 2145 and so on. Each show picture
        // sits 435 below its top, and the cylinder list sits 15 above channel 0's show picture.
        l.altoMostra[size_t(k)] = alto + l.altezzaRiga - AltezzaPctMostra - 15;
        if (k == 0)
            l.altoCilindri = alto + l.altezzaRiga - AltezzaPctMostra - 30;
    }
    if (primoAbilitato >= 0) {
        if (!c.canali[size_t(c.CanaleSelezionato)].abilitato)
            c.CanaleSelezionato = primoAbilitato;
        if (c.PrimoDisegnabile() < 0)
            c.canali[size_t(primoAbilitato)].mostrato = true;
    }
    return l;
}
