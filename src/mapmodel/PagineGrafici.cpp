#include "mapmodel/PagineGrafici.h"

#include "core/Clock.h"
#include "core/MappedPoints.h"
#include "core/ModelLine.h"
#include "core/Requests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <type_traits>

int StatoTaratura = 0;

namespace {

template <class W>
W* Nuovo(QWidget* genitore, const QString& nome, const QString& testo = QString())
{
    W* w = new W(genitore);
    w->setObjectName(nome);
    if constexpr (std::is_same_v<W, QGroupBox>)
        w->setTitle(testo);
    else if constexpr (!std::is_same_v<W, QFrame>)
        w->setText(testo);
    return w;
}

QFrame* Grafico(QWidget* genitore, const QString& nome)
{
    auto* f = Nuovo<QFrame>(genitore, nome);
    f->setFrameShape(QFrame::Box);
    f->setMinimumSize(300, 200);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::white);
    f->setPalette(p);
    return f;
}

QFrame* Segno(QWidget* genitore, const QString& nome)
{
    auto* s = Nuovo<QFrame>(genitore, nome);
    s->setFrameShape(QFrame::Box);
    s->setGeometry(4, 4, 6, 6);
    s->hide();
    return s;
}

} // namespace

PagineGrafici::PagineGrafici(QWidget* m, QWidget* mo, QWidget* t, QObject* parent)
    : QObject(parent), mappa_(m), modello_(mo), taratura_(t)
{
    // ---- Map
    auto* layMappa = new QHBoxLayout(m);
    FrmMapTuning = Nuovo<QGroupBox>(m, QStringLiteral("FrmMapTuning"));
    auto* cmd = new QVBoxLayout(FrmMapTuning);
    CmdMapRead = Nuovo<QPushButton>(FrmMapTuning, QStringLiteral("CmdMapRead"));
    ChkAbilAcqVacum = Nuovo<QCheckBox>(FrmMapTuning, QStringLiteral("ChkAbilAcqVacum"));
    cmd->addWidget(CmdMapRead);
    cmd->addWidget(ChkAbilAcqVacum);
    auto* compute = Nuovo<QPushButton>(FrmMapTuning, QStringLiteral("CmdMapCompute"));
    compute->setEnabled(false);
    auto* clrGas = Nuovo<QPushButton>(FrmMapTuning, QStringLiteral("CmdMapClrGas"));
    auto* clrPet = Nuovo<QPushButton>(FrmMapTuning, QStringLiteral("CmdMapClrPet"));
    for (QPushButton* b : {compute, clrGas, clrPet, Nuovo<QPushButton>(FrmMapTuning, QStringLiteral("CmdShpMapMod"))})
        cmd->addWidget(b);
    connect(CmdMapRead, &QPushButton::clicked, this, &PagineGrafici::CmdMapRead_Click);
    connect(ChkAbilAcqVacum, &QCheckBox::clicked, this, &PagineGrafici::ChkAbilAcqVacum_Click);
    connect(clrGas, &QPushButton::clicked, this, &PagineGrafici::CmdMapClrGas_Click);
    connect(clrPet, &QPushButton::clicked, this, &PagineGrafici::CmdMapClrPet_Click);
    auto* giri = Nuovo<QGroupBox>(FrmMapTuning, QStringLiteral("FrmRPM"));
    auto* layGiri = new QVBoxLayout(giri);
    layGiri->addWidget(Nuovo<QLabel>(giri, QStringLiteral("LblShoRpm")));
    CmbShoRpm = new QComboBox(giri);
    CmbShoRpm->setObjectName(QStringLiteral("CmbShoRpm"));
    layGiri->addWidget(CmbShoRpm);
    cmd->addWidget(giri);
    auto* legenda = Nuovo<QGroupBox>(FrmMapTuning, QStringLiteral("FrmLegendaMap"));
    auto* layLegenda = new QVBoxLayout(legenda);
    layLegenda->addWidget(Nuovo<QLabel>(legenda, QStringLiteral("LblMapPetrol")));
    layLegenda->addWidget(Nuovo<QLabel>(legenda, QStringLiteral("LblMapGas")));
    cmd->addWidget(legenda);
    cmd->addStretch(1);
    layMappa->addWidget(FrmMapTuning);
    FrmMap = Grafico(m, QStringLiteral("FrmMap"));
    auto* assiMappa = new QGridLayout(FrmMap);
    auto* tMappaP = Nuovo<QLineEdit>(FrmMap, QStringLiteral("TxtMapPressure"));
    auto* tMappaB = Nuovo<QLineEdit>(FrmMap, QStringLiteral("TxtMapPetrol"));
    for (QLineEdit* e : {tMappaP, tMappaB}) {
        e->setReadOnly(true);
        e->setFrame(false);
    }
    assiMappa->addWidget(tMappaB, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    assiMappa->addWidget(tMappaP, 1, 1, Qt::AlignBottom | Qt::AlignRight);
    ShpPLoad = Segno(FrmMap, QStringLiteral("ShpPLoad"));
    ShpPmin = Segno(FrmMap, QStringLiteral("ShpPmin"));
    layMappa->addWidget(FrmMap, 1);

    // ---- Modeling
    auto* layModello = new QHBoxLayout(mo);
    auto* colonna = new QVBoxLayout;
    FrmModPnt = Nuovo<QGroupBox>(mo, QStringLiteral("FrmModPnt"));
    auto* punti = new QGridLayout(FrmModPnt);
    punti->addWidget(Nuovo<QLabel>(FrmModPnt, QStringLiteral("LblPlace")), 0, 0);
    punti->addWidget(Nuovo<QLabel>(FrmModPnt, QStringLiteral("LblMul")), 0, 1);
    for (int k = 0; k < 7; ++k) {
        auto* x = Nuovo<QLineEdit>(FrmModPnt, QStringLiteral("TxtXPos_%1").arg(k));
        x->setReadOnly(true);
        TxtXPos << x;
        punti->addWidget(x, k + 1, 0);
    }
    colonna->addWidget(FrmModPnt);
    FrmModLine = Nuovo<QGroupBox>(mo, QStringLiteral("FrmModLine"));
    auto* linea = new QVBoxLayout(FrmModLine);
    linea->addWidget(Nuovo<QLabel>(FrmModLine, QStringLiteral("LblAlfa")));
    linea->addWidget(Nuovo<QLabel>(FrmModLine, QStringLiteral("LblOffset")));
    colonna->addWidget(FrmModLine);
    colonna->addStretch(1);
    layModello->addLayout(colonna);
    FrmMod = Grafico(mo, QStringLiteral("FrmMod"));
    auto* assiModello = new QGridLayout(FrmMod);
    auto* tGas = Nuovo<QLineEdit>(FrmMod, QStringLiteral("TxtGasMod"));
    auto* tBnz = Nuovo<QLineEdit>(FrmMod, QStringLiteral("TxtPetrolMod"));
    for (QLineEdit* e : {tGas, tBnz}) {
        e->setReadOnly(true);
        e->setFrame(false);
    }
    assiModello->addWidget(tGas, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    assiModello->addWidget(tBnz, 1, 1, Qt::AlignBottom | Qt::AlignRight);
    for (int k = 0; k < 32; ++k)
        ShpPunti << Segno(FrmMod, QStringLiteral("ShpPunti_%1").arg(k));
    layModello->addWidget(FrmMod, 1);

    // ---- Calibration
    auto* layTaratura = new QVBoxLayout(t);
    auto* comandi = new QHBoxLayout;
    CmdCalStart = Nuovo<QPushButton>(t, QStringLiteral("CmdCalStart"));
    CmdCalCancel = Nuovo<QPushButton>(t, QStringLiteral("CmdCalCancel"), QStringLiteral("Esc"));
    comandi->addWidget(CmdCalStart);
    comandi->addWidget(CmdCalCancel);
    comandi->addStretch(1);
    layTaratura->addLayout(comandi);
    FrmCalStatus = Nuovo<QGroupBox>(t, QStringLiteral("FrmCalStatus"), QStringLiteral("Status"));
    auto* stato = new QVBoxLayout(FrmCalStatus);
    LblCalStep = Nuovo<QLabel>(FrmCalStatus, QStringLiteral("LblCalStep"));
    LblCalMsg = Nuovo<QLabel>(FrmCalStatus, QStringLiteral("LblCalMsg"));
    LblCalMsg->setWordWrap(true);
    stato->addWidget(LblCalStep);
    stato->addWidget(LblCalMsg);
    stato->addStretch(1);
    layTaratura->addWidget(FrmCalStatus, 1);
}

// The pages' own layouts follow the tab control's size.
void PagineGrafici::DisponiTabMappa() { mappa_->updateGeometry(); }
void PagineGrafici::DisponiTabModello() { modello_->updateGeometry(); }
void PagineGrafici::DisponiTabTaratura() { taratura_->updateGeometry(); }

void PagineGrafici::PlottaLineaRifMod() {}

void PagineGrafici::PlottaMatricePuntiMod(bool)
{
    CalcolaLineaMod();
}

void PagineGrafici::AggiornaStatoPuntoMod()
{
    for (int k = 0; k < TxtXPos.size() && k < NumPuntiLineaMod; ++k)
        TxtXPos[k]->setText(QString::number(LineaMod.X[size_t(k)], 'f', 2));
}

void PagineGrafici::DeselezionaPuntiMod() {}

void PagineGrafici::ChkAbilAcqVacum_Click() { RitardoLetturaPunti = ChkAbilAcqVacum->isChecked() ? 1.0 : 0; }

void PagineGrafici::CmdMapRead_Click() { RitardoLetturaPunti = 1.0; }

void PagineGrafici::CmdMapClrGas_Click()
{
    RichiestaCancPuntiGas = true;
    AzzeraPuntiGas();
    RidisegnaMappa = true;
    AttesaMicrosecondi(250000);
}

void PagineGrafici::CmdMapClrPet_Click()
{
    RichiestaCancPuntiBnz = true;
    AzzeraPuntiBnz();
    RidisegnaMappa = true;
    AttesaMicrosecondi(250000);
}
