#include "viewer/LetturaRighe.h"

#include "core/Clock.h"

namespace registrazioni {

qsizetype bloccoLettura(const QIODevice& file, qsizetype massimo)
{
    return qsizetype(std::clamp<qint64>(file.size() - file.pos() + 1, 1, massimo));
}

Ritmo::Ritmo(const PassoCaricamento& passo, unsigned ogni)
    : passo_(passo), prossimo_(TempoMicrosecondi() + IntervalloEventiUs), maschera_(ogni - 1)
{
}

void Ritmo::controlla()
{
    if (!passo_ || TempoMicrosecondi() < prossimo_)
        return;
    passo_();
    prossimo_ = TempoMicrosecondi() + IntervalloEventiUs;
}

} // namespace registrazioni
