#include "mainwindow/TestiLingua.h"

#include "core/ErroriEcu.h"
#include "core/GlobFunct.h"
#include "core/Lingue.h"
#include "core/StatoProgramma.h"

int ApplicaMessaggiLingua(int L)
{
    auto voce = [L](int n) { return ObjLingue.VoceDizionario(L, n); };

    TitoloApplicazione = voce(VociMain::Titolo);

    QString* const primi[] = {
        &MsgOpzione1, &MsgOpzione0, &MsgFirmwareMancante, &MsgFirmwareFileVecchio, &MsgProgettoDiverso,
        &MsgAggiornaEsc, &MsgAggiornaRelEcu, &MsgAggiornaRelFle, &MsgAggiornaInizio, &MsgAggiornaPronto,
        &MsgAggiornaFine, &MsgResetModello, &MsgComunicazione, &MsgSingleChComm, &MsgModoIniettore,
        &MsgMotore, &MsgResetLinea,
    };
    int n = VociMain::PrimoMessaggio;
    for (QString* m : primi)
        *m = voce(n++);

    QString* const tara[] = {
        &MsgTara01, &MsgTara02, &MsgTara03, &MsgTara04, &MsgTara05, &MsgTara06, &MsgTara07,
        &MsgTara08, &MsgTara09, &MsgTara10, &MsgTara11, &MsgTara12, &MsgTara13, &MsgTara14,
        &MsgTara15, &MsgTara16, &MsgTara17, &MsgTara18, &MsgTara19, &MsgTara20, &MsgTara21,
        &MsgTara22, &MsgTara23, &MsgTara24, &MsgTara25, &MsgTara26,
    };
    n = VociMain::PrimoMessaggioTara;
    for (QString* m : tara)
        *m = voce(n++);

    // Error texts up to the end marker; an empty list still keeps one
    // (empty) element, which the error display expects.
    int E = VociMain::PrimoErrore - 1;
    QStringList errori;
    for (int i = 1; i <= VociMain::MaxErrori; ++i) {
        const QString t = voce(VociMain::PrimoErrore - 1 + i);
        if (t == MarcaFineErrori) {
            E = VociMain::PrimoErrore - 1 + i;
            break;
        }
        errori << t;
    }
    if (E == VociMain::PrimoErrore - 1)
        errori << QString(); // no marker: the list keeps its trailing empty element
    if (errori.isEmpty())
        errori << QString();
    TestiErroriEcu = errori;

    MsgErrori = voce(E + 1);
    MsgTara27 = voce(E + 54);
    MsgTara28 = voce(E + 55);
    MsgTara29 = voce(E + 56);
    MsgTara30 = voce(E + 57);
    MsgTara31 = voce(E + 58);
    MsgEmptyGas1 = voce(E + 59);
    MsgTara32 = voce(E + 64);
    return E;
}
