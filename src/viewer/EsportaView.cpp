/*
 * Builds the vflf table text from a sample buffer, each line pairing one sample with the next, and
 * writes that text through ScriviFileSicuro.
 */
#include "viewer/EsportaView.h"

#include "util/LineFiles.h"
#include "util/NumeroSistema.h"

QByteArray TestoVflf(const std::vector<DatiRealTime>& campioni)
{
    QByteArray testo;
    auto campo = [&testo](double v, bool ultimo = false) {
        testo += NumeroSistemaToString(v).toLatin1();
        testo += ultimo ? QByteArrayView("\r\n") : QByteArrayView("|");
    };
    // The test i + 1 < size avoids unsigned underflow, so an empty or one-sample buffer gives
    // empty text.
    for (size_t i = 0; i + 1 < campioni.size(); ++i) {
        const DatiRealTime& a = campioni[i];
        const DatiRealTime& b = campioni[i + 1];
        const double dt = b.TimeMs - a.TimeMs;
        campo(a.TimeMs);
        campo(a.TempiInj1[0]);
        campo(a.TempiInjBnz[0]);
        campo(a.Vacuum);
        campo(a.PressVap);
        campo(a.Lambda * 1000.0);
        campo(double(a.Giri));
        campo(a.TempGas);
        campo(a.TempVap);
        // Example: a petrol time of 4.0 then 4.5 ms, 100 ms apart, gives 0.005.
        campo(dt == 0.0 ? 0.0 : (b.TempiInjBnz[0] - a.TempiInjBnz[0]) / dt, true);
    }
    return testo;
}

bool ScriviVflf(const QString& percorso, const std::vector<DatiRealTime>& campioni, QString* errore)
{
    return ScriviFileSicuro(percorso, TestoVflf(campioni), errore);
}
