// The firmware update's flash: the file checked for writing, the switch to
// programming mode, the erase, the zones, the write end and the zones read
// back.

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

QString Zona(long li) { return QStringLiteral("%1").arg(li, 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace

QByteArray FrameZonaFlash(const ClsComm& comm, long li)
{
    QByteArray f;
    f.reserve(137);
    f.append(char(0x41));
    f.append(char(0x02));
    f.append(char(0x87));
    f.append(char(CMD_WRT_FLASH_ZONE));
    f.append(char(0x00));
    f.append(char((li >> 16) & 0xFF));
    f.append(char((li >> 8) & 0xFF));
    f.append(char(li & 0xFF));
    const long base = li - comm.BFlash(0, 0);
    for (long i = 0; i < ByteZonaFlash; ++i) {
        const long k = base + i;
        f.append(char(k >= 0 && k <= comm.TableFlashUBound() ? comm.TableFlash(k) : 0xFF));
    }
    f.append(char(CalcCheckSum(f)));
    return f;
}

QList<long> ZoneFlash(const ClsComm& comm)
{
    QList<long> zone;
    for (long offset = 0; offset <= comm.LargFlash; offset += ByteZonaFlash)
        zone.append(comm.BFlash(0, 0) + offset);
    return zone;
}

QString VerificaFirmwarePerScrittura(ClsComm& comm, bool* senzaS2)
{
    if (senzaS2)
        *senzaS2 = false;
    QList<RangeFlash> ranges;
    ErroreFile errore;
    if (!LeggiRangeFlash(PercorsoRoot(QStringLiteral("BIN/Flash.ini")), ranges, &errore))
        return TestoTradotto("The flash ranges (BIN/Flash.ini) cannot be read: %1").arg(errore.Motivo());
    const qint64 base = ranges.first().inizio;
    for (const RangeFlash& r : ranges)
        if ((r.inizio - base) % ByteZonaFlash != 0 || (r.fine + 1 - base) % ByteZonaFlash != 0)
            return TestoTradotto("The flash range %1-%2 does not start and end on a zone of %3 bytes.")
                .arg(r.inizio, 6, 16, QLatin1Char('0'))
                .arg(r.fine, 6, 16, QLatin1Char('0'))
                .arg(ByteZonaFlash)
                .toUpper();
    FileFirmware f;
    const QString percorso = PercorsoFirmware();
    switch (AnalizzaFileFirmware(percorso, ranges, comm.AdrFrmwarEcu, f)) {
    case EsitoFirmware::Mancante:
        return TestoTradotto("The firmware file is missing.");
    case EsitoFirmware::Danneggiato:
        return TestoFirmwareDanneggiato(percorso, f);
    case EsitoFirmware::Valido:
        break;
    }
    if (f.indirizziS2.isEmpty()) {
        if (senzaS2)
            *senzaS2 = true;
        return TestoTradotto("The firmware file holds no firmware.");
    }
    // The zones are cut from the image just checked.
    for (int r = 0; r < ranges.size(); ++r) {
        comm.SetBFlash(r, 0, int32_t(ranges[r].inizio));
        comm.SetBFlash(r, 1, int32_t(ranges[r].fine));
    }
    comm.LargFlash = int32_t(ranges.last().fine - base);
    comm.RedimTableFlash(comm.LargFlash, false);
    for (long i = 0; i <= comm.TableFlashUBound(); ++i)
        comm.SetTableFlash(i, i < f.immagine.size() ? uint8_t(f.immagine[int(i)]) : 0xFF);
    return {};
}

bool AggiornamentoFirmware::flash()
{
    for (int ripartenze = 0;; ++ripartenze) {
        if (ripartenze > MaxRipartenze) {
            fallimento(true);
            return false;
        }
        // Before the erase, also when the flash starts again after a
        // silence: who is on the line (after an erase, only the erased ECU).
        if (!primaDellaCancellazione(ripartenze > 0))
            return false;
        Stato.barraVisibile = Stato.barraAccesa = true;
        Stato.barraLarghezza = LarghezzaInizialeBarra;
        Stato.barraTesto = QStringLiteral("Inizialization ");
        aggiorna();
        if (!InizializzaUpdate())
            return false;
        Stato.barraTesto = QStringLiteral("Erase Flash ");
        aggiorna();
        if (!EraseAllFlash())
            return false;
        // The same ECU, on the same unbroken line, now in its boot loader;
        // what its test data and identity said went with its flash.
        cambiaStatoProva(RitrattoEcu::Modo::BootLoader);

        Stato.barraTesto = QStringLiteral("Write Memory");
        aggiorna();
        const EsitoZone zone = scritturaZone();
        if (zone == EsitoZone::Abbandonate) {
            PassoUpdate = 4;
            return false;
        }
        if (zone == EsitoZone::Fallite)
            return false;
        if (zone == EsitoZone::Scritte)
            break;
        // The line went silent during the flash: who answers now may be
        // another ECU, and what the first one holds is unknown.
        const QString nota = TestoPropri(TestoProprio::AggDaCapo);
        ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
        Stato.messaggio = nota;
        aggiorna();
    }

    Stato.barraTesto = QStringLiteral("Write End");
    aggiorna();
    if (!ConcludiScrittura())
        return false;
    lampeggiaBarra(21);
    return true;
}

void AggiornamentoFirmware::cambiaStatoProva(RitrattoEcu::Modo modo)
{
    if (!ContinuitaCancello(prova_, comm_.Silenzi))
        return;
    prova_->ritratto.modo = modo;
    prova_->ritratto.collaudoLetto = false;
    prova_->ritratto.prodotto = RitrattoEcu::Prodotto::NonLetto;
}

bool AggiornamentoFirmware::InizializzaUpdate()
{
    if (comm_.EcuState == EcuFlash)
        return true;
    comm_.AttesaGlobale_usec *= comm_.MolAttesaGlobale;
    toccata_ = true;
    Stato.attesaLunga = true;
    aggiorna();
    const bool ok = scrivi(Richiesta(CMD_SET_ECU_PRG, QByteArray(1, '\0'))) && comm_.ComState != ComChiuso;
    if (ok)
        cambiaStatoProva(RitrattoEcu::Modo::BootLoader); // the same ECU, now in its boot loader
    Stato.attesaLunga = false;
    comm_.AttesaGlobale_usec_Default();
    if (!ok && !detto_)
        MostraMessaggio(TestoErroreInvio, TitoloFinestra, MsgIcon::Critical);
    return ok;
}

bool AggiornamentoFirmware::EraseAllFlash()
{
    const QStringList indirizzi = ListaIndirizziS2(PercorsoFirmware(), comm_);
    bool marcato = false;
    for (const QString& a : indirizzi) {
        if (a.isEmpty()) {
            MostraMessaggio(TestoNonCaricato, TitoloFinestra, MsgIcon::Warning);
            return false;
        }
        bool ok = false;
        const long adr = a.toLong(&ok, 16);
        for (int r = 0; ok && r < MaxRangeFlash && !marcato; ++r)
            marcato = comm_.BFlash(r, 0) <= adr && adr <= comm_.BFlash(r, 1);
    }
    if (!marcato)
        return false;
    comm_.AttesaGlobale_usec *= comm_.MolAttesaGlobale;
    toccata_ = true;
    // From here until the write end only this ECU, in its boot loader.
    flashAperta_ = true;
    scritturaConclusa_ = false;
    Stato.attesaLunga = true;
    aggiorna();
    const bool risposta = scrivi(Richiesta(CMD_ERASE_FLASH, QByteArray(1, '\0')));
    Stato.attesaLunga = false;
    comm_.AttesaGlobale_usec_Default();
    return risposta && comm_.EcuState == EcuFlash;
}

QString AggiornamentoFirmware::WriteMemoryToTab(long li)
{
    const QByteArray f = FrameZonaFlash(comm_, li);
    bool vuota = true;
    for (int i = 8; i < 8 + ByteZonaFlash && vuota; ++i)
        vuota = uint8_t(f[i]) == 0xFF;
    if (vuota)
        return QStringLiteral("%OK");
    // The zones go only to the ECU the erase went to, on an unbroken line
    // (the watch's last read settled first).
    if (!linkPronto() || !continuita())
        return QStringLiteral("%KO");
    toccata_ = true;
    return scrivi(f) ? QStringLiteral("%OK") : QStringLiteral("%KO");
}

AggiornamentoFirmware::EsitoZone AggiornamentoFirmware::scritturaZone()
{
    for (const long li : ZoneFlash(comm_)) {
        for (;;) {
            bool scritta = false;
            bool rifiutata = false;
            for (int t = 0; t < Tentativi && !scritta && continuita(); ++t) {
                scritta = WriteMemoryToTab(li) == QLatin1String("%OK");
                rifiutata = !scritta && UltimaRichiestaRifiutata();
            }
            if (scritta)
                break;
            if (detto_)
                return EsitoZone::Fallite; // the window already says why
            // Retry is not the default: Enter abandons.
            const bool silenzio = !continuita();
            QString testo = TestoErroreInvio + Crlf + Crlf + TestoPropri(TestoProprio::AggZonaNonScritta).arg(Zona(li));
            if (rifiutata)
                testo += Crlf + Crlf + TestoPropri(TestoProprio::AggZonaRifiutata);
            if (silenzio)
                testo += Crlf + Crlf
                    + TestoPropri(rifiutata ? TestoProprio::AggZonaRiapertaDaCapo : TestoProprio::AggZonaDaCapo);
            const MsgResult r = MostraMessaggio(testo, TitoloFinestra + QStringLiteral(" - ScaricaFirmwareDefaultParametri "),
                                                MsgIcon::None, MsgButtons::RetryCancel);
            comm_.LoadWDogSend();
            if (r != MsgResult::Retry)
                return EsitoZone::Abbandonate;
            // After a silence (the question's time included) the flash starts
            // again from the erase, once the gate has passed.
            if (!linkPronto() || !continuita())
                return EsitoZone::DaCapo;
        }
        // A zone that left the ECU out of its write state ends the loop early:
        // the update has failed.
        if (comm_.EcuState != EcuFlash)
            return EsitoZone::Fallite;
        barraFinoA(li);
    }
    return EsitoZone::Scritte;
}

bool AggiornamentoFirmware::ConcludiScrittura()
{
    // Who is on the line, looked at even on an unbroken line: a boot loader
    // of another product swapped in without a break says so here.
    if (!cancello(MomentoCancello::Flash, true))
        return false;
    const bool fatto = scrivi(Richiesta(CMD_WRT_FLASH_END));
    // Sent: the ECU may restart on its new firmware whatever came back.
    flashAperta_ = false;
    if (!fatto)
        return false;
    scritturaConclusa_ = true;
    cambiaStatoProva(RitrattoEcu::Modo::Funzionante); // the same ECU, restarting on its new firmware
    // The ECU's restart, waited out with the line watched: a silence of the
    // restart is a silence like any other.
    aspetta(comm_.SorveglianzaLinea() ? NumPauseFineFlash * PausaFineFlash_usec + 4000000 : 4000000);
    return true;
}

void AggiornamentoFirmware::barraFinoA(long zona)
{
    Stato.barraLarghezza = comm_.LargFlash > 0
        ? int(qint64(LarghezzaPienaBarra) * (zona - comm_.BFlash(0, 0)) / comm_.LargFlash)
        : LarghezzaPienaBarra;
    aggiorna();
}

void AggiornamentoFirmware::passoBarra()
{
    for (int i = 0; i < 10; ++i) {
        Stato.barraLarghezza += 15;
        aggiorna();
        aspetta(20000);
    }
}

void AggiornamentoFirmware::lampeggiaBarra(int volte)
{
    for (int i = 0; i < volte; ++i) {
        Stato.barraAccesa = !Stato.barraAccesa;
        aggiorna();
        aspetta(100000);
    }
}

bool AggiornamentoFirmware::Rilettura()
{
    riletturaRifiutata_ = false;
    difettoRilettura_.clear();
    int letti = 0;
    int rifiutati = 0;
    long primoRifiutato = -1;
    auto mancata = [this](long zona) {
        difettoRilettura_ = TestoPropri(TestoProprio::AggRiletturaMancata).arg(Zona(zona));
        ScriviLogRxTx(QStringLiteral("UPDATE "), difettoRilettura_);
        return false;
    };
    for (const long li : ZoneFlash(comm_)) {
        const QByteArray atteso = FrameZonaFlash(comm_, li).mid(8, ByteZonaFlash);
        if (atteso == QByteArray(ByteZonaFlash, char(0xFF)))
            continue; // never written
        QByteArray dati;
        dati.append(char(0x00));
        dati.append(char((li >> 16) & 0xFF));
        dati.append(char((li >> 8) & 0xFF));
        dati.append(char(li & 0xFF));
        dati.append(char(ByteZonaFlash));
        QByteArray letto;
        bool risposta = false;
        bool rifiutata = false;
        for (int t = 0; t < Tentativi && !risposta && !rifiutata; ++t) {
            if (!linkPronto())
                break;
            risposta = InviaAttendi(comm_, Richiesta(CMD_READ_MEM_ZONE, dati));
            rifiutata = !risposta && UltimaRichiestaRifiutata();
            letto = risposta ? EstraiCodaRisposte() : QByteArray();
        }
        // Only the ECU's own error status says that it refuses such reads:
        // silence or bad replies fail the update.
        if (!risposta && !rifiutata)
            return mancata(li);
        if (rifiutata) {
            ++rifiutati;
            if (primoRifiutato < 0)
                primoRifiutato = li;
        } else {
            ++letti;
            if (letto != atteso) {
                difettoRilettura_ = TestoPropri(TestoProprio::AggRiletturaDiversa).arg(Zona(li));
                ScriviLogRxTx(QStringLiteral("UPDATE "), difettoRilettura_);
                return false;
            }
        }
        // Some zones read and others refused: the refused ones are unchecked.
        if (letti > 0 && rifiutati > 0)
            return mancata(primoRifiutato);
        barraFinoA(li);
    }
    if (rifiutati > 0) {
        // Every zone refused: the acknowledgements stand, and the update
        // ends said to be not verified.
        riletturaRifiutata_ = true;
        const QString nota = TestoPropri(TestoProprio::AggRiletturaRifiutata);
        ScriviLogRxTx(QStringLiteral("UPDATE "), nota);
        Stato.messaggio = nota;
        aggiorna();
    }
    return true;
}
