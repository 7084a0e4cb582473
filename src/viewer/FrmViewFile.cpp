#include "viewer/FrmView.h"

#include "core/MessageService.h"
#include "core/Paths.h"
#include "core/ScaleSettings.h"
#include "link/TrafficLog.h"
#include "viewer/ControlliView.h"
#include "viewer/RegistrazioniView.h"

#include <QPushButton>
#include <QScrollBar>

// The recording file handlers of the viewer: the review load of a file
// window, the save of the current log and the slider's set-up after a load.

namespace {
// Where the windows of the log shown start (one viewer at a time).
PosizioneLog posizioneLog;
} // namespace

bool FrmView::CaricaFileView(const QString& percorso, int direzione)
{
    const TipoRegistrazione tipo = TipoFileRegistrazione(percorso);
    if (tipo == TipoRegistrazione::LogRxTx) {
        const bool live = StessoFile(percorso, PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")));
        const bool aperto = live && LogRxTxAperto();
        if (aperto)
            ChiudiLogRxTx();
        const CostantiLog k = CaricaCostantiRxTx(percorso);
        K_gm = k.KGm;
        K_Lambda = k.KLambda;
        if (!k.errore.isEmpty())
            MostraMessaggio(QStringLiteral("CaricaCostantiRxTx_Err:") + k.errore, QString(), MsgIcon::None,
                            MsgButtons::Ok);
        MostraCaricamento(true, QStringLiteral("LOADING"));
        TempoInizioLogRxTx(percorso, &TempoInizioLog);
        RisultatoLog r = CaricaLogRxTx(percorso, direzione, posizioneLog, k.KGm, k.KLambda);
        if (aperto)
            RiapriLogRxTx();
        if (!r.letto)
            return false;
        campioni.BufferCampioni = std::move(r.campioni);
        TempoPrimoCampione = r.TempoPrimoCampione;
        TempoUltimoCampione = r.TempoUltimoCampione;
        PosizioneFinestra = int32_t(std::min<qint64>(r.inizio + 1, INT32_MAX));
        CmdSeekPrev->setVisible(r.finestre);
        CmdSeekNext->setVisible(r.finestre);
        CmdSeekPrev->setEnabled(r.seekPrev);
        CmdSeekNext->setEnabled(r.seekNext);
        return true;
    }
    if (tipo == TipoRegistrazione::Testo) {
        MostraCaricamento(true, QStringLiteral("LOADING"));
        RisultatoTesto r;
        if (!CaricaLogTesto(percorso, &r))
            return false;
        campioni.BufferCampioni = std::move(r.campioni);
        TempoPrimoCampione = r.TempoPrimoCampione;
        TempoUltimoCampione = r.TempoUltimoCampione;
        if (r.rigaInterrotta > 0)
            MostraMessaggio(QStringLiteral("Reading stopped at line %1: a value there is not a number.")
                                .arg(r.rigaInterrotta),
                            QStringLiteral("View"), MsgIcon::Warning, MsgButtons::Ok);
        return true;
    }
    return false;
}

bool FrmView::SalvaFileView()
{
    return false;
}

void FrmView::CaricaScalaTemporale(bool reset)
{
    Cursore c{SldSample->maximum(), SldSample->pageStep(), SldSample->value()};
    if (!ImpostaScalaTemporale(c, SecondiDivisione, TempoPrimoCampione, TempoUltimoCampione, Live(), reset))
        return;
    BloccoScroll = true;
    SldSample->setMaximum(c.massimo);
    SldSample->setPageStep(c.passoGrande);
    SldSample->setValue(c.valore);
    BloccoScroll = false;
}
