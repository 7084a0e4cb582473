/*
 * Takes, compares and gives back the ECU's own settings around a calibration.
 * CopieTaraturaCorrenti encodes the global blocks Blk2, Blk3 and Blk5 and TabCorrezioneEcu.
 * RipristinaCopieTaratura writes them to the ECU, reads them back into the same globals and checks
 * them with CopieNellEcu. ProvaRecordTaratura decides whether a kept record may be offered to the
 * ECU on the line. RestituisciRecordTaratura carries out the installer's Yes, and the record is
 * closed only after a restore that read back right.
 */
#include "mapmodel/CopieTaratura.h"

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QDateTime>

namespace {

// The bytes of block 2's data that hold its switches (rpm compensation,
// automatic map acquisition).
constexpr int PrimoInterruttoreBlk2 = 11;
// Bytes 11 and 12 of block 2's data; only these are compared and restored.
constexpr int InterruttoriBlk2 = 2;

// The block serves as both base and values. An encoding failure yields an empty array, which
// CopieTaraturaCorrenti turns into valide false.
QByteArray Blocco2(const BloccoParametri2& b)
{
    const auto c = CodificaBlocco2(b, b);
    return c ? c->Dati : QByteArray();
}
QByteArray Blocco3(const BloccoParametri3& b)
{
    const auto c = CodificaBlocco3(b, b);
    return c ? c->Dati : QByteArray();
}
QByteArray Blocco5(const BloccoParametri5& b)
{
    const auto c = CodificaBlocco5(b, b);
    return c ? c->Dati : QByteArray();
}

bool Scrivi(ClsComm& comm, quint8 comando, const QByteArray& dati)
{
    return InviaRichiesta(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, dati));
}

} // namespace

// With no link, the test data and identity stay empty.
CopieUpdate CopieTaraturaCorrenti(const ClsComm* comm)
{
    CopieUpdate c;
    c.blk2 = Blocco2(Blk2);
    c.blk3 = Blocco3(Blk3);
    c.blk5 = Blocco5(Blk5);
    c.tabella = TabellaInChunk(TabCorrezioneEcu);
    if (comm) {
        c.datiCollaudo = comm->MemoDataCollaudo;
        c.identita = comm->FirmwareEcu;
    }
    c.quando = QDateTime::currentDateTime();
    // Only the three blocks decide valide; the table's chunks are not checked here.
    c.valide = !c.blk2.isEmpty() && !c.blk3.isEmpty() && !c.blk5.isEmpty();
    return c;
}

QString EcuPerDomanda(const QString& matricola, const QString& identita)
{
    return matricola.isEmpty() ? TestoPropri(TestoProprio::TaraEcuSenzaMatricola).arg(identita.trimmed())
                               : MatricolaLeggibile(matricola);
}

// An empty serial matches every record.
QList<RecordInSospeso> RecordTaraturaPerEcu(const QString& matricola)
{
    QList<RecordInSospeso> l;
    for (const RecordInSospeso& r : RecordTaraturaTutti())
        if (matricola.isEmpty() || r.DiMatricola(matricola))
            l.append(r);
    return l;
}

// A file both named in anche and of this serial is closed once, since duplicates are removed
// first. The files that fail and their reasons are joined with "; " in the same order.
QString ChiudiRecordTaraturaSuperati(const QString& matricola, const QStringList& anche)
{
    QStringList percorsi = anche;
    for (const RecordInSospeso& r : RecordTaraturaTutti())
        if (r.DiMatricola(matricola))
            percorsi << r.percorso;
    percorsi.removeDuplicates();
    QStringList nonChiusi, perche;
    for (const QString& p : std::as_const(percorsi)) {
        QString errore;
        if (!ChiudiRecord(p, &errore)) {
            nonChiusi << DescriviFileCopie(p);
            perche << errore;
        }
    }
    return nonChiusi.isEmpty() ? QString()
                               : TestoPropri(TestoProprio::TaraRecordNonChiuso)
                                     .arg(nonChiusi.join(QStringLiteral("; ")), perche.join(QStringLiteral("; ")));
}

QString DomandaRipristinoTaratura(const RecordInSospeso& r, const QString& ecu)
{
    return TestoPropri(TestoProprio::TaraDomandaRipristino).arg(DataCopie(r.quando), ecu, NomeFileCopie(r.percorso));
}

// Block 2 is compared only on its two switch bytes; the rest of it holds state and counters that
// change on their own.
bool CopieNellEcu(const CopieUpdate& c, bool conBlocco5)
{
    return Blocco3(Blk3) == c.blk3 && (!conBlocco5 || Blocco5(Blk5) == c.blk5)
        && TabellaInChunk(TabCorrezioneEcu) == c.tabella
        && Blocco2(Blk2).mid(PrimoInterruttoreBlk2, InterruttoriBlk2)
               == c.blk2.mid(PrimoInterruttoreBlk2, InterruttoriBlk2);
}

bool RipristinaCopieTaratura(ClsComm& comm, const CopieUpdate& c)
{
    TabellaCorrezione tabella = TabCorrezione;
    // Nothing is written when the copies are invalid, block 2 is shorter than 13 bytes, or the
    // table chunks do not decode.
    if (!c.valide || c.blk2.size() < PrimoInterruttoreBlk2 + InterruttoriBlk2 || !TabellaDaChunk(c.tabella, tabella))
        return false;
    // For example, firmware 132 skips block 5 both in the write and in the read-back.
    const bool blocco5 = comm.FirmwareEcuVersNum() > 132;
    // Only into the ECU on the line as it began: nothing more after a silence.
    const uint32_t silenzi = comm.Silenzi;
    // The silence count must stay equal to its value at the start. It is checked after each step,
    // so no write follows a silence.
    const auto stessaLinea = [&] { return comm.Silenzi == silenzi; };
    // Block 2 is read first because its later write is encoded against Blk2, which must hold the
    // ECU's current counters.
    if (!InviaRichiestaLettura(comm, 2) || !stessaLinea() || !Scrivi(comm, CMD_WRT_MEM3, c.blk3)
        || (blocco5 && (!stessaLinea() || !Scrivi(comm, CMD_WRT_MEM5, c.blk5))) || !stessaLinea())
        return false;
    // The saved table owns the ECU's table until it is read back: the line's
    // rendering does not follow it.
    // A table that did not read back as saved is said by the result; the
    // ECU still gets its switches and RUN.
    RitardoScritturaTabCorr = 0;
    const bool tabellaRiavuta = RestituisciTabellaCorrezione(comm, tabella);
    if (!stessaLinea())
        return false;
    // The working table is made equal to what the ECU now holds.
    TabCorrezione = TabCorrezioneEcu;
    // Block 2: its switches as they were, petrol; the counters keep the
    // ECU's time.
    BloccoParametri2 w2 = DaScrivereVuoto2();
    w2.RichiestaAlim = 0;
    w2.AbilCompRpm = quint8(c.blk2[PrimoInterruttoreBlk2]);
    w2.AbilAcqVacum = quint8(c.blk2[PrimoInterruttoreBlk2 + 1]);
    const auto c2 = CodificaBlocco2(Blk2, w2);
    if (!c2 || !Scrivi(comm, CMD_WRT_MEM2, c2->Dati) || !stessaLinea())
        return false;
    bool run = false;
    // Up to four reads of block 2. Each one that does not show state 0 sends a state change and
    // waits 250 ms. After the fourth miss, run stays false and the function fails.
    for (int i = 0; i < 4 && !run; ++i) {
        if (!InviaRichiestaLettura(comm, 2))
            return false;
        run = Blk2.StatoEcu == 0;
        if (!run) {
            InviaCambioStatoEcu(comm); // RUN, from SLAVE
            AttesaMicrosecondi(250000.0);
        }
    }
    // These reads refresh Blk3, Blk5 and TabCorrezioneEcu, which CopieNellEcu then compares with
    // the copies.
    if (!run || !InviaRichiestaLettura(comm, 3) || (blocco5 && !InviaRichiestaLettura(comm, 5))
        || !LeggiTabellaCorrezione(comm))
        return false;
    // A table that did not read back still lets the switches and RUN be written, but the result is
    // then false.
    return tabellaRiavuta && CopieNellEcu(c, blocco5);
}

// The ECU is judged from the test data read on this connection and is taken as running its
// firmware, so no request is sent. Chiedi is accepted because the installer's answer decides
// later.
std::optional<ProvaEcu> ProvaRecordTaratura(const ClsComm& comm, const RecordInSospeso& r)
{
    RitrattoEcu ora;
    ora.modo = RitrattoEcu::Modo::Funzionante;
    ora.collaudoLetto = !comm.MemoDataCollaudo.isEmpty();
    ora.matricola = MatricolaCollaudo(comm.MemoDataCollaudo);
    const VerdettoCancello verdetto =
        DecidiCancello(ora, comm.Silenzi, std::nullopt, MatricolaCopie(r.copie), MomentoCancello::Taratura);
    if (verdetto != VerdettoCancello::Passa && verdetto != VerdettoCancello::Chiedi)
        return std::nullopt;
    return ProvaEcu{ora, comm.Silenzi};
}

// Empty until the calibration sets it.
std::function<void(const QByteArray&, const QString&)> ConnessioneConclusaTaratura;

QString RipristinoTaraturaRifiutato(const RecordInSospeso& r)
{
    const QString testo = TestoPropri(TestoProprio::TaraRipristinoRifiutato).arg(DescriviFileCopie(r.percorso));
    ScriviLogRxTx(QStringLiteral("Calibration "), testo);
    return testo;
}

bool RestituisciRecordTaratura(ClsComm& comm, const RecordInSospeso& r, const ProvaEcu& prova, QString* esito)
{
    const QString file = DescriviFileCopie(r.percorso);
    QString testo;
    bool riavuto = false;
    // Nothing is written when the wait for the link fails or the line broke since prova was taken.
    if (!AttendiRichiestaPropria(comm) || !LineaContinua(prova, comm.Silenzi, comm.ComState, comm.EcuState)) {
        testo = TestoPropri(TestoProprio::TaraRipristinoNonScritto).arg(file);
    } else if (!RipristinaCopieTaratura(comm, r.copie)) {
        testo = TestoPropri(TestoProprio::TaraRipristinoMancato).arg(file);
    } else {
        riavuto = true;
        QString errore;
        testo = ChiudiRecord(r.percorso, &errore)
                    ? TestoPropri(TestoProprio::TaraRipristinoRiuscito).arg(file)
                    : TestoPropri(TestoProprio::TaraRecordNonChiuso).arg(file, errore);
    }
    // Line breaks are replaced by spaces so the log entry stays on one line. The box uses the
    // warning icon unless the settings were given back.
    ScriviLogRxTx(QStringLiteral("Calibration "), QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    MostraMessaggio(testo, TitoloApplicazione, riavuto ? MsgIcon::Information : MsgIcon::Warning);
    if (esito)
        *esito = testo;
    return riavuto;
}
