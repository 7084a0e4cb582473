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
    // What the ECU on the line in this pass takes, kept as it goes: a text
    // made meanwhile (a question's answer after a silence) counts the write
    // in flight too.
    passi_.append(PassoRipristino{silenzi, {}, 0, {}, false});
    auto passoOra = [this]() -> PassoRipristino& { return passi_.last(); };
    auto presa = [&](TestoProprio cosa) {
        const QString t = TestoPropri(cosa);
        if (!passoOra().prese.contains(t))
            passoOra().prese.append(t);
        passoOra().inVolo.clear();
    };
    auto esito = [&](bool fatto) {
        if (detto_)
            return EsitoRipristino::Fallito;
        if (comm_.Silenzi != silenzi)
            return EsitoRipristino::DaCapo;
        return fatto ? EsitoRipristino::Scritto : EsitoRipristino::Fallito;
    };
    auto passo = [&](uint8_t comando, const QByteArray& dati, TestoProprio cosa) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return false;
        // Sent and not acknowledged: it may have been taken.
        passoOra().inVolo = TestoPropri(cosa);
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

    constexpr int PartiTabella = NumVociTabCorr / NumVociBloccoTabCorr;
    bool scritta = false;
    for (int t = 0; t < Tentativi && !scritta && !detto_; ++t) {
        if (!cancello(momento()) || comm_.Silenzi != silenzi)
            return esito(false);
        SenzaRinvio senzaRinvio(comm_);
        passoOra().inVolo = TestoPropri(TestoProprio::AggPresoTabellaParte).arg(1);
        int parti = 0;
        scritta = ScriviTabellaCorrezione(comm_, tabella, &parti) && comm_.Silenzi == silenzi;
        // The parts go in order: those acknowledged are taken, the next one
        // may have been.
        PassoRipristino& p = passoOra();
        p.partiTabella = std::max(p.partiTabella, parti);
        p.inVolo = parti < PartiTabella ? TestoPropri(TestoProprio::AggPresoTabellaParte).arg(parti + 1) : QString();
    }
    if (!scritta)
        return esito(false);
    presa(TestoProprio::AggPresoTabella);
    passoOra().partiTabella = PartiTabella;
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
        passoOra().inVolo = TestoPropri(TestoProprio::AggPresoSalvataggio);
        salvato = scrivi(HexToStringa(QStringLiteral("410204150052"))) && comm_.Silenzi == silenzi;
    }
    comm_.AttesaGlobale_usec_Default();
    if (!salvato)
        return esito(false);
    presa(TestoProprio::AggPresoSalvataggio);
    passoOra().tutto = true;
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
        // Said of the ECU on the line, which took this pass: the file of the
        // car these settings are for first, then what each file saved during
        // the write-back holds.
        QString testo = TestoPropri(TestoProprio::AggImpostazioniDiverse).arg(*difetto);
        const QString matricola = MatricolaCollaudo(comm_.MemoDataCollaudo);
        if (copie_.valide && !copie.datiCollaudo.isEmpty() && matricola != MatricolaCopie(copie_)) {
            matricolaTornata_ = matricola;
            testo += Crlf + testoCollaudoTornato();
        }
        testo += testoRecordResta() + testoPassi(FinePassi::SullaLinea);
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

QStringList AggiornamentoFirmware::prese(const PassoRipristino& p)
{
    QStringList l = p.prese;
    if (p.partiTabella > 0 && !l.contains(TestoPropri(TestoProprio::AggPresoTabella)))
        l << TestoPropri(TestoProprio::AggPresoTabellaParti).arg(p.partiTabella);
    if (!p.inVolo.isEmpty())
        l << TestoPropri(TestoProprio::AggPresoForse).arg(p.inVolo);
    return l;
}

QString AggiornamentoFirmware::testoPassi(FinePassi fine) const
{
    // The last pass of a completed write-back is the ECU that holds the
    // settings now; an earlier pass's ECU is the one these settings are for
    // unless it was confirmed by the installer's Yes, and it took them whole
    // when the last ECU was shown to be that one too.
    const bool completato = fine == FinePassi::Completata;
    const bool ultimaConfermata =
        completato && !passi_.isEmpty() && siRipristino_.contains(passi_.last().silenzi);
    QString testo;
    for (qsizetype i = 0; i < passi_.size(); ++i) {
        const PassoRipristino& p = passi_[i];
        const CopiaRipristino* proprie = proprieA(p.silenzi);
        const QString file = proprie ? proprie->nome() : QString();
        if (fine != FinePassi::Interrotta && i == passi_.size() - 1) {
            // The ECU on the line now.
            if (proprie)
                testo += Crlf
                    + TestoPropri(proprie->statoLasciato ? TestoProprio::AggStatoLasciato
                                                         : TestoProprio::AggCopieProprieRipristino)
                          .arg(file);
            continue;
        }
        const QStringList l = prese(p);
        const QString elenco = l.join(QStringLiteral(", "));
        if (proprie && proprie->statoLasciato)
            testo += Crlf
                + (l.isEmpty() ? TestoPropri(TestoProprio::AggStatoLasciatoNientePreso).arg(file)
                               : TestoPropri(TestoProprio::AggStatoLasciatoPreso).arg(elenco, file));
        else if (proprie)
            testo += Crlf
                + (l.isEmpty() ? TestoPropri(TestoProprio::AggSalvataNientepreso).arg(file)
                               : TestoPropri(TestoProprio::AggPresoAltra).arg(elenco, file));
        else if (l.isEmpty())
            continue;
        else if (siRipristino_.contains(p.silenzi))
            testo += Crlf + TestoPropri(TestoProprio::AggPresoConfermata).arg(elenco);
        else if (!completato || ultimaConfermata)
            testo += Crlf + TestoPropri(TestoProprio::AggPresoQuesta).arg(elenco);
    }
    return testo;
}

std::optional<TestoProprio> AggiornamentoFirmware::recordRestaPerche() const
{
    // The ECU these settings are for took some of them, and the ECU that
    // took them whole was shown to be the one by an answer only. "Part" only
    // where part is so: one that took every write was not read back.
    if (passi_.isEmpty() || !siRipristino_.contains(passi_.last().silenzi))
        return std::nullopt;
    std::optional<TestoProprio> perche;
    for (qsizetype i = 0; i + 1 < passi_.size(); ++i) {
        const PassoRipristino& p = passi_[i];
        if (siRipristino_.contains(p.silenzi) || prese(p).isEmpty())
            continue;
        if (p.tutto)
            return TestoProprio::AggRecordRestaNonRiletta;
        perche = TestoProprio::AggRecordRestaParziale;
    }
    return perche;
}

QString AggiornamentoFirmware::testoCollaudoTornato() const
{
    auto chi = [](const QString& m) {
        return m.isEmpty() ? TestoPropri(TestoProprio::AggSenzaMatricola) : MatricolaLeggibile(m);
    };
    return matricolaTornata_ ? TestoPropri(TestoProprio::AggCollaudoTornato)
                                   .arg(chi(*matricolaTornata_), chi(MatricolaCopie(copie_)))
                             : QString();
}

QString AggiornamentoFirmware::testoRecordResta() const
{
    return record_.isEmpty() ? QString()
                             : Crlf + TestoPropri(TestoProprio::AggRecordResta).arg(DescriviFileCopie(record_));
}

const AggiornamentoFirmware::CopiaRipristino* AggiornamentoFirmware::proprieA(uint32_t silenzi) const
{
    const CopiaRipristino* c = nullptr;
    for (const CopiaRipristino& p : proprieRipristino_)
        if (p.silenzi == silenzi)
            c = &p;
    return c;
}
