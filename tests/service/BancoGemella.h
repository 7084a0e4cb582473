#pragma once
// The write-back's bench when the line breaks during it: car A on the link
// bench, and B, a blank car set up from the same file (blocks 2 and 3
// byte-equal to A's, its own correction table and block 5), which the cable
// can reach after a break of a second.

#include "service/BancoAggiornamento.h"

#include <QDateTime>

#include <initializer_list>

inline int ScrittureIn(const EcuSim& e)
{
    int n = 0;
    for (int cmd : {CMD_SET_ECU_PRG, CMD_ERASE_FLASH, CMD_WRT_FLASH_ZONE, CMD_WRT_FLASH_END, CMD_WRT_MEM2,
                    CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_WRIT_DCOL, CMD_SAVE_FLASH, CMD_CANC_SMPL_BNZ,
                    CMD_CANC_SMPL_GAS, CMD_CANC_ERR})
        n += e.richieste(uint8_t(cmd));
    return n;
}

// A text's fixed beginning, before its first argument.
inline QString Inizio(TestoProprio t) { return TestoPropri(t).section(QLatin1Char('%'), 0, 0).section('\r', 0, 0); }
// A text's fixed part after its one argument.
inline QString Coda(TestoProprio t) { return TestoPropri(t).section(QStringLiteral("%1"), 1); }

inline QByteArray ChunkDi(const std::array<int16_t, 192>& t)
{
    QByteArray c;
    for (const int16_t v : t) {
        c.append(char(uint16_t(v) & 0xFF));
        c.append(char(uint16_t(v) >> 8));
    }
    return c;
}

// The standing record of what a car held before other settings were written
// into it, whose table is this one ("" none).
inline QString RecordConTabella(const std::array<int16_t, 192>& t)
{
    for (const RecordInSospeso& r : RecordInSospesoTutti())
        if (r.tipo == TipoRecord::PrimaDiUnRecupero && r.stato == StatoCopie::Valide
            && r.copie.tabella == ChunkDi(t))
            return r.percorso;
    return {};
}

// A settings file in BACKUP, with a record or not, whose table is this one
// ("" none).
inline QString FileConTabella(const std::array<int16_t, 192>& t)
{
    for (const QFileInfo& f : QDir(CartellaCopie()).entryInfoList({QStringLiteral("*.ecu")}, QDir::Files)) {
        CopieUpdate c;
        if (LeggiCopie(f.absoluteFilePath(), c) == StatoCopie::Valide && c.tabella == ChunkDi(t))
            return f.absoluteFilePath();
    }
    return {};
}

// The settings of this car as an update saves them (identita: its
// descriptor as read), this long ago.
inline CopieUpdate CopieDellAuto(const EcuSim& e, const QString& identita, int etaS)
{
    CopieUpdate c;
    c.blk2 = e.blocco2;
    c.blk3 = e.blocco3;
    c.blk5 = e.blocco5;
    c.tabella = ChunkDi(e.tabellaCorrezione);
    c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + e.datiCollaudo);
    c.identita = identita;
    c.quando = QDateTime::currentDateTime().addSecs(-etaS);
    c.valide = true;
    return c;
}

// What a write-back took: these items, as the window names them.
inline QString Prese(std::initializer_list<TestoProprio> cose)
{
    QStringList l;
    for (const TestoProprio c : cose)
        l << TestoPropri(c);
    return l.join(QStringLiteral(", "));
}

struct Gemella : Aggiornamento {
    EcuSim b;
    double collegaUs = -1;
    EcuSim* daCollegare = nullptr;

    void TearDown() override
    {
        banco.suCom[1] = &banco.ecu;
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
        Aggiornamento::TearDown();
    }
    // B: blank, running this firmware, A's blocks 2 and 3 byte for byte; its
    // own table and block 5.
    void preparaGemella()
    {
        b = EcuSim();
        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        b.chiave = b.motoreAcceso = false;
        b.datiCollaudo = QByteArray(16, char(0xFF));
        b.blocco2 = blocco2;
        b.blocco3 = blocco3;
        b.blocco5[5] = char(uint8_t(b.blocco5[5]) ^ 0x03);
        for (int n = 0; n < 192; ++n)
            b.tabellaCorrezione[n] = int16_t(7 - n);
        b.azzeraConteggi();
    }
    // A fresh start for the next row: the last row's window gone, A on the
    // line, the link opened anew.
    void nuovaRiga()
    {
        logica.reset();
        banco.suCom[1] = &banco.ecu;
        banco.comm.ComState = ComChiuso;
        SetUp();
        QDir(CartellaCopie()).removeRecursively();
    }
    // The cable leaves the car on the line for a second, then reaches verso.
    void interrompi(EcuSim* verso)
    {
        banco.suCom.erase(1);
        daCollegare = verso;
        collegaUs = TempoMicrosecondi() + 1e6;
    }
    void collegaSeDovuto()
    {
        if (daCollegare && TempoMicrosecondi() >= collegaUs) {
            banco.suCom[1] = daCollegare;
            daCollegare = nullptr;
        }
    }
    // Two breaks in one write-back, every question answered Yes: right after
    // A takes block 2 the cable reaches B, and right after B takes block 3
    // it reaches A again.
    int interruzioni_ = 0;
    void armaDueInterruzioni()
    {
        interruzioni_ = 0;
        daCollegare = nullptr;
        banco.aOgniPasso = [this] {
            collegaSeDovuto();
            if (daCollegare || banco.comm.ComState != ComPronto)
                return;
            if (interruzioni_ == 0 && presa(banco.ecu, CMD_WRT_MEM2)) {
                ++interruzioni_;
                interrompi(&b);
            } else if (interruzioni_ == 1 && presa(b, CMD_WRT_MEM3)) {
                ++interruzioni_;
                interrompi(&banco.ecu);
            }
        };
        banco.caselle.allaComparsa = [this] {
            const auto& box = banco.caselle.boxes.back();
            banco.caselle.answers = {box.buttons == MsgButtons::YesNo ? MsgResult::Yes : box.predefinito};
        };
    }
    // The write `cmd` taken whole by this car (the table: its four chunks).
    static bool presa(const EcuSim& e, uint8_t cmd)
    {
        return e.richieste(cmd) >= (cmd == CMD_WRT_TBL_COR ? 4 : 1);
    }
};
