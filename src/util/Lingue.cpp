/*
 * Keeps the language dictionary in memory and moves it to and from its file. Each language's
 * entries are a VociLingua: all texts joined in testo_, with inizi_ holding one more offset than
 * there are entries, so each edit shifts the offsets after the changed entry. LoadDizionario
 * checks the bytes with VerificaTestoDizionario before LeggiDizionario rebuilds Lingue and
 * NumLingue from them, then settles the current-language file, which IdLingua rereads on every
 * call. NuovaVoce and EliminaVoce change each language holding that row so that entry numbers stay
 * aligned, which VerificaDizionario checks. Read problems are queued through Avvisa rather than
 * shown at once.
 */
#include "util/Lingue.h"

#include "util/Cp1252.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/TestiTradotti.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cmath>

ClsLingue ObjLingue;

namespace {

// The dictionary's and the current-language file's reports: their own box,
// shown once the language of the program's texts is chosen.
void riporta(const QString& percorso, const ErroreFile& e, const char* invece)
{
    // The lambda captures copies of the path and the error because the box runs after this call
    // returns; invece is only a pointer, so the callers here pass string literals, and it is
    // translated when the box is shown.
    Avvisa([percorso, e, invece] {
        MostraMessaggio(TestoFileNonUsato(percorso, e, TestoTradotto(invece)), TestoTradotto("Dictionary error"),
                        MsgIcon::Critical, MsgButtons::Ok);
    });
}

bool esiste(const QString& path)
{
    // An empty path counts as missing without asking the file system; a directory at the path is
    // not a file either.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

QString VociLingua::at(qsizetype i) const
{
    const QStringView v = vista(i);
    if (v.isEmpty())
        return QString();
    if (v.size() == testo_.size())
        return testo_; // the only entry shares the language's string
    return v.toString();
}

void VociLingua::svuota(qsizetype voci, qsizetype caratteri)
{
    testo_.clear();
    testo_.reserve(caratteri);
    inizi_.clear();
    inizi_.reserve(size_t(voci) + 1);
    // The single offset 0 makes size() 0: there is always one more offset than entries, which
    // vista relies on when it reads p[1].
    inizi_.push_back(0);
}

void VociLingua::append(QStringView voce)
{
    testo_.append(voce);
    inizi_.push_back(testo_.size());
}

void VociLingua::appendCp1252(QByteArrayView voce)
{
    AggiungiDaCp1252(testo_, voce);
    inizi_.push_back(testo_.size());
}

void VociLingua::insert(qsizetype i, QStringView voce)
{
    const qsizetype da = inizi_[size_t(i)];
    testo_.insert(da, voce.data(), voce.size());
    // The new offset takes the old start, so after the shift below the new entry spans [da, da +
    // voce.size()). Example: "ab","c" (text "abc", offsets 0,2,3); insert(1,"xy") gives "abxyc"
    // with offsets 0,2,2,3, then 0,2,4,5. An i equal to size() appends.
    inizi_.insert(inizi_.begin() + i, da);
    for (size_t k = size_t(i) + 1; k < inizi_.size(); ++k)
        inizi_[k] += voce.size();
}

void VociLingua::replace(qsizetype i, QStringView voce)
{
    const qsizetype da = inizi_[size_t(i)];
    const qsizetype lunga = inizi_[size_t(i) + 1] - da;
    testo_.replace(da, lunga, voce.data(), voce.size());
    // Each offset after entry i moves by the change in length, which may be negative: replacing
    // "ab" by "x" moves them back by one.
    for (size_t k = size_t(i) + 1; k < inizi_.size(); ++k)
        inizi_[k] += voce.size() - lunga;
}

void VociLingua::removeAt(qsizetype i)
{
    const qsizetype da = inizi_[size_t(i)];
    const qsizetype lunga = inizi_[size_t(i) + 1] - da;
    testo_.remove(da, lunga);
    // The offset that ended entry i is dropped, so the next entry's start becomes its end: offsets
    // 0,2,4,5 removing entry 1 become 0,2,5, then 0,2,3.
    inizi_.erase(inizi_.begin() + i + 1);
    for (size_t k = size_t(i) + 1; k < inizi_.size(); ++k)
        inizi_[k] -= lunga;
}

void VociLingua::copia(const VociLingua& da, qsizetype primo, qsizetype quanti)
{
    // Copying from itself goes through a temporary, because testo_ and inizi_ are rebuilt while
    // they are still being read.
    if (&da == this) {
        VociLingua parte;
        parte.copia(da, primo, quanti);
        *this = std::move(parte);
        return;
    }
    // Both bounds are clamped to da's entries: with 3 entries in da, primo 2 and quanti 3, fine is
    // 3 and inizio 2, so one entry is copied and the resize below adds two empty ones starting at
    // the text's end.
    const qsizetype fine = std::min(primo + quanti, da.size());
    const qsizetype inizio = std::min(primo, fine);
    const qsizetype a = da.inizi_[size_t(inizio)];
    const qsizetype b = da.inizi_[size_t(fine)];
    testo_ = QStringView(da.testo_).sliced(a, b - a).toString();
    inizi_.clear();
    inizi_.reserve(size_t(quanti) + 2); // room for one more entry
    for (qsizetype k = inizio; k <= fine; ++k)
        inizi_.push_back(da.inizi_[size_t(k)] - a);
    inizi_.resize(size_t(quanti) + 1, testo_.size());
}

VociLingua& VociLingua::operator=(const QStringList& testi)
{
    // Counting the characters first lets svuota reserve the text once instead of growing it entry
    // by entry.
    qsizetype caratteri = 0;
    for (const QString& t : testi)
        caratteri += t.size();
    svuota(testi.size(), caratteri);
    for (const QString& t : testi)
        append(t);
    return *this;
}

VociLingua::operator QStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

bool operator==(const VociLingua& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (a.vista(i) != b[i])
            return false;
    return true;
}

ClsLingue::ClsLingue()
{
    // One empty record, so Lingue is not empty before a dictionary is read; NumLingue stays 0.
    Lingue.resize(1);
}

int ClsLingue::IdLingua() const
{
    QByteArray bytes;
    if (!LeggiFileLimitato(pathAttualeLingua_, MassimoFileLinguaCorrente, &bytes))
        return -1;
    return IdLinguaDaTesto(bytes);
}

int ClsLingue::IdLinguaDaTesto(const QByteArray& bytes)
{
    // Line by line: the number is nearly always on the first one.
    CursoreRighe righe(bytes, false);
    QByteArrayView riga;
    while (righe.prossima(&riga)) {
        bool ok = false;
        // Each line is trimmed and parsed as a number; the first finite one below 32768 in size is
        // rounded to the nearest integer, so "2.6" gives 3, while "40000" or a word is passed over
        // for the next line.
        const double v = DaCp1252(riga).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v) && std::fabs(v) < 32768.0)
            return static_cast<int>(std::nearbyint(v));
    }
    return -1;
}

void ClsLingue::setIdLingua(int NewVal)
{
    if (!esiste(pathAttualeLingua_))
        return;
    ScriviFileSicuro(pathAttualeLingua_, QByteArray::number(NewVal) + "\r\n");
}

QString ClsLingue::NomeLingua(int Id) const
{
    if (Id < 0 || Id >= static_cast<int>(Lingue.size()))
        return QString();
    const QString& n = Lingue[Id].Nome;
    // A name of "#" alone gives "", as does one that does not start with '#'.
    if (n.size() >= 2 && n.startsWith(QLatin1Char('#')))
        return n.mid(1);
    return QString();
}

void ClsLingue::NuovaLingua(const QString& NewVal)
{
    for (const Lingua& l : Lingue)
        if (l.Nome == NewVal)
            return;
    // The first record with an empty name is reused (EliminaLingua leaves one when it resets the
    // last language), else a new record goes at the end; its Id is its index.
    size_t k = 0;
    while (k < Lingue.size() && !Lingue[k].Nome.isEmpty())
        ++k;
    if (k == Lingue.size())
        Lingue.emplace_back();
    Lingua& l = Lingue[k];
    l.Id = static_cast<int>(k);
    l.Nome = NewVal;
    VociLingua voci; // one entry: the first one of the record reused, if any
    if (!l.Voci.isEmpty())
        voci.replace(0, l.Voci.vista(0));
    l.Voci = voci;
}

int ClsLingue::UboundVoci() const
{
    return UboundVociLingua(0);
}

int ClsLingue::UboundVociLingua(int IdL) const
{
    if (IdL < 0 || IdL >= static_cast<int>(Lingue.size()))
        return -1;
    // An upper bound, not a count: 3 entries give 2, and a language out of range gives -1, as does
    // one with no entries.
    return static_cast<int>(Lingue[IdL].Voci.size()) - 1;
}

bool ClsLingue::LoadDizionario()
{
    bool ok = true;
    QByteArray bytes;
    ErroreFile e;
    // The content is checked only when the bytes were read; a missing dictionary is neither
    // reported nor a failure, and Lingue stays as it was.
    if (LeggiFileLimitato(pathDizionario_, MassimoFileDizionario, &bytes, &e))
        e = VerificaTestoDizionario(bytes);
    if (!e.presente()) {
        LeggiDizionario(bytes);
    } else if (!e.mancante()) {
        // Taken like a missing one: the object stays as it was.
        ok = false;
        riporta(pathDizionario_, e,
                "The windows show the names of their controls where their captions would be, and the first "
                "language is used.");
    }
    // bytes is reused for the current-language file; one that reads but holds no number gets a
    // content error of its own.
    if (LeggiFileLimitato(pathAttualeLingua_, MassimoFileLinguaCorrente, &bytes, &e) && IdLinguaDaTesto(bytes) < 0)
        e = ErroreFile::DiContenuto("it holds no language number.");
    if (e.presente() && !e.mancante())
        riporta(pathAttualeLingua_, e, "The first language of the dictionary is used.");
    if (esiste(pathAttualeLingua_)) {
        // A number past the last language is reset to 0 in the file: with languages 0..2 a stored
        // 5 becomes 0. A -1 (no number) is never above NumLingue, which LeggiDizionario leaves at
        // -1 at the least.
        if (IdLingua() > NumLingue)
            setIdLingua(0);
    } else {
        // A missing current-language file is made beside the dictionary, its last three characters
        // turned into "con" ("V5.diz" gives "V5.con"), holding language 0.
        if (pathDizionario_.size() >= 3)
            pathAttualeLingua_ = pathDizionario_.left(pathDizionario_.size() - 3) + QStringLiteral("con");
        else
            pathAttualeLingua_ = QStringLiteral("con");
        if (!ScriviFileSicuro(pathAttualeLingua_, "0\r\n"))
            ok = false;
    }
    return ok;
}

ErroreFile ClsLingue::VerificaTestoDizionario(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return ErroreFile::Di(ErroreFile::Tipo::Vuoto);
    CursoreRighe righe(bytes, false);
    QByteArrayView riga;
    qint64 numero = 0;
    bool lingua = false;
    bool nome = false; // the line after "###" names the language
    while (righe.prossima(&riga)) {
        ++numero;
        if (riga.size() > MassimaRigaDizionario)
            return ErroreFile::Riga(numero, MassimaRigaDizionario);
        // A language counts only once some line follows a "###" line, so a "###" on the last line
        // opens none, as LeggiDizionario's break also decides.
        lingua = lingua || nome;
        nome = riga == "###";
    }
    if (!lingua)
        return ErroreFile::DiContenuto("it holds no language (a line \"###\" and a name line).");
    return {};
}

void ClsLingue::LeggiDizionario(const QByteArray& bytes)
{
    NumLingue = -1;
    Lingue.clear();
    // The walk: empty lines are passed over; "###" opens a language whose name
    // is the next line (a "###" on the last line opens none); every other
    // line is the next entry of the open language. Entries before the first
    // language belong to none and are passed over.
    //
    // A language's entries are made once, at the size of its text up to the
    // next "###" line: the lines and characters there are as many as it can
    // hold (a name "###" ends the guess early; the entries then grow).
    const QByteArrayView testo(bytes);
    auto fineRiga = [&](qsizetype i) { return i == testo.size() || testo[i] == '\r' || testo[i] == '\n'; };
    auto apri = [&](QByteArrayView nome) {
        // da is where the name line ends, above 0 because "###" comes first, so fineRiga(a - 1)
        // never reads before the text; a "###" inside a longer line is passed over.
        const qsizetype da = nome.data() + nome.size() - testo.data();
        qsizetype a = da;
        while ((a = testo.indexOf("###", a)) >= 0 && !(fineRiga(a - 1) && fineRiga(a + 3)))
            ++a;
        const QByteArrayView parte = testo.sliced(da, (a < 0 ? testo.size() : a) - da);
        const qsizetype lf = parte.count('\n');
        const qsizetype cr = parte.count('\r');
        // Line endings in the part, a CR LF pair counted once: "\r\nab\r\nc" has 2 LF, 2 CR and 2
        // pairs, so room for 2 entries of 3 characters.
        const qsizetype righe = lf + cr - parte.count("\r\n");
        Lingue.push_back(Lingua{NumLingue, DaCp1252(nome), VociLingua(righe, parte.size() - lf - cr)});
    };
    // A language without entries keeps one empty entry.
    auto chiudi = [this] {
        if (NumLingue >= 0 && Lingue.back().Voci.isEmpty())
            Lingue.back().Voci.append(QStringView());
    };
    CursoreRighe righe(bytes, false);
    QByteArrayView riga;
    while (righe.prossima(&riga)) {
        if (riga.isEmpty())
            continue;
        if (riga == "###") {
            QByteArrayView nome;
            // A "###" with no following line ends the reading and opens no language.
            if (!righe.prossima(&nome))
                break;
            chiudi();
            ++NumLingue;
            apri(nome);
            continue;
        }
        // Lines are kept untrimmed; empty ones never reach here, so entry numbers count only
        // non-empty lines.
        if (NumLingue >= 0)
            Lingue.back().Voci.appendCp1252(riga);
    }
    chiudi();
    // A text with no language still leaves one empty record, with NumLingue at -1.
    if (Lingue.empty())
        Lingue.emplace_back();
}

bool ClsLingue::SaveDizionario()
{
    // A missing dictionary is not created, and that counts as success.
    if (!esiste(pathDizionario_))
        return true;
    return ScriviFileSicuro(pathDizionario_, TestoDizionario());
}

QByteArray ClsLingue::TestoDizionario() const
{
    qsizetype totale = 0;
    for (const Lingua& l : Lingue) {
        // An upper bound: 7 bytes of "###\r\n" and "\r\n" per language, 9 per entry for "_BLANK_"
        // and its CR LF, plus the characters at one byte each in Windows-1252.
        totale += 7 + l.Nome.size();
        totale += 9 * l.Voci.size() + l.Voci.caratteri();
    }
    QByteArray out;
    out.reserve(totale);
    for (const Lingua& l : Lingue) {
        out += "###\r\n";
        AggiungiCp1252(out, l.Nome);
        out += "\r\n";
        for (qsizetype k = 0; k < l.Voci.size(); ++k) {
            const QStringView v = l.Voci.vista(k);
            // An empty line would be skipped by LeggiDizionario and shift every later entry's
            // number; read back, the entry holds this text.
            if (v.isEmpty())
                out += "_BLANK_";
            else
                AggiungiCp1252(out, v);
            out += "\r\n";
        }
    }
    return out;
}

QString ClsLingue::VoceDizionario(int IdLng, int IdVoce) const
{
    if (IdLng < 0 || IdLng >= static_cast<int>(Lingue.size()) || IdVoce < 0)
        return QString();
    const VociLingua& voci = Lingue[IdLng].Voci;
    return IdVoce < voci.size() ? voci.at(IdVoce) : QString();
}

QStringView ClsLingue::VistaVoce(int IdLng, int IdVoce) const
{
    if (IdLng < 0 || IdLng >= static_cast<int>(Lingue.size()) || IdVoce < 0)
        return QStringView();
    const VociLingua& voci = Lingue[IdLng].Voci;
    return IdVoce < voci.size() ? voci.vista(IdVoce) : QStringView();
}

void ClsLingue::setVoceDizionario(int IdLng, int IdVoce, const QString& NewVal)
{
    if (IdLng < 0 || IdVoce < 0 || IdLng >= static_cast<int>(Lingue.size()))
        return;
    VociLingua& voci = Lingue[IdLng].Voci;
    // Padding happens in this language only: 3 entries and IdVoce 5 add entries 3, 4 and 5, then
    // fill 5.
    while (voci.size() <= IdVoce)
        voci.append(QStringView());
    voci.replace(IdVoce, NewVal);
}

void ClsLingue::NuovaVoce(const QString&, int Idrow)
{
    if (Idrow < 0)
        return;
    // Each language gets an empty row at Idrow, or is padded to Idrow + 1 entries, so one number
    // keeps naming the same text across languages.
    for (Lingua& l : Lingue) {
        if (Idrow < l.Voci.size()) {
            l.Voci.insert(Idrow, QStringView());
        } else {
            while (l.Voci.size() <= Idrow)
                l.Voci.append(QStringView());
        }
    }
}

void ClsLingue::EliminaVoce(int Idrow)
{
    for (Lingua& l : Lingue) {
        if (Idrow < 0 || Idrow >= l.Voci.size())
            continue;
        // The later entries move up one place and an empty entry at the end keeps the count
        // unchanged; a language too short for Idrow is left alone.
        l.Voci.removeAt(Idrow);
        l.Voci.append(QStringView());
    }
}

void ClsLingue::EliminaLingua(int IdLgn)
{
    if (IdLgn < 0 || IdLgn >= static_cast<int>(Lingue.size()))
        return;
    if (Lingue.size() == 1) {
        // The object always keeps one language record.
        Lingue[0] = Lingua{};
        return;
    }
    Lingue.erase(Lingue.begin() + IdLgn);
    // Ids are renumbered to match the new indexes.
    for (size_t k = 0; k < Lingue.size(); ++k)
        Lingue[k].Id = static_cast<int>(k);
}

int ClsLingue::CercaSezione(const QString& marcatore) const
{
    const int ultimo = UboundVoci();
    int k = 0;
    while (k <= ultimo && VistaVoce(0, k) != marcatore)
        ++k;
    return k;
}

int VerificaDizionario()
{
    if (ObjLingue.UboundLingue() < 0)
        return -1;
    // Only languages 0 to NumLingue are compared, by upper bound: a language of 4 entries against
    // language 0's 5 gives its index.
    const int base = ObjLingue.UboundVociLingua(0);
    for (int i = 0; i <= ObjLingue.UboundLingue(); ++i)
        if (ObjLingue.UboundVociLingua(i) != base)
            return i;
    return -1;
}
