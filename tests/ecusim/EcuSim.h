#pragma once
// The simulated ECU: the ECU's side of the serial protocol, for unit tests in
// process (through the fake port driver or directly) and for end-to-end runs
// on a pseudo-terminal (EcuSimPty, the ecusim program).
//
// The simulator is a byte-in / bytes-out machine on an explicit time axis:
// ricevi() takes the bytes the PC wrote at a given time, preleva() hands out
// the reply bytes that are on the line by a given time. Without pacing and
// without a late-reply fault every reply is due the moment its request is
// complete, so onBytes() (feed, then take what is due) is all a plain test
// needs. It never puts a byte on the line that no request asked for.
//
// What the ECU holds (blocks 2, 3 and 5, the correction table, the error
// memory, the flash image with its identity descriptor, the sampled map
// points, test data, variable-index table) is kept as raw payload bytes, and
// tests can read and set all of it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

// ECU modes, as the link object numbers them.
enum class ModoEcu : uint8_t { Run = 0, Slave = 1, Programmazione = 2, Scrittura = 3 };

// Fault kinds that can be switched on.
enum class TipoGuasto {
    CheckSum,   // the reply's checksum byte is corrupted
    Eco,        // the reply echoes another command (checksum still right)
    Stato,      // the reply carries an error status (StatoExeErr unless told)
    Perso,      // no reply at all
    Tardi,      // the reply comes late (EcuSim::ritardoTardivoUs)
    Spazzatura, // garbage bytes on the line before the reply
    Cavo,       // the cable is pulled instead of replying
};

// One fault rule. comando < 0: every command; volte < 0: no limit;
// probabilita: chance per matching reply (1 = always), drawn from the
// simulator's seeded generator so that runs repeat.
struct Guasto {
    TipoGuasto tipo = TipoGuasto::Perso;
    int comando = -1;
    int volte = -1;
    double probabilita = 1.0;
    uint8_t stato = 0xFE; // for TipoGuasto::Stato
    // Flash-zone writes and memory reads only: the fault strikes the zone
    // at this address alone (< 0: every zone).
    int64_t zona = -1;
};

// Parses "KIND:CMD", "KIND:CMD*N", "KIND:CMD@RATE" or "KIND:RATE" (a rate
// has a decimal point). KIND: checksum, echo, status, lost, late, garbage,
// pull. CMD: a decimal code or a command name (CMD_READ_MEM1). False with a
// reason in *errore when the text does not parse.
bool ParseGuasto(const QString& testo, Guasto& g, QString* errore = nullptr);

// The car behind the ECU, for the automatic calibration. A script of steps
// on the simulator's time axis gives the ignition key, the engine speed and
// the vaporiser's temperature and pressure. The car's own petrol ECU asks
// for a reference injection time at each speed (interpolated in
// `riferimento`, held flat beyond its ends). On petrol the live data carry
// that time. On gas the petrol ECU closes its loop on the mixture: it settles
// on the time t for which the gas delivered, t + corr(t), is what the engine
// needs, pendenza x reference + offsetMs; corr(t) is the correction-table
// entry floor(t / 0.128 ms), in counts of 0.008 ms, as the program wrote it.
// All times are the ECU's, as the live data carry them: the program adds
// SommaTempoInj to petrol times while AbilSommaTempoInj is set.
struct PassoAuto {
    double daS = 0;          // the step holds from this many seconds of car time on
    bool chiave = true;
    double giri = 900;       // rpm; 0: engine stopped
    int tempVap = 60;        // vaporiser temperature, deg C
    int pressVap = 1200;     // vaporiser pressure, as the live data carry it
    bool perdeSlave = false; // the ECU falls back to RUN as the step begins
    std::vector<Guasto> guasti; // faults switched on as the step begins
};

struct AutoSim {
    // Steps by time; before the first step's time its values hold.
    std::vector<PassoAuto> copione{PassoAuto{}};
    // (rpm, petrol time in ms), by rising speed.
    std::vector<std::pair<double, double>> riferimento{{900, 2.5}, {2500, 4.0}};
    double pendenza = 1.0; // the car's true slope
    double offsetMs = 0.0; // the car's true offset, ms
};

// Parses a car script: steps separated by ",", each
// "SECONDS:KEY:RPM:TEMPVAP:PRESSVAP" with an optional ":drop" (the ECU leaves
// SLAVE as the step begins). False with a reason in *errore.
bool ParseCopioneAuto(const QString& testo, std::vector<PassoAuto>& copione, QString* errore = nullptr);

// One flash range of the ECU, inclusive.
struct RangeFlashSim {
    uint32_t inizio = 0;
    uint32_t fine = 0;
};

class EcuSim {
public:
    EcuSim();

    // ---------------------------------------------------------- the line
    // Bytes written by the PC at time oraUs (microseconds, any origin, never
    // going backwards).
    void ricevi(const QByteArray& in, double oraUs);
    // Bytes read at oraUs by a reader that may have looked late: they came
    // on the line no earlier than arrivoDaUs (when the line was last seen
    // empty). Whether the pause before them cuts the request in hand counts
    // from arrivoDaUs, so that a late look never cuts a request the PC sent
    // whole; the reply counts from oraUs, and so do the pauses and times of
    // richiesteRicevute(), which are those of the reads (a late look makes
    // the pause before it look longer and the one after it shorter).
    void ricevi(const QByteArray& in, double oraUs, double arrivoDaUs);
    // The line was seen empty at oraUs: a partial request whose last byte
    // came more than pausaMassimaUs before is dropped.
    void lineaVuota(double oraUs);
    // When lineaVuota drops the partial request in hand (+infinity: none).
    double scadenzaPausaUs() const;
    // The reply bytes that are on the line by oraUs, taken off the queue.
    QByteArray preleva(double oraUs);
    // Time at which the next queued byte (or cable pull) is due; +infinity
    // when nothing is queued.
    double prossimaScadenzaUs() const;
    // True once, when a pulled-cable fault has come due by oraUs; the owner
    // of the line then drops the connection (and calls scollega()).
    bool staccoDovuto(double oraUs);
    // Forgets the partial request and every queued reply (the line is gone).
    void scollega();
    // Feeds the bytes at the clock's time and returns what is due by then.
    QByteArray onBytes(const QByteArray& in);
    // The time source of onBytes (default: TempoMicrosecondi).
    void impostaOrologio(std::function<double()> orologio) { orologio_ = std::move(orologio); }

    // ---------------------------------------------------------- timing
    // Replies paced like a serial line of this many baud, 10 bits per byte;
    // 0 puts a whole reply on the line at once.
    int baud = 0;
    // The ECU's time to answer, from the last request byte to the first reply byte.
    double ritardoRispostaUs = 0;
    // Extra delay of a late reply (beyond the link's default reply deadline).
    double ritardoTardivoUs = 5'000'000;
    // A gap longer than this between two request bytes drops the partial request.
    double pausaMassimaUs = 50'000;
    // Delay between a gas request and the switch of the fuel in use.
    double ritardoCommutazioneUs = 1'000'000;
    // Delay between a petrol request and the switch back (0: at once).
    double ritardoBenzinaUs = 0;
    // Time the flash erase takes before its reply.
    double durataCancellazioneUs = 0;
    // Time the ECU takes to restart on its new firmware after it answered the
    // write end: it hears nothing meanwhile.
    double durataRiavvioUs = 0;

    // ---------------------------------------------------------- faults
    void aggiungiGuasto(const Guasto& g) { guasti_.push_back(g); }
    void azzeraGuasti() { guasti_.clear(); }
    void impostaSeme(uint32_t seme) { rng_.seed(seme); }

    // ---------------------------------------------------------- what it holds
    ModoEcu modo() const { return modo_; }
    void impostaModo(ModoEcu m);

    // Parameter blocks as payload bytes (14, 74 and 23 bytes).
    QByteArray blocco2;
    QByteArray blocco3;
    QByteArray blocco5;
    // Correction table as the ECU stores it (signed 16-bit words).
    std::array<int16_t, 192> tabellaCorrezione{};
    // Error memory: 0..31 present, 32..63 stored.
    std::array<uint8_t, 64> errori{};
    // Test data (the data part of the CMD_READ_DCOL_FL reply).
    QByteArray datiCollaudo;
    // Variable-index table (the data part of the CMD_GET_ADR_VAR reply).
    QByteArray tabellaIndVar;
    // Sampled map points: per point the injection-time word and the vacuum word.
    struct Punto { uint16_t tempo = 0; uint16_t vuoto = 0; };
    std::array<Punto, 60> puntiBnz{};
    std::array<Punto, 60> puntiGas{};
    // Engine state behind the live data.
    bool chiave = true;
    bool motoreAcceso = true;
    // Map sampling while the block-2 acquisition switch is on: one point
    // every this many microseconds of engine time.
    double periodoCampionamentoUs = 250'000;

    // The car (off by default: the live data then follow fixed sine waves).
    // The car's time starts at origineUs, or at the first request it sees
    // when that is NaN. While it runs it sets chiave and motoreAcceso.
    void accendiAuto(AutoSim a, double origineUs = std::numeric_limits<double>::quiet_NaN());
    void spegniAuto() { auto_.reset(); }
    // The running car, to change its slope or offset midway; null when off.
    AutoSim* automobile() { return auto_ ? &*auto_ : nullptr; }
    // From the clock's now on the car holds this step (its daS is ignored):
    // a test that follows the program's progress sets the speed when it is
    // due. The script's later steps are dropped.
    void impostaPassoAuto(PassoAuto p);
    // The script step in force at oraUs (the car must be on).
    const PassoAuto& passoAuto(double oraUs);
    // The petrol ECU's reference time at this speed, ms.
    double tempoRiferimentoMs(double giri) const;
    // The correction the table gives a petrol time, ms.
    double correzioneMs(double tMs) const;
    // The petrol time the car settles on, on gas, for this reference, ms.
    double tempoAdattatoMs(double riferimentoMs) const;

    // Flash: ranges, image (absent bytes read 0xFF), descriptor address.
    QList<RangeFlashSim> rangeFlash;
    uint32_t indirizzoDescrittore = 0xFFE000;
    uint8_t leggiFlash(uint32_t indirizzo) const;
    QByteArray leggiFlash(uint32_t indirizzo, int n) const;
    void scriviFlash(uint32_t indirizzo, const QByteArray& dati); // plain store, no erase rule
    void cancellaFlash() { flash_.clear(); }
    // The state an update left when it stopped before its last zones: the
    // boot loader in flash-write mode, the flash from daIndirizzo to the end
    // of the last range erased (the identity before it still written). Its
    // default is the last zone, which holds the reset vectors.
    void interrompiAggiornamento(uint32_t daIndirizzo = 0xFFFF80);
    // A zone at this address is acknowledged but stored with its first byte
    // wrong (< 0: none).
    int64_t zonaMalScritta = -1;
    // The erase also clears the correction table, as some flashes do.
    bool cancellazioneAzzeraTabella = false;
    // A write of the correction table stores this entry one higher than it
    // was sent (< 0: none).
    int voceTabellaAlterata = -1;
    // A write of the test data stores their last byte changed.
    bool collaudoAlterato = false;
    // Reads of the flash by CMD_READ_MEM_ZONE are refused with the error
    // status (the mode byte in RAM is still served).
    bool rifiutaLettureFlash = false;
    // The serial of the test-data record: its last ten bytes.
    void impostaMatricola(const QByteArray& matricola);
    // Loads a firmware file (S2 records, "[AdrFrmwarEcu]", plain or
    // scrambled) as the flash content, checked against rangeFlash by the
    // program's own reader; false (nothing changed) when the file is missing
    // or damaged.
    bool caricaFirmware(const QString& percorso, QString* errore = nullptr);
    // The 38 descriptor bytes (6 packed-decimal digits, 32 text bytes) at
    // the descriptor address. Setting them also writes the text to its copy
    // at the start of flash (0xFF8006), as the firmware carries it.
    QByteArray descrittore() const { return leggiFlash(indirizzoDescrittore, 38); }
    void impostaDescrittore(const QByteArray& byte38);
    // Descriptor from version and date (packed decimal) and project text
    // (padded with blanks to 32 bytes).
    void impostaIdentita(int versione, int giorno, int mese, int anno, const QByteArray& testo);

    // ---------------------------------------------------------- what happened
    int richieste(uint8_t comando) const { return conteggio_[comando]; }
    int richiesteCorrotte() const { return corrotte_; }   // requests with a bad checksum
    // Requests begun and dropped unanswered: the rest came after pausaMassimaUs.
    int richiesteInterrotte() const { return interrotte_; }
    // Requests received whole: the longest pause between two bytes of one
    // request (from the time the one was read to the time the other was),
    // and how many requests had a pause longer than sogliaPausaUs in them.
    double pausaMassimaInRichiestaUs() const { return pausaMassimaIn_; }
    int richiesteSparse() const { return sparse_; }
    double sogliaPausaUs = 10'000;
    // Each request received whole, oldest first.
    struct RichiestaRicevuta {
        int byte = 0;
        double campataUs = 0;     // first byte to last
        double pausaMassimaUs = 0; // the longest pause between two of its bytes
    };
    const std::vector<RichiestaRicevuta>& richiesteRicevute() const { return ricevute_; }
    // Replies a fault struck (or a pull replaced), in all and by kind.
    int risposteGuaste() const { return guaste_; }
    int risposteGuaste(TipoGuasto t) const { return guastePerTipo_[size_t(t)]; }
    QList<QByteArray> storico() const { return storico_; } // good requests, oldest first (last 1000)
    int salvataggiFlash() const { return salvataggi_; }
    // Correction-table writes, counted at their chunk from entry 0.
    int scrittureTabella() const { return scrittureTabella_; }
    void azzeraConteggi();

    // The reply to one complete, intact request at time oraUs (no faults);
    // what ricevi() queues. Public so that tests can check a single answer.
    QByteArray rispondi(const QByteArray& richiesta, double oraUs);
    // The live-data payload (85 bytes) at time oraUs.
    QByteArray datiRealTime(double oraUs);

private:
    void elaboraFrame(const QByteArray& frame, double oraUs);
    void accoda(const QByteArray& byte, double oraUs, bool stacca);
    QByteArray risposta(uint8_t cmd, uint8_t stato, const QByteArray& dati) const;
    QByteArray leggiZona(uint32_t indirizzo, int n, bool* ok) const;
    void aggiornaAlimentazione(double oraUs);
    void aggiornaAuto(double oraUs);
    void datiAuto(QByteArray& b, double oraUs);
    void campiona(double oraUs);
    uint16_t tempoBnzGrezzo(double oraUs) const;
    int cilindri() const;
    bool applica(const Guasto& g, const QByteArray& frame);

    ModoEcu modo_ = ModoEcu::Run;
    std::map<uint32_t, uint8_t> flash_;
    QByteArray ingresso_;
    double ultimoByteUs_ = 0;
    double primoByteUs_ = 0; // when the request in ingresso_ began
    double pausaIn_ = 0;      // its longest pause between two bytes so far
    double pausaMassimaIn_ = 0;
    int sparse_ = 0;
    std::vector<RichiestaRicevuta> ricevute_;
    struct ByteInUscita { double dovutoUs; char byte; bool stacca; };
    std::deque<ByteInUscita> uscita_;
    double lineaLiberaUs_ = 0;
    std::vector<Guasto> guasti_;
    std::mt19937 rng_{12345};
    std::array<int, 256> conteggio_{};
    int corrotte_ = 0;
    int interrotte_ = 0;
    int guaste_ = 0;
    std::array<int, 7> guastePerTipo_{};
    int salvataggi_ = 0;
    int scrittureTabella_ = 0;
    QList<QByteArray> storico_;
    double riavvioFinoUs_ = -1;  // restarting until then: requests go unheard
    double commutazioneUs_ = -1; // when the requested fuel takes over; < 0: none pending
    uint8_t alimInArrivo_ = 0;   // the fuel that takes over then
    std::optional<AutoSim> auto_;
    double origineAutoUs_ = 0;
    int passoApplicato_ = -1; // the last script step whose events ran
    double ultimoCampioneUs_ = -1;
    int prossimoPunto_ = 0;
    std::function<double()> orologio_;
};
