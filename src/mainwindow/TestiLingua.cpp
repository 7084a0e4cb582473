/*
 * Fills the program's message strings and control captions from the language dictionary ObjLingue
 * for language L. ApplicaMessaggiLingua reads the messages in fixed runs of entries, finds where
 * the error texts end, and returns E, the index of that end marker (or the entry before the
 * errors). TestiControlliLingua counts part of its entries from E, so it must use the E returned
 * for the same language. ApplicaTestiControlli writes the resulting texts onto every child object
 * with a matching name.
 */
#include "mainwindow/TestiLingua.h"

#include "core/ErroriEcu.h"
#include "core/StatoProgramma.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"

#include <utility>

int ApplicaMessaggiLingua(int L)
{
    auto voce = [L](int n) { return ObjLingue.VoceDizionario(L, n); };

    TitoloApplicazione = voce(VociMain::Titolo);

    // The order of this list fixes the entries: the k-th pointer gets entry PrimoMessaggio + k.
    // Moving one pointer shifts the text of every message after it.
    QString* const primi[] = {
        &MsgOpzione1, &MsgOpzione0, &MsgFirmwareMancante, &MsgFirmwareFileVecchio, &MsgProgettoDiverso,
        &MsgAggiornaEsc, &MsgAggiornaRelEcu, &MsgAggiornaRelFle, &MsgAggiornaInizio, &MsgAggiornaPronto,
        &MsgAggiornaFine, &MsgResetModello, &MsgComunicazione, &MsgSingleChComm, &MsgModoIniettore,
        &MsgMotore, &MsgResetLinea,
    };
    int n = VociMain::PrimoMessaggio;
    for (QString* m : primi)
        *m = voce(n++);

    // The 26 calibration messages are read the same way, from PrimoMessaggioTara onwards.
    QString* const tara[] = {
        &MsgTara01, &MsgTara02, &MsgTara03, &MsgTara04, &MsgTara05, &MsgTara06, &MsgTara07,
        &MsgTara08, &MsgTara09, &MsgTara10, &MsgTara11, &MsgTara12, &MsgTara13, &MsgTara14,
        &MsgTara15, &MsgTara16, &MsgTara17, &MsgTara18, &MsgTara19, &MsgTara20, &MsgTara21,
        &MsgTara22, &MsgTara23, &MsgTara24, &MsgTara25, &MsgTara26,
    };
    n = VociMain::PrimoMessaggioTara;
    for (QString* m : tara)
        *m = voce(n++);
    MsgConfigFabbrica = voce(VociMain::MessaggiFabbrica);
    MsgSalvaPrimaDiFabbrica = voce(VociMain::MessaggiFabbrica + 1);

    // Error texts up to the end marker; an empty list still keeps one
    // (empty) element, which the error display expects. The texts are taken
    // from the language in one piece (one string, one list of offsets).
    int E = VociMain::PrimoErrore - 1;
    int quanti = VociMain::MaxErrori;
    // Example: if the marker is the 4th entry (i=4), there are three error texts and E =
    // PrimoErrore + 3, the marker's own index.
    for (int i = 1; i <= VociMain::MaxErrori; ++i) {
        if (ObjLingue.VistaVoce(L, VociMain::PrimoErrore - 1 + i) == MarcaFineErrori) {
            E = VociMain::PrimoErrore - 1 + i;
            quanti = i - 1;
            break;
        }
    }
    // A language index out of range copies from an empty VociLingua instead of indexing Lingue.
    static const VociLingua nessunaLingua;
    const bool esiste = L >= 0 && L < static_cast<int>(ObjLingue.Lingue.size());
    TestiErroriEcu.copia(esiste ? ObjLingue.Lingue[size_t(L)].Voci : nessunaLingua, VociMain::PrimoErrore,
                         quanti);
    // No marker: the list keeps its trailing empty element.
    if (E == VociMain::PrimoErrore - 1 || quanti == 0)
        TestiErroriEcu.append(QStringView());

    // These messages sit at fixed offsets after the marker. Without a marker, they are counted
    // from the entry just before the error block.
    MsgErrori = voce(E + 1);
    MsgTara27 = voce(E + 54);
    MsgTara28 = voce(E + 55);
    MsgTara29 = voce(E + 56);
    MsgTara30 = voce(E + 57);
    MsgTara31 = voce(E + 58);
    MsgEmptyGas1 = voce(E + 59);
    MsgTara32 = voce(E + 64);
    // The returned E is the base for the dopoErrori entries in TestiControlliLingua.
    return E;
}

// ---------------------------------------------------------------- captions

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

// One caption target: which dictionary entry, whether it is counted from E, the object name to
// look for, and which property gets the text.
struct Destinazione {
    int voce;          // entry; counted from E when dopoErrori
    bool dopoErrori;
    const char* controllo;
    ProprietaTesto proprieta;
};

constexpr ProprietaTesto Did = ProprietaTesto::Didascalia;
constexpr ProprietaTesto Sug = ProprietaTesto::Suggerimento;
constexpr ProprietaTesto Cnt = ProprietaTesto::Contenuto;

// The walk's control targets. Messages, the error texts and the unused
// entries are not here (ApplicaMessaggiLingua reads them).
const Destinazione Destinazioni[] = {
    {1, false, "MnuFileLoadConf", Did}, {2, false, "MnuFileSaveConf", Did}, {3, false, "MnuFileEsc", Did},
    {4, false, "MnuView", Did},
    {5, false, "MnuViewTab_2", Did}, {6, false, "MnuViewTab_3", Did}, {7, false, "MnuViewTab_4", Did},
    {8, false, "MnuViewTab_0", Did}, {9, false, "MnuViewTab_1", Did},
    {10, false, "MnuPjct", Did}, {11, false, "MnuDevice", Did}, {12, false, "MnuLng", Did},
    {13, false, "LblInjTPetrol", Did}, {14, false, "LblInjTGas", Did}, {15, false, "LblInjCmb", Did},
    {16, false, "LblParRpm", Did}, {17, false, "FrmParametri", Did}, {18, false, "LblParTmpVap", Did},
    {19, false, "LblParTmpGas", Did}, {20, false, "LblParGradi_0", Did}, {20, false, "LblParGradi_1", Did},
    {21, false, "LblParPressure", Did}, {22, false, "LblParBar", Did}, {23, false, "LblParLambda", Did},
    {24, false, "LblParLambdaMv", Did}, {25, false, "LblSupVoltage", Did},
    {43, false, "CmdCalStart", Did},

    {1, true, "CmdErrInj", Did},
    {2, true, "CkbeV_01", Sug}, {3, true, "CkbeV_02", Sug}, {4, true, "CkbKey", Sug},
    {5, true, "CkbStatoAlim", Sug}, {6, true, "CkbStatoEcu", Sug},
    {7, true, "FrmSwitch", Did},
    {8, true, "LblSwtchRpm", Did}, {8, true, "FrmRPM", Did}, {8, true, "LblShoRpm", Did},
    {9, true, "LblSwtchTemp", Did}, {10, true, "LblSwtchDelay", Did}, {11, true, "LblSwtchForce", Did},
    {12, true, "LblSwtchSeq", Did}, {13, true, "FrmTyp", Did}, {14, true, "LblTypFuel", Did},
    {15, true, "OptTypFuel_0", Did}, {16, true, "OptTypFuel_1", Did}, {17, true, "LblSwtchCilindri", Did},
    {18, true, "LblSwtchBobine", Did}, {19, true, "FrmSensor", Did},
    {20, true, "LblTypGLS", Did}, {20, true, "LblTypInj", Did},
    {21, true, "LblEmptyGas", Did}, {22, true, "LblSwtchPres", Did}, {23, true, "LblSwtchPressDelay", Did},
    {24, true, "CmdTpyGLS", Did}, {25, true, "CmdTpyInj", Did}, {26, true, "FrmOption", Did},
    {27, true, "LblSwtchLdb", Did}, {28, true, "CmdReserVar", Did},
    {29, true, "TxtGasMod", Cnt}, {30, true, "TxtPetrolMod", Cnt}, {30, true, "TxtMapPetrol", Cnt},
    {31, true, "FrmModPnt", Did}, {32, true, "LblPlace", Did}, {33, true, "LblMul", Did},
    {34, true, "FrmModLine", Did}, {35, true, "LblAlfa", Did}, {36, true, "LblOffset", Did},
    {37, true, "TxtMapPressure", Cnt},
    {38, true, "FrmMapTuning", Did}, {39, true, "CmdMapRead", Did}, {40, true, "ChkAbilAcqVacum", Did},
    {41, true, "CmdMapCompute", Did}, {42, true, "CmdMapClrGas", Did}, {43, true, "CmdMapClrPet", Did},
    {44, true, "CmdShpMapMod", Did}, {45, true, "LblMapPetrol", Did}, {46, true, "LblMapGas", Did},
    {47, true, "LblCalVacuum", Did}, {48, true, "LblCalInjTp", Did}, {49, true, "LblCalInjTg", Did},
    {50, true, "LblCalTempVap", Did}, {51, true, "LblCalTempGas", Did}, {52, true, "LblCalPres", Did},
    {53, true, "LblCalLambda", Did},
};

// QAction is tested first because it is not a QWidget. For widgets, QMenu and QGroupBox come
// before the label and button cases. Any other widget gets the text as its window title. Contenuto
// takes the same path as Didascalia, so a QLineEdit gets it as its text.
void Applica(QObject* o, ProprietaTesto p, const QString& t)
{
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (p == ProprietaTesto::Suggerimento)
            a->setToolTip(t);
        else
            a->setText(t);
        return;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return;
    if (p == ProprietaTesto::Suggerimento) {
        w->setToolTip(t);
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
        m->setTitle(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
    } else {
        w->setWindowTitle(t);
    }
}

} // namespace

QString DidascaliaLingua(int L, int n, const QString& chiave)
{
    // An entry beyond the language's upper bound, or a negative one, gives the caption key itself.
    // Example: n=-1 for "CmdErrInj" shows "CmdErrInj".
    if (n < 0 || n > ObjLingue.UboundVociLingua(L))
        return chiave;
    return ObjLingue.VoceDizionario(L, n);
}

QList<TestoControllo> TestiControlliLingua(int L, int E)
{
    QList<TestoControllo> testi;
    for (const Destinazione& d : Destinazioni) {
        // Example: with E=100, {2, true, "CkbeV_01"} reads entry 102.
        const int n = d.dopoErrori ? E + d.voce : d.voce;
        const QString controllo = QString::fromLatin1(d.controllo);
        // Tooltips are read directly from the dictionary. Captions go through DidascaliaLingua and
        // fall back to the control name.
        testi.append({controllo, d.proprieta,
                      d.proprieta == ProprietaTesto::Suggerimento ? ObjLingue.VoceDizionario(L, n)
                                                                  : DidascaliaLingua(L, n, controllo)});
    }
    return testi;
}

// These captions come from the program's own texts, not the dictionary, and take no language
// index.
QList<TestoControllo> TestiPropriControlli()
{
    const std::pair<const char*, TestoProprio> voci[] = {
        {"CmdModOpen", TestoProprio::Apri},         {"CmdModSave", TestoProprio::Salva},
        {"CmdMapOpen", TestoProprio::Apri},         {"CmdMapSave", TestoProprio::Salva},
        {"CmdResetLine", TestoProprio::AzzeraLinea}, {"CmdReset", TestoProprio::Ripristina},
        {"FrmCalStatus", TestoProprio::StatoPagTaratura},
    };
    QList<TestoControllo> testi;
    for (const auto& [controllo, testo] : voci)
        testi.append({QString::fromLatin1(controllo), ProprietaTesto::Didascalia, TestoPropri(testo)});
    return testi;
}

void ApplicaTestiControlli(QObject* radice, const QList<TestoControllo>& testi)
{
    if (!radice)
        return;
    for (const TestoControllo& t : testi) {
        // findChildren searches all descendants, so every object with that name gets the text. A
        // name with no match does nothing.
        for (QObject* o : radice->findChildren<QObject*>(t.controllo))
            Applica(o, t.proprieta, t.testo);
    }
}

int LinguaValida(int IdLingua)
{
    // A language outside 0 to UboundLingue falls back to language 0.
    return IdLingua >= 0 && IdLingua <= ObjLingue.UboundLingue() ? IdLingua : 0;
}
