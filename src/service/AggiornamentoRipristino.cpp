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
    // What the ECU on the line in this pass takes.
    passi_.append(PassoRipristino{silenzi, {}});
    std::optional<TestoProprio> inVolo; // sent and not acknowledged
    auto prende = [this](const QString& cosa) {
        if (!passi_.last().prese.contains(cosa))
            passi_.last().prese.append(cosa);
    };
    auto presa = [&](TestoProprio cosa) {
        prende(TestoPropri(cosa));
        inVolo.reset();
    };
    auto esito = [&](bool fatto) {
        // A write sent and not acknowledged may have been taken.
        if (inVolo)
            prende(TestoPropri(TestoProprio::AggPresoForse).arg(TestoPropri(*inVolo)));
        if (detto_)
            return EsitoRipristino::Fallito;
        if (comm_.Silenzi != silenzi)
            return EsitoRipristino::DaCapo;
        return fatto ? EsitoRipristino::Scritto : EsitoRipristino::Fallito;
    };
    auto passo = [&](uint8_t comando, const QByteArray& dati, TestoProprio cosa) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return false;
        inVolo = cosa;
        return scrivi3(comando, dati) && comm_.Silenzi == silenzi;
    };
    Stato.barraTesto = QStringLiteral("Configuration ");
    Stato.barraLarghezza = LarghezzaInizialeBarra;
    aggiorna();
    passoBarra();

    if (!DecodificaBlocco2(RispostaCon(CMD_READ_MEM2, copie.blk2))
        || !passo(CMD_WRT_MEM2, copie.blk2, TestoProprio::AggPresoBlocco2))
        return esito(false);
    presa(TestoProprio::AggPresoBlocco2);
    passoBarra();

    if (!DecodificaBlocco3(RispostaCon(CMD_READ_MEM3, copie.blk3))
        || !passo(CMD_WRT_MEM3, copie.blk3, TestoProprio::AggPresoBlocco3))
        return esito(false);
    presa(TestoProprio::AggPresoBlocco3);
    passoBarra();

    bool scritta = false;
    for (int t = 0; t < Tentativi && !scritta && !detto_; ++t) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return esito(false);
        SenzaRinvio senzaRinvio(comm_);
        inVolo = TestoProprio::AggPresoTabella;
        scritta = ScriviTabellaCorrezione(comm_, tabella) && comm_.Silenzi == silenzi;
    }
    if (!scritta)
        return esito(false);
    presa(TestoProprio::AggPresoTabella);
    passoBarra();

    if (comm_.FirmwareEcuVersNum() >= 133) {
        if (!DecodificaBlocco5(RispostaCon(CMD_READ_MEM5, copie.blk5))
            || !passo(CMD_WRT_MEM5, copie.blk5, TestoProprio::AggPresoBlocco5))
            return esito(false);
        presa(TestoProprio::AggPresoBlocco5);
        passoBarra();
    }

    if (!copie.datiCollaudo.isEmpty()) {
        if (!passo(CMD_WRIT_DCOL, DatiScritturaCollaudo(copie.datiCollaudo), TestoProprio::AggPresoCollaudo))
            return esito(false);
        presa(TestoProprio::AggPresoCollaudo);
        passoBarra();
    }

    if (!passo(CMD_CANC_SMPL_BNZ, {}, TestoProprio::AggPresoContatori))
        return esito(false);
    presa(TestoProprio::AggPresoContatori);
    passoBarra();
    if (!passo(CMD_CANC_SMPL_GAS, {}, TestoProprio::AggPresoContatori))
        return esito(false);
    presa(TestoProprio::AggPresoContatori);
    passoBarra();
    if (!passo(CMD_CANC_ERR, {}, TestoProprio::AggPresoContatori))
        return esito(false);
    presa(TestoProprio::AggPresoContatori);

    Stato.barraTesto = QStringLiteral("Save Flash ");
    aggiorna();
    comm_.AttesaGlobale_usec = 6000000;
    bool salvato = cancello(momento()) && comm_.Silenzi == silenzi;
    if (salvato) {
        inVolo = TestoProprio::AggPresoSalvataggio;
        salvato = scrivi(HexToStringa(QStringLiteral("410204150052"))) && comm_.Silenzi == silenzi;
    }
    comm_.AttesaGlobale_usec_Default();
    if (!salvato)
        return esito(false);
    presa(TestoProprio::AggPresoSalvataggio);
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
    // The test data as the ECU stores them, against what was written.
    const bool collaudo = !copie.datiCollaudo.isEmpty();
    if (collaudo && !leggi3(CMD_READ_DCOL_FL))
        return std::nullopt;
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
    if (collaudo
        && DatiScritturaCollaudo(comm_.MemoDataCollaudo) != DatiScritturaCollaudo(copie.datiCollaudo)) {
        const QString t = TestoPropri(TestoProprio::AggPresoCollaudo);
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

QString AggiornamentoFirmware::testoPassi(bool completato) const
{
    // The last pass of a completed write-back is the ECU that holds the
    // settings now; an earlier pass's ECU is the one these settings are for
    // unless it was confirmed by the installer's Yes, and it took them whole
    // when the last ECU was shown to be that one too.
    const bool ultimaConfermata =
        completato && !passi_.isEmpty() && siRipristino_.contains(passi_.last().silenzi);
    QString testo;
    for (qsizetype i = 0; i < passi_.size(); ++i) {
        const PassoRipristino& p = passi_[i];
        const QString proprie = proprieA(p.silenzi);
        if (completato && i == passi_.size() - 1) {
            if (!proprie.isEmpty())
                testo += Crlf + TestoPropri(TestoProprio::AggCopieProprieRipristino).arg(DescriviFileCopie(proprie));
            continue;
        }
        const QString prese = p.prese.join(QStringLiteral(", "));
        if (!proprie.isEmpty())
            testo += Crlf
                + (p.prese.isEmpty()
                       ? TestoPropri(TestoProprio::AggSalvataNientepreso).arg(DescriviFileCopie(proprie))
                       : TestoPropri(TestoProprio::AggPresoAltra).arg(prese, DescriviFileCopie(proprie)));
        else if (p.prese.isEmpty())
            continue;
        else if (siRipristino_.contains(p.silenzi))
            testo += Crlf + TestoPropri(TestoProprio::AggPresoConfermata).arg(prese);
        else if (!completato || ultimaConfermata)
            testo += Crlf + TestoPropri(TestoProprio::AggPresoQuesta).arg(prese);
    }
    return testo;
}

bool AggiornamentoFirmware::parteSoloAllaPropria() const
{
    // The ECU these settings are for took some of them, and the ECU that
    // took them whole was shown to be the one by an answer only.
    if (passi_.isEmpty() || !siRipristino_.contains(passi_.last().silenzi))
        return false;
    for (qsizetype i = 0; i + 1 < passi_.size(); ++i)
        if (!siRipristino_.contains(passi_[i].silenzi) && !passi_[i].prese.isEmpty())
            return true;
    return false;
}

QString AggiornamentoFirmware::proprieA(uint32_t silenzi) const
{
    QString percorso;
    for (const auto& p : proprieRipristino_)
        if (p.first == silenzi)
            percorso = p.second;
    return percorso;
}
