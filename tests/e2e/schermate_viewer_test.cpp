// Pictures of the signal viewer: recording live from the simulated ECU with
// the cursor placed over the traces, and reviewing a long recording of such
// a run with the seek buttons (see support/Schermate.h; scripts/screens.sh
// runs them).

#include "service/DialoghiFile.h"
#include "support/Schermate.h"
#include "viewer/FrmView.h"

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
