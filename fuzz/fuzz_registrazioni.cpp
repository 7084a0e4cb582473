// The viewer's recordings, read from memory: the kind of every line, the
// traffic log's header constants, every line as a live-data reply (an
// accepted one decoded again with the hex helpers, any difference aborts),
// the text sample reader (each field's number read again with the general
// conversion) and the cleaning of a saved log; the text reader and the
// cleaning also read the same bytes in small blocks, as they read files,
// and must give what they give in one piece; the mark of a recording saved
// cut, read from the end, is written again as it was read.
//
// Input: one flag byte, then the text. Flag bit 0: the system's decimal
// separator is '.' (else ','); bits 1 to 7: the block size less one.

#include "FuzzSupport.h"

#include "core/ScaleSettings.h"
#include "util/GlobFunct.h"
#include "util/NumeroSistema.h"
#include "viewer/RegistrazioniView.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The decoding of a reply done field by field with the hex helpers.
DatiRealTime riferimento(const QString& h, double kGm, double kLambda)
{
    DatiRealTime d;
    int p = 10;
    auto parola = [&](bool segnata) {
        const double v = segnata ? HexToInteger(h.mid(p, 4)) : double(HexToWord(h.mid(p, 4)));
        p += 4;
        return v;
    };
    for (int i = 7; i >= 0; --i)
        d.TempiInj1[size_t(i)] = parola(true) * K_Time_Inj;
    for (int i = 7; i >= 0; --i) {
        double t = parola(false) * K_Time_Inj;
        if (AbilSommaTempoInj != 0 && t > 0)
            t += SommaTempoInj;
        d.TempiInjBnz[size_t(i)] = t;
    }
    for (int i = 7; i >= 0; --i)
        d.TempiInj3[size_t(i)] = parola(false) * K_Time_Inj;
    for (int i = 7; i >= 0; --i)
        d.TempiInjGasAgg[size_t(i)] = parola(true) * K_Time_Inj;
    const double periodo = parola(false);
    if (periodo > 0) {
        const double g = std::nearbyint(kGm / periodo);
        d.Giri = std::isfinite(g) ? int32_t(std::clamp(g, -2147483648.0, 2147483647.0)) : 0;
    }
    d.PressVap = parola(false);
    d.Vacuum = parola(false);
    d.Lambda = parola(false) * kLambda;
    for (uint8_t* b : {&d.Key, &d.EV1, &d.EV2}) {
        *b = uint8_t(HexToByte(h.mid(p, 2)));
        p += 2;
    }
    d.LivelloSens = parola(false);
    d.TempVap = int16_t(parola(true));
    d.TempGas = int16_t(parola(true));
    d.Supply = parola(false) * K_Supply;
    d.LivelloGas = parola(false);
    return d;
}

void controllaRiga(QByteArrayView riga, const CostantiLog& k)
{
    (void)TipoRigaRegistrazione(riga);
    DatiRealTime d;
    if (!CampioneDaRigaLog(riga, d, k.KGm, k.KLambda))
        return;
    // Token 2 without its closing quote is the reply's hex.
    const QList<QByteArray> t = QByteArray(riga.data(), riga.size()).split(' ');
    if (t.size() < 3)
        std::abort();
    DatiRealTime atteso = riferimento(QString::fromLatin1(t[2].chopped(1)), k.KGm, k.KLambda);
    atteso.TimeMs = d.TimeMs;
    if (!(d == atteso))
        std::abort();
}

// Every "|" field and every ">" line read both ways.
void controllaNumeri(QByteArrayView riga)
{
    auto confronta = [](QByteArrayView campo) {
        double a = -1.0, b = -1.0;
        const bool okA = ByteSistemaToDouble(campo, &a);
        const bool okB = StringaSistemaToDouble(QString::fromLatin1(campo.data(), campo.size()), &b);
        if (okA != okB || std::memcmp(&a, &b, sizeof a) != 0)
            std::abort();
    };
    if (riga.startsWith('>'))
        confronta(riga.sliced(1));
    qsizetype inizio = 0;
    for (;;) {
        const qsizetype barra = riga.indexOf('|', inizio);
        confronta(riga.sliced(inizio, (barra < 0 ? riga.size() : barra) - inizio));
        if (barra < 0)
            break;
        inizio = barra + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    if (size < 1)
        return 0;
    const uint8_t flag = data[0];
    ImpostaSeparatoreSistema((flag & 1) ? QLatin1Char('.') : QLatin1Char(','));
    const QByteArrayView testo(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const CostantiLog k = LeggiCostantiLog(testo);
    if (!(k.KGm > 0.0) || !(k.KLambda > 0.0) || !(k.KGm <= KGmMassimo) || !(k.KLambda <= KLambdaMassimo))
        std::abort();
    // A key not found keeps its default, with nothing to say of its value.
    if (k.righeKGm < 0 || k.righeKLambda < 0 || (k.righeKGm == 0 && (k.KGm != KGmPredefinito || k.erroreKGm))
        || (k.righeKLambda == 0 && k.KLambda != KLambdaPredefinito)
        || (k.righeKGm + k.righeKLambda == 0 && !k.errore.isEmpty()))
        std::abort();
    qsizetype inizio = 0;
    for (;;) {
        const qsizetype lf = testo.indexOf('\n', inizio);
        QByteArrayView riga = testo.sliced(inizio, (lf < 0 ? testo.size() : lf) - inizio);
        if (riga.endsWith('\r'))
            riga.chop(1);
        controllaRiga(riga, k);
        controllaNumeri(riga);
        if (lf < 0)
            break;
        inizio = lf + 1;
    }

    const qsizetype blocco = 1 + (flag >> 1);
    const QByteArray originale(testo.data(), testo.size());
    const RisultatoTesto r = LeggiLogTesto(testo);
    if (r.campioni.empty())
        std::abort();
    {
        QBuffer in;
        in.setData(originale);
        in.open(QIODevice::ReadOnly);
        RisultatoTesto aBlocchi;
        if (!CaricaLogTesto(in, &aBlocchi, {}, blocco) || aBlocchi.campioni != r.campioni ||
            aBlocchi.rigaInterrotta != r.rigaInterrotta || aBlocchi.TempoPrimoCampione != r.TempoPrimoCampione ||
            aBlocchi.TempoUltimoCampione != r.TempoUltimoCampione || aBlocchi.tempiIndietro != r.tempiIndietro)
            std::abort();
    }

    int64_t ms = 0;
    QString perche;
    if (MarcaIncompleta(testo, &ms, &perche)) {
        int64_t ms2 = -1;
        QString perche2;
        // A reason the line's form can hold comes back as it was.
        const bool tenuta = !perche.isEmpty() && perche.size() <= 200 && !perche.contains(QLatin1Char('"'))
                            && !perche.contains(QLatin1Char('\r')) && !perche.contains(QLatin1Char('\n'));
        if (!MarcaIncompleta(RigaMarcaIncompleta(ms, perche), &ms2, &perche2) || ms2 != ms
            || (tenuta && perche2 != perche))
            std::abort();
    }

    QByteArray pulito;
    const bool cambiato = PulisciLogRxTx(testo, &pulito);
    {
        QBuffer in, out;
        in.setData(originale);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        bool cambiatoABlocchi = false;
        if (!PulisciLogRxTx(in, out, &cambiatoABlocchi, {}, blocco) || cambiatoABlocchi != cambiato ||
            (cambiato && out.data() != pulito))
            std::abort();
    }
    return 0;
}
