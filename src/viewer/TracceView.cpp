#include "viewer/TracceView.h"

#include "util/NumeroSistema.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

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

QString TestoLettura(int k, const DatiRealTime& s, int cil, bool inizioSegmento)
{
    const size_t c = size_t(std::clamp(cil, 0, 7));
    switch (k) {
    case 0:
        return s.TempiInj1[c] > 0 ? NumeroSistemaToString(s.TempiInjBnz[c] + s.TempiInjGasAgg[c]) : QStringLiteral("0");
    case 2: return NumeroSistemaToString(s.Vacuum / 1000.0);
    case 3: return NumeroSistemaToString(s.PressVap / 1000.0);
    case 5: return QString::number(inizioSegmento && s.Giri > GiriMassimiDisegno ? 0 : s.Giri);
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
    OrizzontalePixel(std::max(a, 0), std::min(b, img_.width() - 1), py, rgbDa(bbggrr));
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
    VerticalePixel(px, std::max(a, 0), std::min(b, img_.height() - 1), rgbDa(bbggrr));
}

void ImmagineTracce::OrizzontalePixel(int a, int b, int py, QRgb c)
{
    auto* riga = reinterpret_cast<QRgb*>(img_.scanLine(py));
    std::fill(riga + a, riga + b + 1, c);
    sporca(a, py, b, py);
}

void ImmagineTracce::VerticalePixel(int px, int a, int b, QRgb c)
{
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

namespace {

// Paints the redraw's segments a pixel column at a time. A segment (x1, x2)
// of a channel is a vertical line at x1 from its earlier value's y to its
// later value's y and a horizontal line at the later value's y from x1 to
// x2. Within the column of x1 the horizontal line's pixel lies on the
// vertical line; what it adds lies in other columns. So the segments that
// start in one column (consecutive ones: x1 never decreases, and where it
// does a new group starts) leave there, per channel, the union of their
// vertical runs. When every channel's union is one run and no two channels'
// runs share a pixel, each run is painted once; otherwise the column's runs
// are painted in the order the segments come, as one by one drawing would.
// The horizontal parts beyond the column are painted when the column is
// closed: the later segments, which may cover them, come after.
class ColonneTracce {
public:
    // The picture was just cleared (and marked changed as a whole).
    ColonneTracce(ImmagineTracce& img, const std::array<QRgb, NumCanaliView>& colori, int canali)
        : pixel_(img.pixelScrivibili()), passo_(img.passoRiga()), colori_(colori), canali_(canali),
          w_(img.immagine().width()), h_(img.immagine().height())
    {
        tratti_.reserve(256);
        estensioni_.reserve(32);
    }

    // Segment from x1 to x2; for each drawn channel i its later value's y
    // (yDopo) and its earlier value's y (yPrima), twips.
    void segmento(int32_t x1, int32_t x2, const int32_t* yDopo, const int32_t* yPrima)
    {
        const int px = pixel(x1);
        if (px != colonna_)
            chiudi(px);
        const int pxFine = pixel(x2);
        const bool inColonna = px >= 0 && px < w_;
        for (int i = 0; i < canali_; ++i) {
            const int a = pixel(std::min(yDopo[i], yPrima[i]));
            const int b = pixel(std::max(yDopo[i], yPrima[i]));
            if (b < 0 || a >= h_)
                continue; // neither line reaches the picture
            if (inColonna) {
                const int lo = std::max(a, 0);
                const int hi = std::min(b, h_ - 1);
                tratti_.push_back({i, lo, hi});
                Unione& u = unioni_[size_t(i)];
                if (u.lo > u.hi) {
                    u.lo = lo;
                    u.hi = hi;
                } else if (lo <= u.hi + 1 && hi >= u.lo - 1) {
                    u.lo = std::min(u.lo, lo);
                    u.hi = std::max(u.hi, hi);
                } else {
                    sparsa_ = true;
                }
            }
            if (pxFine != px) {
                const int py = pixel(yDopo[i]);
                if (py < 0 || py >= h_)
                    continue;
                // The horizontal line's columns other than px.
                int da = pxFine > px ? px + 1 : pxFine;
                int a2 = pxFine > px ? pxFine : px - 1;
                da = std::max(da, 0);
                a2 = std::min(a2, w_ - 1);
                if (da <= a2)
                    estensioni_.push_back({i, da, a2, py});
            }
        }
    }

    void fine() { chiudi(colonna_); }

private:
    struct Tratto { int canale, a, b; };
    struct Estensione { int canale, da, a, py; };
    struct Unione { int lo = 1, hi = 0; };

    void chiudi(int nuova)
    {
        if (!tratti_.empty()) {
            bool separate = !sparsa_;
            for (int i = 0; separate && i < canali_; ++i) {
                const Unione& u = unioni_[size_t(i)];
                if (u.lo > u.hi)
                    continue;
                for (int j = i + 1; j < canali_; ++j) {
                    const Unione& v = unioni_[size_t(j)];
                    if (v.lo <= v.hi && u.lo <= v.hi && v.lo <= u.hi) {
                        separate = false;
                        break;
                    }
                }
            }
            if (separate) {
                for (int i = 0; i < canali_; ++i) {
                    const Unione& u = unioni_[size_t(i)];
                    if (u.lo <= u.hi)
                        verticale(u.lo, u.hi, colori_[size_t(i)]);
                }
            } else {
                for (const Tratto& t : tratti_)
                    verticale(t.a, t.b, colori_[size_t(t.canale)]);
            }
        }
        for (const Estensione& e : estensioni_)
            std::fill(pixel_ + e.py * passo_ + e.da, pixel_ + e.py * passo_ + e.a + 1, colori_[size_t(e.canale)]);
        tratti_.clear();
        estensioni_.clear();
        unioni_.fill(Unione{});
        sparsa_ = false;
        colonna_ = nuova;
    }

    void verticale(int a, int b, QRgb c)
    {
        QRgb* p = pixel_ + a * passo_ + colonna_;
        for (int y = a; y <= b; ++y, p += passo_)
            *p = c;
    }

    QRgb* const pixel_;
    const qsizetype passo_;
    const std::array<QRgb, NumCanaliView>& colori_;
    const int canali_;
    const int w_, h_;
    int colonna_ = std::numeric_limits<int>::min();
    std::vector<Tratto> tratti_;
    std::vector<Estensione> estensioni_;
    std::array<Unione, NumCanaliView> unioni_{};
    bool sparsa_ = false;
};

} // namespace

void DrawLinee(CampioniView& b, double posizioneMs, const CanaliView& canali, double secondiDivisione,
               ImmagineTracce& img)
{
    b.TabIndiciCampioni.assign(1, 0);
    b.TabXCampioni.assign(1, 0);
    b.TabXCrescente = true;
    img.Pulisci();
    const double k = KMsPerTwip(secondiDivisione);
    const auto& buf = b.BufferCampioni;
    const int32_t ultimo = b.ultimoIndice();
    if (ultimo < 0)
        return;
    // First sample at or after the slider: by halves while times never
    // decrease, else the first one in order.
    const double t0 = buf[0].TimeMs;
    const auto prima = [&](const DatiRealTime& d) { return d.TimeMs - t0 < posizioneMs; };
    const auto it = b.TempiCrescenti ? std::partition_point(buf.begin(), buf.begin() + ultimo, prima)
                                     : std::find_if_not(buf.begin(), buf.begin() + ultimo, prima);
    const int32_t f = int32_t(it - buf.begin());
    const int32_t s = f + 1;
    b.NumeroCampioni = s;
    if (s > ultimo)
        return;
    // The drawn channels, in drawing order.
    std::array<int, NumCanaliView> attivi{};
    std::array<QRgb, NumCanaliView> colori{};
    std::array<int32_t, NumCanaliView> yZero{};
    int n = 0;
    for (int ch = 0; ch < NumCanaliView; ++ch)
        if (canali.disegnabile(ch)) {
            const Canale& c = canali.canali[size_t(ch)];
            attivi[size_t(n)] = ch;
            colori[size_t(n)] = rgbDa(c.colore);
            yZero[size_t(n)] = YValore(0, c);
            ++n;
        }
    const int cil = canali.CilindroSelezionato;
    const size_t c8 = size_t(std::clamp(cil, 0, 7));
    // y of each channel's own value in a sample; a segment takes the later
    // sample's and, from the earlier one, the value before it (held over
    // from the segment before), unless the gas or the speed rule says 0.
    std::array<int32_t, NumCanaliView> yValore{};
    auto yCampione = [&](const DatiRealTime& d, std::array<int32_t, NumCanaliView>& y) {
        for (int i = 0; i < n; ++i)
            y[size_t(i)] = YValore(valore(attivi[size_t(i)], d, cil), canali.canali[size_t(attivi[size_t(i)])]);
    };
    ColonneTracce colonne(img, colori, n);
    std::array<int32_t, NumCanaliView> yDopo{};
    std::array<int32_t, NumCanaliView> yPrima{};
    std::array<int32_t, NumCanaliView> yPrecedente{};
    yCampione(buf[size_t(s)], yValore);
    const double ts = buf[size_t(s)].TimeMs;
    for (int32_t j = s + 1; j <= ultimo; ++j) {
        const DatiRealTime& prima = buf[size_t(j - 1)];
        const DatiRealTime& dopo = buf[size_t(j)];
        const int32_t x1 = CoordinataTwip((prima.TimeMs - ts) / k);
        const int32_t x2 = CoordinataTwip((dopo.TimeMs - prima.TimeMs) / k + x1);
        if (x1 < b.TabXCampioni.back())
            b.TabXCrescente = false;
        b.TabIndiciCampioni.push_back(j);
        b.TabXCampioni.push_back(x1);
        yPrecedente = yValore;
        yCampione(dopo, yValore);
        if (prima.TimeMs > 0 && n > 0) {
            const bool gasSpento = !(prima.TempiInj1[c8] > 0);
            const bool giriAlti = prima.Giri > GiriMassimiDisegno;
            for (int i = 0; i < n; ++i) {
                const size_t u = size_t(i);
                const int ch = attivi[u];
                yDopo[u] = ch == 0 && gasSpento ? yZero[u] : yValore[u];
                yPrima[u] = (ch == 0 && gasSpento) || (ch == 5 && giriAlti) ? yZero[u] : yPrecedente[u];
            }
            colonne.segmento(x1, x2, yDopo.data(), yPrima.data());
        }
        if (img.larghezza() < x1)
            break;
    }
    colonne.fine();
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

// First i in [da, a] with x <= tab[i]; -1 none. By halves where tab never
// decreases (crescente), else in order.
int32_t primoNonMinore(const std::vector<int32_t>& tab, int32_t da, int32_t a, double x, bool crescente = true)
{
    da = std::max(da, 0);
    a = std::min(a, int32_t(tab.size()) - 1);
    if (da > a)
        return -1;
    const auto minore = [x](int32_t v) { return double(v) < x; };
    const auto it = crescente ? std::partition_point(tab.begin() + da, tab.begin() + a + 1, minore)
                              : std::find_if_not(tab.begin() + da, tab.begin() + a + 1, minore);
    return it == tab.begin() + a + 1 ? -1 : int32_t(it - tab.begin());
}

} // namespace

int32_t CampioneSottoCursore(const CampioniView& b, double x, bool live)
{
    const int32_t ultimo = int32_t(b.TabXCampioni.size()) - 1;
    if (!live) {
        const int32_t i = primoNonMinore(b.TabXCampioni, 1, ultimo, x, b.TabXCrescente);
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
                + (canali.disegnabile(k) ? TestoLettura(k, b.BufferCampioni[size_t(l.indice)], canali.CilindroSelezionato,
                                                        ctx.live)
                                         : QStringLiteral("- - -"));
    }
    if (valido && !ctx.live)
        l.campione = QString::number(l.indice) + QLatin1Char(' ')
            + NumeroSistemaToString(b.BufferCampioni[size_t(l.indice)].TimeMs);
    return l;
}
