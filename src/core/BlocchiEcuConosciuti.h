#pragma once
// Whether an edit of a parameter block (2, 3 or 5) still pending may go into
// the ECU on the line. Which car is on the line is not decided here, nor by
// what its blocks hold: after every break the gate of the writes
// (core/EcuDelleScritture.h) decides it from what the ECU tells of itself (a
// serial decides; a car without one is the same only over an unbroken line or
// on the installer's answer), and another car has every pending edit dropped
// before its blocks are read. What is left here is the same car's side: its
// block may have changed behind the program's back (another program, a
// reset), and an edit made on the old values must not land on new ones. The
// contents can only drop an edit, never let one through to another car.
//
// So each block remembers the form the ECU was last read to hold and every
// form written to it since (a write may land even when its reply is lost).
// The first read of the block on a new connection decides for an edit that
// is pending as the read goes out: it stands when the ECU holds one of those
// forms, and is dropped otherwise (its to-write fields, countdown and write
// flag cleared), the drop being kept for the window to name. An edit that
// stands goes out only once the connection's first reads are over; a block
// with an edit pending is not written on a connection before it was read.
// Within one connection every read is what the ECU holds.
//
// The correction table has the same rule in core/TabellaEcuConosciuta.h.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

struct BloccoParametri2;
struct BloccoParametri3;
struct BloccoParametri5;

// The writes the program may have pending, as a mask.
namespace ScritturaPendente {
enum : unsigned {
    Blocco3 = 1u << 0,
    Blocco5 = 1u << 1,
    Blocco2 = 1u << 2,
    Tabella = 1u << 3,
    Configurazione = 1u << 4, // a configuration file queued for loading
    CancPunti = 1u << 5,      // the sampled points' clears (Map page)
};
}

class BloccoEcuConosciuto {
public:
    // Whether the block read (letto) is the form noto, both as payload bytes.
    using Uguali = bool (*)(const QByteArray& letto, const QByteArray& noto);
    explicit BloccoEcuConosciuto(Uguali uguali) : uguali_(uguali) {}

    // A new connection: the block has not been read on it yet.
    void NuovaConnessione();
    // The block read whole from the ECU (payload bytes). pendente: an edit of
    // it was pending as the read went out. True when that edit was not made
    // on what the ECU holds: the caller drops it.
    bool Letto(const QByteArray& dati, bool pendente);
    // A write of the block about to go out (payload bytes).
    void Inviato(const QByteArray& dati);
    // The connection's first reads are over: an edit that stood may go out.
    void LettureConcluse() { ereditata_ = false; }
    // An edit from before this connection stood at the block's read and
    // waits for the end of the first reads.
    bool InAttesa() const { return ereditata_; }
    // A pending edit of the block may be written now: the block was read on
    // this connection, and nothing waits.
    bool Scrivibile() const { return letto_ && !ereditata_; }

    // Forms sent kept besides the known one; the oldest go first.
    static constexpr int MaxInviati = 16;

private:
    bool Noto(const QByteArray& dati) const;

    Uguali uguali_;
    std::optional<QByteArray> nota_; // the form the ECU was last read to hold
    QList<QByteArray> inviati_;      // forms written since
    bool letto_ = true;              // read on this connection (nothing to weigh before the first one)
    bool ereditata_ = false;         // an edit from before this connection stood at the read
};

// Byte equality of two block payloads; a shorter one (block 5 of older
// firmware) is compared over its length.
bool StessoBlocco(const QByteArray& letto, const QByteArray& noto);
// Block 2 holds the ECU's own state beside the settings: the fuel asked for
// and in use, RUN or SLAVE and the cut-off, which the car changes by itself,
// are not compared; the work counters may have gone on by up to
// MinutiContatoriInAvanti.
bool StessoBlocco2(const QByteArray& letto, const QByteArray& noto);
inline constexpr double MinutiContatoriInAvanti = 60.0;

extern BloccoEcuConosciuto Blk2Conosciuto, Blk3Conosciuto, Blk5Conosciuto;

// The block's tracker; nullptr for an id that is not 2, 3 or 5.
BloccoEcuConosciuto* BloccoConosciuto(int id);
// An edit of block id is pending (its countdown running, its write flag
// raised, or a field of its to-write copy set).
bool ModificaBloccoInSospeso(int id);
// Block id (2, 3 or 5) whose to-write copy holds no edit any more (a control
// moved back to the value read): its countdown and write flag go down, and
// nothing is written for it; for block 3 not while an injector-mode request
// steps it.
void DisarmaSenzaModifiche(int id);
// All three blocks: a new connection; its first reads are over.
void NuovaConnessioneBlocchi();
void LettureConcluseBlocchi();
// The block id read from the ECU (payload bytes), before it is decoded: an
// edit pending from before that the ECU does not stand on is dropped here.
void BloccoLettoDallaEcu(int id, const QByteArray& dati);
// Drops the pending edit of block id (2, 3 or 5), if any, as one made for
// another ECU than the one on the line: kept in ModificheScartate and its
// fields for the window to name.
void ScartaModificaBlocco(int id);
// A write of block id about to go out.
void BloccoInviatoAllaEcu(int id, const QByteArray& dati);

// Edits dropped because the ECU on the line did not hold what they were made
// on (ScritturaPendente mask), not yet named to the user.
extern unsigned ModificheScartate;
// Takes the mask (and clears it).
unsigned PrendiModificheScartate();
// A write of block id (2, 3 or 5) dropped before it was set (a question's
// Yes given for another ECU than the one on the line): kept with its fields,
// as CampiDaScrivere names them, for the window to name.
void NotaModificaScartata(int id, const QStringList& campi);
// The configuration file dropped with ScritturaPendente::Configurazione, not
// yet named. Takes it (and clears it).
extern QString ConfigurazioneScartata;
QString PrendiConfigurazioneScartata();

// The fields of a to-write copy that hold an edit (not their "no change"
// marker), by their names in the record ("SwtchTemp", "ModoInj"), in the
// record's order; the level thresholds' last element, the volumetric
// compensation's switch, apart as "SoglieLivello[6]".
QStringList CampiDaScrivere(const BloccoParametri2& r);
QStringList CampiDaScrivere(const BloccoParametri3& r);
QStringList CampiDaScrivere(const BloccoParametri5& r);
// The same of the to-write copy of block id (2, 3 or 5; empty for another).
QStringList CampiDaScrivereBlocco(int id);
// The fields of the block edits dropped (ModificheScartate), by block id (2,
// 3, 5), not yet named. Takes them (and clears them).
QMap<int, QStringList> PrendiCampiScartati();
