/*
 * Converts ECU payloads to and from the global parameter records: the real-time frame and blocks
 * 2, 3 and 5. Each decoder takes the payload from GetDatiMsg, checks its exact length and reads it
 * field by field with Lettore, applying the K_ scale factors. Writing goes through three steps.
 * ConModifiche lays the set fields of a to-write record over the current one. A Codifica function
 * encodes the merged record with Scrittore and returns the bytes together with that record, or
 * nullopt on any failure. AzzeraCampiInviati then resets the to-write fields that were sent. The
 * rpm factor K_gm is shared: DecodificaBlocco3 and CodificaBlocco3 set it, and the real-time and
 * block 3 speed fields are converted with it.
 */
#include "core/Codecs.h"

#include "core/DatiRisposta.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Numeri.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace {

// ---------------------------------------------------------------- reading

// Reads fields of a payload, left to right, as the hex readers read its hex
// text (HexToByte, HexToWord, HexToInteger, HexToLong32: low byte first): a
// field that runs past the end reads the missing bytes as 0.
class Lettore {
public:
    // Holds a reference to the payload, so the array must outlive the reader.
    explicit Lettore(const QByteArray& dati) : dati_(dati) {}
    int u8()
    {
        // The position advances even past the end, so every later field also reads as zeros.
        const int v = byte(0);
        pos_ += 1;
        return v;
    }
    long u16()
    {
        // Low byte first: the bytes 0x34 0x12 give 0x1234 = 4660.
        const long v = byte(0) + 256L * byte(1);
        pos_ += 2;
        return v;
    }
    int s16()
    {
        const int w = int(u16());
        // Two's complement on the unsigned word: 65535 gives -1 and 32768 gives -32768.
        return w > 32767 ? w - 65536 : w;
    }
    double u32()
    {
        // Accumulated in a double with weights 1, 256, 65536 and 16777216, so the whole unsigned
        // range up to 4294967295 fits with no integer overflow.
        double v = 0.0;
        double peso = 1.0;
        for (int k = 0; k < 4; ++k, peso *= 256.0)
            v += double(byte(k)) * peso;
        pos_ += 4;
        return v;
    }
    // Skipped bytes are not checked; bytes beyond the end would read as 0 anyway.
    void salta(int byte) { pos_ += byte; }

private:
    int byte(qsizetype k) const
    {
        const qsizetype i = pos_ + k;
        // Any index outside the payload returns 0. This is what makes a short field read its
        // missing high bytes as zero.
        return i >= 0 && i < dati_.size() ? static_cast<unsigned char>(dati_[i]) : 0;
    }
    const QByteArray& dati_;
    qsizetype pos_ = 0;
};

// ---------------------------------------------------------------- writing

QString ultime(const QString& s, int n)
{
    // Keeps the last n digits and pads with zeros on the left: ultime("A", 2) gives "0A" and
    // ultime("1FF", 2) gives "FF".
    QString out = s.right(n);
    while (out.size() < n)
        out.prepend(QLatin1Char('0'));
    return out;
}

// Builds the hex text of a payload field by field. Every value is clamped to
// the range of its encoding (never wrapped); a value that is not a number
// marks the whole payload as failed.
class Scrittore {
public:
    // One byte, whole value rounded half to even (B32).
    void b32(double v)
    {
        // After the first failure valido returns false and nothing more is appended; risultato
        // then returns nullopt because of fallito_.
        if (valido(v))
            hex_ += ultime(DoubleToHex32(std::clamp(v, 0.0, 255.0)), 2);
    }
    // One byte in the digit form (BD).
    void bd(double v)
    {
        if (valido(v))
            hex_ += ultime(DoubleToHex(std::clamp(v, 0.0, 255.0)), 2);
    }
    // Unsigned word, rounded half to even, low byte first (W32).
    void w32(double v)
    {
        // Four hex digits, then reversed by InvertiByteHex so that the low byte comes first,
        // matching Lettore::u16.
        if (valido(v))
            hex_ += InvertiByteHex(ultime(DoubleToHex32(std::clamp(v, 0.0, 65535.0)), 4));
    }
    // Unsigned word in the digit form, low byte first (WD).
    void wd(double v)
    {
        if (valido(v))
            hex_ += InvertiByteHex(ultime(DoubleToHex(std::clamp(v, 0.0, 65535.0)), 4));
    }
    // Signed word, two's complement, low byte first (WS). -32768 and -32767
    // are written as themselves, not as -1.
    void ws(double v)
    {
        if (!valido(v))
            return;
        v = std::clamp(v, -32768.0, 32767.0);
        // At -32767 and below the value is shifted by 65536 and written in the digit form: -32768
        // becomes 32768 (8000) and -32767 becomes 32769 (8001). Higher values go through
        // DoubleToHex16.
        const QString cifre = v <= -32767.0 ? DoubleToHex(v + 65536.0) : DoubleToHex16(v);
        hex_ += InvertiByteHex(ultime(cifre, 4));
    }
    // Four bytes, rounded half to even, low byte first (L4). Negative values
    // in two's complement (-1 gives FFFFFFFF); positive values up to
    // 4294967295, the range the ECU reports, as they are.
    void l4(double v)
    {
        if (!valido(v))
            return;
        // Rounded, then converted through int64 to uint32, which keeps two's complement for
        // negatives: -1 gives 0xFFFFFFFF, while 3000000000 stays 0xB2D05E00.
        const double n = ArrotondaPari(std::clamp(v, -2147483648.0, 4294967295.0));
        const auto bit = static_cast<std::uint32_t>(static_cast<std::int64_t>(n));
        // Eight upper-case hex digits, zero padded, with the byte order reversed to low byte
        // first.
        hex_ += InvertiByteHex(QStringLiteral("%1").arg(bit, 8, 16, QLatin1Char('0')).toUpper());
    }
    // A value divided by its scale factor, rounded to whole counts (halves to
    // even); a zero factor fails the payload. The digit forms would otherwise
    // cut 11327.9999... down to 11327, so that a block read and written back
    // unchanged would lower such fields by one count on every write.
    double scala(double v, double k)
    {
        // A zero or non-finite factor marks the payload as failed; the 0 returned is then written
        // but never used.
        if (k == 0.0 || !std::isfinite(k)) {
            fallito_ = true;
            return 0.0;
        }
        // For example 11327.9999 / 1 rounds to 11328, so a decode and re-encode gives back the
        // same count.
        return ArrotondaPari(v / k);
    }
    void fallisci() { fallito_ = true; }

    std::optional<QByteArray> risultato(int lunghezza) const
    {
        if (fallito_)
            return std::nullopt;
        // The byte count must match the block exactly, so a field that produced the wrong number
        // of digits also yields nullopt.
        QByteArray dati = HexToStringa(hex_);
        if (dati.size() != lunghezza)
            return std::nullopt;
        return dati;
    }

private:
    bool valido(double v)
    {
        // Failure is sticky: one NaN or infinity fails every later field and the result.
        if (fallito_ || !std::isfinite(v)) {
            fallito_ = true;
            return false;
        }
        return true;
    }
    QString hex_;
    bool fallito_ = false;
};

// ---------------------------------------------------------------- set tests

bool impostato(uint8_t v) { return v < NessunaModificaByte; }
// A byte counts as set below its marker; int16, int32 and double fields count as set above theirs.
// Signed and counter fields are set whenever they differ from their own marker.
bool impostato(int16_t v) { return v > NessunaModificaInteger; }
bool impostato(int32_t v) { return v > NessunaModificaLong; }
bool impostato(double v) { return v > NessunaModificaDouble; }
bool impostatoSegnato(double v) { return v != NessunaModificaSegnato; }
bool impostatoContatore(double v) { return v != NessunaModificaContatore; }
// Switch fields count as set only when 0 or 1; any other byte means no edit.
bool impostatoInterruttore(uint8_t v) { return v == 0 || v == 1; }

template <class T>
void prendi(T& corrente, T daScrivere)
{
    // Overwrites the current value only when the to-write value passes the set test for its type.
    if (impostato(daScrivere))
        corrente = daScrivere;
}

void prendiSegnato(double& corrente, double daScrivere)
{
    if (impostatoSegnato(daScrivere))
        corrente = daScrivere;
}

// Clears a to-write field that is set and equals what was sent.
template <class T, class U>
void azzera(T& daScrivere, const T& inviato, bool set, U marker)
{
    // Only an edit that still equals what was sent is cleared, so a different value stored after
    // encoding stays pending.
    if (set && daScrivere == inviato)
        daScrivere = static_cast<T>(marker);
}

template <class T>
void azzera(T& daScrivere, const T& inviato)
{
    // Chooses the no-change marker by field type; every other type falls to the double marker.
    if constexpr (std::is_same_v<T, uint8_t>)
        azzera(daScrivere, inviato, impostato(daScrivere), NessunaModificaByte);
    else if constexpr (std::is_same_v<T, int16_t>)
        azzera(daScrivere, inviato, impostato(daScrivere), NessunaModificaInteger);
    else if constexpr (std::is_same_v<T, int32_t>)
        azzera(daScrivere, inviato, impostato(daScrivere), NessunaModificaLong);
    else
        azzera(daScrivere, inviato, impostato(daScrivere), NessunaModificaDouble);
}

void azzeraSegnato(double& daScrivere, double inviato)
{
    // Signed fields use the inequality test and their own marker, because a negative value is a
    // valid edit.
    azzera(daScrivere, inviato, impostatoSegnato(daScrivere), NessunaModificaSegnato);
}

// Engine speed from a period word and the current factor, halves to even.
int32_t giriDaPeriodo(double kgm, long periodo)
{
    // A zero or negative period gives 0 rpm instead of a division. Example: kgm 3750000 and period
    // 1500 give 2500 rpm.
    if (periodo <= 0)
        return 0;
    const double g = ArrotondaPari(kgm / double(periodo));
    // Guards against a non-finite kgm before the cast; the clamp then keeps the value inside
    // int32.
    if (!std::isfinite(g))
        return 0;
    return static_cast<int32_t>(std::clamp(g, -2147483648.0, 2147483647.0));
}

} // namespace

// ================================================================= factor

float FattoreGiri(int bobine, int cilindri)
{
    // Counts outside 1..8 give the factor 1.0.
    if (bobine < 1 || bobine > 8 || cilindri < 1 || cilindri > 8)
        return 1.0f;
    // Example: 1 coil and 4 cylinders give 240000000 / 64 = 3750000.
    return Singolo(double(bobine) * 240000000.0 / (double(cilindri) * 16.0));
}

float FattoreGiri()
{
    // Uses the counts currently held in Blk3.
    return FattoreGiri(Blk3.Bobine, Blk3.Cilindri);
}

double GiriSwtchDaParola(long parola, double kgm)
{
    // The word 65535 stands for no switch-over speed and decodes to 0 rpm.
    return parola == 65535 ? 0.0 : double(giriDaPeriodo(kgm, parola));
}

std::optional<long> ParolaSwtchDaGiri(double giri, double kgm)
{
    // The inverse of GiriSwtchDaParola: 0 rpm gives 65535, and 2500 rpm with kgm 3750000 gives
    // 1500. Very low speeds saturate at 65535, which reads back as 0.
    if (giri == 0.0)
        return 65535; // no switch-over speed
    // A non-positive or non-finite factor, or a non-finite speed, returns nullopt, and
    // CodificaBlocco3 then fails its payload.
    if (!(kgm > 0.0) || !std::isfinite(kgm) || !std::isfinite(giri))
        return std::nullopt;
    return long(ArrotondaPari(std::clamp(kgm / giri, 0.0, 65535.0)));
}

// ================================================================= decoders

bool DecodificaDatiRealTime(const QByteArray& risposta)
{
    const QByteArray dati = GetDatiMsg(risposta);
    if (dati.size() != LunghezzaDatiRealTime)
        return false;
    DatiRealTime& d = DatiRT;
    // Time stamp in ms taken from the microsecond clock at decode time.
    d.TimeMs = TempoMicrosecondi() / 1000.0;
    Lettore l(dati);
    // Injector arrays are filled from element 7 down, so the first word of each group belongs to
    // element 7.
    for (int i = 7; i >= 0; --i)
        d.TempiInj1[i] = l.s16() * K_Time_Inj;
    for (int i = 7; i >= 0; --i) {
        double t = l.u16() * K_Time_Inj;
        // SommaTempoInj is added only when enabled and only to a nonzero time, so an idle injector
        // still reads 0.
        if (AbilSommaTempoInj > 0 && t > 0.0)
            t += SommaTempoInj;
        d.TempiInjBnz[i] = t;
    }
    // Sixteen bytes, that is eight words.
    l.salta(16); // third group: not used live
    for (int i = 7; i >= 0; --i)
        d.TempiInjGasAgg[i] = l.s16() * K_Time_Inj;
    // Converted with the current K_gm, so this speed depends on the last coil and cylinder counts
    // set.
    d.Giri = giriDaPeriodo(K_gm, l.u16());
    d.PressVap = l.u16();
    d.Vacuum = l.u16();
    d.Lambda = l.u16() * K_Lambda;
    d.Key = uint8_t(l.u8());
    d.EV1 = uint8_t(l.u8());
    d.EV2 = uint8_t(l.u8());
    d.LivelloSens = l.u16();
    d.TempVap = int16_t(l.s16());
    d.TempGas = int16_t(l.s16());
    d.Supply = l.u16() * K_Supply;
    d.LivelloGas = l.u16();
    return true;
}

bool DecodificaBlocco2(const QByteArray& risposta)
{
    const QByteArray dati = GetDatiMsg(risposta);
    if (dati.size() != LunghezzaBlocco2)
        return false;
    BloccoParametri2& b = Blk2;
    Lettore l(dati);
    b.RichiestaAlim = uint8_t(l.u8());
    b.StatoAlim = uint8_t(l.u8());
    b.StatoEcu = uint8_t(l.u8());
    // 32-bit unsigned counters read into doubles.
    b.MinutiLavoro1 = l.u32();
    b.MinutiLavoro2 = l.u32();
    b.AbilCompRpm = uint8_t(l.u8());
    b.AbilAcqVacum = uint8_t(l.u8());
    b.CutOff = uint8_t(l.u8());
    return true;
}

bool DecodificaBlocco3(const QByteArray& risposta)
{
    const QByteArray dati = GetDatiMsg(risposta);
    if (dati.size() != LunghezzaBlocco3)
        return false;
    // A snapshot taken before overwriting; ConfrontaBlocco3 compares against it at the end.
    Blk3Salvato = Blk3;
    BloccoParametri3& b = Blk3;
    Lettore l(dati);

    // A count outside 1..8 is replaced by 4 in both the current and the to-write record, and
    // RitardoScritturaBlk3 is set to 1.0.
    const auto conteggio = [](int letto, int16_t& corrente, int16_t& daScrivere) {
        if (letto < 1 || letto > 8) {
            corrente = 4;
            daScrivere = 4;
            RitardoScritturaBlk3 = 1.0;
        } else {
            corrente = int16_t(letto);
        }
    };
    conteggio(l.u8(), b.Bobine, Blk3DaScrivere.Bobine);
    conteggio(l.u8(), b.Cilindri, Blk3DaScrivere.Cilindri);
    // The factor is recomputed right after the counts and before SwtchRpm, which is decoded with
    // it.
    K_gm = FattoreGiri();

    b.SwtchTemp = l.u16();
    b.SwtchRpm = GiriSwtchDaParola(l.u16(), K_gm);
    b.TpyInj = uint8_t(l.u8());
    b.TypFuel = uint8_t(l.u8());
    b.InjTempo1 = l.u16() * K_Time_Inj;
    b.InjTempo2 = l.u16() * K_Time_Pwm;
    b.InjTempo3 = l.u16() * K_Time_Pwm;
    for (int i = 7; i >= 0; --i)
        b.ModoInj[i] = uint8_t(l.u8());
    for (int i = 7; i >= 0; --i)
        b.OffsetGasInj[i] = l.s16() * K_Time_Inj;
    b.TpyGLS = uint8_t(l.u8());
    b.ByteRiservato = uint8_t(l.u8());
    for (int i = 0; i < 6; ++i) {
        const long s = l.u16();
        // A word above 32767 does not fit the int16 field and leaves that element unchanged.
        if (s <= 32767) // beyond the field's range: the element keeps its value
            b.SoglieLivello[i] = int16_t(s);
    }
    // The seventh threshold is a single byte.
    b.SoglieLivello[6] = int16_t(l.u8());
    b.PressVolRef = l.u16();
    b.SwtchDelay = l.u16() * K_Timer_Gen;
    b.TempVolRef = l.u16();
    b.SwtchForce = l.u16() * K_Timer_Gen;
    b.LambdaType = int16_t(l.u8());
    b.SwtchBar = l.u16();
    b.SwtchDelayPress = l.u16() * K_Timer_Gen;
    b.SafetyCar = int16_t(l.u8());
    b.EmptyGas = int16_t(l.u8());
    b.MaxPower = uint8_t(l.u8());
    b.MaxPowerSoh = l.u16();
    b.TypSensTemp = uint8_t(l.u8());
    b.TypSensMap = uint8_t(l.u8());
    b.BadBit = uint8_t(l.u8());

    Blocco3Cambiato = ConfrontaBlocco3(Blk3, Blk3Salvato);
    return true;
}

bool DecodificaBlocco5(const QByteArray& risposta)
{
    const QByteArray dati = GetDatiMsg(risposta);
    // Two lengths are accepted; the short one ends after SwtchSeq.
    if (dati.size() != LunghezzaBlocco5 && dati.size() != LunghezzaBlocco5Corta)
        return false;
    Blk5Salvato = Blk5;
    BloccoParametri5& b = Blk5;
    Lettore l(dati);
    b.notOsservaRpm = uint8_t(l.u8());
    b.versoComm = uint8_t(l.u8());
    b.SingleChComm = uint8_t(l.u8());
    b.soh_Tfra_Comm = l.u16() * K_Time_Inj;
    b.Soh_Ton_Comm = l.u16() * K_Time_Inj;
    b.DefTimeSovra = l.s16() * K_Timer_Gen;
    b.ValuePreInj = l.u16() * K_Time_Inj;
    b.TemperUnderPreInj = l.s16();
    b.SwtchSeq = uint8_t(l.u8());
    // In the short form SwtchSeq is forced to 0 and the missing fields get fixed values.
    if (dati.size() == LunghezzaBlocco5Corta) {
        b.SwtchSeq = 0;
        b.GiriMappaturaMax = 2750;
        b.GiriMappaturaMin = 2250;
        b.MinRpmAbil = 0;
        b.RpmHight = 1000;
        b.RpmLow = 600;
        return true;
    }
    b.GiriMappaturaMax = int32_t(l.u16());
    b.GiriMappaturaMin = int32_t(l.u16());
    b.MinRpmAbil = uint8_t(l.u8());
    b.RpmHight = int32_t(l.u16());
    b.RpmLow = int32_t(l.u16());
    return true;
}

// ================================================================= merging

BloccoParametri2 ConModifiche(const BloccoParametri2& corrente, const BloccoParametri2& daScrivere)
{
    // Starts from the current record; StatoAlim, StatoEcu and CutOff are never taken from the
    // to-write record.
    BloccoParametri2 m = corrente;
    prendi(m.RichiestaAlim, daScrivere.RichiestaAlim);
    // Counters and switches use their own set tests instead of prendi.
    if (impostatoContatore(daScrivere.MinutiLavoro1))
        m.MinutiLavoro1 = daScrivere.MinutiLavoro1;
    if (impostatoContatore(daScrivere.MinutiLavoro2))
        m.MinutiLavoro2 = daScrivere.MinutiLavoro2;
    if (impostatoInterruttore(daScrivere.AbilCompRpm))
        m.AbilCompRpm = daScrivere.AbilCompRpm;
    if (impostatoInterruttore(daScrivere.AbilAcqVacum))
        m.AbilAcqVacum = daScrivere.AbilAcqVacum;
    return m;
}

BloccoParametri3 ConModifiche(const BloccoParametri3& corrente, const BloccoParametri3& daScrivere)
{
    // ByteRiservato is never merged and always comes from the current record.
    BloccoParametri3 m = corrente;
    prendi(m.Bobine, daScrivere.Bobine);
    prendi(m.Cilindri, daScrivere.Cilindri);
    prendi(m.SwtchRpm, daScrivere.SwtchRpm);
    prendi(m.SwtchTemp, daScrivere.SwtchTemp);
    prendi(m.TpyInj, daScrivere.TpyInj);
    prendi(m.TypFuel, daScrivere.TypFuel);
    prendi(m.InjTempo1, daScrivere.InjTempo1);
    prendi(m.InjTempo2, daScrivere.InjTempo2);
    prendi(m.InjTempo3, daScrivere.InjTempo3);
    for (int i = 0; i < 8; ++i) {
        prendi(m.ModoInj[i], daScrivere.ModoInj[i]);
        // Gas offsets may be negative, so they use the signed set test.
        prendiSegnato(m.OffsetGasInj[i], daScrivere.OffsetGasInj[i]);
    }
    prendi(m.TpyGLS, daScrivere.TpyGLS);
    for (int i = 0; i < 7; ++i)
        prendi(m.SoglieLivello[i], daScrivere.SoglieLivello[i]);
    prendi(m.PressVolRef, daScrivere.PressVolRef);
    prendi(m.SwtchDelay, daScrivere.SwtchDelay);
    prendi(m.TempVolRef, daScrivere.TempVolRef);
    prendi(m.SwtchForce, daScrivere.SwtchForce);
    prendi(m.LambdaType, daScrivere.LambdaType);
    prendi(m.SwtchBar, daScrivere.SwtchBar);
    prendi(m.SwtchDelayPress, daScrivere.SwtchDelayPress);
    prendi(m.SafetyCar, daScrivere.SafetyCar);
    prendi(m.EmptyGas, daScrivere.EmptyGas);
    prendi(m.MaxPower, daScrivere.MaxPower);
    prendi(m.MaxPowerSoh, daScrivere.MaxPowerSoh);
    prendi(m.TypSensTemp, daScrivere.TypSensTemp);
    prendi(m.TypSensMap, daScrivere.TypSensMap);
    prendi(m.BadBit, daScrivere.BadBit);
    return m;
}

BloccoParametri5 ConModifiche(const BloccoParametri5& corrente, const BloccoParametri5& daScrivere)
{
    BloccoParametri5 m = corrente;
    prendi(m.notOsservaRpm, daScrivere.notOsservaRpm);
    prendi(m.versoComm, daScrivere.versoComm);
    prendi(m.SingleChComm, daScrivere.SingleChComm);
    prendi(m.soh_Tfra_Comm, daScrivere.soh_Tfra_Comm);
    prendi(m.Soh_Ton_Comm, daScrivere.Soh_Ton_Comm);
    prendi(m.DefTimeSovra, daScrivere.DefTimeSovra);
    prendi(m.ValuePreInj, daScrivere.ValuePreInj);
    // TemperUnderPreInj may be negative and uses the signed set test.
    prendiSegnato(m.TemperUnderPreInj, daScrivere.TemperUnderPreInj);
    prendi(m.SwtchSeq, daScrivere.SwtchSeq);
    prendi(m.GiriMappaturaMax, daScrivere.GiriMappaturaMax);
    prendi(m.GiriMappaturaMin, daScrivere.GiriMappaturaMin);
    prendi(m.MinRpmAbil, daScrivere.MinRpmAbil);
    prendi(m.RpmHight, daScrivere.RpmHight);
    prendi(m.RpmLow, daScrivere.RpmLow);
    return m;
}

// ================================================================= encoders

std::optional<Codifica<BloccoParametri2>> CodificaBlocco2(const BloccoParametri2& corrente,
                                                         const BloccoParametri2& daScrivere)
{
    // Fields are written in the order DecodificaBlocco2 reads them.
    const BloccoParametri2 m = ConModifiche(corrente, daScrivere);
    Scrittore s;
    s.b32(m.RichiestaAlim);
    s.b32(m.StatoAlim);
    // StatoEcu is the one byte here written in the digit form.
    s.bd(m.StatoEcu);
    s.l4(m.MinutiLavoro1);
    s.l4(m.MinutiLavoro2);
    s.b32(m.AbilCompRpm);
    s.b32(m.AbilAcqVacum);
    s.b32(m.CutOff);
    const auto dati = s.risultato(LunghezzaBlocco2);
    if (!dati)
        return std::nullopt;
    return Codifica<BloccoParametri2>{*dati, m};
}

std::optional<Codifica<BloccoParametri3>> CodificaBlocco3(const BloccoParametri3& corrente,
                                                         const BloccoParametri3& daScrivere)
{
    const BloccoParametri3 m = ConModifiche(corrente, daScrivere);
    // New coils or cylinders change the factor; the switch-over speed in rpm
    // is then encoded with the new one (a pending speed edit goes along).
    const bool cilindriPresi = impostato(daScrivere.Cilindri);
    // An edit of the speed alone also recomputes the factor from the merged counts.
    const bool nuovoFattore = impostato(daScrivere.Bobine) || cilindriPresi || impostato(daScrivere.SwtchRpm);
    double kgm = K_gm;
    if (nuovoFattore)
        kgm = FattoreGiri(m.Bobine, m.Cilindri);

    Scrittore s;
    s.b32(m.Bobine);
    s.b32(m.Cilindri);
    s.w32(m.SwtchTemp);
    // When the speed cannot be converted, the whole payload fails.
    if (const std::optional<long> parola = ParolaSwtchDaGiri(m.SwtchRpm, kgm))
        s.w32(double(*parola));
    else
        s.fallisci();
    s.b32(m.TpyInj);
    s.b32(m.TypFuel);
    // Times are divided by the same factors the decoder multiplies by, then written in the digit
    // form.
    s.wd(s.scala(m.InjTempo1, K_Time_Inj));
    s.wd(s.scala(m.InjTempo2, K_Time_Pwm));
    s.wd(s.scala(m.InjTempo3, K_Time_Pwm));
    // Written from element 7 down, mirroring the decoder.
    for (int i = 7; i >= 0; --i)
        s.bd(m.ModoInj[i]);
    for (int i = 7; i >= 0; --i)
        s.ws(s.scala(m.OffsetGasInj[i], K_Time_Inj));
    s.bd(m.TpyGLS);
    s.bd(m.ByteRiservato);
    // Thresholds are written as raw counts, without a scale.
    for (int i = 0; i < 6; ++i)
        s.wd(m.SoglieLivello[i]);
    s.bd(m.SoglieLivello[6]);
    s.wd(m.PressVolRef);
    s.w32(s.scala(m.SwtchDelay, K_Timer_Gen));
    s.wd(m.TempVolRef);
    s.w32(s.scala(m.SwtchForce, K_Timer_Gen));
    s.bd(m.LambdaType);
    s.w32(m.SwtchBar);
    s.w32(s.scala(m.SwtchDelayPress, K_Timer_Gen));
    s.b32(m.SafetyCar);
    s.b32(m.EmptyGas);
    s.b32(m.MaxPower);
    s.w32(m.MaxPowerSoh);
    s.b32(m.TypSensTemp);
    s.b32(m.TypSensMap);
    s.b32(m.BadBit);
    const auto dati = s.risultato(LunghezzaBlocco3);
    if (!dati)
        return std::nullopt;
    // K_gm and LetturaIniziale change only after the payload has been built; a failed encode
    // leaves both as they were.
    K_gm = kgm;
    if (cilindriPresi)
        LetturaIniziale = true;
    return Codifica<BloccoParametri3>{*dati, m};
}

std::optional<Codifica<BloccoParametri5>> CodificaBlocco5(const BloccoParametri5& corrente,
                                                         const BloccoParametri5& daScrivere)
{
    const BloccoParametri5 m = ConModifiche(corrente, daScrivere);
    Scrittore s;
    s.b32(m.notOsservaRpm);
    s.b32(m.versoComm);
    s.b32(m.SingleChComm);
    s.wd(s.scala(m.soh_Tfra_Comm, K_Time_Inj));
    s.wd(s.scala(m.Soh_Ton_Comm, K_Time_Inj));
    // Read back as a signed word, so written as one: negative periods too.
    s.ws(s.scala(m.DefTimeSovra, K_Timer_Gen));
    s.wd(s.scala(m.ValuePreInj, K_Time_Inj));
    // Written as a signed word without a scale, as the decoder reads it.
    s.ws(m.TemperUnderPreInj);
    s.b32(m.SwtchSeq);
    s.w32(m.GiriMappaturaMax);
    s.w32(m.GiriMappaturaMin);
    s.b32(m.MinRpmAbil);
    s.w32(m.RpmHight);
    s.w32(m.RpmLow);
    // Always encoded at full length, even when the current block came from the short form.
    const auto dati = s.risultato(LunghezzaBlocco5);
    if (!dati)
        return std::nullopt;
    return Codifica<BloccoParametri5>{*dati, m};
}

// ================================================================= clearing

void AzzeraCampiInviati(BloccoParametri2& d, const BloccoParametri2& inviato)
{
    // Called with the merged record that was sent; fields whose edits differ from it stay pending.
    azzera(d.RichiestaAlim, inviato.RichiestaAlim);
    // Counters and switches are cleared to their own markers, using their own set tests.
    azzera(d.MinutiLavoro1, inviato.MinutiLavoro1, impostatoContatore(d.MinutiLavoro1), NessunaModificaContatore);
    azzera(d.MinutiLavoro2, inviato.MinutiLavoro2, impostatoContatore(d.MinutiLavoro2), NessunaModificaContatore);
    azzera(d.AbilCompRpm, inviato.AbilCompRpm, impostatoInterruttore(d.AbilCompRpm), NessunaModificaByte);
    azzera(d.AbilAcqVacum, inviato.AbilAcqVacum, impostatoInterruttore(d.AbilAcqVacum), NessunaModificaByte);
}

void AzzeraCampiInviati(BloccoParametri3& d, const BloccoParametri3& inviato)
{
    azzera(d.Bobine, inviato.Bobine);
    azzera(d.Cilindri, inviato.Cilindri);
    azzera(d.SwtchTemp, inviato.SwtchTemp);
    azzera(d.SwtchRpm, inviato.SwtchRpm);
    azzera(d.TpyInj, inviato.TpyInj);
    azzera(d.TypFuel, inviato.TypFuel);
    azzera(d.InjTempo1, inviato.InjTempo1);
    azzera(d.InjTempo2, inviato.InjTempo2);
    azzera(d.InjTempo3, inviato.InjTempo3);
    for (int i = 0; i < 8; ++i) {
        azzera(d.ModoInj[i], inviato.ModoInj[i]);
        azzeraSegnato(d.OffsetGasInj[i], inviato.OffsetGasInj[i]);
    }
    azzera(d.TpyGLS, inviato.TpyGLS);
    for (int i = 0; i < 7; ++i)
        azzera(d.SoglieLivello[i], inviato.SoglieLivello[i]);
    azzera(d.PressVolRef, inviato.PressVolRef);
    azzera(d.SwtchDelay, inviato.SwtchDelay);
    azzera(d.TempVolRef, inviato.TempVolRef);
    azzera(d.SwtchForce, inviato.SwtchForce);
    azzera(d.LambdaType, inviato.LambdaType);
    azzera(d.SwtchBar, inviato.SwtchBar);
    azzera(d.SwtchDelayPress, inviato.SwtchDelayPress);
    azzera(d.SafetyCar, inviato.SafetyCar);
    azzera(d.EmptyGas, inviato.EmptyGas);
    azzera(d.MaxPower, inviato.MaxPower);
    azzera(d.MaxPowerSoh, inviato.MaxPowerSoh);
    azzera(d.TypSensTemp, inviato.TypSensTemp);
    azzera(d.TypSensMap, inviato.TypSensMap);
    azzera(d.BadBit, inviato.BadBit);
}

void AzzeraCampiInviati(BloccoParametri5& d, const BloccoParametri5& inviato)
{
    azzera(d.notOsservaRpm, inviato.notOsservaRpm);
    azzera(d.versoComm, inviato.versoComm);
    azzera(d.SingleChComm, inviato.SingleChComm);
    azzera(d.soh_Tfra_Comm, inviato.soh_Tfra_Comm);
    azzera(d.Soh_Ton_Comm, inviato.Soh_Ton_Comm);
    azzera(d.DefTimeSovra, inviato.DefTimeSovra);
    azzera(d.ValuePreInj, inviato.ValuePreInj);
    azzeraSegnato(d.TemperUnderPreInj, inviato.TemperUnderPreInj);
    azzera(d.SwtchSeq, inviato.SwtchSeq);
    azzera(d.GiriMappaturaMax, inviato.GiriMappaturaMax);
    azzera(d.GiriMappaturaMin, inviato.GiriMappaturaMin);
    azzera(d.MinRpmAbil, inviato.MinRpmAbil);
    azzera(d.RpmHight, inviato.RpmHight);
    azzera(d.RpmLow, inviato.RpmLow);
}
