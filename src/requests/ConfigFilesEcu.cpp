#include "requests/ConfigFilesEcu.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/EcuDelleScritture.h"
#include "core/Requests.h"
#include "core/ScrittureForse.h"
#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/TestiTradotti.h"
#include "util/NumeroSistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ScrittureConfigurazione UltimeScrittureConfigurazione;

namespace {

// Raises the reads that bring the current copies back to what the ECU holds.
void RileggiTutto(const ClsComm& comm)
{
    RichiestaLetturaBlk2 = true;
    RichiestaLetturaBlk3 = true;
    if (comm.FirmwareEcuVersNum() > 132)
        RichiestaLetturaBlk5 = true;
    RichiestaLetturaTabCorr = true;
}

// Writes a whole block from its current copy. The global to-write copy is
// not used, so pending edits stay for their own write.
template <class Blocco, class Codificatore>
bool ScriviBloccoIntero(ClsComm& comm, uint8_t comando, Blocco& corrente, Codificatore codifica)
{
    const auto c = codifica(corrente, corrente);
    if (!c)
        return false;
    corrente = c->Inviato;
    return InviaRichiesta(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, c->Dati));
}

} // namespace

EsitoCaricamento CaricaConfigurazione(const QString& percorso, ClsComm& comm)
{
    // Only a regular file is read: a folder, a FIFO or a file that cannot
    // be read is refused at once; there, but not to be read, it is said like
    // any other file that cannot be loaded.
    QFile file;
    ErroreFile errore;
    if (!ApriFileLettura(file, percorso, &errore)) {
        if (errore.mancante())
            return EsitoCaricamento::FileMancante;
        SegnalaFileDanneggiato(percorso, PercheFileNonLeggibile(percorso));
        return EsitoCaricamento::FileDanneggiato;
    }
    const QByteArray testo = LeggiConfigurazione(file);
    file.close();
    return CaricaConfigurazione(percorso, testo, comm);
}

EsitoCaricamento CaricaConfigurazione(const QString& percorso, const QByteArray& testo, ClsComm& comm)
{
    UltimeScrittureConfigurazione = {};
    ContenutoConfigurazione c;
    QString errore;
    if (!AnalizzaConfigurazione(testo, c, &errore, CilindriDefaultXar(percorso, comm))) {
        SegnalaFileDanneggiato(percorso, errore);
        return EsitoCaricamento::FileDanneggiato;
    }

    Blk2Salvato = Blk2;
    Blk3Salvato = Blk3;
    Blk5Salvato = Blk5;
    const BloccoParametri2 prima2 = Blk2;
    const BloccoParametri3 prima3 = Blk3;
    const BloccoParametri5 prima5 = Blk5;
    auto ripristina = [&](bool blocco2, bool blocco3, bool blocco5) {
        if (blocco2)
            Blk2 = prima2;
        if (blocco3) {
            Blk3 = prima3;
            K_gm = FattoreGiri();
        }
        if (blocco5)
            Blk5 = prima5;
    };

    bool decodificato = DecodificaBloccoFile(2, *c.b2);
    decodificato = decodificato && DecodificaBloccoFile(3, *c.b3);
    if (decodificato)
        AdattaDefaultXar(percorso, Blk3, comm);
    if (decodificato && c.b5)
        decodificato = DecodificaBloccoFile(5, *c.b5);
    if (!decodificato) {
        ripristina(true, true, true);
        SegnalaFileDanneggiato(percorso, TestoTradotto("A block does not decode."));
        return EsitoCaricamento::FileDanneggiato;
    }
    TabCorrezione = *c.cor;
    TabADT = *c.adt;

    // The fuel and mode fields are never taken from a file.
    Blk2.RichiestaAlim = prima2.RichiestaAlim;
    Blk2.StatoAlim = prima2.StatoAlim;
    Blk2.StatoEcu = prima2.StatoEcu;

    if (comm.ComState == ComFermo)
        return EsitoCaricamento::Offline;

    ScrittureConfigurazione& esito = UltimeScrittureConfigurazione;
    esito.ecu = EcuDeiValori;
    const bool blocco5 = comm.FirmwareEcuVersNum() > 132;
    const unsigned parti = ScritturaPendente::Blocco2 | ScritturaPendente::Blocco3
        | (blocco5 ? unsigned(ScritturaPendente::Blocco5) : 0u) | ScritturaPendente::Tabella;
    // What the ECU took, perhaps took and did not take, and why the rest did
    // not go.
    auto fallita = [&](unsigned parte) {
        const EsitoRichiesta e = UltimoEsitoRichiesta();
        if (parte == ScritturaPendente::Tabella) {
            const EsitoScritturaTabella& t = UltimaScritturaTabella();
            esito.partiTabella = t.prese;
            if (t.forse)
                esito.forse = parte;
            NotaScritturaTabella(t.ecu, t.tabella, t.prese, t.forse);
        } else if (e.esito == EsitoInvio::Forse) {
            esito.forse = parte;
        }
        const unsigned inParte = esito.partiTabella > 0 ? unsigned(ScritturaPendente::Tabella) : 0u;
        esito.nonScritte = parti & ~esito.scritte & ~esito.forse & ~inParte;
        esito.rifiutata = UltimaRichiestaRifiutata();
        RileggiTutto(comm);
        return EsitoCaricamento::ScritturaFallita;
    };
    if (!ScriviBloccoIntero(comm, CMD_WRT_MEM2, Blk2,
                            [](const auto& a, const auto& b) { return CodificaBlocco2(a, b); })) {
        ripristina(true, true, true);
        return fallita(ScritturaPendente::Blocco2);
    }
    esito.scritte |= ScritturaPendente::Blocco2;
    if (!ScriviBloccoIntero(comm, CMD_WRT_MEM3, Blk3,
                            [](const auto& a, const auto& b) { return CodificaBlocco3(a, b); })) {
        ripristina(false, true, true);
        return fallita(ScritturaPendente::Blocco3);
    }
    esito.scritte |= ScritturaPendente::Blocco3;
    if (blocco5) {
        if (!ScriviBloccoIntero(comm, CMD_WRT_MEM5, Blk5,
                                [](const auto& a, const auto& b) { return CodificaBlocco5(a, b); })) {
            ripristina(false, false, true);
            return fallita(ScritturaPendente::Blocco5);
        }
        esito.scritte |= ScritturaPendente::Blocco5;
    }
    // The file's table stays the table in use after a failed write: the load
    // stays queued and writes it again at its next try, like any other edit
    // the ECU has not taken yet. One cut short is the car's cut table.
    if (!EseguiScritturaTabella(comm))
        return fallita(ScritturaPendente::Tabella);
    TabellaIntera(UltimaScritturaTabella().ecu);
    esito.scritte |= ScritturaPendente::Tabella;
    return EsitoCaricamento::Riuscito;
}

bool CaricaFileConfigurazione(const QString& percorso, ClsComm& comm)
{
    return CaricaConfigurazione(percorso, comm) == EsitoCaricamento::Riuscito;
}

int CilindriDefaultXar(const QString& percorso, const ClsComm& comm)
{
    if (QDir::cleanPath(percorso) != QDir::cleanPath(PercorsoDefaultXar()))
        return 0;
    const long variante = HexToWord(StringaToHex(comm.MemoDataCollaudo).mid(26, 4));

    double sei = 0, otto = 0;
    if (!StringaSistemaToDouble(SL_6Cil.trimmed(), &sei))
        return 0;
    if (sei == double(variante))
        return 6;
    if (!StringaSistemaToDouble(SL_8Cil.trimmed(), &otto))
        return 0;
    return otto == double(variante) ? 8 : 4;
}

void AdattaDefaultXar(const QString& percorso, BloccoParametri3& blk, ClsComm& comm)
{
    const int cilindri = CilindriDefaultXar(percorso, comm);
    if (cilindri == 0 || cilindri == blk.Cilindri)
        return;
    blk.Cilindri = int16_t(cilindri);
    for (int i = 0; i < 8; ++i)
        blk.ModoInj[i] = i < cilindri ? 1 : 0;
    K_gm = FattoreGiri(blk.Bobine, blk.Cilindri);
    // The switch-over speed stays the same number of rpm: the block-3 encoder
    // turns it into the ECU's word with the new factor.
    if (blk.SwtchRpm == 65535)
        blk.SwtchRpm = 0;
}
