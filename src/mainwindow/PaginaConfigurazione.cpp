/*
 * Builds the configuration page's lists, labels and fuel buttons, fills the lists from the
 * configuration file, shows the ECU's values merged with pending edits, and turns user choices
 * into pending writes. Each choice handler reads the picked item as a number and compares it with
 * Blk3 or Blk5: a pick equal to the held value withdraws any pending change, any other value is
 * stored in Blk3DaScrivere or Blk5DaScrivere and starts the write countdown. RiempimentoInCorso
 * and signal blockers keep code-driven fills from being read as choices, and the handlers are
 * wired to activated only. mostrato3_ and mostrato5_ hold what was last shown, so SeguiValori
 * redraws only when blocks or pending edits differ from it.
 */
#include "mainwindow/PaginaConfigurazione.h"

#include "mainwindow/LogicaConfigurazione.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "requests/DomandaPerEcu.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// Raised around every fill or selection done by code, here and on the Map page; each choice
// handler returns at once while it is set.
bool RiempimentoInCorso = false;

namespace {

// With signals blocked, listeners of currentIndexChanged see nothing; index -1 leaves the list
// with no selection.
void Seleziona(QComboBox* c, int indice)
{
    const QSignalBlocker blocco(c);
    c->setCurrentIndex(indice);
}

// Fills a box with these items, with its signals blocked: the items go in
// with one insertion, which the box's model takes as one change.
void RiempiVoci(QComboBox* c, const QStringList& voci)
{
    const QSignalBlocker blocco(c);
    c->clear();
    c->addItems(voci);
}

// The chosen item's text as a whole number of 16 bits.
std::optional<int> Intero16(const QString& testo)
{
    // A non-numeric or non-finite item is no number. nearbyint rounds in the current mode, by
    // default to nearest with ties to even: "3.6" gives 4, "2.5" gives 2, and "40000" is out of
    // range.
    const auto v = NumeroVoce(testo);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    const double r = std::nearbyint(*v);
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return int(r);
}

// Every choice that leaves a block-3 field pending comes here; RitiraBlocco3 puts the same delay
// back to 0 once nothing of the block is pending. The write flag is not set here.
void ArmaBlocco3() { RitardoScritturaBlk3 = 1.0; }

// A value the ECU holds, picked again (numbers that went through a scale
// factor within their last digit).
bool Tenuto(double scelto, double tenuto) { return std::fabs(scelto - tenuto) <= 1e-9 * std::max(1.0, std::fabs(tenuto)); }
// The double form above allows a relative error of 1e-9 of the held value, and at least 1e-9: for
// a held 2500 any pick within 2.5e-6 counts as held. This form, used for byte and 16-bit fields,
// needs exact equality.
bool Tenuto(int scelto, int tenuto) { return scelto == tenuto; }

// A pick of the value the ECU holds changes nothing and sends nothing: a
// pick of another value still on its way is taken back, and once nothing of
// the block is pending its countdown and write flag go too (what is left
// would write the block unchanged).
void Ritira(double& campo) { campo = NessunaModificaDouble; }
// Each type has its own NessunaModifica sentinel, which CampiDaScrivere reads as a field that is
// not to be written.
void Ritira(int16_t& campo) { campo = NessunaModificaInteger; }
void Ritira(uint8_t& campo) { campo = NessunaModificaByte; }
// An injector-mode request still running (ModoInjRichiesta not 0) keeps block 3's countdown and
// flag even when no field is pending.
void RitiraBlocco3()
{
    if (CampiDaScrivere(Blk3DaScrivere).isEmpty() && ModoInjRichiesta == 0) {
        RitardoScritturaBlk3 = 0;
        RichiestaScritturaBlk3 = false;
    }
}
// The same for block 5, which has no injector request to wait for.
void RitiraBlocco5()
{
    if (CampiDaScrivere(Blk5DaScrivere).isEmpty()) {
        RitardoScritturaBlk5 = 0;
        RichiestaScritturaBlk5 = false;
    }
}
// Used for block-3 fields only; CmbSwtchSeq_Click withdraws its block-5 field by hand. The field
// is withdrawn even when nothing was pending, which leaves it unchanged.
template <class T>
bool RitiraSeTenuto(T& daScrivere, T tenuto, T scelto)
{
    if (!Tenuto(scelto, tenuto))
        return false;
    Ritira(daScrivere);
    RitiraBlocco3();
    return true;
}

} // namespace

// ------------------------------------------------------------------ page

PaginaConfigurazione::PaginaConfigurazione(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaginaConfigurazione"));
    CostruisciControlli();
}

void PaginaConfigurazione::CostruisciControlli()
{
    // Every list gets this page as event filter, so that eventFilter can swallow wheel events over
    // it.
    auto combo = [this](QComboBox*& c, const char* nome) {
        c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(nome));
        c->setMinimumWidth(140);
        c->setMaxVisibleItems(20);
        c->installEventFilter(this);
    };
    auto label = [this](QLabel*& l, const char* nome) {
        l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(nome));
    };
    // The grid is owned by the group box; the caller fills it.
    auto gruppo = [this](QGroupBox*& g, const char* nome) {
        g = new QGroupBox(this);
        g->setObjectName(QString::fromLatin1(nome));
        return new QGridLayout(g);
    };

    combo(CmbSwtchRpm, "CmbSwtchRpm");
    combo(CmbSwtchTemp, "CmbSwtchTemp");
    combo(CmbSwtchDelay, "CmbSwtchDelay");
    combo(CmbSwtchForce, "CmbSwtchForce");
    combo(CmbSwtchSeq, "CmbSwtchSeq");
    combo(CmbSwtchCilindri, "CmbSwtchCilindri");
    combo(CmbSwtchBobine, "CmbSwtchBobine");
    combo(CmbTpyGLS, "CmbTpyGLS");
    combo(CmbTpyInj, "CmbTpyInj");
    combo(CmbEmptyGas, "CmbEmptyGas");
    combo(CmbSwtchBar, "CmbSwtchBar");
    combo(CmbSwtchDelayPress, "CmbSwtchDelayPress");
    combo(CmbSwtchLambdaType, "CmbSwtchLambdaType");
    label(LblSwtchRpm, "LblSwtchRpm");
    label(LblSwtchTemp, "LblSwtchTemp");
    label(LblSwtchDelay, "LblSwtchDelay");
    label(LblSwtchForce, "LblSwtchForce");
    label(LblSwtchSeq, "LblSwtchSeq");
    label(LblTypFuel, "LblTypFuel");
    label(LblSwtchCilindri, "LblSwtchCilindri");
    label(LblSwtchBobine, "LblSwtchBobine");
    label(LblTypGLS, "LblTypGLS");
    label(LblTypInj, "LblTypInj");
    label(LblEmptyGas, "LblEmptyGas");
    label(LblSwtchPres, "LblSwtchPres");
    label(LblSwtchPressDelay, "LblSwtchPressDelay");
    label(LblSwtchLdb, "LblSwtchLdb");
    // Index 0 is LPG and 1 CNG, the same order as TypFuel 0 and 1 in AggiornaComboConfigurazione
    // and OptTypFuel_Click.
    for (int k = 0; k < 2; ++k) {
        OptTypFuel[size_t(k)] = new QRadioButton(k == 0 ? QStringLiteral("Lpg") : QStringLiteral("Cng"), this);
        OptTypFuel[size_t(k)]->setObjectName(QStringLiteral("OptTypFuel_%1").arg(k));
    }
    CmdTpyGLS = new QPushButton(this);
    CmdTpyGLS->setObjectName(QStringLiteral("CmdTpyGLS"));
    CmdTpyInj = new QPushButton(this);
    CmdTpyInj->setObjectName(QStringLiteral("CmdTpyInj"));

    QGridLayout* g = gruppo(FrmSwitch, "FrmSwitch");
    g->addWidget(LblSwtchRpm, 0, 0);
    g->addWidget(CmbSwtchRpm, 0, 1);
    g->addWidget(LblSwtchTemp, 1, 0);
    g->addWidget(CmbSwtchTemp, 1, 1);
    g->addWidget(LblSwtchDelay, 2, 0);
    g->addWidget(CmbSwtchDelay, 2, 1);
    g->addWidget(LblSwtchForce, 3, 0);
    g->addWidget(CmbSwtchForce, 3, 1);
    g->addWidget(LblSwtchSeq, 4, 0);
    g->addWidget(CmbSwtchSeq, 4, 1);
    g->setRowStretch(5, 1);

    g = gruppo(FrmTyp, "FrmTyp");
    auto* carburante = new QHBoxLayout;
    carburante->addWidget(OptTypFuel[0]);
    carburante->addWidget(OptTypFuel[1]);
    g->addWidget(LblTypFuel, 0, 0);
    g->addLayout(carburante, 0, 1);
    g->addWidget(LblSwtchCilindri, 1, 0);
    g->addWidget(CmbSwtchCilindri, 1, 1);
    g->addWidget(LblSwtchBobine, 2, 0);
    g->addWidget(CmbSwtchBobine, 2, 1);
    g->setRowStretch(3, 1);

    g = gruppo(FrmSensor, "FrmSensor");
    g->addWidget(LblTypGLS, 0, 0);
    g->addWidget(CmbTpyGLS, 0, 1);
    g->addWidget(CmdTpyGLS, 0, 2);
    g->addWidget(LblTypInj, 1, 0);
    g->addWidget(CmbTpyInj, 1, 1);
    g->addWidget(CmdTpyInj, 1, 2);
    g->addWidget(LblEmptyGas, 2, 0);
    g->addWidget(CmbEmptyGas, 2, 1);
    g->addWidget(LblSwtchPres, 3, 0);
    g->addWidget(CmbSwtchBar, 3, 1);
    g->addWidget(LblSwtchPressDelay, 4, 0);
    g->addWidget(CmbSwtchDelayPress, 4, 1);
    g->setRowStretch(5, 1);

    g = gruppo(FrmOption, "FrmOption");
    g->addWidget(LblSwtchLdb, 0, 0);
    g->addWidget(CmbSwtchLambdaType, 0, 1);
    g->setRowStretch(1, 1);

    auto* griglia = new QGridLayout(this);
    griglia->addWidget(FrmSwitch, 0, 0);
    griglia->addWidget(FrmTyp, 0, 1);
    griglia->addWidget(FrmSensor, 1, 0);
    griglia->addWidget(FrmOption, 1, 1);
    // The empty row and column below and right of the four groups take the spare space, so the
    // groups keep their natural size at the top left.
    griglia->setRowStretch(2, 1);
    griglia->setColumnStretch(2, 1);

    // User choices only: a list filled or selected by code raises nothing.
    auto scelta = [this](QComboBox* c, void (PaginaConfigurazione::*gestore)()) {
        // activated is emitted only on a user pick, never by setCurrentIndex; the member pointer
        // is captured by value.
        connect(c, &QComboBox::activated, this, [this, gestore] { (this->*gestore)(); });
    };
    scelta(CmbSwtchRpm, &PaginaConfigurazione::CmbSwtchRpm_Click);
    scelta(CmbSwtchTemp, &PaginaConfigurazione::CmbSwtchTemp_Click);
    scelta(CmbSwtchDelay, &PaginaConfigurazione::CmbSwtchDelay_Click);
    scelta(CmbSwtchBar, &PaginaConfigurazione::CmbSwtchBar_Click);
    scelta(CmbSwtchDelayPress, &PaginaConfigurazione::CmbSwtchDelayPress_Click);
    scelta(CmbSwtchForce, &PaginaConfigurazione::CmbSwtchForce_Click);
    scelta(CmbSwtchBobine, &PaginaConfigurazione::CmbSwtchBobine_Click);
    scelta(CmbSwtchCilindri, &PaginaConfigurazione::CmbSwtchCilindri_Click);
    scelta(CmbEmptyGas, &PaginaConfigurazione::CmbEmptyGas_Click);
    scelta(CmbSwtchLambdaType, &PaginaConfigurazione::CmbSwtchLambdaType_Click);
    scelta(CmbTpyGLS, &PaginaConfigurazione::CmbTpyGLS_Click);
    scelta(CmbTpyInj, &PaginaConfigurazione::CmbTpyInj_Click);
    scelta(CmbSwtchSeq, &PaginaConfigurazione::CmbSwtchSeq_Click);
    // clicked comes from a user click only, never from setChecked.
    for (int k = 0; k < 2; ++k)
        connect(OptTypFuel[size_t(k)], &QRadioButton::clicked, this, [this, k] { OptTypFuel_Click(k); });
}

// A wheel turned over a closed list would pick another item and write it to
// the ECU while the user only scrolls past: the lists ignore the wheel.
bool PaginaConfigurazione::eventFilter(QObject* o, QEvent* e)
{
    // Only wheel events over combo boxes are consumed; everything else goes on to the base class.
    if (e->type() == QEvent::Wheel && qobject_cast<QComboBox*>(o))
        return true;
    return QWidget::eventFilter(o, e);
}

// ------------------------------------------------------------------ filling

void PaginaConfigurazione::RiempiCmbSwtch()
{
    RiempiCmbSwtch(LeggiFileConfigScale());
}

void PaginaConfigurazione::RiempiCmbSwtch(const RigheConfigurazione& file)
{
    // Kept in liste_ because ScelteDaBlocchi needs the same lists later to turn block values into
    // indices.
    liste_ = LeggiListeConfigurazione(file);
    const std::pair<QComboBox*, const QStringList*> liste[] = {
        {CmbSwtchRpm, &liste_.SwtchRpm},
        {CmbSwtchTemp, &liste_.SwtchTemp},
        {CmbSwtchBar, &liste_.SwtchBar},
        {CmbSwtchDelayPress, &liste_.SwtchDelayPress},
        {CmbEmptyGas, &liste_.EmptyGas},
        {CmbSwtchCilindri, &liste_.SwtchCilindri},
        {CmbSwtchBobine, &liste_.SwtchBobine},
        {CmbSwtchForce, &liste_.SwtchForce},
        {CmbSwtchLambdaType, &liste_.SwtchLambdaType},
        {CmbTpyInj, &liste_.TpyInj},
        {CmbTpyGLS, &liste_.TpyGLS},
        {CmbSwtchSeq, &liste_.SwtchSeq},
    };
    for (const auto& [c, voci] : liste)
        RiempiVoci(c, *voci);

    // Nothing is selected: the configuration display selects the values.
    // The delay list is not one of these: it keeps its items and choice.
    for (QComboBox* c : findChildren<QComboBox*>())
        if (c != CmbSwtchDelay)
            Seleziona(c, -1);
}

void PaginaConfigurazione::RiempiCmbCilindri(QComboBox* lista) { RiempiVoci(lista, VociCilindri()); }

void PaginaConfigurazione::RiempiCmbSwtchDelay()
{
    // Both guards are needed: the blocker silences the list's own signals, while the flag stops
    // the handlers that read CmbSwtchDelay's text.
    RiempimentoInCorso = true;
    {
        const QSignalBlocker blocco(CmbSwtchDelay);
        // The items depend on the temperature now shown and the selection on the delay the ECU
        // will hold once pending edits are written.
        const VociScelte ritardo =
            VociRitardo(CmbSwtchTemp->currentText(), ConModifiche(Blk3, Blk3DaScrivere).SwtchDelay);
        RiempiVoci(CmbSwtchDelay, ritardo.voci);
        CmbSwtchDelay->setCurrentIndex(ritardo.scelta);
    }
    RiempimentoInCorso = false;
}

bool PaginaConfigurazione::ValoriDaRimostrare() const
{
    // Lists never set to a car's values yet are left to the connection.
    if (!mostrato3_ || !mostrato5_)
        return false;
    // With a pending edit the merged block differs from Blk3 alone, so a change of either the held
    // block or the pending edits triggers a redraw.
    return !(*mostrato3_ == ConModifiche(Blk3, Blk3DaScrivere)) || !(*mostrato5_ == ConModifiche(Blk5, Blk5DaScrivere));
}

bool PaginaConfigurazione::SeguiValori()
{
    // Returns true only when it redrew.
    if (!ValoriDaRimostrare())
        return false;
    AggiornaComboConfigurazione();
    // Refilled after the others because its items come from the temperature list's text, which
    // AggiornaComboConfigurazione has just set.
    RiempiCmbSwtchDelay();
    return true;
}

void PaginaConfigurazione::AggiornaComboConfigurazione()
{
    RiempimentoInCorso = true;
    // The screen shows what the car gets: what it holds, with what is still
    // to be written into it.
    const BloccoParametri3 b3 = ConModifiche(Blk3, Blk3DaScrivere);
    const BloccoParametri5 b5 = ConModifiche(Blk5, Blk5DaScrivere);
    // Snapshots taken before selecting, so ValoriDaRimostrare compares later blocks against
    // exactly what these lists show.
    mostrato3_ = b3;
    mostrato5_ = b5;
    const ScelteConfigurazione s = ScelteDaBlocchi(liste_, b3, b5);
    // An empty choice leaves the list's selection as it was; the lists given a plain index are
    // always set, -1 included.
    auto scegli = [](QComboBox* c, std::optional<int> indice) {
        if (indice)
            Seleziona(c, *indice);
    };

    scegli(CmbSwtchTemp, s.SwtchTemp);
    scegli(CmbSwtchRpm, s.SwtchRpm);
    Seleziona(CmbSwtchCilindri, s.SwtchCilindri);
    Seleziona(CmbSwtchBobine, s.SwtchBobine);
    Seleziona(CmbTpyInj, s.TpyInj);
    scegli(CmbTpyGLS, s.TpyGLS);
    scegli(CmbSwtchLambdaType, s.SwtchLambdaType);
    // K_Lambda follows the shown lambda type's row only when ScelteDaBlocchi found one.
    if (s.KLambda)
        K_Lambda = *s.KLambda;
    scegli(CmbSwtchBar, s.SwtchBar);
    scegli(CmbSwtchDelayPress, s.SwtchDelayPress);
    scegli(CmbSwtchForce, s.SwtchForce);
    Seleziona(CmbEmptyGas, s.EmptyGas);
    // The pressure lists are usable only when the EmptyGas choice is not 0.
    AbilitaCmbPressione(s.EmptyGas != 0);

    // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is off
    // while both are set: a TypFuel of 2 then leaves both unchecked.
    for (QRadioButton* o : OptTypFuel) {
        const QSignalBlocker b(o);
        o->setAutoExclusive(false);
    }
    OptTypFuel[0]->setChecked(b3.TypFuel == 0);
    OptTypFuel[1]->setChecked(b3.TypFuel == 1);
    for (QRadioButton* o : OptTypFuel)
        o->setAutoExclusive(true);

    Seleziona(CmbSwtchSeq, -1);
    Seleziona(CmbSwtchSeq, s.SwtchSeq);
    RiempimentoInCorso = false;
}

void PaginaConfigurazione::AbilitaCmbPressione(bool abilita)
{
    CmbSwtchBar->setEnabled(abilita);
    CmbSwtchDelayPress->setEnabled(abilita);
}

// Order matters: the cylinder list is refilled before the selections, then IstanzaInj gets the
// held count, then the delay list is rebuilt from the newly shown temperature.
void PaginaConfigurazione::CambiaCilindri()
{
    RiempimentoInCorso = true;
    RiempiCmbCilindri(CmbSwtchCilindri);
    AggiornaComboConfigurazione();
    if (IstanzaInj)
        IstanzaInj(Blk3.Cilindri);
    RiempiCmbSwtchDelay();
    Blocco3Cambiato = false;
    RiempimentoInCorso = false;
}

// Reads the held block and writes to the pending one: modes of injectors past the cylinder count
// are cleared and the first injector is turned on. For 4 cylinders and ModoInj[5] = 1, ModoInj[5]
// becomes pending 0.
void PaginaConfigurazione::AbilitaIniettoriCilindri()
{
    bool cambiato = false;
    for (int i = 0; i < 8; ++i)
        if (Blk3.ModoInj[size_t(i)] != 0 && i >= Blk3.Cilindri) {
            Blk3DaScrivere.ModoInj[size_t(i)] = 0;
            cambiato = true;
        }
    if (Blk3.ModoInj[0] == 0) {
        Blk3DaScrivere.ModoInj[0] = 1;
        cambiato = true;
    }
    for (const TipoInj& t : TabTipoInj) {
        // Rows with an empty name are skipped. The first named row for the held type whose times
        // differ supplies all three times; the early return still arms the block, so mode changes
        // made above are written too.
        if (!t.Nome.isEmpty() && t.Id == Blk3.TpyInj
            && (t.Tempo1 != Blk3.InjTempo1 || t.Tempo2 != Blk3.InjTempo2 || t.Tempo3 != Blk3.InjTempo3)) {
            Blk3DaScrivere.InjTempo1 = t.Tempo1;
            Blk3DaScrivere.InjTempo2 = t.Tempo2;
            Blk3DaScrivere.InjTempo3 = t.Tempo3;
            ArmaBlocco3();
            return;
        }
    }
    if (cambiato)
        ArmaBlocco3();
}

// ------------------------------------------------------------------ choices

void PaginaConfigurazione::CmbSwtchRpm_Click()
{
    // An index below 0 means no item is selected and nothing is picked.
    if (RiempimentoInCorso || CmbSwtchRpm->currentIndex() < 0)
        return;
    // A non-numeric item is ignored and nothing becomes pending.
    if (const auto v = NumeroVoce(CmbSwtchRpm->currentText())) {
        if (RitiraSeTenuto(Blk3DaScrivere.SwtchRpm, Blk3.SwtchRpm, *v))
            return;
        Blk3DaScrivere.SwtchRpm = *v;
        ArmaBlocco3();
    }
}

void PaginaConfigurazione::CmbSwtchTemp_Click()
{
    if (RiempimentoInCorso || CmbSwtchTemp->currentIndex() < 0)
        return;
    const auto v = NumeroVoce(CmbSwtchTemp->currentText());
    if (!v)
        return;
    if (Tenuto(*v, Blk3.SwtchTemp)) {
        // The temperature the ECU holds: its delay stays too, and what
        // another temperature picked before wrote of the two is taken back.
        const bool altra = Blk3DaScrivere.SwtchTemp != NessunaModificaDouble;
        Ritira(Blk3DaScrivere.SwtchTemp);
        if (altra) {
            Ritira(Blk3DaScrivere.SwtchDelay);
            RiempiCmbSwtchDelay();
        }
        RitiraBlocco3();
        return;
    }
    // The new temperature's delay list is built at once and its shown delay becomes pending too,
    // so temperature and delay go to the ECU together.
    Blk3DaScrivere.SwtchTemp = *v;
    RiempiCmbSwtchDelay();
    RiempimentoInCorso = true;
    // Only a selected, numeric delay is taken; otherwise the delay field keeps whatever it held.
    if (const auto d = NumeroVoce(CmbSwtchDelay->currentText()); d && CmbSwtchDelay->currentIndex() >= 0)
        Blk3DaScrivere.SwtchDelay = *d;
    RiempimentoInCorso = false;
    ArmaBlocco3();
}

void PaginaConfigurazione::CmbSwtchDelay_Click()
{
    if (RiempimentoInCorso || CmbSwtchDelay->currentIndex() < 0)
        return;
    if (const auto v = NumeroVoce(CmbSwtchDelay->currentText())) {
        if (RitiraSeTenuto(Blk3DaScrivere.SwtchDelay, Blk3.SwtchDelay, *v))
            return;
        Blk3DaScrivere.SwtchDelay = *v;
        ArmaBlocco3();
    }
}

void PaginaConfigurazione::CmbSwtchBar_Click()
{
    if (RiempimentoInCorso || CmbSwtchBar->currentIndex() < 0)
        return;
    if (const auto v = NumeroVoce(CmbSwtchBar->currentText())) {
        // The list shows bar and the block holds thousandths: a pick of "1.2" gives 1200, and
        // Tenuto's tolerance absorbs rounding of the product.
        if (RitiraSeTenuto(Blk3DaScrivere.SwtchBar, Blk3.SwtchBar, *v * 1000))
            return;
        Blk3DaScrivere.SwtchBar = *v * 1000;
        ArmaBlocco3();
    }
}

void PaginaConfigurazione::CmbSwtchDelayPress_Click()
{
    if (RiempimentoInCorso || CmbSwtchDelayPress->currentIndex() < 0)
        return;
    if (const auto v = NumeroVoce(CmbSwtchDelayPress->currentText())) {
        if (RitiraSeTenuto(Blk3DaScrivere.SwtchDelayPress, Blk3.SwtchDelayPress, *v))
            return;
        Blk3DaScrivere.SwtchDelayPress = *v;
        ArmaBlocco3();
    }
}

void PaginaConfigurazione::CmbSwtchForce_Click()
{
    if (RiempimentoInCorso || CmbSwtchForce->currentIndex() < 0)
        return;
    if (const auto v = NumeroVoce(CmbSwtchForce->currentText())) {
        if (RitiraSeTenuto(Blk3DaScrivere.SwtchForce, Blk3.SwtchForce, *v))
            return;
        Blk3DaScrivere.SwtchForce = *v;
        ArmaBlocco3();
    }
}

void PaginaConfigurazione::CmbSwtchBobine_Click()
{
    if (RiempimentoInCorso || CmbSwtchBobine->currentIndex() < 0)
        return;
    if (const auto n = Intero16(CmbSwtchBobine->currentText())) {
        // Intero16 has already rounded and range-checked, so the cast to int16_t keeps the value.
        if (RitiraSeTenuto(Blk3DaScrivere.Bobine, Blk3.Bobine, int16_t(*n)))
            return;
        Blk3DaScrivere.Bobine = int16_t(*n);
        ArmaBlocco3();
    }
}

void PaginaConfigurazione::CmbSwtchCilindri_Click()
{
    if (RiempimentoInCorso || CmbSwtchCilindri->currentIndex() < 0)
        return;
    // Focus leaves the list before any check, so even a rejected pick moves it.
    CmdTpyInj->setFocus();
    const auto n = Intero16(CmbSwtchCilindri->currentText());
    // A count the injector arrays cannot hold is no choice.
    if (!n || *n < 1 || *n > 8)
        return;
    // The count the ECU holds: no count and no injector modes go out
    // (unless a change of the injectors is already under way).
    if (ModoInjRichiesta == 0 && RitiraSeTenuto(Blk3DaScrivere.Cilindri, Blk3.Cilindri, int16_t(*n)))
        return;
    Blk3DaScrivere.Cilindri = int16_t(*n);
    // Modes past the new count are cleared: a pick of 4 makes ModoInj[4] to ModoInj[7] pending 0.
    for (int i = *n; i <= 7; ++i)
        Blk3DaScrivere.ModoInj[size_t(i)] = 0;
    // ArmaBlocco3 is not called: the write is left to the injector request set below (target 3,
    // count n, ModoInjRichiesta 2), which also keeps RitiraBlocco3 from dropping the block's
    // countdown.
    ModoInjTarget = 3;
    InjRichiesto = quint8(*n);
    ModoInjRichiesta = 2;
}

void PaginaConfigurazione::CmbEmptyGas_Click()
{
    if (RiempimentoInCorso)
        return;
    const int k = CmbEmptyGas->currentIndex();
    if (k < 0)
        return;
    // The list index is the value; the held value is folded to 0 or 1, so any non-zero EmptyGas
    // matches index 1.
    if (RitiraSeTenuto(Blk3DaScrivere.EmptyGas, int16_t(Blk3.EmptyGas != 0 ? 1 : 0), int16_t(k)))
        return;
    Blk3DaScrivere.EmptyGas = int16_t(k);
    if (k != 0) {
        AbilitaCmbPressione(true);
    } else {
        AbilitaCmbPressione(false);
        // Turning EmptyGas off also makes the seventh level threshold pending 0.
        Blk3DaScrivere.SoglieLivello[6] = 0;
    }
    ArmaBlocco3();
}

void PaginaConfigurazione::CmbSwtchLambdaType_Click()
{
    if (RiempimentoInCorso)
        return;
    // The built-in list may offer more items than the table has rows.
    const TipoLambda* t = RigaTipoLambda(CmbSwtchLambdaType->currentIndex());
    // Ids outside 0 to 255 are refused before they are stored.
    if (!t || t->Id < 0 || t->Id > 255)
        return;
    if (RitiraSeTenuto(Blk3DaScrivere.LambdaType, Blk3.LambdaType, int16_t(t->Id)))
        return;
    Blk3DaScrivere.LambdaType = t->Id;
    // K_Lambda takes the row's factor at once, before the block is written.
    K_Lambda = t->KLambda;
    ArmaBlocco3();
}

void PaginaConfigurazione::CmbTpyGLS_Click()
{
    if (RiempimentoInCorso)
        return;
    const LevelGasType* t = RigaLevelGasType(CmbTpyGLS->currentIndex());
    if (!t || t->Id < 0 || t->Id > 255)
        return;
    // The type the ECU holds: its thresholds stay as they are.
    if (RitiraSeTenuto(Blk3DaScrivere.TpyGLS, Blk3.TpyGLS, uint8_t(t->Id)))
        return;
    Blk3DaScrivere.TpyGLS = uint8_t(t->Id);
    // The thresholds come from the row found again by Id, and only its first six are copied.
    if (const LevelGasType* r = RigaLevelGasType(IndiceLevelGasType(t->Id)))
        for (int i = 0; i < 6; ++i)
            Blk3DaScrivere.SoglieLivello[size_t(i)] = r->Soglie[size_t(i)];
    ArmaBlocco3();
}

void PaginaConfigurazione::CmbTpyInj_Click()
{
    if (RiempimentoInCorso || CmbTpyInj->currentIndex() < 0)
        return;
    // An item with empty text is no choice.
    if (CmbTpyInj->currentText().isEmpty())
        return;
    // The type the ECU holds: nothing to ask, nothing to write.
    if (const TipoInj* t = RigaTipoInj(CmbTpyInj->currentIndex());
        t && t->Id >= 0 && t->Id <= 255 && RitiraSeTenuto(Blk3DaScrivere.TpyInj, Blk3.TpyInj, uint8_t(t->Id)))
        return;
    // The Yes holds only for the car it was asked about, and for the type
    // asked about (the list may be shown anew while the box is open); given
    // for a car no longer on the line, the list shows the car's type again.
    const int voce = CmbTpyInj->currentIndex();
    const DomandaPerEcu domanda;
    const bool si = domanda.Si(MsgMotore, TitoloApplicazione + QStringLiteral(" - ") + QLatin1String(TestoRelease),
                               MsgIcon::None, [] {
                                   NotaModificaScartata(3, {QStringLiteral("TpyInj"), QStringLiteral("InjTempo1"),
                                                            QStringLiteral("InjTempo2"), QStringLiteral("InjTempo3")});
                               });
    if (si) {
        // The row is looked up by the index saved before the box, since the current index may have
        // moved while the box was open.
        const TipoInj* t = RigaTipoInj(voce);
        if (!t || t->Id < 0 || t->Id > 255)
            return;
        Blk3DaScrivere.TpyInj = uint8_t(t->Id);
        Blk3DaScrivere.InjTempo1 = t->Tempo1;
        Blk3DaScrivere.InjTempo2 = t->Tempo2;
        Blk3DaScrivere.InjTempo3 = t->Tempo3;
        ArmaBlocco3();
        return;
    }
    // After a No the list shows the first row whose Id is the held type; with no such row, or one
    // past the list's items, it stays empty.
    RiempimentoInCorso = true;
    Seleziona(CmbTpyInj, -1);
    for (int r2 = 0; r2 < TabTipoInj.size(); ++r2)
        if (TabTipoInj[r2].Id == Blk3.TpyInj) {
            if (r2 < CmbTpyInj->count())
                Seleziona(CmbTpyInj, r2);
            break;
        }
    CmdTpyInj->setFocus();
    RiempimentoInCorso = false;
}

void PaginaConfigurazione::OptTypFuel_Click(int Index)
{
    if (RiempimentoInCorso)
        return;
    // Both sides are folded to 0 or 1: a held TypFuel of 2 counts as CNG.
    if (RitiraSeTenuto(Blk3DaScrivere.TypFuel, uint8_t(Blk3.TypFuel != 0 ? 1 : 0), uint8_t(Index != 0 ? 1 : 0)))
        return;
    Blk3DaScrivere.TypFuel = Index != 0 ? 1 : 0;
    ArmaBlocco3();
}

void PaginaConfigurazione::CmbSwtchSeq_Click()
{
    if (RiempimentoInCorso || CmbSwtchSeq->currentIndex() < 0)
        return;
    const auto v = NumeroVoce(CmbSwtchSeq->currentText());
    if (!v || !std::isfinite(*v))
        return;
    // Seconds become 25 ms units: "0.5" gives 500 ms and 20 units; "0.51" gives 510 / 25 = 20.4,
    // truncated to 20.
    const double unita = std::trunc(std::nearbyint(*v * 1000) / 25);
    // The ECU keeps the sequence in one byte of 25 ms units.
    if (unita < 0 || unita > 255)
        return;
    // Compared in units, so any pick that rounds to the held byte counts as held.
    if (uint8_t(unita) == Blk5.SwtchSeq) {
        Ritira(Blk5DaScrivere.SwtchSeq);
        RitiraBlocco5();
        return;
    }
    Blk5DaScrivere.SwtchSeq = uint8_t(unita);
    // Only the countdown starts here; the block-5 write flag is not set.
    RitardoScritturaBlk5 = 1.0;
}

// ------------------------------------------------------------------ Map page

void RiempiCmbShoRpm(QComboBox* CmbShoRpm)
{
    RiempimentoInCorso = true;
    const QSignalBlocker blocco(CmbShoRpm);
    // The bands depend on Blk5's minimum mapping speed; the chosen band uses the held block merged
    // with pending edits, and IndiceSogliaMapping is kept equal to the list's index.
    const VociScelte bande = BandeRpm(Blk5.GiriMappaturaMin);
    RiempiVoci(CmbShoRpm, bande.voci);
    const int scelta = BandaMostrata(Blk5, Blk5DaScrivere);
    IndiceSogliaMapping = scelta;
    CmbShoRpm->setCurrentIndex(scelta);
    RiempimentoInCorso = false;
}

void MostraBandaCmbShoRpm(QComboBox* CmbShoRpm)
{
    // A null list is accepted and nothing happens.
    if (!CmbShoRpm)
        return;
    const int scelta = BandaMostrata(Blk5, Blk5DaScrivere);
    // A band past the list's items, or the one already shown, leaves both the list and
    // IndiceSogliaMapping as they are.
    if (scelta >= CmbShoRpm->count() || scelta == CmbShoRpm->currentIndex())
        return;
    const QSignalBlocker blocco(CmbShoRpm);
    IndiceSogliaMapping = scelta;
    CmbShoRpm->setCurrentIndex(scelta);
}
