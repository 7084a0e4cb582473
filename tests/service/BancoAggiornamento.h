#pragma once
// The firmware update's steps against the simulated ECU through the real
// link, on the virtual clock: the bench the update's tests share.

#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "mainwindow/CaricamentoMain.h"
#include "service/AggiornamentoFirmware.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

inline const QString Comunicazione = QStringLiteral("COMMUNICATION");

// The record of a settings file turns into a folder, which cannot be removed.
inline void RecordNonRimovibile(const QString& percorsoCopie)
{
    const QString record = percorsoCopie.chopped(4) + QStringLiteral(".pending");
    QFile::remove(record);
    QDir().mkpath(record + QStringLiteral("/x"));
}

struct Aggiornamento : ::testing::Test {
    BancoLink banco;
    std::unique_ptr<AggiornamentoFirmware> logica;
    int chiusure = 0;
    QByteArray blocco2, blocco3, collaudo;
    std::array<int16_t, 192> tabella{};

    void SetUp() override
    {
        ObjComm = &banco.comm;
        PathFirmwareDefault = banco.radice.path("BIN/6W4410_C.frh");
        FirmwareVerificato = false;
        MsgComunicazione = Comunicazione;
        MsgMotore = QStringLiteral("ENGINE");
        MsgAggiornaPronto = QStringLiteral("READY");
        MsgAggiornaFine = QStringLiteral("DONE");
        MsgAggiornaEsc = QStringLiteral("LEAVE?");
        ImpostaDefaultRecord();
        banco.caselle.boxes.clear();
        banco.caselle.answers.clear();
        banco.ecu.azzeraGuasti();
        banco.ecu.impostaModo(ModoEcu::Run);
        banco.comm.EcuState = EcuRun;
        chiusure = 0;
        banco.ecu.chiave = false;
        banco.ecu.motoreAcceso = false;
        for (int n = 0; n < 192; ++n)
            banco.ecu.tabellaCorrezione[n] = int16_t(n < 184 ? 3 * n - 100 : n);
        banco.ecu.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
        blocco2 = banco.ecu.blocco2;
        blocco3 = banco.ecu.blocco3;
        collaudo = banco.ecu.datiCollaudo;
        tabella = banco.ecu.tabellaCorrezione;
        ASSERT_TRUE(banco.connetti());
        ASSERT_TRUE(LeggiFirmware(banco.comm));
        ASSERT_EQ(banco.comm.FirmwareEcuVersNum(), 132);
        ASSERT_EQ(banco.comm.FirmwareFleVersNum(), 135);
        banco.ecu.azzeraConteggi();
        nuovaFinestra(false);
    }
    void TearDown() override { ObjComm = nullptr; }

    void nuovaFinestra(bool recupero)
    {
        logica = std::make_unique<AggiornamentoFirmware>(banco.comm, recupero);
        logica->chiudi = [this] { ++chiusure; };
    }
    // Next twice: the engine check, then the update.
    void aggiorna()
    {
        logica->Avanti();
        ASSERT_EQ(logica->PassoUpdate, 1) << logica->Stato.messaggio.toStdString();
        logica->Avanti();
    }
    // Commands the ECU received, keep-alives and reads of its mode byte (the
    // line's watch, as often as the waits make it) left out.
    std::vector<int> comandi() const
    {
        std::vector<int> c;
        for (const QByteArray& f : banco.ecu.storico())
            if (uint8_t(f[3]) != CMD_GET_ECO && f != MsgModoEcu())
                c.push_back(uint8_t(f[3]));
        return c;
    }
    QList<QByteArray> frameZona() const
    {
        QList<QByteArray> z;
        for (const QByteArray& f : banco.ecu.storico())
            if (uint8_t(f[3]) == CMD_WRT_FLASH_ZONE)
                z.append(f);
        return z;
    }
    // The ECU's flash equals the file's image over every range.
    bool flashComeFile() const
    {
        FileFirmware f;
        QList<RangeFlash> ranges;
        if (!LeggiRangeFlash(banco.radice.path("BIN/Flash.ini"), ranges)
            || AnalizzaFileFirmware(PathFirmwareDefault, ranges, QStringLiteral("00FFE000"), f)
                != EsitoFirmware::Valido)
            return false;
        for (const RangeFlash& r : ranges)
            for (qint64 a = r.inizio; a <= r.fine; ++a)
                if (banco.ecu.leggiFlash(uint32_t(a)) != uint8_t(f.immagine[int(a - f.base)]))
                    return false;
        return true;
    }
    bool soloLetture() const
    {
        for (int c : comandi())
            if (c != CMD_READ_MEM1 && c != CMD_READ_MEM2 && c != CMD_READ_MEM3 && c != CMD_READ_TBL_COR
                && c != CMD_READ_DCOL_FL && c != CMD_READ_MEM_ZONE && c != CMD_READ_FIRMWARE)
                return false;
        return true;
    }
    bool fallito() const
    {
        return logica->Stato.messaggio.startsWith(Comunicazione) && !FirmwareVerificato
            && logica->Esito() == EsitoAggiornamento::Interrotto;
    }
    // The ECU holds the settings it had before the update.
    bool ecuComePrima() const
    {
        return banco.ecu.blocco2 == blocco2 && banco.ecu.blocco3 == blocco3 && banco.ecu.datiCollaudo == collaudo
            && banco.ecu.tabellaCorrezione == tabella;
    }
    // What the firmware check does next: a recovery flash of the same ECU
    // with the settings the update saved (its record still standing).
    void recupera()
    {
        const QString percorso = logica->PercorsoCopie();
        ASSERT_FALSE(percorso.isEmpty());
        ASSERT_EQ(CopieInSospeso(), QStringList{percorso});
        CopieUpdate copie;
        ASSERT_EQ(LeggiCopie(percorso, copie), StatoCopie::Valide);
        banco.ecu.azzeraGuasti();
        banco.ecu.zonaMalScritta = -1;
        ASSERT_TRUE(banco.connetti());
        banco.ecu.azzeraConteggi();
        nuovaFinestra(true);
        logica->ImpostaPiano({percorso, percorso, {}, {}});
        aggiorna();
        EXPECT_EQ(logica->Esito(), EsitoAggiornamento::Completato) << logica->Stato.messaggio.toStdString();
        EXPECT_TRUE(FirmwareVerificato);
        EXPECT_TRUE(flashComeFile());
        EXPECT_TRUE(ecuComePrima());
        EXPECT_TRUE(CopieInSospeso().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(percorso));
    }
};
