#pragma once
// The language dictionary: several languages, each a numbered list of texts,
// in "\LNG\V5.diz", and the index of the language in use in "\LNG\V5.con".
// Windows look texts up by language and entry number.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct Lingua {
    int Id = 0;
    QString Nome;                    // the name line as read ("#English")
    QStringList Voci{QString()};     // entries; the index is the text id
};

class ClsLingue {
public:
    ClsLingue();

    // The language in use, read from the current-language file on every call;
    // -1 when the file is missing or holds no number.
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
    bool LoadDizionario();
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
