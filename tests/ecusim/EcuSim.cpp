/*
 * Simulates the ECU at the far end of the serial line, for tests of the program's protocol code.
 * Bytes come in through ricevi or onBytes and are assembled into request frames. The faults set in
 * guasti_ may strike each frame, and rispondi answers it from the state held here: blocks 2, 3 and
 * 5, the correction table, a sparse flash map, the sample points and the test data. Replies are
 * queued in uscita_ with a due time for each byte, and preleva hands them out as time passes. A
 * scripted car, started by accendiAuto and advanced by aggiornaAuto, drives the key, the engine
 * speed and the vaporiser values, and can add faults at given steps.
 */
#include "ecusim/EcuSim.h"

#include "link/Firmware.h"
#include "link/Frames.h"
#include "util/Clock.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
// ECU time unit of injection times, in ms (what the live data and the
// correction table count in).
constexpr double kUnitaTempoMs = 0.008;
// Most data bytes a reply can carry (LEN = data + 4 must fit in a byte).
constexpr int kMaxDatiRisposta = 251;
// Where the descriptor text stands at the start of flash.
constexpr uint32_t kTestoDescrittore = 0xFF8006;

// Writes v low byte first at pos and pos + 1, so the caller must size b to hold both. For example,
// 10000 (0x2710) becomes 0x10 then 0x27.
void putU16(QByteArray& b, int pos, int v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char((v >> 8) & 0xFF);
}

// Writes v in four bytes, low byte first. For example, 1234 (0x04D2) becomes D2 04 00 00.
void putU32(QByteArray& b, int pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}

// Reads a signed little-endian word, so FE FF gives -2. When the second byte would fall past the
// end it returns 0, which lets callers read short blocks without failing.
int getS16(const QByteArray& b, int pos)
{
    if (pos + 1 >= b.size())
        return 0;
    return int16_t(uint16_t(uint8_t(b[pos]) | (uint8_t(b[pos + 1]) << 8)));
}

// Packs the last two decimal digits of v into two nibbles. For example, 35 gives 0x35, and 2010
// gives 0x10, so callers split longer numbers first.
uint8_t bcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Rounds to the nearest integer and clamps into a 16-bit word. For example, -3.2 gives 0 and 70000
// gives 65535.
int clampWord(double v) { return std::clamp(int(std::lround(v)), 0, 65535); }

QByteArray bloccoIniziale2()
{
    // The size of 14 matches the length that CMD_WRT_MEM2 insists on. Byte 1 (fuel in use), byte 2
    // (mode) and byte 12 (map acquisition) are read elsewhere in this simulator.
    QByteArray b(14, '\0');
    b[0] = 0;           // requested fuel: petrol
    b[1] = 0;           // fuel in use: petrol
    b[2] = 0;           // RUN
    putU32(b, 3, 1234); // work minutes 1
    putU32(b, 7, 56);   // work minutes 2
    b[11] = 0;          // rpm compensation off
    b[12] = 0;          // map acquisition off
    b[13] = 0;          // no cut-off
    return b;
}

QByteArray bloccoIniziale3()
{
    // The size of 74 matches the length that CMD_WRT_MEM3 requires. Bytes 0 and 1 feed cilindri
    // and the speed-period formula, and bytes 14..37 feed the per-injector gas correction in
    // datiRealTime.
    QByteArray b(74, '\0');
    b[0] = 4;               // coils
    b[1] = 4;               // cylinders
    putU16(b, 2, 35);       // switch-over temperature
    // The period works out as coils × 240000000 / (cylinders × 16) / rpm. With 4/4 that is
    // 15000000 / 1500 = 10000.
    putU16(b, 4, 10000);    // switch-over speed as a period (1500 rpm with 4/4)
    b[6] = 1;               // injector type
    b[7] = 0;               // LPG
    putU16(b, 8, 250);      // injector timings
    putU16(b, 10, 100);
    putU16(b, 12, 100);
    for (int i = 0; i < 8; ++i)
        b[14 + i] = 3;      // every injector on gas, normal mode
    // 22..37: gas time offsets 0
    b[38] = 0;              // level sensor type
    b[39] = char(0x5A);     // reserved byte
    for (int i = 0; i < 6; ++i)
        putU16(b, 40 + 2 * i, 100 * (i + 1)); // level thresholds
    b[52] = 0;              // volumetric compensation off
    putU16(b, 53, 1000);    // reference pressure
    putU16(b, 55, 10);      // switch-over delay
    putU16(b, 57, 20);      // reference temperature
    putU16(b, 59, 0);       // forced switch-over time
    b[61] = 0;              // lambda type
    putU16(b, 62, 1000);    // end-of-gas pressure
    putU16(b, 64, 5);       // end-of-gas delay
    b[66] = 0;              // safety
    b[67] = 1;              // empty gas
    b[68] = 0;              // max power off
    putU16(b, 69, 6000);    // max power threshold
    b[71] = 0;              // temperature sensor
    b[72] = 0;              // pressure sensor
    b[73] = 0;              // sensitivity
    return b;
}

QByteArray bloccoIniziale5()
{
    // The size of 23 matches the length that CMD_WRT_MEM5 requires. Bytes 0..2 stay zero.
    QByteArray b(23, '\0');
    putU16(b, 3, 125);      // expert times
    putU16(b, 5, 250);
    putU16(b, 7, 10);       // pre-injection period
    putU16(b, 9, 50);       // pre-injection time
    putU16(b, 11, 15);      // pre-injection temperature
    b[13] = 4;              // switch-over sequence
    putU16(b, 14, 2750);    // map acquisition window
    putU16(b, 16, 2250);
    b[18] = 0;              // minimum power off
    putU16(b, 19, 1000);
    putU16(b, 21, 600);
    return b;
}

bool leggiHex(const QByteArray& t, uint32_t& v)
{
    // Empty text is refused before the conversion. Otherwise the result rests on
    // QByteArray::toUInt in base 16 and its ok flag.
    if (t.isEmpty())
        return false;
    bool ok = false;
    v = t.toUInt(&ok, 16);
    return ok;
}

} // namespace

// ====================================================================== faults

bool ParseGuasto(const QString& testo, Guasto& g, QString* errore)
{
    // Stores the reason only when the caller passed a place for it. It returns false so that each
    // check can end with return fallisce(...).
    auto fallisce = [&](const QString& perche) {
        if (errore)
            *errore = perche;
        return false;
    };
    const int due = testo.indexOf(QLatin1Char(':'));
    // indexOf gives -1 when there is no colon, so this one test refuses a missing colon, a colon
    // at the start and a colon with nothing after it.
    if (due <= 0 || due == testo.size() - 1)
        return fallisce(QStringLiteral("expected KIND:CMD or KIND:RATE"));
    const QString tipo = testo.left(due).trimmed().toLower();
    QString resto = testo.mid(due + 1).trimmed();

    Guasto r;
    static const struct { const char* nome; TipoGuasto t; } tipi[] = {
        {"checksum", TipoGuasto::CheckSum}, {"echo", TipoGuasto::Eco},
        {"status", TipoGuasto::Stato},      {"lost", TipoGuasto::Perso},
        {"late", TipoGuasto::Tardi},        {"garbage", TipoGuasto::Spazzatura},
        {"pull", TipoGuasto::Cavo},
    };
    // The loop does not break, but the names are distinct, so at most one entry matches.
    bool trovato = false;
    for (const auto& t : tipi)
        if (tipo == QLatin1String(t.nome)) {
            r.tipo = t.t;
            trovato = true;
        }
    if (!trovato)
        return fallisce(QStringLiteral("unknown fault kind: %1").arg(tipo));

    // A rate must parse as a number and lie in 0..1, inclusive at both ends.
    auto leggiTasso = [&](const QString& s, double& p) {
        bool ok = false;
        p = s.toDouble(&ok);
        return ok && p >= 0.0 && p <= 1.0;
    };

    const int chiocciola = resto.indexOf(QLatin1Char('@'));
    // With no '@' and a dot present, the whole rest is a rate for every command, as in
    // "lost:0.25". Without a dot, "lost:1" means command code 1, not a rate.
    if (chiocciola < 0 && resto.contains(QLatin1Char('.'))) {
        if (!leggiTasso(resto, r.probabilita))
            return fallisce(QStringLiteral("bad rate: %1").arg(resto));
        g = r;
        return true;
    }
    if (chiocciola >= 0) {
        if (!leggiTasso(resto.mid(chiocciola + 1), r.probabilita))
            return fallisce(QStringLiteral("bad rate: %1").arg(resto.mid(chiocciola + 1)));
        resto = resto.left(chiocciola);
    }
    const int stella = resto.indexOf(QLatin1Char('*'));
    if (stella >= 0) {
        bool ok = false;
        r.volte = resto.mid(stella + 1).toInt(&ok);
        // A count below 1 is refused, so a parsed fault always has at least one strike.
        if (!ok || r.volte < 1)
            return fallisce(QStringLiteral("bad count: %1").arg(resto.mid(stella + 1)));
        resto = resto.left(stella);
    }
    bool ok = false;
    const int codice = resto.toInt(&ok);
    // A number must be a byte value. Otherwise the name is looked up among the known codes,
    // case-insensitively; the loop runs only while r.comando is still negative, so the first
    // matching code is kept.
    if (ok) {
        if (codice < 0 || codice > 255)
            return fallisce(QStringLiteral("command code out of range: %1").arg(resto));
        r.comando = codice;
    } else {
        for (int c = 0; c < 256 && r.comando < 0; ++c)
            if (ComandoNoto(uint8_t(c)) && NomeComando(uint8_t(c)).compare(resto, Qt::CaseInsensitive) == 0)
                r.comando = c;
        if (r.comando < 0)
            return fallisce(QStringLiteral("unknown command: %1").arg(resto));
    }
    // g is written only on success; every failure leaves it as it was.
    g = r;
    return true;
}

// ====================================================================== state

EcuSim::EcuSim()
{
    // Starts from the factory contents of the three parameter blocks.
    blocco2 = bloccoIniziale2();
    blocco3 = bloccoIniziale3();
    blocco5 = bloccoIniziale5();

    // Correction table of a line with slope 1.1 and offset 0.5 ms.
    for (int i = 0; i < 184; ++i) {
        // Entries 0..183 stand for petrol times of k × 0.128 ms. Each holds 10% of that time plus
        // 0.5 ms, in 0.008 ms units, and entries past 157 repeat entry 157. For example, entry 0
        // holds lround(62.5) = 63, and entry 157 holds lround(313.7) = 314.
        const int k = std::min(i, 157);
        const double ms = 0.1 * k * 0.128 + 0.5;
        tabellaCorrezione[i] = int16_t(std::lround(ms / kUnitaTempoMs));
    }
    // Entries 184..191 are never reached by voceTabella, which stops at 183. They hold these two
    // values and the six points below.
    tabellaCorrezione[184] = 500;
    tabellaCorrezione[185] = 1100;
    const int16_t punti[6] = {0, 30, 63, 94, 125, 157};
    for (int i = 0; i < 6; ++i)
        tabellaCorrezione[186 + i] = punti[i];

    // CMD_READ_ERR returns the whole array raw, and CMD_CANC_ERR zeroes all of it.
    errori[32 + 2] = 1; // one stored error

    // These 16 bytes are what CMD_READ_DCOL_FL returns, and impostaMatricola rewrites them from
    // byte 6 onwards.
    datiCollaudo = QByteArray("TQL16 0000123456");
    // Fills the 16 bytes 0x20, 0x22, … 0x3E that CMD_GET_ADR_VAR returns.
    for (int i = 0; i < 16; ++i)
        tabellaIndVar.append(char(0x20 + 2 * i));

    // Preloads 12 sample pairs. Petrol runs from 1.5 ms in steps of 0.35 ms, gas is 1.1 × petrol +
    // 0.5 ms, and vacuum is 300 + 40i. For example, i = 0 gives petrol 188 units and gas
    // lround(268.75) = 269.
    for (int i = 0; i < 12; ++i) {
        const double bnzMs = 1.5 + 0.35 * i;
        puntiBnz[i] = {uint16_t(std::lround(bnzMs / kUnitaTempoMs)), uint16_t(300 + 40 * i)};
        puntiGas[i] = {uint16_t(std::lround((bnzMs * 1.1 + 0.5) / kUnitaTempoMs)), uint16_t(300 + 40 * i)};
    }
    // campiona goes on from slot 12 and wraps modulo 60, so the preloaded points are overwritten
    // last.
    prossimoPunto_ = 12;

    // The descriptor text address kTestoDescrittore falls inside the first of these ranges.
    rangeFlash = {{0xFF8000, 0xFF8FFF}, {0xFF9000, 0xFFDFFF}, {0xFFE000, 0xFFFFFF}};
    // The identity of the firmware the program ships.
    impostaIdentita(135, 15, 3, 2010, " TQL16 VESKAR 6W4410");
}

void EcuSim::impostaModo(ModoEcu m)
{
    modo_ = m;
    // Only Run and Slave are mirrored into block 2 byte 2, as 0 or 1. The programming modes leave
    // that byte as it was.
    if (m == ModoEcu::Run || m == ModoEcu::Slave)
        blocco2[2] = char(m == ModoEcu::Slave ? 1 : 0);
}

void EcuSim::azzeraConteggi()
{
    // Clears only the statistics. Blocks, flash, faults and the car are kept.
    conteggio_.fill(0);
    corrotte_ = 0;
    guaste_ = 0;
    guastePerTipo_.fill(0);
    salvataggi_ = 0;
    scrittureTabella_ = 0;
    interrotte_ = 0;
    pausaMassimaIn_ = 0;
    sparse_ = 0;
    ricevute_.clear();
    storico_.clear();
}

// ====================================================================== flash

uint8_t EcuSim::leggiFlash(uint32_t indirizzo) const
{
    const auto it = flash_.find(indirizzo);
    // flash_ stores only programmed bytes, so any absent address reads as erased, 0xFF.
    return it == flash_.end() ? 0xFF : it->second;
}

QByteArray EcuSim::leggiFlash(uint32_t indirizzo, int n) const
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(leggiFlash(indirizzo + uint32_t(i))));
    return b;
}

void EcuSim::scriviFlash(uint32_t indirizzo, const QByteArray& dati)
{
    // Overwrites outright, unlike CMD_WRT_FLASH_ZONE, which can only clear bits.
    for (int i = 0; i < dati.size(); ++i)
        flash_[indirizzo + uint32_t(i)] = uint8_t(dati[i]);
}

void EcuSim::interrompiAggiornamento(uint32_t daIndirizzo)
{
    // Erases from daIndirizzo to the end of the last range; with no ranges, only daIndirizzo
    // itself. The test a >= daIndirizzo ends the loop if a wraps past 0xFFFFFFFF. Leaving the ECU
    // in Scrittura means only the boot loader's commands are answered afterwards.
    const uint32_t fine = rangeFlash.isEmpty() ? daIndirizzo : rangeFlash.last().fine;
    for (uint32_t a = daIndirizzo; a <= fine && a >= daIndirizzo; ++a)
        flash_.erase(a);
    impostaModo(ModoEcu::Scrittura);
}

void EcuSim::impostaMatricola(const QByteArray& matricola)
{
    // Pads or cuts the test data to 16 bytes, then puts the last 10 characters of matricola,
    // padded on the left with '0', into bytes 6..15. For example, "123" becomes "0000000123".
    QByteArray d = datiCollaudo.leftJustified(16, ' ', true);
    const QByteArray m = matricola.right(10).rightJustified(10, '0');
    d.replace(6, 10, m);
    datiCollaudo = d;
}

void EcuSim::impostaDescrittore(const QByteArray& byte38)
{
    // Only the first 38 bytes go to indirizzoDescrittore; the 32 text bytes, 6..37, are copied
    // again at kTestoDescrittore.
    scriviFlash(indirizzoDescrittore, byte38.left(38));
    // The firmware carries its descriptor text at the start of flash too,
    // where ECUs without CMD_READ_FIRMWARE are read.
    scriviFlash(kTestoDescrittore, byte38.mid(6, 32));
}

void EcuSim::impostaIdentita(int versione, int giorno, int mese, int anno, const QByteArray& testo)
{
    // Builds six BCD bytes, then 32 text bytes padded with spaces. For example, version 135,
    // 15/3/2010 gives 01 35 15 03 20 10.
    QByteArray d;
    d.append(char(bcd(versione / 100)));
    d.append(char(bcd(versione % 100)));
    d.append(char(bcd(giorno)));
    d.append(char(bcd(mese)));
    d.append(char(bcd(anno / 100)));
    d.append(char(bcd(anno % 100)));
    QByteArray t = testo.left(32);
    t.append(QByteArray(32 - t.size(), ' '));
    impostaDescrittore(d + t);
}

bool EcuSim::caricaFirmware(const QString& percorso, QString* errore)
{
    // The program's own reader checks the file whole (plain or scrambled).
    QList<RangeFlash> ranges;
    // Hands the simulator's flash ranges to the program's reader, so a file outside them is
    // refused here too.
    for (const RangeFlashSim& r : rangeFlash)
        ranges.append({qint64(r.inizio), qint64(r.fine)});
    FileFirmware f;
    const EsitoFirmware esito = AnalizzaFileFirmware(
        percorso, ranges, QString::number(indirizzoDescrittore, 16).toUpper().rightJustified(8, QLatin1Char('0')), f);
    if (esito != EsitoFirmware::Valido) {
        if (errore)
            *errore = esito == EsitoFirmware::Mancante
                ? QStringLiteral("%1 does not exist").arg(percorso)
                : QStringLiteral("%1, line %2: %3").arg(percorso).arg(f.rigaErrore).arg(f.errore);
        // On any failure the flash, and the descriptor address, stay as they were.
        return false;
    }
    uint32_t adr = 0;
    if (!leggiHex(f.adrFrmwarEcu.toLatin1(), adr)) {
        if (errore)
            *errore = QStringLiteral("%1: bad descriptor address").arg(percorso);
        return false;
    }
    std::map<uint32_t, uint8_t> immagine;
    // Bytes equal to 0xFF are left out, keeping the map sparse; leggiFlash reads them back as 0xFF
    // anyway. The image then replaces the whole flash.
    for (int i = 0; i < f.immagine.size(); ++i)
        if (uint8_t(f.immagine[i]) != 0xFF)
            immagine[uint32_t(f.base + i)] = uint8_t(f.immagine[i]);
    flash_ = std::move(immagine);
    indirizzoDescrittore = adr;
    return true;
}

// ====================================================================== the line

void EcuSim::ricevi(const QByteArray& in, double oraUs)
{
    // All of in is taken to have arrived at oraUs, with no quiet time before it.
    ricevi(in, oraUs, oraUs);
}

void EcuSim::lineaVuota(double oraUs)
{
    // A partial frame whose last byte is older than pausaMassimaUs is dropped and counted as
    // interrupted. With an empty buffer nothing happens.
    if (!ingresso_.isEmpty() && oraUs - ultimoByteUs_ > pausaMassimaUs) {
        ingresso_.clear();
        ++interrotte_;
    }
}

double EcuSim::scadenzaPausaUs() const
{
    // Gives infinity when no partial frame waits. Otherwise it is the time at which lineaVuota
    // would drop the buffer.
    return ingresso_.isEmpty() ? std::numeric_limits<double>::infinity() : ultimoByteUs_ + pausaMassimaUs;
}

void EcuSim::ricevi(const QByteArray& in, double oraUs, double arrivoDaUs)
{
    // The quiet time before these bytes is checked at the earlier of the two times, so a gap that
    // ended with this call still counts.
    lineaVuota(std::min(arrivoDaUs, oraUs));
    for (char c : in) {
        if (ingresso_.isEmpty()) {
            // The first byte of a frame resets its start time and its largest inter-byte gap.
            primoByteUs_ = oraUs;
            pausaIn_ = 0;
        } else {
            pausaIn_ = std::max(pausaIn_, oraUs - ultimoByteUs_);
        }
        ingresso_.append(c);
        ultimoByteUs_ = oraUs;
        for (;;) {
            if (ingresso_.isEmpty())
                break;
            // Resynchronises by dropping leading bytes until a request header comes first.
            if (uint8_t(ingresso_[0]) != HeaderRichiesta) {
                ingresso_.remove(0, 1);
                // If one byte is left after the drop, it is the byte that just arrived, so the
                // frame's timing restarts from it.
                if (ingresso_.size() == 1) { // what is left came with this byte
                    primoByteUs_ = oraUs;
                    pausaIn_ = 0;
                }
                continue;
            }
            // The address is checked only once a second byte exists, and a wrong one drops the
            // header byte.
            if (ingresso_.size() >= 2 && uint8_t(ingresso_[1]) != IndirizzoEcu) {
                ingresso_.remove(0, 1);
                continue;
            }
            if (ingresso_.size() < 3)
                break;
            const int len = uint8_t(ingresso_[2]);
            // LEN counts the command, the data and the checksum plus one, and a frame is LEN + 2
            // bytes long. For example, LEN 3 is a bare command, and LEN 4 is a 6-byte frame with
            // one data byte. Smaller values can never be a frame.
            if (len < 3) {
                ingresso_.remove(0, 1);
                continue;
            }
            if (ingresso_.size() < len + 2)
                break;
            const QByteArray frame = ingresso_.left(len + 2);
            ingresso_.remove(0, len + 2);
            // Records the frame's largest gap, counts it as sparse when that gap exceeds
            // sogliaPausaUs, and logs its size, duration and gap.
            pausaMassimaIn_ = std::max(pausaMassimaIn_, pausaIn_);
            if (pausaIn_ > sogliaPausaUs)
                ++sparse_;
            ricevute_.push_back({int(frame.size()), oraUs - primoByteUs_, pausaIn_});
            // Bytes left in the buffer belong to the next frame and came at oraUs, so its timing
            // starts here.
            primoByteUs_ = oraUs;
            pausaIn_ = 0;
            elaboraFrame(frame, oraUs);
        }
    }
}

bool EcuSim::applica(const Guasto& g, const QByteArray& frame)
{
    // A fault with a command code strikes only that command.
    const uint8_t cmd = uint8_t(frame[3]);
    if (g.comando >= 0 && g.comando != cmd)
        return false;
    if (g.zona >= 0) {
        // A zone fault strikes only the two zone commands. The address is taken from frame bytes
        // 5..7, and for CMD_READ_MEM_ZONE the top address byte, frame[4], must be 0.
        if ((cmd != CMD_WRT_FLASH_ZONE && cmd != CMD_READ_MEM_ZONE) || frame.size() < 8)
            return false;
        const int64_t adr = int64_t(uint8_t(frame[5])) << 16 | int64_t(uint8_t(frame[6])) << 8 | uint8_t(frame[7]);
        if (adr != g.zona || (cmd == CMD_READ_MEM_ZONE && frame[4] != 0))
            return false;
    }
    // A count of 0 means the fault is used up. elaboraFrame decrements only positive counts, so a
    // negative count never runs out.
    if (g.volte == 0)
        return false;
    // The random draw comes last, so rng_ is used only by frames that pass every other filter.
    if (g.probabilita < 1.0) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        if (u(rng_) >= g.probabilita)
            return false;
    }
    return true;
}

void EcuSim::elaboraFrame(const QByteArray& frame, double oraUs)
{
    // Frames that arrive during a restart get no reply and are counted nowhere.
    if (oraUs < riavvioFinoUs_)
        return; // restarting: it hears nothing
    // Updating the car first lets faults that a script step adds at this moment strike this very
    // frame.
    aggiornaAuto(oraUs); // the script's faults strike from their step on
    const uint8_t cmd = uint8_t(frame[3]);
    // A frame is intact when CalcCheckSum over all of its bytes, checksum included, gives 0.
    const bool integro = CalcCheckSum(frame) == 0;

    // Which faults strike this reply.
    bool checksum = false, eco = false, perso = false, tardi = false, spazzatura = false, cavo = false;
    int stato = -1;
    // Every matching fault strikes and uses up a count, so several kinds can combine. When two
    // status faults match, the later one's status wins.
    for (Guasto& g : guasti_) {
        if (!applica(g, frame))
            continue;
        if (g.volte > 0)
            --g.volte;
        ++guastePerTipo_[size_t(g.tipo)];
        switch (g.tipo) {
        case TipoGuasto::CheckSum: checksum = true; break;
        case TipoGuasto::Eco: eco = true; break;
        case TipoGuasto::Stato: stato = g.stato; break;
        case TipoGuasto::Perso: perso = true; break;
        case TipoGuasto::Tardi: tardi = true; break;
        case TipoGuasto::Spazzatura: spazzatura = true; break;
        case TipoGuasto::Cavo: cavo = true; break;
        }
    }

    if (checksum || eco || stato >= 0 || perso || tardi || spazzatura || cavo)
        ++guaste_;

    QByteArray r;
    // A corrupt frame gets a checksum-error reply with no data, and is kept out of conteggio_ and
    // storico_. The faults still act on that reply.
    if (!integro) {
        ++corrotte_;
        r = risposta(cmd, StatoTxCheckSum, {});
    } else {
        ++conteggio_[cmd];
        storico_.append(frame);
        // The history keeps the last 1000 intact frames.
        if (storico_.size() > 1000)
            storico_.removeFirst();
        // An error status means the ECU refused the command: nothing is done.
        r = stato >= 0 ? risposta(cmd, uint8_t(stato), {}) : rispondi(frame, oraUs);
    }

    if (cavo) {
        // A cable pull queues a disconnect marker in place of the reply.
        accoda({}, oraUs + ritardoRispostaUs, true);
        return;
    }
    if (perso)
        return;
    if (eco) {
        // The echo fault changes the command byte to cmd + 1 and recomputes the checksum, so the
        // reply is well formed but names another command.
        r[3] = char(uint8_t(cmd + 1));
        r[r.size() - 1] = char(CalcCheckSum(r.left(r.size() - 1)));
    }
    if (checksum)
        r[r.size() - 1] = char(uint8_t(r.back()) ^ 0x5A);
    if (spazzatura) {
        std::uniform_int_distribution<int> n(1, 4), b(0, 255);
        QByteArray g;
        const int quanti = n(rng_);
        for (int i = 0; i < quanti; ++i)
            g.append(char(b(rng_)));
        // Only the first garbage byte is kept off the reply header.
        if (uint8_t(g[0]) == HeaderRisposta)
            g[0] = 0x00;
        r.prepend(g);
    }
    // The erase delay is added only for an intact erase that no status fault refused.
    const double lavoro = cmd == CMD_ERASE_FLASH && integro && stato < 0 ? durataCancellazioneUs : 0;
    accoda(r, oraUs + ritardoRispostaUs + lavoro + (tardi ? ritardoTardivoUs : 0), false);
}

void EcuSim::accoda(const QByteArray& byte, double daUs, bool stacca)
{
    // A reply starts no earlier than the end of the previous one, so replies never overlap on the
    // line.
    const double inizio = std::max(daUs, lineaLiberaUs_);
    if (stacca) {
        // The disconnect marker carries no byte and does not move lineLiberaUs_.
        uscita_.push_back({inizio, 0, true});
        return;
    }
    // Each byte takes 10 bits at baud, and byte i is due at the end of its own transmission. At
    // 9600 baud that is about 1041.7 µs per byte. With baud 0, everything is due at once.
    const double tByte = baud > 0 ? 10.0e6 / baud : 0.0;
    for (int i = 0; i < byte.size(); ++i)
        uscita_.push_back({inizio + (i + 1) * tByte, byte[i], false});
    lineaLiberaUs_ = inizio + byte.size() * tByte;
}

QByteArray EcuSim::preleva(double oraUs)
{
    QByteArray out;
    // Hands out the due bytes in order, but stops at a disconnect marker, which only staccoDovuto
    // removes.
    while (!uscita_.empty() && !uscita_.front().stacca && uscita_.front().dovutoUs <= oraUs) {
        out.append(uscita_.front().byte);
        uscita_.pop_front();
    }
    return out;
}

double EcuSim::prossimaScadenzaUs() const
{
    return uscita_.empty() ? std::numeric_limits<double>::infinity() : uscita_.front().dovutoUs;
}

bool EcuSim::staccoDovuto(double oraUs)
{
    // Reports a due disconnect once and removes it, after preleva has emptied the bytes before it.
    if (!uscita_.empty() && uscita_.front().stacca && uscita_.front().dovutoUs <= oraUs) {
        uscita_.pop_front();
        return true;
    }
    return false;
}

void EcuSim::scollega()
{
    // Drops pending input and output and frees the line. Blocks, flash, faults and counters are
    // kept.
    ingresso_.clear();
    uscita_.clear();
    lineaLiberaUs_ = 0;
}

QByteArray EcuSim::onBytes(const QByteArray& in)
{
    // orologio_, when set, replaces the system clock. Replies not yet due stay queued for later
    // preleva calls.
    const double ora = orologio_ ? orologio_() : TempoMicrosecondi();
    ricevi(in, ora);
    return preleva(ora);
}

// ====================================================================== replies

QByteArray EcuSim::risposta(uint8_t cmd, uint8_t stato, const QByteArray& dati) const
{
    // Data is cut at 251 bytes so that LEN, which is data + 4, fits in a byte. For example, the 85
    // bytes of live data give LEN 89 and a 91-byte frame.
    const QByteArray d = dati.left(kMaxDatiRisposta);
    QByteArray r;
    r.append(char(HeaderRisposta));
    r.append(char(IndirizzoPc));
    r.append(char(d.size() + 4));
    r.append(char(cmd));
    r.append(char(stato));
    r.append(d);
    r.append(char(CalcCheckSum(r)));
    return r;
}

int EcuSim::cilindri() const
{
    const int c = uint8_t(blocco3[1]);
    // A cylinder count outside 1..8 in block 3, such as 0 or 9, is treated as 4.
    return c >= 1 && c <= 8 ? c : 4;
}

void EcuSim::aggiornaAlimentazione(double oraUs)
{
    aggiornaAuto(oraUs);
    // A pending switch takes effect once its time has passed. A switch to gas (3) waits further
    // until the key is on and the engine runs, while a switch to petrol does not. A value of -1
    // means nothing is pending.
    if (commutazioneUs_ >= 0 && oraUs >= commutazioneUs_ && (alimInArrivo_ != 3 || (motoreAcceso && chiave))) {
        blocco2[1] = char(alimInArrivo_);
        commutazioneUs_ = -1;
    }
}

// ====================================================================== the car

bool ParseCopioneAuto(const QString& testo, std::vector<PassoAuto>& copione, QString* errore)
{
    auto fallisce = [&](const QString& perche) {
        if (errore)
            *errore = perche;
        return false;
    };
    std::vector<PassoAuto> passi;
    // Each comma-separated step has SECONDS:KEY:RPM:TEMPVAP:PRESSVAP and may end in ":drop", as in
    // "0:1:900:40:1100,5:1:2000:60:1200:drop". An empty text splits into one empty step and is
    // refused.
    for (const QString& voce : testo.split(QLatin1Char(','))) {
        const QStringList c = voce.trimmed().split(QLatin1Char(':'));
        if (c.size() != 5 && !(c.size() == 6 && c[5] == QLatin1String("drop")))
            return fallisce(QStringLiteral("expected SECONDS:KEY:RPM:TEMPVAP:PRESSVAP[:drop]: %1").arg(voce));
        bool ok[5] = {};
        PassoAuto p;
        p.daS = c[0].toDouble(&ok[0]);
        const int chiave = c[1].toInt(&ok[1]);
        p.giri = c[2].toDouble(&ok[2]);
        p.tempVap = c[3].toInt(&ok[3]);
        p.pressVap = c[4].toInt(&ok[4]);
        p.chiave = chiave != 0;
        p.perdeSlave = c.size() == 6;
        // The key must be 0 or 1, the speed 0..20000, the pressure an unsigned word and the
        // temperature a signed word.
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || p.daS < 0 || chiave < 0 || chiave > 1 || p.giri < 0
            || p.giri > 20000 || p.pressVap < 0 || p.pressVap > 65535 || p.tempVap < -32768 || p.tempVap > 32767)
            return fallisce(QStringLiteral("bad step: %1").arg(voce));
        // Times must not decrease, though equal times are allowed. copione is replaced only when
        // every step passes.
        if (!passi.empty() && p.daS < passi.back().daS)
            return fallisce(QStringLiteral("steps out of time order: %1").arg(voce));
        passi.push_back(p);
    }
    copione = std::move(passi);
    return true;
}

void EcuSim::accendiAuto(AutoSim a, double origineUs)
{
    // An empty script becomes one default step. The stable sort keeps steps with equal times in
    // the order given, and riferimento is sorted so tempoRiferimentoMs can interpolate.
    if (a.copione.empty())
        a.copione.push_back(PassoAuto{});
    std::stable_sort(a.copione.begin(), a.copione.end(),
                     [](const PassoAuto& x, const PassoAuto& y) { return x.daS < y.daS; });
    std::sort(a.riferimento.begin(), a.riferimento.end());
    auto_ = std::move(a);
    origineAutoUs_ = origineUs;
    // Setting -1 means the first update fires the events of step 0 too. A NaN origine is filled in
    // by that first update.
    passoApplicato_ = -1;
}

void EcuSim::impostaPassoAuto(PassoAuto p)
{
    // Without a car this does nothing. Otherwise the script becomes one step that starts now, and
    // it takes effect at once.
    if (!auto_)
        return;
    const double ora = orologio_ ? orologio_() : TempoMicrosecondi();
    p.daS = 0;
    auto_->copione = {p};
    origineAutoUs_ = ora;
    passoApplicato_ = -1;
    aggiornaAuto(ora);
}

const PassoAuto& EcuSim::passoAuto(double oraUs)
{
    aggiornaAuto(oraUs);
    const auto& c = auto_->copione;
    // Requires a car. Until a step has been applied, it returns step 0.
    return c[size_t(std::max(passoApplicato_, 0))];
}

void EcuSim::aggiornaAuto(double oraUs)
{
    if (!auto_)
        return;
    if (std::isnan(origineAutoUs_))
        origineAutoUs_ = oraUs;
    // s is the script time in seconds, and attuale becomes the last step whose time has come. For
    // example, with steps at 0, 5 and 10 s and s = 7, attuale is 1, and a first look fires steps 0
    // and 1.
    const double s = (oraUs - origineAutoUs_) / 1e6;
    if (auto_->copione.empty())
        auto_->copione.push_back(PassoAuto{});
    const auto& c = auto_->copione;
    // Keeps the index valid when the script has shrunk.
    passoApplicato_ = std::min(passoApplicato_, int(c.size()) - 1); // a script edited midway
    int attuale = 0;
    while (attuale + 1 < int(c.size()) && c[size_t(attuale + 1)].daS <= s)
        ++attuale;
    // The events of every step reached since the last look, once each.
    for (int i = passoApplicato_ + 1; i <= attuale; ++i) {
        const PassoAuto& p = c[size_t(i)];
        if (p.daS > s)
            break;
        if (p.perdeSlave && modo_ == ModoEcu::Slave)
            impostaModo(ModoEcu::Run);
        for (const Guasto& g : p.guasti)
            guasti_.push_back(g);
        passoApplicato_ = i;
    }
    const PassoAuto& p = c[size_t(std::max(passoApplicato_, 0))];
    chiave = p.chiave;
    motoreAcceso = p.giri > 0;
    // A stopped engine runs on nothing: the ECU falls back to petrol.
    if (!(chiave && motoreAcceso)) {
        blocco2[1] = 0;
        commutazioneUs_ = -1;
    }
}

double EcuSim::tempoRiferimentoMs(double giri) const
{
    // Without a car, the default AutoSim's table is used. Between two points the time is
    // interpolated linearly, and outside them it is held at the end values. For example, with
    // points (1000, 3.0) and (2000, 5.0), 1500 rpm gives 4.0 ms. When two points share a speed,
    // the second one's time wins.
    const auto& r = auto_ ? auto_->riferimento : AutoSim{}.riferimento;
    if (r.empty())
        return 0;
    if (giri <= r.front().first)
        return r.front().second;
    for (size_t i = 1; i < r.size(); ++i)
        if (giri <= r[i].first) {
            const auto& [g0, t0] = r[i - 1];
            const auto& [g1, t1] = r[i];
            return g1 > g0 ? t0 + (t1 - t0) * (giri - g0) / (g1 - g0) : t1;
        }
    return r.back().second;
}

namespace {
// One table entry covers 0.128 ms of petrol time; entries 0..183 are times.
constexpr double kPassoTabellaMs = 0.128;
constexpr int kUltimaVoceTempo = 183;
int voceTabella(double tMs)
{
    // The tiny epsilon puts exact multiples in their own entry despite rounding, so 0.256 ms lands
    // in entry 2 rather than 1.
    return std::clamp(int(std::floor(tMs / kPassoTabellaMs + 1e-9)), 0, kUltimaVoceTempo);
}
} // namespace

double EcuSim::correzioneMs(double tMs) const
{
    // Returns the correction of the entry that holds tMs, converted to ms.
    return tabellaCorrezione[size_t(voceTabella(tMs))] * kUnitaTempoMs;
}

double EcuSim::tempoAdattatoMs(double riferimentoMs) const
{
    const double pendenza = auto_ ? auto_->pendenza : 1.0;
    const double offset = auto_ ? auto_->offsetMs : 0.0;
    // Looks for the petrol time t for which t plus the correction of t's own entry equals slope ×
    // reference + offset, so that the ECU would produce the target on gas.
    const double obiettivo = pendenza * riferimentoMs + offset;
    // The time whose own entry brings it to the target, lowest first.
    for (int k = 0; k <= kUltimaVoceTempo; ++k) {
        const double t = obiettivo - tabellaCorrezione[size_t(k)] * kUnitaTempoMs;
        if (t >= 0 && voceTabella(t) == k)
            return t;
    }
    // The table steps over the target: the loop settles where it misses least.
    double migliore = 0, scarto = std::numeric_limits<double>::infinity();
    // Each entry's candidate is clamped into the entry's own span, with the last entry left open
    // upwards. The smallest miss wins, and ties keep the lower entry.
    for (int k = 0; k <= kUltimaVoceTempo; ++k) {
        const double c = tabellaCorrezione[size_t(k)] * kUnitaTempoMs;
        const double da = k * kPassoTabellaMs;
        const double a = k == kUltimaVoceTempo ? std::max(da, obiettivo - c) : (k + 1) * kPassoTabellaMs - 1e-6;
        const double t = std::clamp(obiettivo - c, da, a);
        if (std::abs(t + c - obiettivo) < scarto) {
            scarto = std::abs(t + c - obiettivo);
            migliore = t;
        }
    }
    return migliore;
}

// The live data of the car: speed, injection times, key, vaporiser.
void EcuSim::datiAuto(QByteArray& b, double oraUs)
{
    const PassoAuto& p = passoAuto(oraUs);
    // Pressure and temperature are written even with the engine stopped; the temperature is stored
    // as a 16-bit two's complement.
    putU16(b, 66, std::clamp(p.pressVap, 0, 65535));
    putU16(b, 77, p.tempVap & 0xFFFF);
    if (!(chiave && motoreAcceso))
        return;
    const int bobine = uint8_t(blocco3[0]) >= 1 && uint8_t(blocco3[0]) <= 8 ? uint8_t(blocco3[0]) : 4;
    const double kgm = bobine * 240000000.0 / (cilindri() * 16.0);
    // Uses the same period formula as datiRealTime, at the script's speed. For example, 1500 rpm
    // with 4/4 gives 10000.
    putU16(b, 64, clampWord(kgm / p.giri));
    const bool gas = uint8_t(blocco2[1]) == 3;
    const double rif = tempoRiferimentoMs(p.giri);
    const double t = gas ? tempoAdattatoMs(rif) : rif;
    const int tBnz = clampWord(t / kUnitaTempoMs);
    const int agg = gas ? tabellaCorrezione[size_t(voceTabella(t))] : 0;
    // Cylinder c's word sits at offset (7 - c) × 2 in three groups of eight words, at 0, 16 and
    // 48: the total time, the petrol time and the correction. On petrol the correction is 0 and
    // the petrol time is the reference itself.
    for (int c = 0; c < cilindri(); ++c) {
        const int pos = (7 - c) * 2;
        putU16(b, 0 + pos, clampWord(tBnz + agg));
        putU16(b, 16 + pos, tBnz);
        putU16(b, 48 + pos, agg & 0xFFFF);
    }
}

uint16_t EcuSim::tempoBnzGrezzo(double oraUs) const
{
    const double t = oraUs / 1e6;
    // Swings between 1.6 and 4.0 ms over a 9-second period, that is 200..500 units.
    const double ms = 2.8 + 1.2 * std::sin(2 * kPi * t / 9.0);
    return uint16_t(clampWord(ms / kUnitaTempoMs));
}

void EcuSim::campiona(double oraUs)
{
    // Sampling needs map acquisition on (block 2 byte 12 = 1) and a running engine with the key
    // on. It takes at most one sample per periodoCampionamentoUs, and a negative ultimoCampioneUs_
    // lets the first one through.
    if (uint8_t(blocco2[12]) != 1 || !motoreAcceso || !chiave)
        return;
    if (ultimoCampioneUs_ >= 0 && oraUs - ultimoCampioneUs_ < periodoCampionamentoUs)
        return;
    ultimoCampioneUs_ = oraUs;
    // Uses the same live data a read would return, so the sample matches what the program sees at
    // that moment.
    const QByteArray live = datiRealTime(oraUs);
    const uint16_t vuoto = uint16_t(uint8_t(live[68]) | uint8_t(live[69]) << 8);
    // Cylinder 1 sits last in each group of eight.
    const uint16_t bnz = uint16_t(uint8_t(live[16 + 14]) | uint8_t(live[16 + 15]) << 8);
    const int agg = getS16(live, 48 + 14);
    const bool gas = uint8_t(blocco2[1]) == 3;
    // Writes into a 60-slot ring. A gas sample stores petrol plus correction, and a petrol sample
    // stores the petrol time.
    const int k = prossimoPunto_++ % 60;
    if (gas)
        puntiGas[k] = {uint16_t(clampWord(bnz + agg)), vuoto};
    else
        puntiBnz[k] = {bnz, vuoto};
}

QByteArray EcuSim::datiRealTime(double oraUs)
{
    // Applies any due fuel switch first, so the fuel flags below are current.
    aggiornaAlimentazione(oraUs);
    QByteArray b(85, '\0');
    const bool gira = motoreAcceso && chiave;
    const bool gas = uint8_t(blocco2[1]) == 3;
    const double t = oraUs / 1e6;

    if (gira) {
        // Speed follows a cosine between 900 and 2000 rpm over 30 s.
        const double giri = 900 + 1100 * (1 - std::cos(2 * kPi * t / 30.0)) / 2;
        const int bobine = uint8_t(blocco3[0]) >= 1 && uint8_t(blocco3[0]) <= 8 ? uint8_t(blocco3[0]) : 4;
        const double kgm = bobine * 240000000.0 / (cilindri() * 16.0);
        putU16(b, 64, clampWord(kgm / giri));

        const int bnz = tempoBnzGrezzo(oraUs);
        // One table step is 0.128 ms, 16 time units.
        const int idx = std::clamp(bnz / 16, 0, 183);
        for (int c = 0; c < cilindri(); ++c) {
            const int pos = (7 - c) * 2;
            // Each cylinder's petrol time is 2 units above the previous one's, so the cylinders
            // can be told apart.
            const int tBnz = clampWord(bnz + 2 * c);
            const int modoInj = uint8_t(blocco3[14 + (7 - c)]);
            int agg = 0;
            // Only injectors in mode 3 or 4 get a correction: the table entry of the raw time plus
            // that injector's offset from block 3 bytes 22..37. For example, 400 units gives entry
            // 25.
            if (gas && (modoInj == 3 || modoInj == 4))
                agg = tabellaCorrezione[idx] + getS16(blocco3, 22 + (7 - c) * 2);
            // A negative correction is stored as a two's complement word, while the total time is
            // clamped at 0.
            agg = std::clamp(agg, -32768, 32767);
            putU16(b, 0 + pos, clampWord(gas ? tBnz + agg : tBnz));
            putU16(b, 16 + pos, tBnz);
            putU16(b, 48 + pos, agg & 0xFFFF);
        }
        putU16(b, 66, clampWord(1100 + 50 * std::sin(2 * kPi * t / 5.0)));
        putU16(b, 68, clampWord(550 + 250 * std::sin(2 * kPi * t / 9.0)));
        // Alternates between 200 and 700 every 0.7 s.
        putU16(b, 70, std::fmod(t, 1.4) < 0.7 ? 200 : 700);
    }
    b[72] = char(chiave ? 1 : 0);
    b[73] = char(gira && gas ? 1 : 0);
    b[74] = char(gira && gas ? 1 : 0);
    putU16(b, 75, 350);
    putU16(b, 77, gira ? 65 : 20);
    putU16(b, 79, gira ? 30 : 20);
    putU16(b, 81, gira ? 420 : 381); // 13.8 V running, 12.5 V standing
    putU16(b, 83, 255);
    // With a car, its values replace the synthetic ones written above.
    if (auto_)
        datiAuto(b, oraUs);
    return b;
}

QByteArray EcuSim::leggiZona(uint32_t indirizzo, int n, bool* ok) const
{
    *ok = n >= 1 && n <= kMaxDatiRisposta;
    if (!*ok)
        return {};
    if (indirizzo == 0x13A) { // ECU mode byte in RAM
        // The mode is answered as the first of n bytes, and the rest are zeros.
        QByteArray b(n, '\0');
        b[0] = char(modo_);
        return b;
    }
    // The zone must lie inside a single range, so a read crossing from one range into the next is
    // refused. For example, 0xFF8FF0 with 32 bytes spans 0xFF8FF0..0xFF900F. With
    // rifiutaLettureFlash set, every flash read is refused.
    for (const RangeFlashSim& r : rangeFlash)
        if (!rifiutaLettureFlash && indirizzo >= r.inizio && indirizzo + uint32_t(n) - 1 <= r.fine)
            return leggiFlash(indirizzo, n);
    *ok = false;
    return {};
}

QByteArray EcuSim::rispondi(const QByteArray& richiesta, double oraUs)
{
    const uint8_t cmd = uint8_t(richiesta[3]);
    // The request data is everything between the command byte and the checksum.
    const QByteArray dati = richiesta.mid(4, richiesta.size() - 5);
    // The fuel and sampling updates run for every intact frame, even ones then refused.
    aggiornaAlimentazione(oraUs);
    campiona(oraUs);

    const QByteArray errore = risposta(cmd, StatoExeErr, {});
    auto ok = [&](const QByteArray& d = {}) { return risposta(cmd, StatoOk, d); };

    // While programming, only the boot loader's commands are served.
    if (modo_ == ModoEcu::Programmazione || modo_ == ModoEcu::Scrittura) {
        switch (cmd) {
        case CMD_GET_ECO: case CMD_SET_ECU_PRG: case CMD_ERASE_FLASH: case CMD_WRT_FLASH_ZONE:
        case CMD_WRT_FLASH_END: case CMD_READ_FIRMWARE: case CMD_READ_MEM_ZONE:
            break;
        default:
            return errore;
        }
    }

    // Commands that carry no request data.
    switch (cmd) {
    case CMD_GET_ADR_VAR: case CMD_WRT_FLASH_END: case CMD_READ_MEM1: case CMD_READ_MEM2:
    case CMD_READ_MEM3: case CMD_READ_MEM5: case CMD_CANC_ERR: case CMD_READ_ERR:
    case CMD_READ_SMPL_BNZ: case CMD_READ_SMPL_GAS: case CMD_READ_SMPL_BNZ1: case CMD_READ_SMPL_GAS1:
    case CMD_CANC_SMPL_BNZ: case CMD_CANC_SMPL_GAS: case CMD_READ_FIRMWARE: case CMD_READ_DCOL_FL:
        // These commands refuse any data at all.
        if (!dati.isEmpty())
            return errore;
        break;
    default:
        break;
    }

    auto punti = [&](const std::array<Punto, 60>& p, int da) {
        // Produces 121 bytes: a zero byte, then 30 time/vacuum word pairs starting at slot da. Two
        // commands read slots 0..29 and 30..59.
        QByteArray b(121, '\0');
        for (int i = 0; i < 30; ++i) {
            putU16(b, 1 + 4 * i, p[da + i].tempo);
            putU16(b, 3 + 4 * i, p[da + i].vuoto);
        }
        return b;
    };

    switch (cmd) {
    case CMD_GET_ADR_VAR:
        return ok(tabellaIndVar);
    case CMD_READ_MEM_ZONE: {
        if (dati.size() != 5)
            return errore;
        // The zone read carries a 32-bit big-endian address, then a byte count, while the data
        // words themselves are little-endian.
        const uint32_t adr = uint32_t(uint8_t(dati[0])) << 24 | uint32_t(uint8_t(dati[1])) << 16
            | uint32_t(uint8_t(dati[2])) << 8 | uint8_t(dati[3]);
        bool letto = false;
        const QByteArray zona = leggiZona(adr, uint8_t(dati[4]), &letto);
        return letto ? ok(zona) : errore;
    }
    case CMD_SET_ECU_SLAVE:
    case CMD_SET_ECU_RUN:
        if (dati.size() != 1)
            return errore;
        impostaModo(cmd == CMD_SET_ECU_SLAVE ? ModoEcu::Slave : ModoEcu::Run);
        return ok();
    case CMD_SET_ECU_PRG:
        if (dati.size() != 1)
            return errore;
        impostaModo(ModoEcu::Programmazione);
        return ok();
    case CMD_ERASE_FLASH:
        // Erasing needs one data byte and a mode other than Run or Slave, as set by
        // CMD_SET_ECU_PRG.
        if (dati.size() != 1 || modo_ == ModoEcu::Run || modo_ == ModoEcu::Slave)
            return errore;
        flash_.clear();
        if (cancellazioneAzzeraTabella)
            tabellaCorrezione.fill(0);
        impostaModo(ModoEcu::Scrittura);
        return ok();
    case CMD_WRT_FLASH_ZONE: {
        // The 132 bytes are a zero, a 24-bit big-endian address and 128 data bytes. All 128 bytes
        // must fit inside one range.
        if (dati.size() != 132 || dati[0] != 0 || modo_ == ModoEcu::Run || modo_ == ModoEcu::Slave)
            return errore;
        const uint32_t adr = uint32_t(uint8_t(dati[1])) << 16 | uint32_t(uint8_t(dati[2])) << 8 | uint8_t(dati[3]);
        bool dentro = false;
        for (const RangeFlashSim& r : rangeFlash)
            dentro = dentro || (adr >= r.inizio && adr + 127 <= r.fine);
        if (!dentro)
            return errore;
        // Flash bits can only be cleared by programming: a zone that was not
        // erased keeps the zeros it had.
        for (int i = 0; i < 128; ++i)
            flash_[adr + uint32_t(i)] = leggiFlash(adr + uint32_t(i)) & uint8_t(dati[4 + i]);
        // When a zone fault of this kind is set, the low bit of the zone's first byte is flipped,
        // as a faulty write.
        if (int64_t(adr) == zonaMalScritta)
            flash_[adr] = uint8_t(flash_[adr] ^ 0x01);
        impostaModo(ModoEcu::Scrittura);
        return ok();
    }
    case CMD_GET_ECO:
        return ok(dati);
    case CMD_WRT_FLASH_END:
        impostaModo(ModoEcu::Run); // the ECU restarts on its new firmware
        // The ECU answers this frame, then stays deaf until riavvioFinoUs_, because elaboraFrame
        // drops frames until then.
        riavvioFinoUs_ = oraUs + durataRiavvioUs;
        return ok();
    case CMD_READ_MEM1:
        return ok(datiRealTime(oraUs));
    case CMD_READ_MEM2:
        return ok(blocco2);
    case CMD_READ_MEM3:
        return ok(blocco3);
    case CMD_READ_MEM5:
        return ok(blocco5);
    case CMD_WRT_MEM2: {
        if (dati.size() != 14)
            return errore;
        // The fuel in use, the ECU mode and the cut-off are the ECU's own.
        QByteArray b = dati;
        b[1] = blocco2[1];
        b[2] = blocco2[2];
        b[13] = blocco2[13];
        // A request for the other fuel takes over after its delay; a
        // request for the fuel in use cancels a pending switch.
        const uint8_t richiesta = uint8_t(dati[0]) == 3 ? 3 : 0;
        const uint8_t inUso = uint8_t(blocco2[1]) == 3 ? 3 : 0;
        if (richiesta == inUso) {
            commutazioneUs_ = -1;
        } else if (commutazioneUs_ < 0 || alimInArrivo_ != richiesta) {
            alimInArrivo_ = richiesta;
            commutazioneUs_ = oraUs + (richiesta == 3 ? ritardoCommutazioneUs : ritardoBenzinaUs);
        }
        blocco2 = b;
        // A zero delay, with the engine running for gas, switches at once.
        aggiornaAlimentazione(oraUs);
        return ok();
    }
    case CMD_WRT_MEM3:
        if (dati.size() != 74)
            return errore;
        // The block is stored exactly as sent. Out-of-range counts are handled where they are
        // read, as cilindri falls back to 4.
        blocco3 = dati;
        return ok();
    case CMD_WRT_MEM5:
        if (dati.size() != 23)
            return errore;
        blocco5 = dati;
        return ok();
    case CMD_READ_TBL_COR: {
        if (dati.size() != 2)
            return errore;
        const int da = uint8_t(dati[0]), n = uint8_t(dati[1]);
        // The range must stay within the 192 entries, and 2n must fit a reply, so n is at most
        // 125.
        if (n < 1 || da + n > 192 || 2 * n > kMaxDatiRisposta)
            return errore;
        QByteArray b(2 * n, '\0');
        for (int i = 0; i < n; ++i)
            putU16(b, 2 * i, uint16_t(tabellaCorrezione[da + i]));
        return ok(b);
    }
    case CMD_WRT_TBL_COR: {
        if (dati.size() < 2)
            return errore;
        const int da = uint8_t(dati[0]), n = uint8_t(dati[1]);
        // The data must be exactly n little-endian words. An entry equal to voceTabellaAlterata is
        // stored one higher, as a faulty write, and only writes that start at entry 0 are counted.
        if (n < 1 || da + n > 192 || dati.size() != 2 + 2 * n)
            return errore;
        for (int i = 0; i < n; ++i)
            tabellaCorrezione[da + i] = int16_t(getS16(dati, 2 + 2 * i) + (da + i == voceTabellaAlterata ? 1 : 0));
        if (da == 0)
            ++scrittureTabella_;
        return ok();
    }
    case CMD_CANC_ERR:
        errori.fill(0);
        return ok();
    case CMD_SAVE_FLASH:
        if (dati.size() != 1)
            return errore;
        // Saving has no effect here beyond the count.
        ++salvataggi_;
        return ok();
    case CMD_READ_ERR:
        return ok(QByteArray(reinterpret_cast<const char*>(errori.data()), int(errori.size())));
    case CMD_READ_SMPL_BNZ:
        return ok(punti(puntiBnz, 0));
    case CMD_READ_SMPL_BNZ1:
        return ok(punti(puntiBnz, 30));
    case CMD_READ_SMPL_GAS:
        return ok(punti(puntiGas, 0));
    case CMD_READ_SMPL_GAS1:
        return ok(punti(puntiGas, 30));
    case CMD_CANC_SMPL_BNZ:
        puntiBnz.fill({});
        return ok();
    case CMD_CANC_SMPL_GAS:
        puntiGas.fill({});
        return ok();
    case CMD_READ_FIRMWARE:
        return ok(descrittore());
    case CMD_WRIT_DCOL:
        // Takes 16 or 17 bytes and keeps the first 16. collaudoAlterato flips the low bit of the
        // last byte kept.
        if (dati.size() < 16 || dati.size() > 17)
            return errore;
        datiCollaudo = dati.left(16);
        if (collaudoAlterato)
            datiCollaudo[15] = char(datiCollaudo[15] ^ 0x01);
        return ok();
    case CMD_READ_DCOL_FL:
        return ok(datiCollaudo);
    // Codes the program never sends: acknowledged, nothing done.
    case CMD_WRT_MEM_ZONE: case CMD_EOBD: case CMD_WRT_MEM1: case CMD_READ_TBL_ADT:
    case CMD_WRT_TBL_ADT: case CMD_READ_MEM4: case CMD_WRT_MEM4: case CMD_GEN:
        return ok();
    default:
        return errore;
    }
}
