#include "viewer/TracceView.h"

#include "core/NumeroSistema.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double LimiteCoordinata = 1e8;

QRgb rgbDa(uint32_t bbggrr)
{
    return qRgb(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

int pixel(int32_t twip)
{
    // Floor division: -1 twip is pixel -1, off the picture.
    return twip >= 0 ? twip / TwipsPerPixelTracce : -((-twip + TwipsPerPixelTracce - 1) / TwipsPerPixelTracce);
}

} // namespace

int32_t CoordinataTwip(double v)
{
    if (std::isnan(v))
        return 0;
    return int32_t(std::nearbyint(std::clamp(v, -LimiteCoordinata, LimiteCoordinata)));
}

int32_t YValore(double valore, const Canale& c)
{
    return CoordinataTwip(c.offset + 120.0 - valore * c.guadagno);
}

namespace {

double valore(int k, const DatiRealTime& s, int cil)
{
    const size_t c = size_t(std::clamp(cil, 0, 7));
    switch (k) {
    case 0: return s.TempiInjBnz[c] + s.TempiInjGasAgg[c];
    case 1: return s.TempiInjBnz[c];
    case 2: return s.Vacuum;
    case 3: return s.PressVap;
    case 4: return s.Lambda;
    case 5: return s.Giri;
    case 6: return s.TempGas;
    case 7: return s.TempVap;
    default: return 0;
    }
}

} // namespace

std::pair<double, double> ValoriSegmento(int k, const DatiRealTime& prima, const DatiRealTime& dopo, int cil)
{
    if (k == 0 && !(prima.TempiInj1[size_t(std::clamp(cil, 0, 7))] > 0))
        return {0.0, 0.0};
    double v1 = valore(k, prima, cil);
    if (k == 5 && prima.Giri > GiriMassimiDisegno)
        v1 = 0;
    return {v1, valore(k, dopo, cil)};
}

QString TestoLettura(int k, const DatiRealTime& s, int cil)
{
    const size_t c = size_t(std::clamp(cil, 0, 7));
    switch (k) {
    case 0:
        return s.TempiInj1[c] > 0 ? NumeroSistemaToString(s.TempiInjBnz[c] + s.TempiInjGasAgg[c]) : QStringLiteral("0");
    case 2: return NumeroSistemaToString(s.Vacuum / 1000.0);
    case 3: return NumeroSistemaToString(s.PressVap / 1000.0);
    case 5: return QString::number(s.Giri);
    default: return NumeroSistemaToString(valore(k, s, cil));
    }
}

// ------------------------------------------------------------------ image

ImmagineTracce::ImmagineTracce(int larghezzaTw, int altezzaTw)
    : img_((larghezzaTw + TwipsPerPixelTracce - 1) / TwipsPerPixelTracce,
           (altezzaTw + TwipsPerPixelTracce - 1) / TwipsPerPixelTracce, QImage::Format_RGB32),
      larghezza_(larghezzaTw), altezza_(altezzaTw)
{
    img_.fill(Qt::black);
}

void ImmagineTracce::sporca(int x1, int y1, int x2, int y2)
{
    sporco_ |= QRect(QPoint(x1, y1), QPoint(x2, y2));
}

void ImmagineTracce::Pulisci()
{
    img_.fill(Qt::black);
    sporco_ = img_.rect();
}

void ImmagineTracce::Orizzontale(int32_t x1, int32_t x2, int32_t y, uint32_t bbggrr)
{
    const int py = pixel(y);
    if (py < 0 || py >= img_.height())
        return;
    int a = pixel(std::min(x1, x2));
    int b = pixel(std::max(x1, x2));
    if (b < 0 || a >= img_.width())
        return;
    a = std::max(a, 0);
    b = std::min(b, img_.width() - 1);
    auto* riga = reinterpret_cast<QRgb*>(img_.scanLine(py));
    std::fill(riga + a, riga + b + 1, rgbDa(bbggrr));
    sporca(a, py, b, py);
}

void ImmagineTracce::Verticale(int32_t x, int32_t y1, int32_t y2, uint32_t bbggrr)
{
    const int px = pixel(x);
    if (px < 0 || px >= img_.width())
        return;
    int a = pixel(std::min(y1, y2));
    int b = pixel(std::max(y1, y2));
    if (b < 0 || a >= img_.height())
        return;
    a = std::max(a, 0);
    b = std::min(b, img_.height() - 1);
    const QRgb c = rgbDa(bbggrr);
    const qsizetype passo = img_.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* p = reinterpret_cast<QRgb*>(img_.scanLine(a)) + px;
    for (int y = a; y <= b; ++y, p += passo)
        *p = c;
    sporca(px, a, px, b);
}

void ImmagineTracce::CancellaBanda(int32_t x1, int32_t x2)
{
    int a = std::max(pixel(x1), 0);
    int b = std::min(pixel(x2), img_.width() - 1);
    if (a > b)
        return;
    for (int y = 0; y < img_.height(); ++y) {
        auto* riga = reinterpret_cast<QRgb*>(img_.scanLine(y));
        std::fill(riga + a, riga + b + 1, qRgb(0, 0, 0));
    }
    sporca(a, 0, b, img_.height() - 1);
}

QRect ImmagineTracce::PrendiSporco()
{
    const QRect r = sporco_;
    sporco_ = QRect();
    return r;
}

QRgb ImmagineTracce::pixelTwip(int32_t x, int32_t y) const
{
    return img_.pixel(pixel(x), pixel(y)) & 0xFFFFFF;
}

// ------------------------------------------------------------------ drawing

void DisegnaUltimoCampione(CampioniView& b, int32_t& n, const CanaliView& canali, double secondiDivisione,
                           ImmagineTracce& img)
{
    if (n < 0 || n > b.ultimoIndice())
        return;
    const double K = KTwipPerMs(secondiDivisione);
    int32_t x1 = 0;
    int32_t x2 = 0;
    if (n >= 1) {
        const DatiRealTime& prima = b.BufferCampioni[size_t(n - 1)];
        const DatiRealTime& dopo = b.BufferCampioni[size_t(n)];
        x1 = CoordinataTwip((prima.TimeMs - b.BufferCampioni[0].TimeMs) * K);
        x2 = CoordinataTwip((dopo.TimeMs - prima.TimeMs) * K + x1);
        if (size_t(n) < b.TabXCampioni.size())
            b.TabXCampioni[size_t(n)] = x2;
        if (prima.TimeMs > 0)
            for (int k = 0; k < NumCanaliView; ++k) {
                if (!canali.disegnabile(k))
                    continue;
                const Canale& c = canali.canali[size_t(k)];
                const auto [v1, v2] = ValoriSegmento(k, prima, dopo, canali.CilindroSelezionato);
                const int32_t y1 = YValore(v1, c);
                const int32_t y2 = YValore(v2, c);
                img.Orizzontale(x1, x2, y1, c.colore);
                img.Verticale(x2, y1, y2, c.colore);
            }
    }
    b.XUltimoCampione = x2;
    if (img.larghezza() < x1) {
        b.FineSweepPrecedente = n;
        n = -1;
        return;
    }
    img.CancellaBanda(x2 + BandaDa, x2 + BandaA);
    if (n >= b.ultimoIndice()) {
        // The buffer is full before the right edge (a link faster than the
        // buffer's share of the screen): the next sample starts a new sweep.
        b.FineSweepPrecedente = n;
        n = -1;
    }
}

void DrawLinee(CampioniView& b, double posizioneMs, const CanaliView& canali, double secondiDivisione,
               ImmagineTracce& img)
{
    b.TabIndiciCampioni.assign(1, 0);
    b.TabXCampioni.assign(1, 0);
    img.Pulisci();
    const double k = KMsPerTwip(secondiDivisione);
    const auto& buf = b.BufferCampioni;
    const int32_t ultimo = b.ultimoIndice();
    if (ultimo < 0)
        return;
    // First sample at or after the slider (times never decrease).
    const double t0 = buf[0].TimeMs;
    const auto it = std::partition_point(buf.begin(), buf.begin() + ultimo,
                                         [&](const DatiRealTime& d) { return d.TimeMs - t0 < posizioneMs; });
    const int32_t f = int32_t(it - buf.begin());
    const int32_t s = f + 1;
    b.NumeroCampioni = s;
    if (s > ultimo)
        return;
    const double ts = buf[size_t(s)].TimeMs;
    for (int32_t j = s + 1; j <= ultimo; ++j) {
        const DatiRealTime& prima = buf[size_t(j - 1)];
        const DatiRealTime& dopo = buf[size_t(j)];
        const int32_t x1 = CoordinataTwip((prima.TimeMs - ts) / k);
        const int32_t x2 = CoordinataTwip((dopo.TimeMs - prima.TimeMs) / k + x1);
        b.TabIndiciCampioni.push_back(j);
        b.TabXCampioni.push_back(x1);
        if (prima.TimeMs > 0)
            for (int ch = 0; ch < NumCanaliView; ++ch) {
                if (!canali.disegnabile(ch))
                    continue;
                const Canale& c = canali.canali[size_t(ch)];
                const auto [v1, v2] = ValoriSegmento(ch, prima, dopo, canali.CilindroSelezionato);
                const int32_t y1 = YValore(v2, c);
                const int32_t y2 = YValore(v1, c);
                img.Orizzontale(x1, x2, y1, c.colore);
                img.Verticale(x1, y1, y2, c.colore);
            }
        if (img.larghezza() < x1)
            break;
    }
}

std::vector<QPointF> PuntiGriglia(int larghezzaTw, int altezzaTw)
{
    std::vector<QPointF> p;
    for (int r = 0; 73.125 * r <= altezzaTw; ++r)
        for (int c = 0; 187.5 * c <= larghezzaTw; ++c)
            if (c % 8 == 0 || r % 8 == 0)
                p.emplace_back(187.5 * c, 73.125 * r + 15);
    return p;
}

QString TestoTempoCursore(double tMs)
{
    const double minuti = std::trunc(tMs / 60000.0);
    const double resto = tMs - minuti * 60000.0;
    const double secondi = std::trunc(resto / 1000.0);
    const double milli = std::trunc(resto - secondi * 1000.0);
    const QString s = QStringLiteral("0") + NumeroSistemaToString(secondi);
    const QString m = QStringLiteral("000") + NumeroSistemaToString(milli);
    return QLatin1Char(' ') + NumeroSistemaToString(minuti) + QStringLiteral(": ") + s.right(2) + QStringLiteral(". ")
        + m.right(3) + QStringLiteral(" min ");
}

namespace {

// First i in [da, a] with x <= tab[i] (tab non-decreasing there); -1 none.
int32_t primoNonMinore(const std::vector<int32_t>& tab, int32_t da, int32_t a, double x)
{
    da = std::max(da, 0);
    a = std::min(a, int32_t(tab.size()) - 1);
    if (da > a)
        return -1;
    const auto it = std::partition_point(tab.begin() + da, tab.begin() + a + 1,
                                         [x](int32_t v) { return double(v) < x; });
    return it == tab.begin() + a + 1 ? -1 : int32_t(it - tab.begin());
}

} // namespace

int32_t CampioneSottoCursore(const CampioniView& b, double x, bool live)
{
    const int32_t ultimo = int32_t(b.TabXCampioni.size()) - 1;
    if (!live) {
        const int32_t i = primoNonMinore(b.TabXCampioni, 1, ultimo, x);
        return i < 1 || size_t(i - 1) >= b.TabIndiciCampioni.size() ? -1 : b.TabIndiciCampioni[size_t(i - 1)];
    }
    int32_t i = -1;
    if (x > b.XUltimoCampione)
        i = primoNonMinore(b.TabXCampioni, b.NumeroCampioni + 1, b.FineSweepPrecedente, x);
    else if (b.NumeroCampioni < ultimo)
        i = primoNonMinore(b.TabXCampioni, 1, b.NumeroCampioni, x);
    return i < 0 ? -1 : i - 1;
}

LetturaCursore AggiornaValoriCursore(const CampioniView& b, const CanaliView& canali, double x,
                                     const ContestoCursore& ctx)
{
    LetturaCursore l;
    if (!ctx.live)
        l.tempo = TestoTempoCursore(KMsPerTwip(ctx.secondiDivisione) * x + ctx.posizioneMs + ctx.correzioneMs);
    l.indice = CampioneSottoCursore(b, x, ctx.live);
    const bool valido = l.indice >= 0 && l.indice <= b.ultimoIndice();
    if (!valido)
        l.indice = -1;
    for (int k = 0; k < NumCanaliView; ++k) {
        const QString& nome = canali.canali[size_t(k)].nome;
        if (!valido)
            l.etichette[size_t(k)] = nome;
        else
            l.etichette[size_t(k)] = nome + QStringLiteral("\r\n")
                + (canali.disegnabile(k) ? TestoLettura(k, b.BufferCampioni[size_t(l.indice)], canali.CilindroSelezionato)
                                         : QStringLiteral("- - -"));
    }
    if (valido && !ctx.live)
        l.campione = QString::number(l.indice) + QLatin1Char(' ')
            + NumeroSistemaToString(b.BufferCampioni[size_t(l.indice)].TimeMs);
    return l;
}
