// Pictures of the signal viewer: recording live from the simulated ECU with
// the cursor placed over the traces, and reviewing a long recording of such
// a run with the seek buttons (see support/Schermate.h; scripts/screens.sh
// runs them). Then the viewer's words on recordings that are not whole, on a
// change of cylinders during a recording and on settings it cannot save.

#include "core/Codecs.h"
#include "core/ScaleSettings.h"
#include "link/TrafficLog.h"
#include "service/DialoghiFile.h"
#include "support/Schermate.h"
#include "support/SolaLettura.h"
#include "util/NumeroSistema.h"
#include "viewer/FrmView.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

TEST_F(Schermate, ViewerLive)
{
    avvia();
    bool mostrato = false;
    setMostraFrmView([&](QWidget* owner) {
        FrmView v(owner);
        v.show();
        LasciaGirare(6000);
        v.AggiornaValoriCursore(LarghezzaTracce / 8.0);
        salva(&v, QStringLiteral("viewer-live"));
        EXPECT_TRUE(v.Live());
        EXPECT_GT(v.campioni.NumeroCampioni, 10);
        v.acquisizione->Abilita(false);
        mostrato = true;
    });
    FinestraPrincipale->ApriOscilloscopio();
    setMostraFrmView({});
    EXPECT_TRUE(mostrato);
}

namespace {

// A long recording made of the frame lines of a run, repeated with rising
// times until it holds at least `minimo` bytes (the header once, first).
QByteArray LogRipetuto(const QByteArray& log, qint64 minimo)
{
    QList<QByteArray> righe = log.split('\n');
    QByteArray intestazione;
    struct Riga { qint64 ms; QByteArray resto; };
    std::vector<Riga> frame;
    for (QByteArray r : righe) {
        if (r.endsWith('\r'))
            r.chop(1);
        const qsizetype blank = r.indexOf(' ');
        bool numero = false;
        const qint64 ms = r.startsWith('"') && blank > 1 ? r.mid(1, blank - 1).toLongLong(&numero) : 0;
        if (numero && (r.mid(blank, 3) == " T " || r.mid(blank, 3) == " R "))
            frame.push_back({ms, r.mid(blank)});
        else if (frame.empty())
            intestazione += r + "\r\n";
    }
    QByteArray out = intestazione;
    if (frame.empty())
        return out;
    const qint64 giro = frame.back().ms - frame.front().ms + 20;
    for (qint64 k = 0; out.size() < minimo; ++k)
        for (const Riga& f : frame)
            out += "\"" + QByteArray::number(f.ms + k * giro) + f.resto + "\r\n";
    return out;
}

} // namespace

TEST_F(Schermate, ViewerReview)
{
    avvia();
    bool mostrato = false;
    setMostraFrmView([&](QWidget* owner) {
        FrmView v(owner);
        v.show();
        LasciaGirare(4000);
        // Stop, No at the save prompt: the recording is shown for review.
        caselle.answers = {MsgResult::No};
        v.OptRun[1]->click();
        ASSERT_TRUE(AttendiSchermata([&] { return !v.acquisizione->Abilitato(); }, 5000));
        const QString lungo = radice.path(QStringLiteral("SAMPLES/run.vfl"));
        radice.write(QStringLiteral("SAMPLES/run.vfl"), LogRipetuto(radice.read(QStringLiteral("BIN/RxTx.TXT")), 6'500'000));
        setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return lungo; });
        v.CmdOpen->click();
        setDialogoFile({});
        v.CmdSeekNext->click();
        v.AggiornaValoriCursore(LarghezzaTracce / 3.0);
        salva(&v, QStringLiteral("viewer-review"));
        EXPECT_EQ(v.FileCorrente, lungo);
        EXPECT_FALSE(v.CmdSeekNext->isHidden());
        EXPECT_TRUE(v.CmdSeekPrev->isEnabled());
        EXPECT_GT(v.campioni.BufferCampioni.size(), 100u);
        mostrato = true;
    });
    FinestraPrincipale->ApriOscilloscopio();
    setMostraFrmView({});
    EXPECT_TRUE(mostrato);
}

namespace {

class SchermateViewer : public Schermate {
protected:
    // The main window's language 0 (English) or 1 (Italian) chosen; the
    // pictures' suffix.
    QString scegliLingua(int lingua)
    {
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        return lingua == 0 ? QStringLiteral("-en") : QStringLiteral("-it");
    }
    // From now on the boxes are counted from 0: box i, as it comes, is shown
    // as a real box and saved as nomi[i] (none or empty: no picture).
    void fotoCaselle(const QStringList& nomi)
    {
        caselle.boxes.clear();
        caselle.allaComparsa = [this, nomi] {
            const size_t i = caselle.boxes.size() - 1;
            if (i >= size_t(nomi.size()) || nomi[qsizetype(i)].isEmpty())
                return;
            const auto& c = caselle.boxes.back();
            // The reader's box of a bad header value offers Retry and Cancel;
            // a question Yes and No.
            const bool riprova = c.buttons == MsgButtons::RetryCancel;
            const bool domanda = c.buttons == MsgButtons::YesNo;
            QMessageBox box(riprova ? QMessageBox::NoIcon
                                    : (c.icon == MsgIcon::Question ? QMessageBox::Question : QMessageBox::Warning),
                            c.title, c.text,
                            riprova   ? QMessageBox::Retry | QMessageBox::Cancel
                            : domanda ? QMessageBox::Yes | QMessageBox::No
                                      : QMessageBox::Ok,
                            FinestraPrincipale);
            box.show();
            LasciaGirare(300);
            salva(&box, nomi[qsizetype(i)]);
        };
    }
};

} // namespace

// The viewer's words on recordings that are not whole, in English and
// Italian: a live recording whose traffic log can no longer be written (a
// disk that fills, at the log's seam), the save of that recording, and
// recordings opened with no sample to read, with times running backwards,
// with an engine-speed factor no car has, without factors in their header
// and with one factor twice.
TEST_F(SchermateViewer, ViewerRecordingsNotWhole)
{
    avvia();
    const QString cartella = radice.path(QStringLiteral("SAMPLES"));
    const QByteArray richiesta = "\"10 T 41020C4D\"\r\n";
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        const QString l = scegliLingua(lingua);
        // Each log opened without factors says so after its own box.
        const QStringList nomi = {QStringLiteral("viewer-log-not-written") + l, QString(),
                                  QStringLiteral("viewer-saved-incomplete") + l, QStringLiteral("viewer-no-sample") + l,
                                  QStringLiteral("viewer-factors-missing") + l,
                                  QStringLiteral("viewer-times-backwards") + l, QString(),
                                  QStringLiteral("viewer-factor-refused") + l,
                                  QStringLiteral("viewer-factor-twice") + l,
                                  QStringLiteral("viewer-reopened-incomplete") + l};
        fotoCaselle(nomi);
        bool mostrato = false;
        setMostraFrmView([&](QWidget* owner) {
            FrmView v(owner);
            v.show();
            LasciaGirare(3000);
            setScritturaLogRxTx([](QFile&, const char*, qint64, QString* errore) -> qint64 {
                *errore = QStringLiteral("No space left on device");
                return -1;
            });
            ASSERT_TRUE(AttendiSchermata([&] { return !caselle.boxes.empty(); }, 5000));
            setScritturaLogRxTx({});
            LasciaGirare(1000);
            const QString cut = cartella + QStringLiteral("/cut") + l + QStringLiteral(".vfl");
            setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return cut; });
            caselle.answers = {MsgResult::Yes};
            v.OptRun[1]->click();
            ASSERT_TRUE(AttendiSchermata([&] { return caselle.boxes.size() >= 3; }, 10000));
            EXPECT_TRUE(v.windowTitle().endsWith(lingua == 0 ? QStringLiteral(" - INCOMPLETE RECORDING")
                                                             : QStringLiteral(" - REGISTRAZIONE INCOMPLETA")));

            // The run's replies, damaged, backwards, under another header.
            QList<QByteArray> risposte;
            for (const QByteArray& r : radice.read(QStringLiteral("SAMPLES/cut") + l + QStringLiteral(".vfl")).split('\n'))
                if (r.contains(" R 4201"))
                    risposte << r.trimmed().mid(r.indexOf(" R ") + 3).chopped(1);
            ASSERT_GE(risposte.size(), 3);
            QByteArray guaste = richiesta, indietro = richiesta;
            for (int i = 0; i < 3; ++i) {
                QByteArray rotta = risposte[i];
                rotta[20] = rotta[20] == 'F' ? 'E' : 'F';
                guaste += "\"" + QByteArray::number(100 + i * 100) + " R " + rotta + "\"\r\n";
                indietro += "\"" + QByteArray::number(900 - i * 300) + " R " + risposte[i] + "\"\r\n";
            }
            radice.write(QStringLiteral("SAMPLES/guaste.vfl"), guaste);
            radice.write(QStringLiteral("SAMPLES/indietro.vfl"), indietro);
            radice.write(QStringLiteral("SAMPLES/fattore.vfl"),
                         "\"0 O h\"\r\n\"[K_gm]\"\r\n 1e300 \r\n" + indietro.left(indietro.indexOf("\"600")));
            radice.write(QStringLiteral("SAMPLES/doppio.vfl"),
                         "\"0 O h\"\r\n\"[K_gm]\"\r\n 7500000 \r\n\"[K_gm]\"\r\n 15000000 \r\n\"[K_Lambda]\"\r\n "
                             + NumeroSistemaToString(0.001).toLatin1() + " \r\n"
                             + indietro.left(indietro.indexOf("\"600")));
            for (const char* nome : {"guaste.vfl", "indietro.vfl", "fattore.vfl", "doppio.vfl"}) {
                const QString p = cartella + QLatin1Char('/') + QLatin1String(nome);
                setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return p; });
                caselle.answers = {MsgResult::Retry};
                v.CmdOpen->click();
            }
            // The cut recording opened again says so.
            setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return cut; });
            v.CmdOpen->click();
            setDialogoFile({});
            EXPECT_EQ(caselle.boxes.size(), 10u);
            salva(&v, QStringLiteral("viewer-reopened-incomplete-window") + l);
            mostrato = true;
        });
        FinestraPrincipale->ApriOscilloscopio();
        setMostraFrmView({});
        caselle.allaComparsa = nullptr;
        EXPECT_TRUE(mostrato);
    }
}

// A run that cannot be recorded, in English and Italian: the disk full
// before REC (the log's seam fails every write); the viewer says so at once
// and marks its title, its end asks nothing, Save says there is nothing to
// save; the main window's status line says the log is not written until
// there is room again. Then the cylinder and coil frame.
TEST_F(SchermateViewer, ViewerRunNotRecordedAndCylinderFrame)
{
    avvia();
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        const QString l = scegliLingua(lingua);
        const QStringList nomi = {QStringLiteral("viewer-not-recorded") + l, QStringLiteral("viewer-nothing-to-save") + l};
        fotoCaselle(nomi);
        setScritturaLogRxTx([](QFile&, const char*, qint64, QString* errore) -> qint64 {
            *errore = QStringLiteral("No space left on device");
            return -1;
        });
        bool mostrato = false;
        setMostraFrmView([&](QWidget* owner) {
            FrmView v(owner);
            v.show();
            ASSERT_TRUE(AttendiSchermata([&] { return !caselle.boxes.empty(); }, 5000));
            LasciaGirare(3000);
            v.AggiornaValoriCursore(LarghezzaTracce / 8.0);
            salva(&v, QStringLiteral("viewer-not-recorded-window") + l);
            v.OptRun[1]->click();
            ASSERT_TRUE(AttendiSchermata([&] { return !v.acquisizione->Abilitato(); }, 5000));
            EXPECT_EQ(caselle.boxes.size(), 1u) << "no question";
            v.CmdSaveLogOsc->click();
            EXPECT_EQ(caselle.boxes.size(), 2u);
            // The cylinder and coil frame.
            v.ApriFrame2();
            LasciaGirare(300);
            salva(&v, QStringLiteral("viewer-cylinders") + l);
            mostrato = true;
        });
        FinestraPrincipale->ApriOscilloscopio();
        setMostraFrmView({});
        caselle.allaComparsa = nullptr;
        EXPECT_TRUE(mostrato);
        // Back in the main window, the disk still full.
        ASSERT_TRUE(AttendiSchermata([] { return !LogRxTxNonScritto().isEmpty(); }, 5000));
        LasciaGirare(500);
        salva(FinestraPrincipale, QStringLiteral("main-log-not-written") + l);
        setScritturaLogRxTx({});
        EXPECT_TRUE(AttendiSchermata([] { return LogRxTxNonScritto().isEmpty(); }, 10000)) << "room again";
    }
}

// Cylinders changed during a recording, and the viewer's settings that
// cannot be saved (LNG read-only), in English and Italian: the question
// that offers the part recorded before the change, answered No, and the
// box of a gain click whose settings cannot be written.
TEST_F(SchermateViewer, ViewerCylinderChangeAndSettingsNotSaved)
{
    avvia();
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        const QString l = scegliLingua(lingua);
        fotoCaselle({QStringLiteral("viewer-cylinder-change") + l, QStringLiteral("viewer-settings-not-saved") + l});
        bool mostrato = false;
        setMostraFrmView([&](QWidget* owner) {
            FrmView v(owner);
            v.show();
            LasciaGirare(3000);
            v.ApriFrame2();
            // A count whose factor is another.
            for (int i = 0; i < v.CmbCyl->count(); ++i)
                if (FattoreGiri(v.CmbCoil->currentText().toInt(), v.CmbCyl->itemText(i).toInt()) != K_gm) {
                    v.CmbCyl->setCurrentIndex(i);
                    break;
                }
            caselle.answers = {MsgResult::No};
            v.CmdEscCylCoil->click();
            EXPECT_EQ(caselle.boxes.size(), 1u);
            LasciaGirare(1000);
            {
                CartellaSolaLettura lng(radice.path(QStringLiteral("LNG")));
                v.CmdZoomIn->click();
            }
            EXPECT_EQ(caselle.boxes.size(), 2u);
            v.OptRun[1]->click();
            caselle.answers = {MsgResult::No};
            ASSERT_TRUE(AttendiSchermata([&] { return !v.acquisizione->Abilitato(); }, 5000));
            mostrato = true;
        });
        FinestraPrincipale->ApriOscilloscopio();
        setMostraFrmView({});
        caselle.allaComparsa = nullptr;
        EXPECT_TRUE(mostrato);
    }
}
