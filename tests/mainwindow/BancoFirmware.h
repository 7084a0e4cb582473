#pragma once
// The main window's timer logic on the link bench, against the simulated
// ECU on the virtual clock, with the real firmware update behind the check:
// the fixtures the firmware check's tests share.

#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "service/AggiornamentoFirmware.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"
#include "support/LogicaSuBanco.h"
#include "util/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

inline int Bcd(char b) { return (uint8_t(b) >> 4) * 10 + (uint8_t(b) & 0x0F); }

struct Identita {
    int versione, giorno, mese, anno;
    QByteArray testo;
    static Identita Di(const QByteArray& d38)
    {
        return {Bcd(d38[0]) * 100 + Bcd(d38[1]), Bcd(d38[2]), Bcd(d38[3]), Bcd(d38[4]) * 100 + Bcd(d38[5]),
                d38.mid(6)};
    }
};

struct VistaBanco : VistaPrincipale {
    int aggiornamenti = 0;
    EsitoAggiornamento esito = EsitoAggiornamento::NonAvviato;
    bool accettaAggiornamento = false; // the window completed the update
    int scariche = 0;
    int recuperi = 0;
    PianoRecupero piano; // what a recovery was given
    // When set, the real update runs instead (its two presses of Next; the
    // boxes answered from the bench's queue).
    ClsComm* reale = nullptr;
    std::function<void(AggiornamentoFirmware&)> dopoAvanti;
    EsitoAggiornamento EseguiAggiornamento(bool recupero, const PianoRecupero& p, FineAggiornamento* fine) override
    {
        ++aggiornamenti;
        recuperi += recupero;
        piano = p;
        if (reale) {
            AggiornamentoFirmware a(*reale, recupero);
            if (recupero)
                a.ImpostaPiano(p);
            a.Avanti();
            a.Avanti();
            if (dopoAvanti)
                dopoAvanti(a);
            if (a.PassoUpdate != 4 || a.Esito() == EsitoAggiornamento::Completato)
                a.Esc();
            a.Esc();
            if (fine)
                *fine = FineAggiornamento{a.PercorsoCopie(), a.NotaUscita()};
            return a.Esito();
        }
        if (accettaAggiornamento)
            FirmwareVerificato = true;
        return esito;
    }
    void Scarica() override { ++scariche; }
};

struct LogicaConEcu : ::testing::Test {
    BancoLink banco;
    VistaBanco vista;
    LogicaPrincipale logica{vista};
    Identita file{};

    void SetUp() override
    {
        PreparaLogicaSuBanco(banco);
        MsgFirmwareMancante = QStringLiteral("MISSING");
        MsgFirmwareFileVecchio = QStringLiteral("OLDER");
        MsgProgettoDiverso = QStringLiteral("OTHER");
        AzzeraRichiesteScrittura();
        ImpostaDefaultRecord();
        logica.StatoIniziale();
        if (file.testo.isEmpty())
            file = Identita::Di(banco.ecu.descrittore()); // the ECU starts with the file's identity
        AvviaTimerSuBanco(banco, logica);
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
    }
    void identitaEcu(int versione, int giorno, int mese, int anno, const QByteArray& testo)
    {
        banco.ecu.impostaIdentita(versione, giorno, mese, anno, testo);
    }
    bool finoA(const std::function<bool()>& c, double us) { return banco.finoA(c, us); }
    // The next case of a table starts as the program does: link closed, no
    // box shown yet.
    void NuovoAvvio()
    {
        TearDown();
        banco.comm.ComState = ComChiuso;
        SetUp();
        banco.caselle.boxes.clear();
        banco.scelte.scelte.clear();
        banco.scelte.risposte.clear();
    }
};

// The real update behind the check, on the bench: an ECU of firmware 132 (the
// block-5 rule: block 5 comes from LNG/Default.Xar and is written to the new
// firmware) with settings of its own.
struct AggiornamentoConEcu : LogicaConEcu {
    QByteArray blocco2, blocco3, collaudo;
    std::array<int16_t, 192> tabella{};

    void SetUp() override
    {
        LogicaConEcu::SetUp();
        vista.reale = &banco.comm;
        banco.ecu.chiave = banco.ecu.motoreAcceso = false;
        auto& e = banco.ecu;
        e.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
        e.impostaMatricola("0000000A01");
        e.blocco3[1] = 6;
        e.blocco3[2] = 40;
        for (int n = 0; n < 184; ++n)
            e.tabellaCorrezione[n] = int16_t(2 * n - 50);
        ricorda();
    }
    void ricorda()
    {
        blocco2 = banco.ecu.blocco2;
        blocco3 = banco.ecu.blocco3;
        collaudo = banco.ecu.datiCollaudo;
        tabella = banco.ecu.tabellaCorrezione;
    }
    // The program started again with the ECU as it was left.
    void riavvia()
    {
        const EcuSim ecu = banco.ecu;
        const auto b2 = blocco2, b3 = blocco3, dc = collaudo;
        const auto t = tabella;
        NuovoAvvio();
        banco.ecu = ecu;
        blocco2 = b2;
        blocco3 = b3;
        collaudo = dc;
        tabella = t;
        banco.ecu.azzeraGuasti();
        banco.ecu.azzeraConteggi();
        vista.aggiornamenti = vista.recuperi = 0;
    }
    bool ecuComePrima() const
    {
        return banco.ecu.blocco2 == blocco2 && banco.ecu.blocco3 == blocco3 && banco.ecu.datiCollaudo == collaudo
            && banco.ecu.tabellaCorrezione == tabella;
    }
    // A settings file as the program names it: below the installation root.
    QString sottoRadice(const QString& percorso) const
    {
        return QDir::toNativeSeparators(QDir(banco.radice.root()).relativeFilePath(percorso));
    }
    QStringList copieSuDisco() const
    {
        return QDir(CartellaCopie()).entryList({QStringLiteral("*.ecu")}, QDir::Files);
    }
    // The record of an unfinished update of the ECU on the bench, with its
    // blocks and these test data, as an update saves it.
    QString salvaRecord(const QByteArray& datiCollaudo)
    {
        CopieUpdate c;
        c.blk2 = banco.ecu.blocco2;
        c.blk3 = banco.ecu.blocco3;
        c.blk5 = banco.ecu.blocco5;
        c.tabella = QByteArray(384, '\0');
        c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + datiCollaudo);
        c.identita = QStringLiteral("013215032010 TQL16 VESKAR 6W4410");
        c.quando = QDateTime::currentDateTime();
        c.valide = true;
        QString percorso;
        EXPECT_TRUE(SalvaCopie(c, &percorso, nullptr));
        return percorso;
    }
    // Nothing was erased or written into the ECU.
    bool nullaScritto() const
    {
        for (int cmd : {CMD_SET_ECU_PRG, CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_MEM2, CMD_WRT_MEM3,
                        CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL})
            if (banco.ecu.richieste(uint8_t(cmd)) > 0)
                return false;
        return true;
    }
    QByteArray blocco5Fabbrica() const
    {
        // What a 132 ECU gets as block 5: the factory file's, as written.
        CaricaBlocco5DaFile(PercorsoDefaultXar());
        return CodificaBlocco5(Blk5, Blk5)->Dati;
    }
};
