// A whole firmware update (the update's steps without the window) against the
// simulated ECU on a pseudo-terminal paced at 38400 baud, with a firmware
// image that fills the 32 KB of flash (256 zones). Its wall time is printed
// beside (a) the wire time of every byte sent, with the link's pause after
// each sent byte, and (b) the update's fixed waits: the write end, the
// blinks and the bar steps, and the quiet time the link keeps after every
// request before it reads the reply (Idle_usec, 100 ms). The replies come in
// during that quiet time, so their wire time is inside (b) and not added
// again. Every written zone is read back after the write end; those requests
// are counted like the others. Target: wall <= 1.2 x (a) + (b), and the whole
// update of the 32 KB image under 2 minutes.

#include "core/StatoProgramma.h"
#include "ecusim/EcuSimPty.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "service/AggiornamentoFirmware.h"
#include "util/Clock.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

constexpr double Baud = 38400;
constexpr uint32_t Inizio = 0xFF8000, Fine = 0xFFFFFF, Descrittore = 0xFFE000;

QString RecordS2(uint32_t adr, const QByteArray& dati)
{
    QByteArray corpo;
    corpo.append(char(dati.size() + 4));
    corpo.append(char(adr >> 16));
    corpo.append(char(adr >> 8));
    corpo.append(char(adr));
    corpo.append(dati);
    int somma = 0;
    for (char c : corpo)
        somma += uint8_t(c);
    return QStringLiteral("S2") + QString::fromLatin1(corpo.toHex().toUpper())
        + QStringLiteral("%1").arg(0xFF - (somma & 0xFF), 2, 16, QLatin1Char('0')).toUpper();
}

// A firmware file whose S2 records fill every flash byte (no 0xFF zone),
// version 0135, and the flash ranges of the shipped tree.
void ScriviFirmwarePieno(const QString& radice)
{
    std::mt19937 rng(4410);
    QByteArray immagine(int(Fine - Inizio + 1), '\0');
    for (char& b : immagine)
        b = char(rng() % 0xFF); // never 0xFF
    const QByteArray desc = QByteArray::fromHex("013515032010") + QByteArray(" TQL16 VESKAR 6W4410").leftJustified(32, ' ');
    immagine.replace(int(Descrittore - Inizio), desc.size(), desc);
    QStringList righe;
    for (int i = 0; i < immagine.size(); i += 32)
        righe << RecordS2(Inizio + uint32_t(i), immagine.mid(i, 32));
    righe << QStringLiteral("[AdrFrmwarEcu]") << QStringLiteral("00FFE000");
    QDir(radice).mkpath(QStringLiteral("BIN"));
    QFile f(QDir(radice).filePath(QStringLiteral("BIN/6W4410_C.frh")));
    f.open(QIODevice::WriteOnly);
    f.write(righe.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    QFile r(QDir(radice).filePath(QStringLiteral("BIN/Flash.ini")));
    r.open(QIODevice::WriteOnly);
    r.write("H00FF8000 H00FF8FFF\r\nH00FF9000 H00FFDFFF\r\nH00FFE000 H00FFFFFF\r\n");
}

// Reply bytes of each request the update sends (6 + its data).
int ByteRisposta(uint8_t cmd)
{
    static const std::map<uint8_t, int> dati = {
        {CMD_READ_MEM1, 85}, {CMD_READ_MEM2, 14}, {CMD_READ_MEM3, 74}, {CMD_READ_MEM5, 23},
        {CMD_READ_TBL_COR, 96}, {CMD_READ_DCOL_FL, 16}, {CMD_READ_FIRMWARE, 38}, {CMD_GET_ECO, 0},
        {CMD_READ_MEM_ZONE, 128},
    };
    const auto it = dati.find(cmd);
    return 6 + (it == dati.end() ? 0 : it->second);
}

QCoreApplication& app()
{
    static int argc = 1;
    static char nome[] = "update_bench";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

void BM_AggiornamentoCompleto(benchmark::State& state)
{
    app();
    QTemporaryDir radice;
    PathRoot = radice.path();
    ScriviFirmwarePieno(radice.path());
    PathFirmwareDefault = QDir(radice.path()).filePath(QStringLiteral("BIN/6W4410_C.frh"));
    QDir(radice.path()).mkpath(QStringLiteral("LNG"));
    QFile::copy(QStringLiteral(VT_DATA_DIR "/LNG/Default.Xar"), QDir(radice.path()).filePath(QStringLiteral("LNG/Default.Xar")));

    EcuSimPty ecu;
    if (!ecu.avvia(QDir(radice.path()).filePath(QStringLiteral("BIN/COM1")))) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ecu.conSim([&](EcuSim& s) {
        s.baud = int(Baud);
        s.caricaFirmware(PathFirmwareDefault);
        s.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
        s.chiave = s.motoreAcceso = false;
        return 0;
    });
    ClsComm comm;
    comm.ReadSetCom();
    comm.UsbCom = 0;
    comm.SetComPort(1);
    comm.FlagRicercaCom = 255;
    comm.MemoDatiCom = false;
    QTimer pompa;
    pompa.setInterval(1);
    QObject::connect(&pompa, &QTimer::timeout, [&] { GestioneComunicazione(comm); });
    pompa.start();
    for (int i = 0; i < 3000 && comm.ComState != ComPronto; ++i)
        AttesaMicrosecondi(1000);
    if (comm.ComState != ComPronto || !LeggiFirmware(comm)) {
        state.SkipWithError("no link to the simulated ECU");
        return;
    }
    ecu.conSim([](EcuSim& s) { s.azzeraConteggi(); return 0; });

    bool completato = false;
    double muro = 0;
    for (auto _ : state) {
        AggiornamentoFirmware logica(comm);
        const double t0 = TempoMicrosecondi();
        logica.Avanti();
        logica.Avanti();
        muro = (TempoMicrosecondi() - t0) / 1e6;
        completato = logica.Esito() == EsitoAggiornamento::Completato;
    }
    pompa.stop();

    double inviati = 0, oltreQuiete = 0;
    int zone = 0, richieste = 0, riletture = 0;
    ecu.conSim([&](EcuSim& s) {
        for (const QByteArray& f : s.storico()) {
            // Keep-alive echoes go out while the update waits (after the
            // write end): their time is inside the fixed waits.
            if (uint8_t(f[3]) == CMD_GET_ECO)
                continue;
            ++richieste;
            inviati += f.size();
            // A reply longer than the quiet time would run past it.
            oltreQuiete += std::max(0.0, ByteRisposta(uint8_t(f[3])) * 10.0 / Baud - comm.Idle_usec / 1e6);
            zone += uint8_t(f[3]) == CMD_WRT_FLASH_ZONE;
            riletture += uint8_t(f[3]) == CMD_READ_MEM_ZONE;
        }
        return 0;
    });
    const double filo = inviati * 10.0 / Baud + inviati * comm.AttesaByteTx_usec / 1e6 + oltreQuiete;
    // Write end 4 s and the link's hold of 5 x 2 s, 31 blinks of 0.1 s,
    // nine bar steps of 10 x 20 ms; the quiet time after every request.
    const double quiete = richieste * comm.Idle_usec / 1e6;
    const double fisse = 4.0 + NumPauseFineFlash * PausaFineFlash_usec / 1e6 + 3.1 + 9 * 0.2 + quiete;
    state.counters["wall_s"] = muro;
    state.counters["wire_s"] = filo;
    state.counters["fixed_s"] = fisse;
    state.counters["quiet_s"] = quiete;
    state.counters["requests"] = richieste;
    state.counters["target_s"] = 1.2 * filo + fisse;
    state.counters["wall_vs_target"] = muro / (1.2 * filo + fisse);
    state.counters["zones"] = zone;
    state.counters["read_back"] = riletture;
    state.counters["limit_s"] = 120;
    state.counters["wall_vs_limit"] = muro / 120;
    state.counters["completed"] = completato;
    comm.CloseComPort();
    ecu.ferma();
}
BENCHMARK(BM_AggiornamentoCompleto)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
