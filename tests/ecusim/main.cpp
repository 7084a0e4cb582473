// ecusim: the simulated ECU on a pseudo-terminal, for end-to-end runs and
// the demo.
//
//   ecusim [--link PATH] [--pace BAUD] [--firmware FILE] [--fault KIND:CMD|RATE ...]
//          [--seed N] [--replug MS] [--erase-ms MS] [--programming] [--erased]
//          [--car STEPS] [--car-slope A] [--car-offset MS]
//
// Prints the slave device path on the first line of its output, then serves
// until it is stopped (SIGINT or SIGTERM).

#include "ecusim/EcuSimPty.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <pthread.h>

namespace {

int uso(const char* perche)
{
    if (perche && *perche)
        std::fprintf(stderr, "ecusim: %s\n", perche);
    std::fprintf(stderr,
                 "usage: ecusim [--link PATH] [--pace BAUD] [--firmware FILE]\n"
                 "              [--fault KIND:CMD|KIND:CMD*N|KIND:CMD@RATE|KIND:RATE ...]\n"
                 "              [--seed N] [--replug MS] [--cylinders N]\n"
                 "              [--erase-ms MS] [--programming] [--erased]\n"
                 "              [--car SECONDS:KEY:RPM:TEMPVAP:PRESSVAP[:drop],...]\n"
                 "              [--car-slope A] [--car-offset MS]\n"
                 "  KIND: checksum, echo, status, lost, late, garbage, pull\n"
                 "  --car: a running car behind the ECU, its time starting at the first request\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t segnali;
    sigemptyset(&segnali);
    sigaddset(&segnali, SIGINT);
    sigaddset(&segnali, SIGTERM);
    sigaddset(&segnali, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &segnali, nullptr);

    QCoreApplication app(argc, argv);
    const QStringList arg = app.arguments();

    QString link, firmware;
    int baud = 0, ricollega = 2000, cilindri = -1, cancellazioneMs = 0;
    bool programmazione = false, cancellata = false;
    uint32_t seme = 1;
    QList<Guasto> guasti;
    std::optional<AutoSim> macchina;
    auto laMacchina = [&]() -> AutoSim& {
        if (!macchina)
            macchina.emplace();
        return *macchina;
    };
    for (int i = 1; i < arg.size(); ++i) {
        const QString& a = arg[i];
        auto valore = [&](QString& v) {
            if (i + 1 >= arg.size())
                return false;
            v = arg[++i];
            return true;
        };
        QString v;
        bool ok = true;
        // A whole number >= minimo from the next argument.
        auto numero = [&](int minimo) {
            if (!valore(v))
                return -1;
            bool letto = false;
            const int n = v.toInt(&letto);
            ok = letto && n >= minimo;
            return n;
        };
        if (a == QLatin1String("--link")) {
            ok = valore(link);
        } else if (a == QLatin1String("--firmware")) {
            ok = valore(firmware);
        } else if (a == QLatin1String("--pace")) {
            baud = numero(1);
            ok = ok && baud > 0;
        } else if (a == QLatin1String("--seed")) {
            seme = uint32_t(numero(0));
            ok = ok && !v.isEmpty();
        } else if (a == QLatin1String("--cylinders")) {
            // The cylinder byte of block 3 as the ECU starts, 0..255 (a count
            // outside 1..8 makes the program write block 3 back).
            cilindri = numero(0);
            ok = ok && cilindri <= 255;
        } else if (a == QLatin1String("--replug")) {
            ricollega = numero(0);
            ok = ok && ricollega >= 0;
        } else if (a == QLatin1String("--erase-ms")) {
            // How long the flash erase takes before its reply.
            cancellazioneMs = numero(0);
        } else if (a == QLatin1String("--programming")) {
            // Starts in programming mode, as an interrupted update leaves it.
            programmazione = true;
        } else if (a == QLatin1String("--erased")) {
            // Starts with its flash erased (after --firmware).
            cancellata = true;
        } else if (a == QLatin1String("--fault")) {
            Guasto g;
            QString errore;
            if (!valore(v))
                return uso("--fault needs a value");
            if (!ParseGuasto(v, g, &errore))
                return uso(qPrintable(errore));
            guasti.append(g);
        } else if (a == QLatin1String("--car")) {
            QString errore;
            if (!valore(v))
                return uso("--car needs a value");
            if (!ParseCopioneAuto(v, laMacchina().copione, &errore))
                return uso(qPrintable(errore));
        } else if (a == QLatin1String("--car-slope") || a == QLatin1String("--car-offset")) {
            if (!valore(v))
                return uso(qPrintable(QStringLiteral("%1 needs a value").arg(a)));
            const double x = v.toDouble(&ok);
            ok = ok && std::isfinite(x) && (a == QLatin1String("--car-offset") || x > 0);
            (a == QLatin1String("--car-slope") ? laMacchina().pendenza : laMacchina().offsetMs) = x;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return uso(nullptr);
        } else {
            return uso(qPrintable(QStringLiteral("unknown argument %1").arg(a)));
        }
        if (!ok)
            return uso(qPrintable(QStringLiteral("bad value for %1").arg(a)));
    }

    EcuSimPty pty;
    QString errore;
    const bool caricato = pty.conSim([&](EcuSim& sim) {
        sim.baud = baud;
        sim.ritardoRispostaUs = 2000;
        sim.impostaSeme(seme);
        if (cilindri >= 0)
            sim.blocco3[1] = char(cilindri);
        for (const Guasto& g : guasti)
            sim.aggiungiGuasto(g);
        sim.durataCancellazioneUs = cancellazioneMs * 1000.0;
        const bool ok = firmware.isEmpty() || sim.caricaFirmware(firmware, &errore);
        if (cancellata)
            sim.cancellaFlash();
        if (programmazione)
            sim.impostaModo(ModoEcu::Programmazione);
        if (macchina)
            sim.accendiAuto(*macchina);
        return ok;
    });
    if (!caricato) {
        std::fprintf(stderr, "ecusim: %s\n", qPrintable(errore));
        return 1;
    }
    pty.impostaRicollegamento(ricollega);
    if (!pty.avvia(link, &errore)) {
        std::fprintf(stderr, "ecusim: %s\n", qPrintable(errore));
        return 1;
    }
    std::printf("%s\n", qPrintable(pty.percorsoSlave()));
    std::fflush(stdout);

    int s = 0;
    sigwait(&segnali, &s);
    pty.ferma();
    return 0;
}
