#pragma once
// The viewer's eight channels: their fixed keys, names, colours, gains and
// zero-line offsets, the enabled and shown flags with the rules that keep one
// channel usable, the selected channel and cylinder, the layout of the
// channel panel, and the settings file "LNG/OsciConfig.ini".
//
// Units: offsets and panel positions in twips (15 twips = 1 pixel); a gain is
// twips per unit of the channel's value. Colours are 0xBBGGRR values.
//
// The settings file: for each channel 0..7, five CR LF lines: "[key]", the
// shown flag "1" or "0", the colour, the offset and the gain as bare numbers
// in the system number format (" 5745 ", " 0,25 "). Blank lines and the keys
// "[LastPath]", "[SecDiv]", "[ChannelSel]" of earlier versions (each with its
// value line) are skipped; blocks may come in any order.

#include <QString>

#include <array>
#include <cstdint>

constexpr int NumCanaliView = 8;

// Trace area size in twips (the picture the traces are drawn on).
constexpr int LarghezzaTracce = 9120;
constexpr int AltezzaTracce = 7170;
// Zero-line marker height; the offset range is -105 to the picture height
// minus the marker minus 15.
constexpr int AltezzaMarcatoreZero = 240;
constexpr double OffsetMinimo = -105.0;
constexpr double OffsetMassimo = AltezzaTracce - AltezzaMarcatoreZero - 15;

// Largest gain the settings file may hold (the buttons stay far below).
constexpr double GuadagnoMassimoFile = 1e9;

// Channel panel: rows between these tops, a gap between rows, and the show
// picture's height.
constexpr int PannelloAlto = 585;
constexpr int PannelloBasso = 6870;
constexpr int PannelloSpazio = 90;
constexpr int AltezzaPctMostra = 240;

struct DefinizioneCanale {
    const char* chiave;   // enable-box caption, the settings file's key
    int indiceNome;       // element of NomiCanaliView that names the channel
    double guadagno;
    double offset;
    uint32_t colore;      // 0xBBGGRR
};
extern const std::array<DefinizioneCanale, NumCanaliView> CanaliPredefiniti;

struct Canale {
    bool abilitato = true;  // a row in the panel
    bool mostrato = true;   // drawn (when also enabled)
    uint32_t colore = 0;
    double offset = 0;
    double guadagno = 1;
    QString nome;
};

// The most the viewer settings file holds: 40 lines of a key or a number.
inline constexpr qint64 MassimoFileOsciConfig = 64 * 1024;

class CanaliView {
public:
    CanaliView(); // the defaults of every channel

    std::array<Canale, NumCanaliView> canali;
    int CanaleSelezionato = 0;
    int CilindroSelezionato = 0; // 0..7, the list's "1".."8"

    bool disegnabile(int k) const { return canali[size_t(k)].abilitato && canali[size_t(k)].mostrato; }

    // Reads the settings file into shown flags, colours, offsets and gains.
    // A value that is missing (block cut short), does not convert or lies
    // outside its range (gain not above 0 or above GuadagnoMassimoFile, colour outside 0..0xFFFFFF, offset
    // beyond the picture) keeps the value it had. Returns false with the
    // first problem's description in *errore, the file named; a file that
    // does not exist is no problem (true, *mancante set). One that cannot be
    // read, is longer than MassimoFileOsciConfig or holds no channel at all
    // gives false, *errore saying why.
    bool LeggiOsciConfig(const QString& percorso, QString* errore, bool* mancante = nullptr);
    // The same on the file's bytes, read already; *chiavi (when given) tells
    // whether any channel's key line was there.
    bool LeggiOsciConfigDaTesto(const QByteArray& testo, QString* errore, bool* chiavi = nullptr);
    // Writes the 40 lines whole (temporary file and rename).
    bool SalvaOsciConfig(const QString& percorso, QString* errore = nullptr) const;
    QByteArray TestoOsciConfig() const;

    // Enables every channel, names them from the caller's eight names and
    // selects channel 0 and cylinder 0.
    void InizializzaCanali(const std::array<QString, NumCanaliView>& nomi);

    // Gains and offsets back to the defaults; colours and flags stay.
    void Reset();

    // Enable rule: when no channel is enabled, channel 0 is enabled again
    // and the result is true (the caller shows "NO CHECK!").
    bool RegolaAbilitazione();
    // Show/hide of channel k: toggles its flag; when then no enabled channel
    // is shown, channel k is shown again and the result is true ("NO
    // CHECK!"). Afterwards the selection is k when it is drawn, else the
    // first drawn channel.
    bool CommutaMostra(int k);
    int PrimoDisegnabile() const; // -1 when none
};

// Panel layout: row height for n enabled channels (a multiple of 15 rounded
// down), each channel's label top (-1 for a disabled channel), its show
// picture's top and the cylinder list's top (channel 0's row; -1 when
// channel 0 is disabled: the list stays where it was).
struct LayoutPannello {
    int altezzaRiga = 0;
    std::array<int, NumCanaliView> alto{};
    std::array<int, NumCanaliView> altoMostra{};
    int altoCilindri = -1;
};
int AltezzaRigaPannello(int abilitati);
// Also moves the selection to the first enabled channel when the selected
// one is disabled, and shows the first enabled channel when none of the
// enabled ones is shown.
LayoutPannello ResizeVisiblePicture(CanaliView& c);
