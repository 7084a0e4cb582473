#pragma once
// The language dictionary: several languages, each a numbered list of texts,
// in "\LNG\V5.diz", and the index of the language in use in "\LNG\V5.con".
// Windows look texts up by language and entry number.

#include "util/LetturaFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// The entries of one language (or the ECU error texts taken from it): their
// texts one after another in one string, and where each begins. A language
// read from the file is a couple of allocations instead of one per entry. An
// entry is handed out as a string of its own, or as a view that stays valid
// until the entries change.
class VociLingua {
public:
    VociLingua() = default; // one empty entry
    // No entries, room for `voci` entries of `caratteri` characters in all.
    VociLingua(qsizetype voci, qsizetype caratteri) : inizi_() { svuota(voci, caratteri); }

    qsizetype size() const { return static_cast<qsizetype>(inizi_.size()) - 1; }
    bool isEmpty() const { return size() == 0; }
    // The characters of all entries together.
    qsizetype caratteri() const { return testo_.size(); }
    // Entry i (0 <= i < size()).
    QStringView vista(qsizetype i) const
    {
        const qsizetype* p = inizi_.data() + i;
        return QStringView(testo_.constData() + p[0], p[1] - p[0]);
    }
    QString at(qsizetype i) const;
    QString operator[](qsizetype i) const { return at(i); }

    // No entries, room for `voci` entries of `caratteri` characters in all.
    void svuota(qsizetype voci, qsizetype caratteri);
    void append(QStringView voce);
    // An entry from its Windows-1252 bytes.
    void appendCp1252(QByteArrayView voce);
    void insert(qsizetype i, QStringView voce);
    void replace(qsizetype i, QStringView voce);
    void removeAt(qsizetype i);
    // No entries at all.
    void clear() { svuota(0, 0); }
    // Entries primo .. primo + quanti - 1 of da (primo >= 0, quanti >= 0), an
    // entry past da's last one empty: one string and one list of offsets.
    void copia(const VociLingua& da, qsizetype primo, qsizetype quanti);

    // The same as a list of strings, for code that fills or reads one.
    VociLingua& operator=(const QStringList& testi);
    VociLingua& operator<<(QStringView voce)
    {
        append(voce);
        return *this;
    }
    operator QStringList() const;

    friend bool operator==(const VociLingua& a, const QStringList& b);
    friend bool operator==(const VociLingua& a, const VociLingua& b)
    {
        return a.inizi_ == b.inizi_ && a.testo_ == b.testo_;
    }

private:
    QString testo_;
    std::vector<qsizetype> inizi_{0, 0}; // entry i is [inizi_[i], inizi_[i + 1])
};

struct Lingua {
    int Id = 0;
    QString Nome;    // the name line as read ("#English")
    VociLingua Voci; // entries; the index is the text id
};

// The most the dictionary can hold: every text of every window in a few
// languages fits many times over; an entry is a caption or a message.
inline constexpr qint64 MassimoFileDizionario = 4 * 1024 * 1024;
inline constexpr qsizetype MassimaRigaDizionario = 4096;
// The current-language file holds one number.
inline constexpr qint64 MassimoFileLinguaCorrente = 4096;

class ClsLingue {
public:
    ClsLingue();

    // The language in use, read from the current-language file on every call;
    // -1 when the file is missing, cannot be read, is longer than
    // MassimoFileLinguaCorrente or holds no number.
    int IdLingua() const;
    // The same from the current-language file's bytes.
    static int IdLinguaDaTesto(const QByteArray& bytes);
    // Rewrites the current-language file with NewVal, only when it exists.
    void setIdLingua(int NewVal);

    // Display name of language Id ("#English" gives "English"); "" otherwise.
    QString NomeLingua(int Id) const;
    void NuovaLingua(const QString& NewVal);
    int UboundLingue() const { return NumLingue; }
    int UboundVoci() const;
    int UboundVociLingua(int IdL) const;

    // Reads the dictionary (when the file exists) and settles the
    // current-language file. False when a file could not be read or written.
    // A dictionary that cannot be read, is not a regular file, is longer than
    // MassimoFileDizionario, holds a line longer than MassimaRigaDizionario or
    // no language at all is taken as a missing one, and said (its box, shown
    // through Avvisa); so is a current-language file that cannot be read or
    // holds no number.
    bool LoadDizionario();
    // Why the dictionary's bytes cannot be taken (empty, a line too long, no
    // language); nothing when they can.
    static ErroreFile VerificaTestoDizionario(const QByteArray& bytes);
    // The languages and entries from the dictionary file's bytes (the part of
    // LoadDizionario that reads the dictionary).
    void LeggiDizionario(const QByteArray& bytes);
    // Rewrites the dictionary from memory, only when the file exists.
    bool SaveDizionario();
    // The bytes SaveDizionario writes.
    QByteArray TestoDizionario() const;

    QString PathDizionario() const { return pathDizionario_; }
    void setPathDizionario(const QString& NewStr) { pathDizionario_ = NewStr; }
    QString PathAttualeLingua() const { return pathAttualeLingua_; }
    void setPathAttualeLingua(const QString& NewStr) { pathAttualeLingua_ = NewStr; }

    // Entry IdVoce of language IdLng; "" when either is out of range.
    QString VoceDizionario(int IdLng, int IdVoce) const;
    // The same as a view, valid until the dictionary is read or edited again:
    // for comparing entries without making a string of each.
    QStringView VistaVoce(int IdLng, int IdVoce) const;
    void setVoceDizionario(int IdLng, int IdVoce, const QString& NewVal);

    void NuovaVoce(const QString& Str_Voce, int Idrow);
    void EliminaVoce(int Idrow);
    void EliminaLingua(int IdLgn);

    // Entry number of a section marker ("[FrmInit]") among the entries of
    // language 0; one past the last entry when it is missing.
    int CercaSezione(const QString& marcatore) const;

    int NumLingue = 0;
    std::vector<Lingua> Lingue;

private:
    QString pathDizionario_;
    QString pathAttualeLingua_;
};

// The one dictionary of the program, loaded at start-up.
extern ClsLingue ObjLingue;

// -1 when every language has as many entries as language 0, else the index of
// the first language that differs.
int VerificaDizionario();
