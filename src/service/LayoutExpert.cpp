/*
 * Turns the Expert layout file into property settings and applies them only after checking them.
 * The text is split into items, the items inside the Expert section are read as named blocks, and
 * each block is matched against a registry built from the controls' object names and "Indice"
 * properties. The settings are then projected onto the controls' current geometry without touching
 * any widget, so that the indispensable-control check and the caller's verifier can refuse the
 * whole file before ApplicaProprietaLayout changes anything. Numbers are decimal or &H hex, and
 * positions and sizes are twips turned into pixels.
 */
#include "service/LayoutExpert.h"

#include "service/WindowUtils.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

bool FineRiga(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
// White space around an item: what a value's trimming removes too, so that a
// quote after any of it opens a quoted item, as after a blank.
bool Blank(QChar c) { return c.isSpace() && !FineRiga(c); }

// Pixels of a twip value, when it fits the coordinates of a window.
std::optional<int> Pixel(const QString& valore, bool ancheNegativo)
{
    const std::optional<double> twip = NumeroLayout(valore);
    if (!twip)
        return std::nullopt;
    // Twips become whole pixels by rounding: at 15 twips per pixel, 1500 gives 100 and 1507 also
    // gives 100.
    const double px = std::nearbyint(*twip / TwipsPerPixel);
    // Sizes must fall in 0..32767 and positions in -32768..32767; anything else gives nothing, and
    // the control keeps its value.
    if (px > 32767.0 || px < (ancheNegativo ? -32768.0 : 0.0))
        return std::nullopt;
    return int(px);
}

// A colour value: 0xBBGGRR, or a system colour (top bit set). Negative
// numbers are the same 32 bits written as a signed value.
std::optional<quint32> Colore(const QString& valore)
{
    const std::optional<double> v = NumeroLayout(valore);
    // Only a whole number that fits 32 bits, either signed or unsigned, can be a colour.
    if (!v || *v != std::trunc(*v) || *v < -2147483648.0 || *v > 4294967295.0)
        return std::nullopt;
    // A negative value is read as its two's complement: -2147483643 becomes 0x80000005.
    const quint32 c = *v < 0 ? quint32(qint64(*v) + 4294967296LL) : quint32(*v);
    // With the top bit set only the low byte may be used, so 0x80000005 passes and 0xFFFFFFFF does
    // not; without it, anything above 0xFFFFFF is refused.
    if ((c & 0x80000000u) ? (c & 0x7FFFFF00u) != 0 : c > 0xFFFFFFu)
        return std::nullopt;
    return c;
}

void ImpostaColore(QWidget* w, quint32 colore, bool sfondo)
{
    QPalette p = w->palette();
    const QColor c = ColoreVb(colore, p);
    if (sfondo) {
        // The background goes to the window, base and button roles, so that labels, edits and
        // buttons all take it; auto-fill makes the widget paint its window colour.
        for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setColor(r, c);
        w->setAutoFillBackground(true);
    } else {
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(r, c);
    }
    w->setPalette(p);
}

} // namespace

QStringList VociLayout(const QString& t)
{
    QStringList voci;
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        // Only blanks are skipped, not line ends, so an empty line yields one empty item.
        while (i < n && Blank(t[i]))
            ++i;
        QString voce;
        if (i < n && t[i] == QLatin1Char('"')) {
            qsizetype j = i + 1;
            // A quoted item ends at its closing quote or at the end of the line, whichever comes
            // first; quotes cannot be escaped.
            while (j < n && t[j] != QLatin1Char('"') && !FineRiga(t[j]))
                ++j;
            voce = t.mid(i + 1, j - i - 1);
            i = j < n && t[j] == QLatin1Char('"') ? j + 1 : j;
            // Text between the closing quote and the comma is dropped: "ab"cd,x gives ab and x.
            while (i < n && t[i] != QLatin1Char(',') && !FineRiga(t[i]))
                ++i; // what follows the closing quote up to the separator
        } else {
            qsizetype j = i;
            while (j < n && t[j] != QLatin1Char(',') && !FineRiga(t[j]))
                ++j;
            qsizetype k = j;
            // Trailing blanks are trimmed from an unquoted item; leading ones were already
            // skipped.
            while (k > i && Blank(t[k - 1]))
                --k;
            voce = t.mid(i, k - i);
            i = j;
        }
        voci.append(voce);
        // A comma that ends the text opens no further item: "a," gives only a, while "a," followed
        // by a line end gives a and an empty item.
        if (i < n && t[i] == QLatin1Char(',')) {
            ++i;
        } else if (i < n) {
            // CR LF counts as one line end, so it yields no empty item between the two characters.
            if (t[i] == QLatin1Char('\r') && i + 1 < n && t[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
        }
    }
    return voci;
}

int TrovaControlloLayout(const QList<ControlloRegistro>& registro, const QString& nome, int indice)
{
    for (int k = 0; k < registro.size(); ++k) {
        const ControlloRegistro& c = registro[k];
        // A negative index on either side matches any control of that name, so the first one in
        // registry order wins.
        if (c.nome == nome && (indice < 0 || c.indice < 0 || c.indice == indice))
            return k;
    }
    return -1;
}

std::optional<double> NumeroLayout(const QString& valore)
{
    const QString v = valore.trimmed();
    if (v.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString cifre = v.mid(2);
        // At most eight hex digits, so an &H value never exceeds 0xFFFFFFFF; non-hex characters
        // make the conversion fail.
        if (cifre.isEmpty() || cifre.size() > 8)
            return std::nullopt;
        bool ok = false;
        const qulonglong x = cifre.toULongLong(&ok, 16);
        return ok ? std::optional<double>(double(x)) : std::nullopt;
    }
    bool ok = false;
    // The C locale always reads '.' as the decimal point, whatever the user's locale; infinities
    // and NaN are refused.
    const double x = QLocale::c().toDouble(v, &ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

std::optional<bool> VisibilitaLayout(const QString& valore)
{
    const QString v = valore.trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const std::optional<double> x = NumeroLayout(v))
        return *x != 0.0;
    return std::nullopt;
}

QList<ImpostazioneLayout> LeggiLayoutExpert(const QByteArray& contenuto, const QList<ControlloRegistro>& registro)
{
    static const QString Sezione = QStringLiteral("[Sessione pagina Expert]");
    static const QString FineSezione = QStringLiteral("[Fine pagina Expert]");
    static const QString Nome = QStringLiteral("[Name]");
    static const QString FineNome = QStringLiteral("[EndName]");
    static const struct { const char* marcatore; ProprietaLayout proprieta; } Proprieta[] = {
        {"[Visible]", ProprietaLayout::Visible},     {"[Width]", ProprietaLayout::Width},
        {"[Height]", ProprietaLayout::Height},       {"[Top]", ProprietaLayout::Top},
        {"[Left]", ProprietaLayout::Left},           {"[Alignment]", ProprietaLayout::Alignment},
        {"[BackColor]", ProprietaLayout::BackColor}, {"[ForeColor]", ProprietaLayout::ForeColor},
    };

    const QStringList voci = VociLayout(DaCp1252(contenuto));
    QList<ImpostazioneLayout> impostazioni;
    qsizetype i = 0;
    const qsizetype n = voci.size();
    bool inSezione = false;
    while (i < n) {
        const QString& voce = voci[i++];
        // Outside the section, items are skipped until one equals the section marker exactly,
        // after blank trimming and quote removal.
        if (!inSezione) {
            inSezione = voce == Sezione;
            continue;
        }
        if (voce == FineSezione) {
            inSezione = false;
            continue;
        }
        // Inside the section only [Name] opens a block; any other item is skipped.
        if (voce != Nome)
            continue;
        // The block's head is three items: name, an ignored item, index; for example
        // [Name],Text1,x,2 names Text1 with index 2.
        if (i + 3 > n)
            break; // the block's head runs past the end of the file
        const QString nome = voci[i];
        const std::optional<double> x = NumeroLayout(voci[i + 2]);
        i += 3;
        int indice = -1;
        // An index that is not a number, or is too large, stays -1 and so matches the first
        // control of the name; 2.6 rounds to 3.
        if (x && std::fabs(*x) < 2147483647.0)
            indice = int(std::nearbyint(*x));
        const int controllo = TrovaControlloLayout(registro, nome, indice);
        if (controllo < 0)
            continue; // the rest of the block is read as section items
        // Inside a matched block the section's end marker is not recognised; only [EndName] or the
        // end of the items closes the block.
        while (i < n) {
            const QString& v = voci[i++];
            if (v == FineNome)
                break;
            for (const auto& p : Proprieta) {
                if (v != QLatin1String(p.marcatore))
                    continue;
                // A marker's value is the next item, which is consumed even when empty; empty
                // values produce no setting.
                if (i < n) {
                    const QString valore = voci[i++].trimmed();
                    if (!valore.isEmpty())
                        impostazioni.append({controllo, p.proprieta, valore});
                }
                break;
            }
        }
    }
    return impostazioni;
}

bool ApplicaProprietaLayout(QWidget* w, ProprietaLayout proprieta, const QString& valore)
{
    if (!w)
        return false;
    switch (proprieta) {
    case ProprietaLayout::Visible: {
        const std::optional<bool> v = VisibilitaLayout(valore);
        if (!v)
            return false;
        w->setVisible(*v);
        return true;
    }
    case ProprietaLayout::Width:
    case ProprietaLayout::Height: {
        const std::optional<int> px = Pixel(valore, false);
        if (!px)
            return false;
        // Only one dimension changes; the other keeps its current value.
        if (proprieta == ProprietaLayout::Width)
            w->resize(*px, w->height());
        else
            w->resize(w->width(), *px);
        return true;
    }
    case ProprietaLayout::Top:
    case ProprietaLayout::Left: {
        const std::optional<int> px = Pixel(valore, true);
        if (!px)
            return false;
        if (proprieta == ProprietaLayout::Top)
            w->move(w->x(), *px);
        else
            w->move(*px, w->y());
        return true;
    }
    case ProprietaLayout::Alignment: {
        const std::optional<double> a = NumeroLayout(valore);
        // Alignment accepts exactly 0, 1 or 2; 1.5 or 3 leaves the control unchanged.
        if (!a || (*a != 0.0 && *a != 1.0 && *a != 2.0))
            return false;
        const Qt::Alignment orizzontale = *a == 0.0 ? Qt::AlignLeft : *a == 1.0 ? Qt::AlignRight : Qt::AlignHCenter;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // The vertical alignment is kept and only the horizontal part is replaced.
            l->setAlignment(orizzontale | (l->alignment() & Qt::AlignVertical_Mask));
            return true;
        }
        if (auto* t = qobject_cast<QLineEdit*>(w)) {
            t->setAlignment(orizzontale | (t->alignment() & Qt::AlignVertical_Mask));
            return true;
        }
        // A check box cannot be centred, so 2 returns false for it.
        if (auto* c = qobject_cast<QCheckBox*>(w); c && *a != 2.0) {
            // A check box has its box on the left (0) or on the right (1).
            c->setLayoutDirection(*a == 0.0 ? Qt::LeftToRight : Qt::RightToLeft);
            return true;
        }
        return false;
    }
    case ProprietaLayout::BackColor:
    case ProprietaLayout::ForeColor: {
        const std::optional<quint32> c = Colore(valore);
        if (!c)
            return false;
        ImpostaColore(w, *c, proprieta == ProprietaLayout::BackColor);
        return true;
    }
    }
    return false;
}

QList<PosizioneLayout> PosizioniDopoLayout(const QList<ImpostazioneLayout>& impostazioni,
                                           const QList<QWidget*>& controlli)
{
    QList<PosizioneLayout> posizioni;
    posizioni.reserve(controlli.size());
    // Projection starts from each control's current geometry, with its visibility unknown.
    for (const QWidget* w : controlli)
        posizioni.append({w->geometry(), std::nullopt});
    for (const ImpostazioneLayout& imp : impostazioni) {
        // A setting that points past the list is skipped, so the list and the registry must be in
        // the same order.
        if (imp.controllo < 0 || imp.controllo >= posizioni.size())
            continue;
        PosizioneLayout& p = posizioni[imp.controllo];
        QRect& r = p.geometria;
        // Later settings of the same property override earlier ones. Setting a width or height
        // keeps the top-left corner, and a move keeps the size; alignment and colours move
        // nothing.
        switch (imp.proprieta) {
        case ProprietaLayout::Visible:
            if (const std::optional<bool> v = VisibilitaLayout(imp.valore))
                p.visibile = *v;
            break;
        case ProprietaLayout::Width:
            if (const std::optional<int> px = Pixel(imp.valore, false))
                r.setWidth(*px);
            break;
        case ProprietaLayout::Height:
            if (const std::optional<int> px = Pixel(imp.valore, false))
                r.setHeight(*px);
            break;
        case ProprietaLayout::Top:
            if (const std::optional<int> px = Pixel(imp.valore, true))
                r.moveTop(*px);
            break;
        case ProprietaLayout::Left:
            if (const std::optional<int> px = Pixel(imp.valore, true))
                r.moveLeft(*px);
            break;
        default:
            break;
        }
    }
    return posizioni;
}

int ControlloNascostoDaLayout(const QList<ImpostazioneLayout>& impostazioni, const QList<QWidget*>& controlli,
                              const QList<ControlloIndispensabile>& indispensabili)
{
    const QList<PosizioneLayout> posizioni = PosizioniDopoLayout(impostazioni, controlli);
    for (const ControlloIndispensabile& ind : indispensabili) {
        const int k = int(controlli.indexOf(ind.controllo));
        // An indispensable control that is not in the list is not checked.
        if (k < 0)
            continue;
        const QRect& r = posizioni[k].geometria;
        // A control the file says nothing about counts as shown. Its area is in parent
        // coordinates: with an area of 0,0,200x100, a control moved to x 195 with width 20 crosses
        // the edge and is refused.
        if (!posizioni[k].visibile.value_or(true) || r.width() < MinimoIndispensabile
            || r.height() < MinimoIndispensabile || !ind.area.contains(r))
            return k;
    }
    return -1;
}

RifiutoLayout VerificaLivelloLayout(const QList<PosizioneLayout>& posizioni, const QList<QWidget*>& controlli,
                                    const LivelloLayout& livello, const QRect& disponibile)
{
    using M = MotivoRifiutoLayout;
    const auto rifiuto = [&](M motivo, int k, const QString& cornice = {}) {
        return RifiutoLayout{motivo, controlli[k]->objectName(), cornice, livello.livello, {}};
    };
    // The parent's position in controlli, or -1 when the parent is not in the list, as for a
    // control placed straight on the window.
    const auto padre = [&](int k) { return int(controlli.indexOf(controlli[k]->parentWidget())); };

    // The window: a frame that makes it larger than the screen is named.
    if (!disponibile.contains(livello.esterno)) {
        for (const int c : livello.cornici)
            if (!disponibile.contains(posizioni[c].geometria.translated(livello.origine)))
                return rifiuto(M::FuoriSchermo, c);
        return rifiuto(M::FuoriSchermo, livello.cornici.value(0));
    }

    // What the level shows: a control the file does not hide (or every
    // control), inside frames that are shown.
    QList<bool> mostrato(controlli.size(), false);
    for (int k = 0; k < controlli.size(); ++k) {
        const int p = padre(k);
        bool proprio = true;
        // When every control is shown the file is ignored; otherwise the file decides, and without
        // its word a control is shown unless the level hides it.
        if (!livello.tuttiVisibili)
            proprio = posizioni[k].visibile.value_or(!livello.nascosti.contains(k));
        // Controls come after their frames in the page's order.
        mostrato[k] = proprio && (p < 0 || (p < k && mostrato[p]));
    }
    // The level's frames first: a window they shrink strands what lies in it.
    QList<int> ordine = livello.cornici;
    // Frames are checked first, so a frame pushed out of the window is named before the controls
    // it strands.
    for (int k = 0; k < controlli.size(); ++k)
        if (!ordine.contains(k))
            ordine.append(k);
    for (const int k : ordine) {
        if (!mostrato[k])
            continue;
        const QRect& r = posizioni[k].geometria;
        const int p = padre(k);
        // Geometry is relative to the parent, so top-level controls are checked against the
        // window's inside and the others against their parent's projected size.
        const QRect area(QPoint(0, 0), p < 0 ? livello.finestra : posizioni[p].geometria.size());
        if (!area.contains(r))
            return p < 0 ? rifiuto(M::FuoriFinestra, k) : rifiuto(M::FuoriCornice, k, controlli[p]->objectName());
        if (r.width() < MinimoIndispensabile || r.height() < MinimoIndispensabile)
            return rifiuto(M::TroppoPiccolo, k);
    }

    // Each frame of the level shows at least one control that is not a frame.
    for (const int c : livello.cornici) {
        bool qualcuno = false;
        // Only a shown descendant that is not a group box counts. Since a child is shown only when
        // all its parents are, a hidden frame always fails here.
        for (int k = 0; k < controlli.size() && !qualcuno; ++k) {
            if (!mostrato[k] || qobject_cast<const QGroupBox*>(controlli[k]))
                continue;
            for (int p = padre(k); p >= 0 && !qualcuno; p = padre(p))
                qualcuno = p == c;
        }
        if (!qualcuno)
            return rifiuto(M::LivelloVuoto, c);
    }
    return {};
}

QString TestoRifiutoLayout(const RifiutoLayout& r, const QString& percorso)
{
    using M = MotivoRifiutoLayout;
    QString perche;
    switch (r.motivo) {
    // No refusal gives no text.
    case M::Nessuno: return {};
    case M::Sblocco:
        perche = TestoTradotto("it would put the control %1 out of sight, and the page could not be unlocked.")
                     .arg(r.controllo);
        break;
    case M::FuoriSchermo:
        perche = TestoTradotto("at level %1 it would put the control %2 outside the screen.").arg(r.livello).arg(r.controllo);
        break;
    case M::FuoriFinestra:
        perche = TestoTradotto("at level %1 it would put the control %2 outside the window.").arg(r.livello).arg(r.controllo);
        break;
    case M::FuoriCornice:
        perche = TestoTradotto("at level %1 it would put the control %2 outside its frame %3.")
                     .arg(r.livello)
                     .arg(r.controllo, r.cornice);
        break;
    case M::TroppoPiccolo:
        perche = TestoTradotto("at level %1 it would make the control %2 too small to be seen.")
                     .arg(r.livello)
                     .arg(r.controllo);
        break;
    case M::LivelloVuoto:
        perche = TestoTradotto("it would hide every control of level %1 (the frame %2).").arg(r.livello).arg(r.controllo);
        break;
    case M::File: perche = r.file.Motivo(); break;
    }
    return TestoTradotto("The layout file\r\n%1\r\nis not used: %2\r\nThe page keeps its own layout.")
        .arg(QDir::toNativeSeparators(percorso), perche);
}

QList<ControlloRegistro> RegistroLayout(const QList<QWidget*>& controlli)
{
    QList<ControlloRegistro> registro;
    registro.reserve(controlli.size());
    for (const QWidget* w : controlli) {
        // A control without the "Indice" property is registered with -1, outside any control
        // array.
        const QVariant indice = w->property("Indice");
        registro.append({w->objectName(), indice.isValid() ? indice.toInt() : -1});
    }
    return registro;
}

RifiutoLayout ApplicaLayoutExpert(const QByteArray& contenuto, const QList<QWidget*>& controlli,
                                  const QList<ControlloIndispensabile>& indispensabili, const VerificaLayout& verifica)
{
    // The file is read, the indispensable controls are checked, and then the verifier runs, all
    // before any widget is touched, so a refused file changes nothing.
    const QList<ImpostazioneLayout> impostazioni = LeggiLayoutExpert(contenuto, RegistroLayout(controlli));
    if (const int nascosto = ControlloNascostoDaLayout(impostazioni, controlli, indispensabili); nascosto >= 0)
        return {MotivoRifiutoLayout::Sblocco, controlli[nascosto]->objectName(), {}, 0, {}};
    if (verifica) {
        if (RifiutoLayout r = verifica(PosizioniDopoLayout(impostazioni, controlli)))
            return r;
    }
    for (const ImpostazioneLayout& imp : impostazioni)
        ApplicaProprietaLayout(controlli[imp.controllo], imp.proprieta, imp.valore);
    return {};
}

QString PercorsoLayoutExpert() { return PercorsoRoot(QStringLiteral("LNG/exp.cfg")); }

RifiutoLayout LayoutExpertDaFile(const QList<QWidget*>& controlli, const QList<ControlloIndispensabile>& indispensabili,
                                 const VerificaLayout& verifica)
{
    // A missing file leaves the page as designed; one that cannot be read
    // (a folder, a FIFO, longer than a layout can be) is refused with why.
    QByteArray contenuto;
    RifiutoLayout r;
    // A file that is only missing leaves the result without a reason, so no refusal is shown and
    // the page is unchanged.
    if (!LeggiFileLimitato(PercorsoLayoutExpert(), MassimoFileLayoutExpert, &contenuto, &r.file)) {
        if (!r.file.mancante())
            r.motivo = MotivoRifiutoLayout::File;
        return r;
    }
    return ApplicaLayoutExpert(contenuto, controlli, indispensabili, verifica);
}
