/*
 * Maps the fields of parameter blocks 2, 3 and 5 to the controls that caption them, and reads each
 * caption from the window that holds the control. DidascaliaCampo finds the first table row
 * matching both block and field. It then reads the text of the main window's child with that
 * object name, or asks the Expert, injector or gas level window's Didascalia. DidascalieCampi
 * gathers the captions for a list of fields, each caption once. A static initializer registers
 * DidascaliaCampo as the caption source when the program starts.
 */
#include "mainwindow/DidascalieCampi.h"

#include "core/ConfigFiles.h"
#include "mainwindow/FrmZB316.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace {

// The caption a main-window control shows.
QString TestoControllo(const QWidget* w)
{
    // A label gives its text, a button its text and a group box its title; any other widget gives
    // empty.
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return {};
}

// The configuration file's refusals name a field by its caption.
[[maybe_unused]] const bool fonteImpostata = (ImpostaFonteDidascalie(DidascaliaCampo), true);

} // namespace

const std::vector<ControlloCampo>& ControlliCampi()
{
    using F = FinestraCampo;
    // Built on the first call. Several fields share one control: TpyInj and InjTempo1 to InjTempo3
    // all use LblTypInj, so they give the same caption. "SoglieLivello[6]" is a row of its own,
    // apart from "SoglieLivello".
    static const std::vector<ControlloCampo> tabella = {
        // Block 3: the configuration page.
        {3, "SwtchRpm", F::Principale, "LblSwtchRpm"},
        {3, "SwtchTemp", F::Principale, "LblSwtchTemp"},
        {3, "SwtchDelay", F::Principale, "LblSwtchDelay"},
        {3, "SwtchForce", F::Principale, "LblSwtchForce"},
        {3, "TypFuel", F::Principale, "LblTypFuel"},
        {3, "Cilindri", F::Principale, "LblSwtchCilindri"},
        {3, "Bobine", F::Principale, "LblSwtchBobine"},
        {3, "TpyGLS", F::Principale, "LblTypGLS"},
        {3, "SoglieLivello", F::Livello, "LblGasLevel"},
        {3, "TpyInj", F::Principale, "LblTypInj"},
        {3, "InjTempo1", F::Principale, "LblTypInj"},
        {3, "InjTempo2", F::Principale, "LblTypInj"},
        {3, "InjTempo3", F::Principale, "LblTypInj"},
        {3, "EmptyGas", F::Principale, "LblEmptyGas"},
        {3, "SwtchBar", F::Principale, "LblSwtchPres"},
        {3, "SwtchDelayPress", F::Principale, "LblSwtchPressDelay"},
        {3, "LambdaType", F::Principale, "LblSwtchLdb"},
        // Block 3: the injector window and the Expert window.
        {3, "OffsetGasInj", F::Iniettori, "LblEnricht"},
        {3, "ModoInj", F::Iniettori, "LblInjSet"},
        {3, "SoglieLivello[6]", F::Expert, "ChkAbilComp"},
        {3, "PressVolRef", F::Expert, "LblPressVo"},
        {3, "TempVolRef", F::Expert, "LblTempVo"},
        {3, "MaxPower", F::Expert, "ChkMaxPower"},
        {3, "MaxPowerSoh", F::Expert, "ChkMaxPower"},
        {3, "TypSensTemp", F::Expert, "LblTempSens"},
        {3, "TypSensMap", F::Expert, "LblPressSens"},
        {3, "SafetyCar", F::Expert, "LblSafetyCar"},
        {3, "BadBit", F::Expert, "LblSogliaInj"},
        // Block 5.
        {5, "SwtchSeq", F::Principale, "LblSwtchSeq"},
        {5, "GiriMappaturaMax", F::Principale, "LblShoRpm"},
        {5, "GiriMappaturaMin", F::Principale, "LblShoRpm"},
        {5, "MinRpmAbil", F::Expert, "ChkMinRpmAbil"},
        {5, "RpmHight", F::Expert, "LblMinPowerSoh"},
        {5, "RpmLow", F::Expert, "LblMinPowerSol"},
        {5, "ValuePreInj", F::Expert, "LblValuePreInj"},
        {5, "TemperUnderPreInj", F::Expert, "LblTemperUnderPreInj"},
        {5, "DefTimeSovra", F::Expert, "LblDefTimeSovra"},
        {5, "SingleChComm", F::Expert, "ChkSingleChComm"},
        {5, "notOsservaRpm", F::Expert, "LblnotOsservaRpm"},
        {5, "versoComm", F::Expert, "LblversoComm"},
        {5, "soh_Tfra_Comm", F::Expert, "Lblsoh_Tfra_Comm"},
        {5, "Soh_Ton_Comm", F::Expert, "LblSoh_Ton_Comm"},
        // Block 2.
        {2, "AbilAcqVacum", F::Principale, "ChkAbilAcqVacum"},
        {2, "AbilCompRpm", F::Expert, "ChkAbilCompRpm"},
        {2, "MinutiLavoro1", F::Expert, "CmdClearHoursCnt"},
        {2, "MinutiLavoro2", F::Expert, "CmdClearHoursCnt"},
    };
    return tabella;
}

QString DidascaliaCampo(int blocco, const QString& campo)
{
    for (const ControlloCampo& c : ControlliCampi()) {
        // The match is exact and case-sensitive, so field names must be spelled as CampiDaScrivere
        // gives them; the first matching row wins.
        if (c.blocco != blocco || campo != QLatin1String(c.campo))
            continue;
        const QString nome = QString::fromLatin1(c.controllo);
        switch (c.finestra) {
        case FinestraCampo::Principale: {
            // findChild searches the whole tree below the main window by object name. No window,
            // or no child with that name, gives an empty caption.
            const QWidget* w = FinestraPrincipale ? FinestraPrincipale->findChild<QWidget*>(nome) : nullptr;
            // The '&' mnemonic marker and the outer blanks are dropped: "&Delay " becomes "Delay".
            return w ? TestoControllo(w).remove(QLatin1Char('&')).trimmed() : QString();
        }
        case FinestraCampo::Expert: return FrmSetExpert::Didascalia(nome).trimmed();
        case FinestraCampo::Iniettori: return FrmInjSet::Didascalia(nome).trimmed();
        case FinestraCampo::Livello: return FrmLevelSetting::Didascalia(nome).trimmed();
        }
    }
    // A field with no row in the table has no caption.
    return {};
}

QStringList DidascalieCampi(int blocco, const QStringList& campi)
{
    QStringList out;
    for (const QString& campo : campi) {
        const QString d = DidascaliaCampo(blocco, campo);
        // Empty captions and repeats are skipped. For block 3, the list InjTempo1, InjTempo2, Foo
        // gives only LblTypInj's caption, once.
        if (!d.isEmpty() && !out.contains(d))
            out << d;
    }
    return out;
}
