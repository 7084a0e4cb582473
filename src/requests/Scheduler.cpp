#include "requests/Scheduler.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScrittureForse.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "requests/CorrectionTableEcu.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/TestiTradotti.h"

#include <QRegularExpression>

namespace {

FunzioneInvio funzioneInvio;
EsitoRichiesta ultimoEsito;
FunzioneTabella funzioneLetturaTabella;
FunzioneTabella funzioneScritturaTabella;

bool InviaComando(ClsComm& comm, uint8_t comando, const QByteArray& dati = {})
{
    const QByteArray frame = CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, dati);
    if (frame.isEmpty())
        return false;
    return InviaRichiesta(comm, frame);
}

bool InviaFisso(ClsComm& comm, const char* hex)
{
    return InviaRichiesta(comm, HexToStringa(QString::fromLatin1(hex)));
}

enum class EsitoScrittura { Riuscita, Fallita, NonCodificabile, Rinunciata };

// The refused tries in a row of one write or clear, and what the last one
// carried.
struct ConteggioRifiuti {
    int volte = 0;
    QByteArray dati;
};
ConteggioRifiuti rifiutiBlocco2, rifiutiBlocco3, rifiutiBlocco5, rifiutiCancBnz, rifiutiCancGas, rifiutiTabella;
QMap<int, QStringList> campiRinunciati;

// Counts one try: true when the same write has now been refused
// RifiutiMassimi times in a row (the count starts again).
bool ContaRifiuto(ConteggioRifiuti& r, bool rifiutata, const QByteArray& dati = {})
{
    if (!rifiutata) {
        r = {};
        return false;
    }
    if (dati != r.dati)
        r = {0, dati};
    if (++r.volte < RifiutiMassimi)
        return false;
    r = {};
    return true;
}

unsigned BitBlocco(int id)
{
    return id == 3 ? ScritturaPendente::Blocco3 : id == 5 ? ScritturaPendente::Blocco5 : ScritturaPendente::Blocco2;
}

// Sends one request of the scheduler's own: a refusal keeps the link on its
// port. True when answered; *rifiutata tells a refusal from other failures.
bool InviaContandoRifiuti(ClsComm& comm, const QByteArray& frame, bool* rifiutata)
{
    const uint64_t prima = RichiesteRifiutate();
    RifiutoSenzaChiusura rifiuto(comm);
    const bool ok = InviaRichiesta(comm, frame);
    *rifiutata = !ok && RichiesteRifiutate() != prima;
    return ok;
}

// Merges, sends, and on acknowledgement clears the to-write fields that went
// out. With rifiuti (the scheduler's own write) the same write refused
// RifiutiMassimi times in a row is given up: the fields it carried are
// cleared as if it had been acknowledged, and named.
template <class Blocco, class Codificatore>
EsitoScrittura ScriviBlocco(ClsComm& comm, int id, uint8_t comando, Blocco& corrente, Blocco& daScrivere,
                            Codificatore codifica, ConteggioRifiuti* rifiuti)
{
    const auto c = codifica(corrente, daScrivere);
    if (!c)
        return EsitoScrittura::NonCodificabile;
    const QByteArray frame = CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, c->Dati);
    if (frame.isEmpty())
        return EsitoScrittura::NonCodificabile;
    corrente = c->Inviato; // the display shows what is being written
    BloccoInviatoAllaEcu(id, c->Dati);
    const QStringList inviati = CampiDaScrivere(daScrivere);
    // Sent and not answered: perhaps taken, by the car it went to.
    const auto forse = [&] {
        const EsitoRichiesta e = UltimoEsitoRichiesta();
        if (e.esito == EsitoInvio::Forse)
            NotaScritturaForse(BitBlocco(id), e.ecu, inviati);
        return EsitoScrittura::Fallita;
    };
    if (!rifiuti) {
        if (!InviaRichiesta(comm, frame))
            return forse();
    } else {
        bool rifiutata = false;
        const bool ok = InviaContandoRifiuti(comm, frame, &rifiutata);
        if (ok) {
            *rifiuti = {};
        } else if (!ContaRifiuto(*rifiuti, rifiutata, c->Dati)) {
            return forse();
        } else {
            const QStringList prima = CampiDaScrivere(daScrivere);
            AzzeraCampiInviati(daScrivere, c->Inviato);
            const QStringList dopo = CampiDaScrivere(daScrivere);
            QStringList& campi = campiRinunciati[id];
            for (const QString& f : prima)
                if (!dopo.contains(f) && !campi.contains(f))
                    campi << f;
            RichiesteRinunciate |= BitBlocco(id);
            ScritturaRisposta(BitBlocco(id));
            return EsitoScrittura::Rinunciata;
        }
    }
    AzzeraCampiInviati(daScrivere, c->Inviato);
    ScritturaRisposta(BitBlocco(id));
    return EsitoScrittura::Riuscita;
}

EsitoScrittura ScriviBloccoId(ClsComm& comm, uint8_t id, bool contaRifiuti = false)
{
    switch (id) {
    case 2:
        return ScriviBlocco(comm, 2, CMD_WRT_MEM2, Blk2, Blk2DaScrivere,
                            [](const auto& a, const auto& b) { return CodificaBlocco2(a, b); },
                            contaRifiuti ? &rifiutiBlocco2 : nullptr);
    case 3:
        return ScriviBlocco(comm, 3, CMD_WRT_MEM3, Blk3, Blk3DaScrivere,
                            [](const auto& a, const auto& b) { return CodificaBlocco3(a, b); },
                            contaRifiuti ? &rifiutiBlocco3 : nullptr);
    case 5:
        return ScriviBlocco(comm, 5, CMD_WRT_MEM5, Blk5, Blk5DaScrivere,
                            [](const auto& a, const auto& b) { return CodificaBlocco5(a, b); },
                            contaRifiuti ? &rifiutiBlocco5 : nullptr);
    default:
        return EsitoScrittura::NonCodificabile;
    }
}

// One row of the block writes: served only while the block's read flag is
// clear; the read flag is raised again after the attempt. A to-write copy
// that cannot be encoded sends nothing: the request is dropped (it would
// otherwise hold up every request below it) and the edits stay pending. A
// write given up after its refusals is dropped too; the read that follows
// puts what the ECU holds on the pages.
void ServiScrittura(ClsComm& comm, uint8_t id, bool& scrittura, bool& lettura)
{
    switch (ScriviBloccoId(comm, id, true)) {
    case EsitoScrittura::Riuscita:
    case EsitoScrittura::Rinunciata:
        scrittura = false;
        lettura = true;
        break;
    case EsitoScrittura::Fallita:
        lettura = true;
        break;
    case EsitoScrittura::NonCodificabile:
        scrittura = false;
        break;
    }
}

// A clear of one fuel's samples; given up after its refusals, when the
// samples the ECU keeps are read back for the page.
void ServiCancellazione(ClsComm& comm, uint8_t comando, bool& cancellazione, bool& lettura,
                        ConteggioRifiuti& rifiuti, unsigned bit)
{
    bool rifiutata = false;
    const QByteArray frame = CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, QByteArray());
    if (!frame.isEmpty() && InviaContandoRifiuti(comm, frame, &rifiutata)) {
        cancellazione = false;
        rifiuti = {};
        if (!RichiestaCancPuntiBnz && !RichiestaCancPuntiGas)
            ScritturaRisposta(ScritturaPendente::CancPunti);
        return;
    }
    if (const EsitoRichiesta e = UltimoEsitoRichiesta(); !frame.isEmpty() && e.esito == EsitoInvio::Forse)
        NotaScritturaForse(ScritturaPendente::CancPunti, e.ecu);
    if (!ContaRifiuto(rifiuti, rifiutata))
        return;
    cancellazione = false;
    lettura = true;
    RichiesteRinunciate |= bit;
    if (!RichiestaCancPuntiBnz && !RichiestaCancPuntiGas)
        ScritturaRisposta(ScritturaPendente::CancPunti);
}

bool StatoEcuCommutabile() { return Blk2.StatoEcu == 0 || Blk2.StatoEcu == 1; }

// The fuel procedure put the ECU in SLAVE itself and could not finish: try to
// put it back in RUN, and tell the user how it ended.
void RipristinaRun(ClsComm& comm)
{
    bool ok = false;
    for (int tentativo = 0; tentativo < 3 && !ok; ++tentativo) {
        if (tentativo > 0)
            AttesaMicrosecondi(1000000.0);
        ok = InviaFisso(comm, MsgSetEcuRun);
    }
    if (ok) {
        MostraMessaggio(TestoTradotto("The fuel change did not complete.\r\n"
                                      "The ECU has been switched back to RUN mode."),
                        TitoloApplicazione, MsgIcon::Warning);
    } else {
        MostraMessaggio(TestoTradotto("The fuel change did not complete and the ECU could not be "
                                      "switched back to RUN mode.\r\n"
                                      "Check the connection: the ECU is still in SLAVE mode."),
                        TitoloApplicazione, MsgIcon::Critical);
    }
}

// Clears a to-write fuel request that a procedure set itself when its write
// did not go out, so that it does not travel later with an unrelated write.
void RitiraRichiestaAlim(uint8_t impostata)
{
    if (impostata != NessunaModificaByte && Blk2DaScrivere.RichiestaAlim == impostata)
        Blk2DaScrivere.RichiestaAlim = NessunaModificaByte;
}

} // namespace

unsigned RichiesteRinunciate = 0;

unsigned PrendiRichiesteRinunciate()
{
    const unsigned m = RichiesteRinunciate;
    RichiesteRinunciate = 0;
    return m;
}

QMap<int, QStringList> PrendiCampiRinunciati()
{
    QMap<int, QStringList> c;
    c.swap(campiRinunciati);
    return c;
}

bool RifiutoScritturaTabella(bool riuscita, bool rifiutata, const QByteArray& tabella)
{
    if (!ContaRifiuto(rifiutiTabella, !riuscita && rifiutata, tabella))
        return false;
    RichiesteRinunciate |= ScritturaPendente::Tabella;
    return true;
}

void ImpostaFunzioneInvio(FunzioneInvio f) { funzioneInvio = std::move(f); }
void ImpostaFunzioneLetturaTabella(FunzioneTabella f) { funzioneLetturaTabella = std::move(f); }
void ImpostaFunzioneScritturaTabella(FunzioneTabella f) { funzioneScritturaTabella = std::move(f); }

bool EseguiLetturaTabella(ClsComm& comm)
{
    return funzioneLetturaTabella ? funzioneLetturaTabella(comm) : LeggiTabellaCorrezione(comm);
}

bool EseguiScritturaTabella(ClsComm& comm)
{
    if (!funzioneScritturaTabella)
        return ScriviTabellaCorrezione(comm);
    const bool ok = funzioneScritturaTabella(comm);
    ImpostaUltimaScritturaTabella({EcuDeiValori, TabCorrezione, ok ? NumVociTabCorr / NumVociBloccoTabCorr : 0, false});
    return ok;
}

bool InviaRichiesta(ClsComm& comm, const QByteArray& frame)
{
    if (frame.isEmpty()) {
        ultimoEsito = {EsitoInvio::NonInviata, EcuDeiValori};
        return false;
    }
    if (funzioneInvio) {
        const bool ok = funzioneInvio(comm, frame);
        ultimoEsito = {ok ? EsitoInvio::Risposta : EsitoInvio::NonInviata, EcuDeiValori};
        return ok;
    }
    const bool ok = InviaAttendi(comm, frame);
    ultimoEsito = UltimoEsitoInvio();
    return ok;
}

EsitoRichiesta UltimoEsitoRichiesta() { return ultimoEsito; }

bool InviaRichiestaLettura(ClsComm& comm, uint8_t id)
{
    switch (id) {
    case 1: return InviaComando(comm, CMD_READ_MEM1);
    case 2: return InviaComando(comm, CMD_READ_MEM2);
    case 3: return InviaComando(comm, CMD_READ_MEM3);
    case 5: return InviaComando(comm, CMD_READ_MEM5);
    case 6: return InviaComando(comm, CMD_READ_DCOL_FL);
    default: return false;
    }
}

bool InviaRichiestaScrittura(ClsComm& comm, uint8_t id)
{
    return ScriviBloccoId(comm, id) == EsitoScrittura::Riuscita;
}

bool InviaCambioStatoEcu(ClsComm& comm)
{
    if (Blk2.StatoEcu == 0)
        return InviaFisso(comm, MsgSetEcuSlave);
    if (Blk2.StatoEcu == 1)
        return InviaFisso(comm, MsgSetEcuRun);
    return false;
}

bool InviaSalvaFlash(ClsComm& comm)
{
    comm.AttesaGlobale_usec = comm.AttesaGlobale_usec * comm.MolAttesaGlobale;
    const bool ok = InviaFisso(comm, MsgSaveFlash);
    comm.AttesaGlobale_usec_Default();
    return ok;
}

bool RichiediPuntiBnz(ClsComm& comm)
{
    InviaComando(comm, CMD_READ_SMPL_BNZ);
    return InviaComando(comm, CMD_READ_SMPL_BNZ1);
}

bool RichiediPuntiGas(ClsComm& comm)
{
    InviaComando(comm, CMD_READ_SMPL_GAS);
    return InviaComando(comm, CMD_READ_SMPL_GAS1);
}

bool CancellaPuntiBnz(ClsComm& comm) { return InviaComando(comm, CMD_CANC_SMPL_BNZ); }
bool CancellaPuntiGas(ClsComm& comm) { return InviaComando(comm, CMD_CANC_SMPL_GAS); }

void GestioneRichiesteEcu(ClsComm& comm)
{
    // Nothing goes to an ECU that has not been weighed against the car the
    // writes waiting here were made for (core/EcuDelleScritture.h).
    if (comm.ComState != ComPronto || !FirmwareVerificato || EcuDaDecidere)
        return;

    // A block's write waits for its read, and an edit from before a new
    // connection for the end of its first reads (core/BlocchiEcuConosciuti.h).
    if (RichiestaScritturaBlk3 && !RichiestaLetturaBlk3 && !Blk3Conosciuto.InAttesa()) {
        ServiScrittura(comm, 3, RichiestaScritturaBlk3, RichiestaLetturaBlk3);
    } else if (RichiestaScritturaBlk5 && !RichiestaLetturaBlk5 && !Blk5Conosciuto.InAttesa()) {
        ServiScrittura(comm, 5, RichiestaScritturaBlk5, RichiestaLetturaBlk5);
    } else if (RichiestaScritturaBlk2 && !RichiestaLetturaBlk2 && !Blk2Conosciuto.InAttesa()) {
        ServiScrittura(comm, 2, RichiestaScritturaBlk2, RichiestaLetturaBlk2);
    } else if (RichiestaCambioStatoEcu && StatoEcuCommutabile()) {
        // With the ECU in neither RUN nor SLAVE the request waits, and the
        // reads below go on, so that block 2 can report a state it can leave.
        // The car that this request put into SLAVE is ours to give back
        // (core/EcuDelleScritture.h): once asked, it may have taken it even
        // when its answer does not come.
        const bool slave = Blk2.StatoEcu == 0;
        RichiestaCambioStatoEcu = !InviaCambioStatoEcu(comm);
        const bool questa = SlaveDallExpert.tenuto && SlaveDallExpert.ecu == EcuDeiValori;
        if (slave && !RichiestaCambioStatoEcu)
            SlaveDallExpert = {true, EcuDeiValori, false};
        else if (slave && !questa)
            SlaveDallExpert = {true, EcuDeiValori, true};
        else if (!slave && questa && !RichiestaCambioStatoEcu)
            SlaveDallExpert = {};
        else if (!slave && questa)
            SlaveDallExpert.forse = true;
    } else if (RichiestaLetturaTabCorr) {
        RichiestaLetturaTabCorr = !EseguiLetturaTabella(comm);
    } else if (RichiestaLetturaBlk3) {
        RichiestaLetturaBlk3 = !InviaRichiestaLettura(comm, 3);
    } else if (RichiestaLetturaDatiCollaudo) {
        RichiestaLetturaDatiCollaudo = !InviaRichiestaLettura(comm, 6);
    } else if (RichiestaLetturaBlk5) {
        RichiestaLetturaBlk5 = !InviaRichiestaLettura(comm, 5);
    } else if (RichiestaLetturaBlk2) {
        RichiestaLetturaBlk2 = !InviaRichiestaLettura(comm, 2);
    } else if (RichiestaLetturaBlk1) {
        RichiestaLetturaBlk1 = !InviaRichiestaLettura(comm, 1);
    } else if (RichiestaPuntiBnz) {
        RichiestaPuntiBnz = !RichiediPuntiBnz(comm);
    } else if (RichiestaPuntiGas) {
        RichiestaPuntiGas = !RichiediPuntiGas(comm);
    } else if (RichiestaCancPuntiBnz) {
        ServiCancellazione(comm, CMD_CANC_SMPL_BNZ, RichiestaCancPuntiBnz, RichiestaPuntiBnz, rifiutiCancBnz,
                           RichiestaRifiutata::CancPuntiBnz);
    } else if (RichiestaCancPuntiGas) {
        ServiCancellazione(comm, CMD_CANC_SMPL_GAS, RichiestaCancPuntiGas, RichiestaPuntiGas, rifiutiCancGas,
                           RichiestaRifiutata::CancPuntiGas);
    }
}

void ProceduraBlocco2()
{
    if (ObjComm == nullptr)
        return;
    ClsComm& comm = *ObjComm;
    bool slaveNostro = false;
    uint8_t impostata = NessunaModificaByte;
    auto fallisci = [&] {
        StatoProceduraBlocco2 = 0;
        RitiraRichiestaAlim(impostata);
        if (slaveNostro)
            RipristinaRun(comm);
    };

    if (Blk2.StatoEcu == 0) {
        if (!InviaCambioStatoEcu(comm))
            return fallisci();
        slaveNostro = true;
        if (!InviaRichiestaLettura(comm, 2))
            return fallisci();
        StatoProceduraBlocco2 = 2;
    } else {
        StatoProceduraBlocco2 = 3;
    }

    int letture = 0;
    if (Blk2.RichiestaAlim == 0) {
        impostata = 3;
        letture = 20;
    } else if (Blk2.RichiestaAlim == 3) {
        impostata = 0;
    }
    if (impostata != NessunaModificaByte)
        Blk2DaScrivere.RichiestaAlim = impostata;
    if (!InviaRichiestaScrittura(comm, 2))
        return fallisci();
    impostata = NessunaModificaByte; // it went out

    if (StatoProceduraBlocco2 == 2) {
        while (letture > 0) {
            AttesaMicrosecondi(250000.0);
            if (!InviaRichiestaLettura(comm, 2))
                return fallisci();
            --letture;
            if (Blk2.StatoAlim == 3)
                break;
        }
        if (!InviaFisso(comm, MsgSetEcuRun))
            return fallisci();
        slaveNostro = false;
    }

    InviaRichiestaLettura(comm, 2);
    StatoProceduraBlocco2 = 0;
}

void ScriviELeggiBlocco2()
{
    if (ObjComm != nullptr) {
        ClsComm& comm = *ObjComm;
        const uint8_t r = Blk2.RichiestaAlim;
        uint8_t impostata = NessunaModificaByte;
        if (r == 0)
            impostata = 3;
        else if (r == 3)
            impostata = 0;
        if (impostata != NessunaModificaByte)
            Blk2DaScrivere.RichiestaAlim = impostata;

        if (InviaRichiestaScrittura(comm, 2)) {
            if (r == 0) {
                for (int i = 0; i < 20; ++i) {
                    AttesaMicrosecondi(500000.0);
                    if (!InviaRichiestaLettura(comm, 2) || Blk2.RichiestaAlim == 3)
                        break;
                }
            }
        } else {
            RitiraRichiestaAlim(impostata);
        }
    }
    RichiestaCommutazione = 0;
}

uint8_t ConfrontaDataFirmware()
{
    static const QRegularExpression dodiciCifre(QStringLiteral("^[0-9]{12}$"));
    const QString rif = Control_petrol_firmware;
    if (!dodiciCifre.match(rif).hasMatch() || ObjComm == nullptr)
        return 0;
    const int versione = rif.mid(0, 4).toInt();
    const int giorno = rif.mid(4, 2).toInt();
    const int mese = rif.mid(6, 2).toInt();
    const int anno = rif.mid(8, 4).toInt();

    const ClsComm& comm = *ObjComm;
    const int v = comm.FirmwareEcuVersNum();
    const int a = comm.FirmwareEcuYearNum();
    const int m = comm.FirmwareEcuMonthNum();
    const int g = comm.FirmwareEcuDayNum();

    if (v > versione || a > anno)
        return 1;
    if (a == anno && m > mese)
        return 1;
    if (a == anno && m == mese && g >= giorno)
        return 1;
    return 0;
}
