// The firmware update's write-back: the settings file's content (or the
// factory settings) written into the flashed ECU, saved, and read back.

#include "service/AggiornamentoFirmware.h"

#include "service/AggiornamentoInterno.h"
#include "service/EsameEcu.h"
#include "service/TestiPropri.h"

#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "requests/CorrectionTableEcu.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QDateTime>
#include <QDir>

using namespace AggiornamentoInterno;

namespace {

// A reply frame of the ECU carrying these data, for the block decoders: what
// is written back is also what the program then holds.
QByteArray RispostaCon(uint8_t comando, const QByteArray& dati)
{
    return CreaMsg(HeaderRisposta, IndirizzoPc, comando, QByteArray(1, char(StatoOk)) + dati);
}

} // namespace

QByteArray DatiScritturaCollaudo(const QByteArray& risposta)
{
    const QByteArray p = (QByteArray(22, '\0') + risposta).right(22);
    return p.mid(5, 16);
}

bool AggiornamentoFirmware::impostazioniDaScrivere(CopieUpdate& copie)
{
    copie = copie_;
    if (copie.valide)
        return true;
    // No settings of this car: the factory configuration, which the
    // installer chose before the recovery began.
    if (!CaricaConfigurazioneSenzaInvio(PercorsoDefaultXar()))
        return false;
    const auto c2 = CodificaBlocco2(Blk2, Blk2);
    const auto c3 = CodificaBlocco3(Blk3, Blk3);
    const auto c5 = CodificaBlocco5(Blk5, Blk5);
    if (!c2 || !c3 || !c5)
        return false;
    copie.blk2 = c2->Dati;
    copie.blk3 = c3->Dati;
    copie.blk5 = c5->Dati;
    copie.tabella = TabellaInChunk(TabCorrezione);
    return true;
}

AggiornamentoFirmware::EsitoRipristino AggiornamentoFirmware::scriviImpostazioni(const CopieUpdate& copie,
                                                                                   const TabellaCorrezione& tabella)
{
    // Each write is gated; a silence since the pass began (the gate passed
    // again, on a serial or on the installer's Yes) starts it again from its
    // first write, so that the ECU now on the line gets all of the settings.
    const uint32_t silenzi = comm_.Silenzi;
    auto esito = [&](bool fatto) {
        if (detto_)
            return EsitoRipristino::Fallito;
        if (comm_.Silenzi != silenzi)
            return EsitoRipristino::DaCapo;
        return fatto ? EsitoRipristino::Scritto : EsitoRipristino::Fallito;
    };
    auto passo = [&](uint8_t comando, const QByteArray& dati) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return false;
        return scrivi3(comando, dati) && comm_.Silenzi == silenzi;
    };
    Stato.barraTesto = QStringLiteral("Configuration ");
    Stato.barraLarghezza = LarghezzaInizialeBarra;
    aggiorna();
    passoBarra();

    if (!DecodificaBlocco2(RispostaCon(CMD_READ_MEM2, copie.blk2)) || !passo(CMD_WRT_MEM2, copie.blk2))
        return esito(false);
    passoBarra();

    if (!DecodificaBlocco3(RispostaCon(CMD_READ_MEM3, copie.blk3)) || !passo(CMD_WRT_MEM3, copie.blk3))
        return esito(false);
    passoBarra();

    bool scritta = false;
    for (int t = 0; t < Tentativi && !scritta && !detto_; ++t) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return esito(false);
        SenzaRinvio senzaRinvio(comm_);
        scritta = ScriviTabellaCorrezione(comm_, tabella) && comm_.Silenzi == silenzi;
    }
    if (!scritta)
        return esito(false);
    passoBarra();

    if (comm_.FirmwareEcuVersNum() >= 133) {
        if (!DecodificaBlocco5(RispostaCon(CMD_READ_MEM5, copie.blk5)) || !passo(CMD_WRT_MEM5, copie.blk5))
            return esito(false);
        passoBarra();
    }

    if (!copie.datiCollaudo.isEmpty()) {
        if (!passo(CMD_WRIT_DCOL, DatiScritturaCollaudo(copie.datiCollaudo)))
            return esito(false);
        passoBarra();
    }

    if (!passo(CMD_CANC_SMPL_BNZ, {}))
        return esito(false);
    passoBarra();
    if (!passo(CMD_CANC_SMPL_GAS, {}))
        return esito(false);
    passoBarra();
    if (!passo(CMD_CANC_ERR, {}))
        return esito(false);

    Stato.barraTesto = QStringLiteral("Save Flash ");
    aggiorna();
    comm_.AttesaGlobale_usec = 6000000;
    const bool salvato = cancello(momento()) && comm_.Silenzi == silenzi
        && scrivi(HexToStringa(QStringLiteral("410204150052"))) && comm_.Silenzi == silenzi;
    comm_.AttesaGlobale_usec_Default();
    if (!salvato)
        return esito(false);
    passoBarra();

    // What the ECU holds now, read back, against the settings file.
    Stato.barraTesto = TestoPropri(TestoProprio::AggRilettura);
    aggiorna();
    const std::optional<QString> difetto = confrontaImpostazioni(copie);
    if (!difetto)
        return esito(false);
    if (comm_.Silenzi != silenzi)
        return EsitoRipristino::DaCapo;
    if (!difetto->isEmpty()) {
        const QString testo = TestoPropri(TestoProprio::AggImpostazioniDiverse).arg(*difetto);
        ScriviLogRxTx(QStringLiteral("UPDATE "), QString(testo).replace(Crlf, QStringLiteral(" ")));
        fallimento(true, testo);
        return EsitoRipristino::Fallito;
    }
    return EsitoRipristino::Scritto;
}

std::optional<QString> AggiornamentoFirmware::confrontaImpostazioni(const CopieUpdate& copie)
{
    CopieUpdate lette;
    if (!leggi3(CMD_READ_MEM2))
        return std::nullopt;
    const auto c2 = CodificaBlocco2(Blk2, Blk2);
    if (!leggi3(CMD_READ_MEM3))
        return std::nullopt;
    const auto c3 = CodificaBlocco3(Blk3, Blk3);
    bool tabella = false;
    for (int t = 0; t < Tentativi && !tabella; ++t)
        tabella = linkPronto() && LeggiTabellaCorrezione(comm_);
    if (!tabella || !c2 || !c3)
        return std::nullopt;
    lette.blk2 = c2->Dati;
    lette.blk3 = c3->Dati;
    lette.tabella = TabellaInChunk(TabCorrezioneEcu);
    const bool blocco5 = comm_.FirmwareEcuVersNum() >= 133;
    if (blocco5) {
        if (!leggi3(CMD_READ_MEM5))
            return std::nullopt;
        const auto c5 = CodificaBlocco5(Blk5, Blk5);
        if (!c5)
            return std::nullopt;
        lette.blk5 = c5->Dati;
    }
    QStringList diversi;
    if (!Blocco2ComeScritto(lette.blk2, copie.blk2))
        diversi << QStringLiteral("2");
    if (lette.blk3 != copie.blk3)
        diversi << QStringLiteral("3");
    if (blocco5 && lette.blk5 != copie.blk5)
        diversi << QStringLiteral("5");
    QString testo;
    if (!diversi.isEmpty())
        testo = TestoPropri(TestoProprio::AggBlocchiDiversi).arg(diversi.join(QStringLiteral(", ")));
    if (lette.tabella != copie.tabella) {
        int voce = 0;
        while (voce < NumVociTabCorr && lette.tabella.mid(voce * 2, 2) == copie.tabella.mid(voce * 2, 2))
            ++voce;
        const QString t = TestoPropri(TestoProprio::AggTabellaDiversa).arg(voce);
        testo = testo.isEmpty() ? t : testo + QStringLiteral("; ") + t;
    }
    return testo;
}

bool AggiornamentoFirmware::configurazione()
{
    // The settings file's content, held apart from anything read from the
    // ECU meanwhile (a save made on the installer's Yes included).
    CopieUpdate copie;
    TabellaCorrezione tabella{};
    if (!impostazioniDaScrivere(copie) || !TabellaDaChunk(copie.tabella, tabella))
        return false;
    for (int giro = 0; giro <= MaxRipartenze; ++giro) {
        switch (scriviImpostazioni(copie, tabella)) {
        case EsitoRipristino::Scritto:
            // The program holds what the ECU was given and holds.
            TabCorrezione = tabella;
            TabCorrezioneEcu = tabella;
            return true;
        case EsitoRipristino::Fallito:
            return false;
        case EsitoRipristino::DaCapo: {
            const QString nota = TestoPropri(TestoProprio::AggRipristinoDaCapo);
            ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
            Stato.messaggio = nota;
            aggiorna();
            break;
        }
        }
    }
    fallimento(true);
    return false;
}
