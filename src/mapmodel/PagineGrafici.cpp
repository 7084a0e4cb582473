#include "mapmodel/PagineGrafici.h"

#include "core/Clock.h"
#include "core/MappedPoints.h"
#include "core/ModelLine.h"
#include "core/Requests.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaTaratura.h"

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
    : QObject(parent), modello_(mo)
{
    // ---- Map
    Mappa = new PaginaMappa(m);
    FrmMapTuning = Mappa->FrmMapTuning;
    CmdMapRead = Mappa->CmdMapRead;
    ChkAbilAcqVacum = Mappa->ChkAbilAcqVacum;
    CmbShoRpm = Mappa->CmbShoRpm;
    FrmMap = Mappa->FrmMap;
    ShpPLoad = Segno(FrmMap, QStringLiteral("ShpPLoad"));
    ShpPmin = Segno(FrmMap, QStringLiteral("ShpPmin"));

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
    Taratura = new PaginaTaratura(t);
    CmdCalStart = Taratura->CmdCalStart;
    CmdCalCancel = Taratura->CmdCalCancel;
    FrmCalStatus = Taratura->FrmCalStatus;
    LblCalStep = Taratura->LblCalStep;
    LblCalMsg = Taratura->LblCalMsg;
}

// The pages' own layouts follow the tab control's size.
void PagineGrafici::DisponiTabMappa() { Mappa->Disponi(); }
void PagineGrafici::DisponiTabModello() { modello_->updateGeometry(); }
void PagineGrafici::DisponiTabTaratura() { Taratura->Disponi(); }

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
