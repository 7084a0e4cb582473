// The captions by which a dropped edit is named: for every field the table of
// mainwindow/DidascalieCampi.h names, in English and in Italian, the caption
// given is the one its control shows in the real window (the main window
// against the simulated ECU, the Expert, injector and gas level windows as
// they open), and it is not empty; and every field a to-write copy can hold
// an edit in that a window edits is in the table.

#include "core/BlocchiEcuConosciuti.h"
#include "core/Records.h"
#include "mainwindow/DidascalieCampi.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "support/FinestraEcuPty.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

#include <array>

namespace {

QString Mostrato(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return {};
}

struct DidascalieCampi : FinestraEcuPty {};

} // namespace

TEST_F(DidascalieCampi, EachFieldIsNamedByTheCaptionItsWindowShows)
{
    avvia();
    const std::array<double, 9> medi{};
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        AttendiEventi([] { return false; }, 200);
        QPointer<FrmSetExpert> expert = new FrmSetExpert(FinestraPrincipale);
        QPointer<FrmInjSet> iniettori = new FrmInjSet(FinestraPrincipale, QString(), &medi, &medi);
        QPointer<FrmLevelSetting> livello = new FrmLevelSetting(FinestraPrincipale);
        for (const ControlloCampo& c : ControlliCampi()) {
            SCOPED_TRACE(std::string(c.campo) + " " + c.controllo);
            const QWidget* radice = c.finestra == FinestraCampo::Principale ? static_cast<QWidget*>(FinestraPrincipale)
                                    : c.finestra == FinestraCampo::Expert   ? static_cast<QWidget*>(expert)
                                    : c.finestra == FinestraCampo::Livello  ? static_cast<QWidget*>(livello)
                                                                            : static_cast<QWidget*>(iniettori);
            const auto* w = radice->findChild<QWidget*>(QString::fromLatin1(c.controllo));
            ASSERT_NE(w, nullptr);
            const QString atteso = Mostrato(w).remove(QLatin1Char('&')).trimmed();
            EXPECT_FALSE(atteso.isEmpty());
            EXPECT_EQ(DidascaliaCampo(c.blocco, QString::fromLatin1(c.campo)), atteso);
        }
        delete expert;
        delete iniettori;
        delete livello;
    }

    // Every field that can hold an edit (a record of zeros holds one in each
    // but the work counters, whose marker is zero) is in the table, but those
    // no window edits by a caption of its own (the ECU's state and fuel, which
    // the main window's buttons switch, and a byte written back as read).
    const QStringList senzaFinestra = {"RichiestaAlim", "StatoAlim", "StatoEcu", "CutOff", "ByteRiservato"};
    BloccoParametri2 b2{};
    BloccoParametri3 b3{};
    BloccoParametri5 b5{};
    const std::pair<int, QStringList> tutti[] = {
        {2, CampiDaScrivere(b2)}, {3, CampiDaScrivere(b3)}, {5, CampiDaScrivere(b5)}};
    for (const auto& blocco : tutti)
        for (const QString& campo : blocco.second) {
            if (senzaFinestra.contains(campo))
                continue;
            bool trovato = false;
            for (const ControlloCampo& c : ControlliCampi())
                trovato = trovato || (c.blocco == blocco.first && campo == QLatin1String(c.campo));
            EXPECT_TRUE(trovato) << blocco.first << " " << campo.toStdString();
        }
}
