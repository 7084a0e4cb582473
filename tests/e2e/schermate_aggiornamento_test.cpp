// Pictures of the firmware update window at its ready step and of the About
// box, over the real main window against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it); and of the recovery of an
// ECU that an update left in its boot loader, in English and Italian: the
// question at start and the window while it reads the written zones back.

#include "link/ClsComm.h"
#include "ecusim/EcuSim.h"
#include "link/Frames.h"
#include "mainwindow/MessaggiQt.h"
#include "mainwindow/SceltaQt.h"
#include "service/BancoGemella.h"
#include "service/CopieAggiornamento.h"
#include "service/FrmStartUp.h"
#include "service/FrmUpdate.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "support/Schermate.h"
#include "util/MessageService.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

TEST_F(Schermate, UpdateWindowReadyAndAboutBox)
{
    avvia([](EcuSim& sim) { sim.chiave = sim.motoreAcceso = false; });
    FinestraPrincipale->Timer2->stop();
    {
        FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
        finestra.show();
        LasciaGirare(300);
        salva(&finestra, QStringLiteral("update-start"));
        finestra.Logica.Avanti();
        ASSERT_EQ(finestra.Logica.PassoUpdate, 1) << finestra.Logica.Stato.messaggio.toStdString();
        LasciaGirare(300);
        salva(&finestra, QStringLiteral("update"));
    }
    FinestraPrincipale->Timer2->start();

    FinestraPrincipale->MnuInfoAbout_Click();
    auto* about = FinestraPrincipale->findChild<FrmStartUp*>();
    ASSERT_NE(about, nullptr);
    about->CmdUpdateFrm->show(); // as offered for a later file of the same version
    LasciaGirare(600);
    salva(about, QStringLiteral("about"));
}

namespace {

// Shows each box the program asks as a real message box, saves its picture
// and answers it.
class FotoCaselle final : public MessageService {
public:
    FotoCaselle(QString prefisso, std::function<void(QWidget*, const QString&)> salva,
                std::function<MsgResult(MsgButtons)> risposta = PrimoPulsante)
        : prefisso_(std::move(prefisso)), salva_(std::move(salva)), risposta_(std::move(risposta))
    {
    }
    int Mostrate() const { return n_; }
    MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                   MsgResult predefinito) override
    {
        const auto icona = icon == MsgIcon::Question ? QMessageBox::Question
            : icon == MsgIcon::Critical              ? QMessageBox::Critical
                                                     : QMessageBox::Information;
        const auto pulsanti = buttons == MsgButtons::YesNoCancel
            ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
            : buttons == MsgButtons::YesNo       ? QMessageBox::Yes | QMessageBox::No
            : buttons == MsgButtons::RetryCancel ? QMessageBox::Retry | QMessageBox::Cancel
                                                 : QMessageBox::Ok;
        QMessageBox box(icona, title, text, pulsanti, FinestraPrincipale);
        ImpostaPredefinito(box, predefinito);
        box.show();
        LasciaGirare(400);
        salva_(&box, QStringLiteral("%1-box%2").arg(prefisso_).arg(++n_));
        return risposta_(buttons); // by default Yes: the recovery runs
    }

private:
    QString prefisso_;
    std::function<void(QWidget*, const QString&)> salva_;
    std::function<MsgResult(MsgButtons)> risposta_;
    int n_ = 0;
};

// Shows each choice among rows the program offers as the real dialog, saves
// its picture and answers it with the row given (-1: none).
class FotoScelte final : public SceltaService {
public:
    FotoScelte(QString prefisso, std::function<void(QWidget*, const QString&)> salva, int risposta)
        : prefisso_(std::move(prefisso)), salva_(std::move(salva)), risposta_(risposta)
    {
        setSceltaService(this);
    }
    ~FotoScelte() override { setSceltaService(nullptr); }
    int Mostrate() const { return n_; }
    int scegli(const QString& testo, const QString& titolo, const QStringList& voci) override
    {
        DialogoScelta dialogo(testo, titolo, voci, FinestraPrincipale);
        dialogo.show();
        LasciaGirare(400);
        salva_(&dialogo, QStringLiteral("%1-choice%2").arg(prefisso_).arg(++n_));
        return risposta_;
    }

private:
    QString prefisso_;
    std::function<void(QWidget*, const QString&)> salva_;
    int risposta_;
    int n_ = 0;
};

// The settings an update saved from an ECU as the simulator starts, with
// these test data.
CopieUpdate CopieDelModello(const QByteArray& collaudo)
{
    const EcuSim modello;
    CopieUpdate c;
    c.blk2 = modello.blocco2;
    c.blk3 = modello.blocco3;
    c.blk5 = modello.blocco5;
    c.tabella = QByteArray(384, '\0');
    c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + collaudo);
    c.identita = QStringLiteral("013215032010 TQL16 VESKAR 6W4410");
    c.quando = QDateTime::currentDateTime();
    c.valide = true;
    return c;
}

class SchermateRecupero : public Schermate {
protected:
    // An ECU that an update left in its boot loader, its settings and the
    // record of the update on disk: the recovery question at start, then the
    // window while it reads the written zones back.
    void recupero(int lingua, const QString& prefisso)
    {
        radice.write("LNG/V5.con", QByteArray::number(lingua) + "\r\n");
        ASSERT_TRUE(SalvaCopie(CopieDelModello(EcuSim().datiCollaudo), nullptr, nullptr));

        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
            sim.chiave = sim.motoreAcceso = false;
            sim.interrompiAggiornamento();
            return 0;
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
        FotoCaselle caselle(prefisso, [](QWidget* w, const QString& n) { salva(w, n); });
        setMessageService(&caselle);
        FotoScelte scelte(prefisso, [](QWidget* w, const QString& n) { salva(w, n); }, 0);
        bool fotografata = false;
        bool premuto = false;
        QTimer guarda;
        QObject::connect(&guarda, &QTimer::timeout, [&] {
            auto* f = FinestraPrincipale->findChild<FrmUpdate*>();
            if (!f)
                return;
            // The buttons are pressed outside this timer's call, so that the
            // update runs while the timer goes on looking.
            QPushButton* premi = nullptr;
            if (f->Logica.PassoUpdate <= 1 && !f->Logica.Occupato() && f->CmdUpdate->isEnabled()
                && !f->CmdUpdate->isHidden())
                premi = f->CmdUpdate; // Next, Next: the recovery runs
            else if (f->Logica.PassoUpdate == 4 && !f->CmdEsc->isHidden())
                premi = f->CmdEsc; // done
            if (premi && !premuto) {
                premuto = true;
                QTimer::singleShot(0, premi, [premi, &premuto] {
                    premuto = false;
                    premi->click();
                });
                return;
            }
            if (!fotografata && f->Logica.Stato.barraTesto == TestoPropri(TestoProprio::AggRilettura)
                && f->Logica.Stato.barraLarghezza > LarghezzaPienaBarra / 3) {
                fotografata = true;
                salva(f, prefisso + QStringLiteral("-readback"));
            }
        });
        guarda.start(20);
        // The question, the recovery and its read-back.
        EXPECT_TRUE(AttendiSchermata([&] { return FirmwareVerificato && fotografata; }, 120000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
        guarda.stop();
        setMessageService(nullptr);
    }
};

TEST_F(SchermateRecupero, RecoveryQuestionAndReadBackInEnglish)
{
    recupero(0, QStringLiteral("recovery-en"));
}

TEST_F(SchermateRecupero, RecoveryQuestionAndReadBackInItalian)
{
    recupero(1, QStringLiteral("recovery-it"));
}

// The questions of a start that finds records of unfinished updates: an
// ECU in its boot loader shown every record (one of them damaged, one of
// what a car held before other settings were written) and the factory
// settings; a sound ECU that cannot tell its serial shown every
// record; a sound ECU asked about its own record, and about its own record
// whose file is damaged, or whose record names nothing. Nothing is
// chosen: the pictures are of the questions.
enum class Domanda { BootLoader, SenzaMatricola, Propria, PropriaDanneggiata, PrimaDiUnRecupero, SenzaTipo };

class SchermateDomande : public Schermate {
protected:
    void domanda(int lingua, const QString& prefisso, Domanda tipo)
    {
        radice.write("LNG/V5.con", QByteArray::number(lingua) + "\r\n");
        const QByteArray propri = EcuSim().datiCollaudo;
        const bool danneggiato = tipo == Domanda::BootLoader || tipo == Domanda::PropriaDanneggiata;
        QString percorso;
        if (tipo != Domanda::PropriaDanneggiata) {
            CopieUpdate vuote = CopieDelModello(QByteArray(16, '\xFF'));
            vuote.quando = vuote.quando.addSecs(-7200);
            // The boot loader's chooser also shows what a car held before
            // other settings were written into it.
            ASSERT_TRUE(SalvaCopie(vuote, nullptr, nullptr,
                                   tipo == Domanda::BootLoader ? TipoRecord::PrimaDiUnRecupero
                                                               : TipoRecord::Aggiornamento));
        }
        ASSERT_TRUE(SalvaCopie(CopieDelModello(propri), &percorso, nullptr,
                               tipo == Domanda::PrimaDiUnRecupero ? TipoRecord::PrimaDiUnRecupero
                                                                  : TipoRecord::Aggiornamento));
        if (danneggiato)
            radice.write(QDir(radice.path(".")).relativeFilePath(percorso), "[Serial]\r\nTQL16 00001");
        if (tipo == Domanda::BootLoader) {
            // Two more updates' records, whose files' times run against the
            // dates they were saved on: listed by those dates.
            for (const int ore : {3, 1}) {
                CopieUpdate c = CopieDelModello(QByteArray("TQL16 000000C0") + QByteArray::number(ore));
                c.quando = c.quando.addSecs(-3600 * ore);
                QString p;
                ASSERT_TRUE(SalvaCopie(c, &p, nullptr));
                for (const QString& f : {p, p.chopped(4) + QStringLiteral(".pending")}) {
                    QFile file(f);
                    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                    file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * (4 - ore)),
                                     QFileDevice::FileModificationTime);
                }
            }
        }
        if (tipo == Domanda::SenzaTipo) {
            const QString record = QDir(radice.path(".")).relativeFilePath(percorso.chopped(4) + ".pending");
            const QByteArray testo = radice.read(record);
            // Its key lines lost their brackets: it names nothing.
            radice.write(record, QByteArray(testo).replace('[', "").replace(']', ""));
        }
        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
            sim.chiave = sim.motoreAcceso = false;
            if (tipo == Domanda::BootLoader)
                sim.interrompiAggiornamento();
            else if (tipo == Domanda::SenzaMatricola)
                sim.datiCollaudo = QByteArray(16, '\xFF');
            return 0;
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
        FotoCaselle caselle(prefisso, [](QWidget* w, const QString& n) { salva(w, n); },
                            [](MsgButtons) { return MsgResult::Cancel; });
        setMessageService(&caselle);
        FotoScelte scelte(prefisso, [](QWidget* w, const QString& n) { salva(w, n); }, -1);
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
        EXPECT_TRUE(AttendiSchermata(
            [&] { return caselle.Mostrate() + scelte.Mostrate() > 0 && (RichiestaUscita || FirmwareVerificato); },
            60000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
        setMessageService(nullptr);
    }
};

TEST_F(SchermateDomande, BootLoaderInEnglish) { domanda(0, QStringLiteral("recovery-bootloader-en"), Domanda::BootLoader); }
TEST_F(SchermateDomande, BootLoaderInItalian) { domanda(1, QStringLiteral("recovery-bootloader-it"), Domanda::BootLoader); }
TEST_F(SchermateDomande, SoundEcuWithoutSerialInEnglish)
{
    domanda(0, QStringLiteral("recovery-noserial-en"), Domanda::SenzaMatricola);
}
TEST_F(SchermateDomande, SoundEcuWithoutSerialInItalian)
{
    domanda(1, QStringLiteral("recovery-noserial-it"), Domanda::SenzaMatricola);
}
TEST_F(SchermateDomande, OwnRecordInEnglish) { domanda(0, QStringLiteral("recovery-own-en"), Domanda::Propria); }
TEST_F(SchermateDomande, OwnRecordInItalian) { domanda(1, QStringLiteral("recovery-own-it"), Domanda::Propria); }
// What a sound ECU held before a recovery wrote other settings into it.
TEST_F(SchermateDomande, OwnSettingsBeforeARecoveryInEnglish)
{
    domanda(0, QStringLiteral("recovery-before-en"), Domanda::PrimaDiUnRecupero);
}
TEST_F(SchermateDomande, OwnSettingsBeforeARecoveryInItalian)
{
    domanda(1, QStringLiteral("recovery-before-it"), Domanda::PrimaDiUnRecupero);
}
TEST_F(SchermateDomande, OwnDamagedRecordInEnglish)
{
    domanda(0, QStringLiteral("recovery-owndamaged-en"), Domanda::PropriaDanneggiata);
}
TEST_F(SchermateDomande, OwnDamagedRecordInItalian)
{
    domanda(1, QStringLiteral("recovery-owndamaged-it"), Domanda::PropriaDanneggiata);
}
TEST_F(SchermateDomande, OwnRecordThatNamesNothingInEnglish)
{
    domanda(0, QStringLiteral("recovery-namesnothing-en"), Domanda::SenzaTipo);
}
TEST_F(SchermateDomande, OwnRecordThatNamesNothingInItalian)
{
    domanda(1, QStringLiteral("recovery-namesnothing-it"), Domanda::SenzaTipo);
}

// The update window when the ECU on the line is not the one the update is
// for: a failed try, then another ECU that tells its serial (the window
// stops), and an ECU that cannot tell it (the window asks); and the end of
// an update whose read-back the ECU refuses.
class SchermateConnessa : public Schermate {
protected:
    // Next, Next in the window shown, to the end expected.
    static void avantiDueVolte(FrmUpdate& finestra, EsitoAggiornamento atteso)
    {
        finestra.show();
        finestra.Logica.Avanti();
        finestra.Logica.Avanti();
        ASSERT_EQ(finestra.Logica.Esito(), atteso) << finestra.Logica.Stato.messaggio.toStdString();
        LasciaGirare(300);
    }

    void finestre(int lingua, const QString& prefisso)
    {
        radice.write("LNG/V5.con", QByteArray::number(lingua) + "\r\n");
        avvia([](EcuSim& sim) {
            sim.baud = 0; // the update's own pauses remain
            sim.chiave = sim.motoreAcceso = false;
        });
        FinestraPrincipale->Timer2->stop();
        FotoCaselle caselle(prefisso, [](QWidget* w, const QString& n) { salva(w, n); },
                            [](MsgButtons) { return MsgResult::No; });
        setMessageService(&caselle);
        for (const bool bootLoader : {false, true}) {
            ecu.conSim([](EcuSim& sim) {
                sim.impostaModo(ModoEcu::Run);
                sim.impostaMatricola("0000123456");
                sim.aggiungiGuasto({TipoGuasto::Stato, CMD_SET_ECU_PRG});
                return 0;
            });
            ObjComm->EcuState = EcuRun;
            FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
            avantiDueVolte(finestra, EsitoAggiornamento::Interrotto);
            ecu.conSim([&](EcuSim& sim) {
                sim.azzeraGuasti();
                sim.impostaMatricola("0000000B02");
                if (bootLoader)
                    sim.impostaModo(ModoEcu::Programmazione);
                return 0;
            });
            avantiDueVolte(finestra, EsitoAggiornamento::AltraEcu);
            if (!bootLoader)
                salva(&finestra, prefisso + QStringLiteral("-other"));
        }
        // Each failed switch to programming mode, then the question of the ECU
        // that cannot tell its serial.
        EXPECT_EQ(caselle.Mostrate(), 3);

        // A blank car that runs, after a failed try: Yes would save what it
        // holds before anything is erased.
        ecu.conSim([](EcuSim& sim) {
            sim.impostaModo(ModoEcu::Run);
            sim.datiCollaudo = QByteArray(16, '\xFF');
            sim.aggiungiGuasto({TipoGuasto::Stato, CMD_SET_ECU_PRG});
            return 0;
        });
        ObjComm->EcuState = EcuRun;
        {
            FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
            avantiDueVolte(finestra, EsitoAggiornamento::Interrotto);
            ecu.conSim([](EcuSim& sim) {
                sim.azzeraGuasti();
                return 0;
            });
            avantiDueVolte(finestra, EsitoAggiornamento::AltraEcu);
        }
        // A zone the ECU refuses: said as it is.
        ecu.conSim([](EcuSim& sim) {
            sim.impostaMatricola("0000123456");
            Guasto g{TipoGuasto::Stato, CMD_WRT_FLASH_ZONE};
            g.zona = 0xFF8080;
            sim.aggiungiGuasto(g);
            return 0;
        });
        {
            FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
            avantiDueVolte(finestra, EsitoAggiornamento::Interrotto);
        }
        EXPECT_EQ(caselle.Mostrate(), 6);
        const QString firmware = radice.path("BIN/6W4410_C.frh");
        ecu.conSim([&](EcuSim& sim) {
            sim.azzeraGuasti();
            sim.caricaFirmware(firmware); // whole again
            sim.impostaModo(ModoEcu::Run);
            return 0;
        });
        ObjComm->EcuState = EcuRun;

        ecu.conSim([](EcuSim& sim) {
            sim.impostaModo(ModoEcu::Run);
            sim.rifiutaLettureFlash = true;
            return 0;
        });
        ObjComm->EcuState = EcuRun;
        FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
        avantiDueVolte(finestra, EsitoAggiornamento::Completato);
        salva(&finestra, prefisso + QStringLiteral("-notverified"));
        setMessageService(nullptr);
        FinestraPrincipale->Timer2->start();
    }
};

TEST_F(SchermateConnessa, UpdateWindowInEnglish) { finestre(0, QStringLiteral("update-connected-en")); }
TEST_F(SchermateConnessa, UpdateWindowInItalian) { finestre(1, QStringLiteral("update-connected-it")); }

// The update window after breaks of the line during the write-back, on the
// link bench: two breaks (a blank car answered Yes, then the first car back
// by its serial), each car's saved file and what it took named; the first
// car, blank, back after a break in its table's write and not confirmed: it
// is not told that nothing was written, and what it took is counted by the
// table's parts; the same car, or a blank twin, confirmed after such a break
// and then read back otherwise: the update's own file named first, the copy
// for what it is, and the program's last box; the same car's break completed
// (the state the update had left kept as a file only); the twin confirmed
// after every write had been acknowledged; and a car that stored the test
// data otherwise, at the read-back and at Next.
class SchermateInterruzioni : public Gemella {
protected:
    void SetUp() override
    {
        if (CartellaSchermate().isEmpty())
            GTEST_SKIP() << "pictures only with VT_SCREENS_DIR (scripts/screens.sh)";
        guiApp();
        Gemella::SetUp();
    }
    static void salva(QWidget* finestra, const QString& nome)
    {
        QApplication::processEvents();
        const QString file = QDir(CartellaSchermate()).filePath(nome + QStringLiteral(".png"));
        ASSERT_TRUE(finestra->grab().save(file)) << file.toStdString();
    }
    // A new blank car A on the line; once `quando` holds, the line breaks for
    // a second and then reaches `verso`, on which `guasto` is set; every
    // Yes/No question is answered `risposta`.
    void unaInterruzione(const char* lingua, std::function<bool()> quando, EcuSim* verso, MsgResult risposta,
                         std::function<void(EcuSim&)> guasto = nullptr)
    {
        nuovaRiga();
        logica.reset();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
        banco.ecu.cancellazioneAzzeraTabella = true;
        banco.ecu.collaudoAlterato = false;
        collaudo = banco.ecu.datiCollaudo;
        preparaGemella();
        daCollegare = nullptr;
        banco.aOgniPasso = [this, quando, verso, guasto, interrotta = false]() mutable {
            collegaSeDovuto();
            if (!interrotta && banco.comm.ComState == ComPronto && quando()) {
                interrotta = true;
                if (guasto)
                    guasto(*verso);
                interrompi(verso);
            }
        };
        banco.caselle.allaComparsa = [this, risposta] {
            const auto& box = banco.caselle.boxes.back();
            banco.caselle.answers = {box.buttons == MsgButtons::YesNo ? risposta : box.predefinito};
        };
    }
    // Next, Next in the window shown, to the end expected, and its picture.
    static void avanti(FrmUpdate& finestra, EsitoAggiornamento atteso, const QString& nome)
    {
        finestra.show();
        finestra.Logica.Avanti();
        finestra.Logica.Avanti();
        ASSERT_EQ(finestra.Logica.Esito(), atteso) << finestra.Logica.Stato.messaggio.toStdString();
        salva(&finestra, nome);
    }
    // The program's last box after the window, as it ends.
    static void boxUscita(const FrmUpdate& finestra, const QString& nome)
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral(" Firmware "),
                        TestoUscitaInterrotta({finestra.Logica.PercorsoCopie(), finestra.Logica.NotaUscita()}),
                        QMessageBox::Ok);
        box.show();
        salva(&box, nome);
    }
    void finestre(const char* lingua, const QString& prefisso)
    {
        nuovaRiga();
        logica.reset();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        banco.ecu.impostaMatricola("0000000A01");
        collaudo = banco.ecu.datiCollaudo;
        preparaGemella();
        armaDueInterruzioni();
        {
            FrmUpdate finestra(nullptr, banco.comm, false);
            avanti(finestra, EsitoAggiornamento::Completato, prefisso + QStringLiteral("-twobreaks"));
        }

        auto metaTabella = [this] { return banco.ecu.richieste(CMD_WRT_TBL_COR) >= 2; };
        unaInterruzione(lingua, metaTabella, &banco.ecu, MsgResult::No);
        {
            FrmUpdate finestra(nullptr, banco.comm, false);
            avanti(finestra, EsitoAggiornamento::AltraEcu, prefisso + QStringLiteral("-notconfirmed"));
        }

        const auto collaudoAlterato = [](EcuSim& e) { e.collaudoAlterato = true; };
        for (const bool gemella : {false, true}) {
            unaInterruzione(lingua, metaTabella, gemella ? &b : &banco.ecu, MsgResult::Yes, collaudoAlterato);
            FrmUpdate finestra(nullptr, banco.comm, false);
            const QString nome = prefisso + (gemella ? QStringLiteral("-twin-readback") : QStringLiteral("-readback"));
            avanti(finestra, EsitoAggiornamento::Interrotto, nome);
            boxUscita(finestra, nome + QStringLiteral("-exit"));
        }

        unaInterruzione(lingua, metaTabella, &banco.ecu, MsgResult::Yes);
        {
            FrmUpdate finestra(nullptr, banco.comm, false);
            avanti(finestra, EsitoAggiornamento::Completato, prefisso + QStringLiteral("-stateleft"));
        }

        unaInterruzione(lingua, [this] { return presa(banco.ecu, CMD_SAVE_FLASH); }, &b, MsgResult::Yes);
        {
            FrmUpdate finestra(nullptr, banco.comm, false);
            avanti(finestra, EsitoAggiornamento::Completato, prefisso + QStringLiteral("-allbutreadback"));
        }

        nuovaRiga();
        logica.reset();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        banco.ecu.datiCollaudo = QByteArray("TQL16 0000000A01");
        banco.ecu.collaudoAlterato = true;
        FrmUpdate finestra(nullptr, banco.comm, false);
        avanti(finestra, EsitoAggiornamento::Interrotto, prefisso + QStringLiteral("-testdata"));
        boxUscita(finestra, prefisso + QStringLiteral("-testdata-exit"));
        banco.ecu.collaudoAlterato = false;
        avanti(finestra, EsitoAggiornamento::AltraEcu, prefisso + QStringLiteral("-justwritten"));
        banco.ecu.collaudoAlterato = false;
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;

        // A's update record stands and A holds the state a write-back cut
        // short left in it (its table erased from the third part on): its
        // recovery keeps what A held as a file only; an update of A keeps
        // what it reads the same way, and, cut short at the write end, its
        // last box says so from its first paragraph.
        for (const bool recupero : {true, false}) {
            nuovaRiga();
            ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
            banco.ecu.datiCollaudo = QByteArray(16, char(0xFF));
            const QString record = salvaComeRecord(3600);
            for (int n = 96; n < 192; ++n)
                banco.ecu.tabellaCorrezione[size_t(n)] = 0;
            banco.caselle.answers = {MsgResult::Yes};
            if (!recupero)
                banco.ecu.aggiungiGuasto({TipoGuasto::Perso, CMD_WRT_FLASH_END});
            FrmUpdate finestra(nullptr, banco.comm, recupero, PianoRecupero{record, record, QString(), {}});
            avanti(finestra, recupero ? EsitoAggiornamento::Completato : EsitoAggiornamento::Interrotto,
                   prefisso + (recupero ? QStringLiteral("-leftbefore") : QStringLiteral("-halfwritten")));
            if (!recupero)
                boxUscita(finestra, prefisso + QStringLiteral("-halfwritten-exit"));
        }

        // A verified update of A01 whose older record cannot be removed: the
        // record of the settings just given back stays beside it.
        nuovaRiga();
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        banco.ecu.datiCollaudo = QByteArray("TQL16 0000000A01");
        const QString vecchio = salvaComeRecord(5 * 3600);
        banco.aOgniPasso = [&, fatto = false]() mutable {
            if (fatto || banco.ecu.richieste(CMD_WRT_MEM2) == 0)
                return;
            fatto = true;
            RecordNonRimovibile(vecchio);
        };
        {
            FrmUpdate finestra(nullptr, banco.comm, false);
            avanti(finestra, EsitoAggiornamento::Completato, prefisso + QStringLiteral("-olderkept"));
        }
        banco.aOgniPasso = nullptr;
        QDir(vecchio.chopped(4) + QStringLiteral(".pending")).removeRecursively();
    }
    // The car on the bench's settings, as an update saved them this long
    // ago, with their record.
    QString salvaComeRecord(int etaS)
    {
        QString p;
        EXPECT_TRUE(SalvaCopie(CopieDellAuto(banco.ecu, banco.comm.FirmwareEcu, etaS), &p, nullptr));
        return p;
    }
};

TEST_F(SchermateInterruzioni, WriteBackBreaksInEnglish) { finestre("English", QStringLiteral("update-breaks-en")); }
TEST_F(SchermateInterruzioni, WriteBackBreaksInItalian) { finestre("Italiano", QStringLiteral("update-breaks-it")); }

} // namespace
