// The calibration's stop: the blocks, the table and the model line saved at
// the start given back to the car the run holds, petrol, then RUN; and what
// the page says when the link cannot carry it.

#include "core/Codecs.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/TrafficLog.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/TaraturaInterno.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"

using namespace TaraturaInterno;

void LogicaTaratura::RipristinaLinea()
{
    for (int i = 0; i <= 190; ++i)
        TabCorrezioneEcu[size_t(i)] = TabCorrezioneSalvata[size_t(i)];
    LineaMod = LineaModSalvata;
    LimitaOffsetMod(LineaMod);
    VincolaPuntiMod(LineaMod);
    vista_.PlottaMatricePuntiMod(false);
    vista_.AggiornaStatoPuntoMod();
    vista_.PlottaLineaRifMod();
    // The table is the saved copy's to give back, not the line's to render:
    // a write of the run's line still armed is dropped.
    TabCorrezione = TabCorrezioneEcu;
    RitardoScritturaTabCorr = 0;
}

// The stop could not be carried by the link: the model goes back here, the
// page returns to idle and names what the ECU did not get back.
void LogicaTaratura::AbbandonaFine(TestoProprio mancanti)
{
    RipristinaLinea();
    ScriviLogRxTx(QStringLiteral("Calibration "), QStringLiteral("stop not completed: ") + TestoPropri(mancanti));
    LasciataSenzaRisposta();
    TestoNonRipristinato = TestoPropri(TestoProprio::TaraNonRipristinati).arg(TestoPropri(mancanti));
    if (!record_.isEmpty())
        TestoNonRipristinato += Crlf + TestoPropri(TestoProprio::TaraLasciata).arg(DescriviFileCopie(record_));
    TaraAvviata = false;
    EcuTenutaInSlave = false;
    fallimentiFine_ = 0;
    StatoTaratura = TaraStatoInattivo;
    Messaggio(TestoNonRipristinato);
}

void LogicaTaratura::TaraFine()
{
    Pulsanti(false, true);
    Messaggio(MsgTara15);
    if (TaraAvviata) {
        const bool blocco5 = ObjComm && ObjComm->FirmwareEcuVersNum() > 132;
        const TestoProprio mancanti = blocco5 ? TestoProprio::TaraMancanti352 : TestoProprio::TaraMancanti32;
        if (LinkFermo()) {
            AbbandonaFine(mancanti);
            return;
        }
        auto fallita = [&](TestoProprio cosa) {
            if (!TaraAvviata)
                return; // ended for another car: nothing of it is said as not restored
            if (++fallimentiFine_ >= MaxTentativiFine || LinkFermo())
                AbbandonaFine(cosa);
        };
        if (Blk2.StatoEcu != 1) {
            CambiaStatoEcu();
            if (!TaraAvviata)
                return; // another car: the run has ended without it
            AttesaMicrosecondi(250000.0);
        }
        const bool inSlave = LeggiBlocco2FinoA(1);
        if (!TaraAvviata || ObjComm->RispostaMancata || !ScritturaPermessa()) {
            // The ECU does not answer: nothing of the stop can reach it now.
            fallita(mancanti);
            return;
        }
        if (inSlave)
            statoAuto_ = StatoAuto::InSlave;

        // Block 3 as it was at the start; an unchanged cylinder count is not
        // sent, so the write does not start a fresh read of everything.
        BloccoParametri3 w3 = Blk3Taratura;
        if (w3.Cilindri == Blk3.Cilindri)
            w3.Cilindri = NessunaModificaInteger;
        const auto c3 = CodificaBlocco3(Blk3, w3);
        if (!c3 || !ScriviNellaEcu(CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_WRT_MEM3, c3->Dati))) {
            fallita(mancanti);
            return;
        }
        Blk3 = c3->Inviato;

        if (blocco5) {
            const auto c5 = CodificaBlocco5(Blk5, Blk5Taratura);
            if (!c5
                || !ScriviNellaEcu(CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_WRT_MEM5, c5->Dati))) {
                fallita(TestoProprio::TaraMancanti52);
                return;
            }
            Blk5 = c5->Inviato;
        }

        RipristinaLinea();
        // The table saved at the start, as the ECU held it, from the copies
        // on disk (not from the table the line is rendered into), and read
        // back. The page then shows the table as the ECU holds it; one that
        // differs from the copies is said once the ECU is in RUN.
        TabellaCorrezione salvata{};
        const uint32_t silenzi = ObjComm->Silenzi;
        if (tabellaAuto_ != TabellaAuto::Restituita)
            tabellaAuto_ = TabellaAuto::InRestituzione;
        const bool tabella = TabellaDaChunk(copie_.tabella, salvata) && RestituisciTabella(salvata);
        if (!TaraAvviata)
            return; // another car: the line the run replaced stays unwritten
        if (tabella)
            tabellaAuto_ = TabellaAuto::Restituita;
        if (!tabella && ObjComm && ObjComm->Silenzi != silenzi) {
            // The line broke under the table: part of it may be the run's
            // still. The stop runs again from its start, as after a block.
            fallita(mancanti);
            return;
        }
        TabCorrezione = TabCorrezioneEcu;
        RitardoScritturaTabCorr = 0;

        // Block 2 as at the start, on petrol. The work-time counters carry
        // their "no change" marker: the ECU's counters keep the run's time.
        BloccoParametri2 w2 = Blk2Taratura;
        w2.MinutiLavoro1 = NessunaModificaContatore;
        w2.MinutiLavoro2 = NessunaModificaContatore;
        w2.RichiestaAlim = AlimBenzina;
        const auto c2 = CodificaBlocco2(Blk2, w2);
        if (!c2 || !ScriviNellaEcu(CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_WRT_MEM2, c2->Dati))) {
            fallita(TestoProprio::TaraMancanti2);
            return;
        }
        Blk2.RichiestaAlim = c2->Inviato.RichiestaAlim;
        Blk2.AbilCompRpm = c2->Inviato.AbilCompRpm;
        Blk2.AbilAcqVacum = c2->Inviato.AbilAcqVacum;

        if (Blk2.StatoEcu != 0) {
            CambiaStatoEcu();
            AttesaMicrosecondi(250000.0);
        }
        if (LeggiBlocco2FinoA(0) && TaraAvviata) {
            if (ObjComm && cancello_.Continua(*ObjComm))
                statoAuto_ = StatoAuto::InRun;
            EcuTenutaInSlave = false;
            ChiudiRecordSeRiavuto(blocco5, tabella);
        }
        TaraAvviata = false;
        fallimentiFine_ = 0;
    }
    StatoTaratura = TaraStatoInattivo;
    AggiornaBarraPasso();
}
