#pragma once
// Pictures of the program as a user sees it: the real main window, in this
// process, in a private copy of the installation tree, connected to the
// simulated ECU on a pseudo-terminal (COM1). scripts/screens.sh runs every
// test program named e2e_schermate_* with VT_SCREENS_DIR set; each test
// brings the window it shows into the state wanted and saves it with
// salva("name"), which writes VT_SCREENS_DIR/name.png. ctest does not list
// them; run without VT_SCREENS_DIR, they skip themselves.
//
// Header only: it needs the simulated ECU and the main window, which the test
// programs link and the support library does not.

#include "core/StatoProgramma.h"
#include "mainwindow/MessaggiQt.h"
#include "support/FinestraEcuPty.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Runs the event loop until the condition holds or maxMs has passed.
inline bool AttendiSchermata(const std::function<bool()>& cond, int maxMs) { return AttendiEventi(cond, maxMs); }

inline QString CartellaSchermate() { return qEnvironmentVariable("VT_SCREENS_DIR"); }

class Schermate : public FinestraEcuPty {
protected:
    void SetUp() override
    {
        if (CartellaSchermate().isEmpty())
            GTEST_SKIP() << "pictures only with VT_SCREENS_DIR (scripts/screens.sh)";
        FinestraEcuPty::SetUp();
        QDir().mkpath(CartellaSchermate());
    }

    // Starts the simulated ECU and the main window (FinestraEcuPty::avvia)
    // at the size of the pictures.
    void avvia(const std::function<void(EcuSim&)>& prepara = {})
    {
        FinestraEcuPty::avvia(prepara);
        if (HasFatalFailure())
            return;
        FinestraPrincipale->resize(1024, 740);
        LasciaGirare(1500);
    }

    // The program in the language lingua (0 English, 1 Italian): started for
    // the first, started anew against the same ECU for the second (after a
    // close).
    void avviaInLingua(int lingua)
    {
        if (lingua == 0) {
            avvia();
        } else {
            RichiestaUscita = false;
            FirmwareVerificato = false;
            ImpostaSenzaDomande(false);
            avviaFinestra();
            FinestraPrincipale->resize(1024, 740);
            ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
        }
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
    }

    // Closes the program by its close box; the close's box, as the program
    // shows it (a headless run shows none), is saved as nome.
    void fotografaChiusura(const QString& nome)
    {
        bool fotografata = false;
        caselle.allaComparsa = [&] {
            const auto& c = caselle.boxes.back();
            QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Ok, FinestraPrincipale);
            box.show();
            LasciaGirare(400);
            salva(&box, nome);
            fotografata = true;
        };
        QPointer<FrmZB316> w = FinestraPrincipale;
        w->close();
        AttendiSchermata([&] { return !w || w->Scaricata(); }, 30'000);
        caselle.allaComparsa = nullptr;
        EXPECT_TRUE(fotografata);
        AttendiSchermata([&] { return w.isNull(); }, 2000);
    }

    // While it lives, the program's boxes are real ones: the first to open
    // is saved as VT_SCREENS_DIR/nome.png, then answered with Enter (its
    // default button); given several names, as many boxes in turn.
    class FotoMessaggio {
    public:
        explicit FotoMessaggio(const QString& nome) : FotoMessaggio(QStringList{nome}) {}
        explicit FotoMessaggio(const QStringList& nomi) : prima_(&messageService())
        {
            setMessageService(&vere_);
            QObject::connect(&guarda_, &QTimer::timeout, [this, nomi] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (viste_ >= nomi.size() || !box || !box->isVisible() || box == ultimo_)
                    return;
                ultimo_ = box;
                salva(box, nomi[viste_++]);
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            });
            guarda_.start(300);
            tutte_ = int(nomi.size());
        }
        ~FotoMessaggio() { setMessageService(prima_); }
        bool Vista() const { return viste_ >= tutte_; }

    private:
        MessageService* prima_;
        MessaggiQt vere_{true}; // a real box, even offscreen
        QTimer guarda_;
        int viste_ = 0, tutte_ = 1;
        QPointer<QMessageBox> ultimo_; // the box just answered, while it closes
    };

    // A box the recorder took, saved as the program shows it (a headless run
    // shows none) as VT_SCREENS_DIR/nome.png.
    static void salvaCasella(const RecordingMessages::Box& c, const QString& nome)
    {
        QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Ok, FinestraPrincipale);
        box.show();
        LasciaGirare(400);
        salva(&box, nome);
    }

    // Saves the window as VT_SCREENS_DIR/nome.png.
    static void salva(QWidget* finestra, const QString& nome)
    {
        ASSERT_NE(finestra, nullptr);
        QApplication::processEvents();
        const QString file = QDir(CartellaSchermate()).filePath(nome + QStringLiteral(".png"));
        ASSERT_TRUE(finestra->grab().save(file)) << file.toStdString();
    }
};
