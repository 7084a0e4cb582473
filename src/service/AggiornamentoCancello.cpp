// The firmware update's gate before every write: who is on the line, the
// installer's question about it, and what the window says of another ECU.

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

bool AggiornamentoFirmware::primaDellaCancellazione(bool semprePrima)
{
    for (int giro = 0; giro <= MaxRipartenze; ++giro) {
        const MomentoCancello m = momento();
        if (!cancello(m, semprePrima))
            return false;
        const bool funzionante = prova_ && prova_->ritratto.modo == RitrattoEcu::Modo::Funzionante;
        if (m == MomentoCancello::Cancellazione && funzionante && !proprieInMano() && !salvaCopieProprie())
            return false;
        if (continuita())
            return true;
        // The line went silent meanwhile: who is on it, again.
        semprePrima = true;
    }
    fallimento(true);
    return false;
}

QString AggiornamentoFirmware::descriviInMano() const
{
    if (copie_.valide)
        return TestoPropri(TestoProprio::AggCosaCopie)
            .arg(NomeFileCopie(percorsoCopie_),
                 MatricolaCopie(copie_).isEmpty() ? TestoPropri(TestoProprio::AggSenzaMatricola)
                                                  : MatricolaLeggibile(MatricolaCopie(copie_)),
                 DataCopie(copie_.quando));
    if (!record_.isEmpty())
        return TestoPropri(TestoProprio::AggCosaFabbricaRecord).arg(DescriviFileCopie(record_));
    return TestoPropri(TestoProprio::AggCosaFabbrica);
}

bool AggiornamentoFirmware::domandaCancello(const RitrattoEcu& ora, MomentoCancello momento)
{
    // What Yes does to the ECU on the line, said as it is.
    // (What an ECU that runs holds is saved before anything replaces it.)
    // (Only an ECU that runs is asked about after the write end.)
    const TestoProprio si = momento == MomentoCancello::Ripristino ? TestoProprio::AggSiScriviSalva
        : ora.modo == RitrattoEcu::Modo::Funzionante               ? TestoProprio::AggSiCancellaSalva
                                                                   : TestoProprio::AggSiCancella;
    const MsgResult r = MostraMessaggio(
        TestoPropri(TestoProprio::AggConfermaEcu).arg(DescriviEcu(ora), descriviInMano(), TestoPropri(si)),
        TitoloFinestra, MsgIcon::Question, MsgButtons::YesNo);
    comm_.LoadWDogSend();
    return r == MsgResult::Yes;
}

bool AggiornamentoFirmware::cancello(MomentoCancello momento, bool semprePrima)
{
    // Every try waits for the link first: a port being opened again after a
    // failed request counts its silence before anything is decided.
    if (!linkPronto()) {
        fallimento(true);
        return false;
    }
    if (!semprePrima && continuita())
        return true;
    std::optional<RitrattoEcu> visto; // looked at right after an answer that did not hold
    for (int domande = 0;;) {
        if (!visto) {
            // Everything it can tell of itself, before anything is decided
            // or asked.
            visto = RitraiEcu(comm_);
            mostraEcu(*visto);
        }
        const RitrattoEcu ora = *visto;
        visto.reset();
        const uint32_t silenzi = comm_.Silenzi;
        const QString chi = DescriviEcu(ora);
        switch (DecidiCancello(ora, silenzi, prova_, matricolaInMano_, momento)) {
        case VerdettoCancello::Passa:
            // Settings that name no car (the factory ones) take the serial of
            // the car they were shown to be for, once it tells one after its
            // restart on the unbroken line: another serial is then another
            // car, whatever anyone answers.
            if (!matricolaInMano_ && momento == MomentoCancello::Ripristino && ora.collaudoLetto
                && ContinuitaCancello(prova_, silenzi))
                matricolaInMano_ = ora.matricola;
            prova_ = ProvaEcu{ora, silenzi};
            return true;
        case VerdettoCancello::Muta:
            fallimento(true);
            return false;
        case VerdettoCancello::AltroProdotto:
            // Seen on a line unbroken since the erase: it may have taken the
            // zones written meanwhile, as a switch box hides a swap.
            altraEcu(TestoPropri(momento == MomentoCancello::Flash && ContinuitaCancello(prova_, silenzi)
                                     ? TestoProprio::AggAltroProdottoZone
                                     : TestoProprio::AggAltroProdotto)
                         .arg(MatricolaLeggibile(ora.codice.toUpper()),
                              ora.matricola.isEmpty() ? TestoPropri(TestoProprio::AggNonLoDice)
                                                      : MatricolaLeggibile(ora.matricola)));
            return false;
        case VerdettoCancello::ProdottoTaciuto: {
            // Whoever it is, it cannot be flashed: the window stops here.
            const QString testo = TestoPropri(TestoProprio::AggProdottoTaciuto).arg(chi);
            ScriviLogRxTx(QStringLiteral("UPDATE "), testo);
            fermato(testo);
            return false;
        }
        case VerdettoCancello::FirmwareDiverso:
            if (ContinuitaCancello(prova_, silenzi)) {
                // The very ECU that was written: the update has failed.
                ScriviLogRxTx(QStringLiteral("UPDATE "), TestoPropri(TestoProprio::AggIdentitaDiversa));
                fallimento(true, TestoPropri(TestoProprio::AggIdentitaDiversa));
            } else {
                altraEcu(TestoPropri(TestoProprio::AggFirmwareDiverso).arg(chi));
            }
            return false;
        case VerdettoCancello::AltraEcu:
            // Its serial, or what it says of itself, is another ECU's: the
            // window names the serial, where its few lines have room. The
            // ECU just written that stored its test data otherwise is named
            // as that ECU.
            altraEcu(TestoPropri(matricolaTornata_ && ora.collaudoLetto && !ora.matricola.isEmpty()
                                         && ora.matricola == *matricolaTornata_
                                     ? TestoProprio::AggEcuAppenaScritta
                                     : toccata_ ? TestoProprio::AggAltraEcuDopo
                                                : TestoProprio::AggAltraEcu)
                         .arg(ora.matricola.isEmpty() ? TestoPropri(TestoProprio::AggNonLoDice)
                                                      : MatricolaLeggibile(ora.matricola)));
            return false;
        case VerdettoCancello::Chiedi:
            break;
        }
        if (++domande > MaxDomandeCancello || !domandaCancello(ora, momento)) {
            // Once anything was written in this window, "nothing was written"
            // would not be so.
            altraEcu(TestoPropri(toccata_ ? TestoProprio::AggNonConfermataDopo : TestoProprio::AggNonConfermata)
                         .arg(chi));
            return false;
        }
        // The answer holds only for the ECU that was on the line when it was
        // asked: no silence meanwhile (the watch's last read settled first),
        // and it still says the same.
        if (!linkPronto()) {
            fallimento(true);
            return false;
        }
        const RitrattoEcu dopo = RitraiEcu(comm_);
        mostraEcu(dopo);
        if (comm_.Silenzi == silenzi && dopo.modo != RitrattoEcu::Modo::Muta && !dopo.altraPorta
            && RitrattiConcordi(ora, dopo) && dopo.modo == ora.modo) {
            prova_ = ProvaEcu{dopo, comm_.Silenzi};
            // An answer is no proof: what a car that runs holds goes to its
            // own file before anything replaces it.
            if (dopo.modo == RitrattoEcu::Modo::Funzionante && !salvaCopieProprie())
                return false;
            if (continuita()) {
                if (momento == MomentoCancello::Ripristino)
                    siRipristino_.append(comm_.Silenzi);
                return true;
            }
            visto.reset(); // the line went silent while its settings were read: who is on it, again
            continue;
        }
        ScriviLogRxTx(QStringLiteral("UPDATE "), TestoPropri(TestoProprio::AggRispostaDecaduta));
        visto = dopo;
    }
}

void AggiornamentoFirmware::altraEcu(const QString& testo)
{
    // Nothing of the settings reaches this ECU, and the record of the ECU
    // they belong to stays: the program looks at the connected ECU afresh.
    altra_ = true;
    detto_ = true;
    prova_.reset();
    // The file of the car these settings are for first, then what each ECU
    // on the line during the write-back took and held.
    QString t = testo + testoRecordResta() + testoPassi(FinePassi::Interrotta);
    t += Crlf + Crlf + TestoPropri(TestoProprio::AggEscRiesamina);
    ScriviLogRxTx(QStringLiteral("UPDATE "), QString(t).replace(Crlf, QStringLiteral(" ")));
    PassoUpdate = 5;
    FirmwareVerificato = false;
    Stato.messaggio = t;
    Stato.nextVisibile = false;
    Stato.escVisibile = true;
    Stato.barraVisibile = false;
    Stato.attesaLunga = false;
    Stato.clessidra = false;
    aggiorna();
}
