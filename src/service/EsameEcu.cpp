#include "service/EsameEcu.h"

#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"

#include <utility>

bool AttendiLinkPronto(ClsComm& comm)
{
    // A request of the link's own is out: its reply, or its deadline, first.
    AttendiRichiestaPropria(comm);
    // Asleep in the event loop meanwhile, so that the link pump is woken by
    // the port's bytes and its deadlines.
    AttesaFinoA([&] { return comm.ComState == ComPronto || comm.ComState == ComFermo; }, AttesaLinkPronto_usec);
    return comm.ComState == ComPronto;
}

EsameEcu EsaminaEcu(ClsComm& comm)
{
    EsameEcu e;
    const auto porta = std::pair{comm.UsbCom, comm.ComPort()};
    auto stessaPorta = [&] {
        if (comm.FlagRicercaCom < 255 || porta != std::pair{comm.UsbCom, comm.ComPort()})
            e.altraPorta = true;
        return !e.altraPorta;
    };
    const bool modo = InviaAttendi(comm, MsgModoEcu());
    if (modo && (comm.EcuState == EcuPrg || comm.EcuState == EcuFlash)) {
        e.letto = e.modoLetto = e.programmazione = true;
        return e;
    }
    // Its mode byte says RUN or SLAVE: it answered, and runs its firmware.
    e.modoLetto = e.letto = modo;
    if (!modo && !(AttendiLinkPronto(comm) && stessaPorta()))
        return e;
    if (InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_DCOL_FL, {}))) {
        e.letto = e.collaudoLetto = true;
        e.collaudo = comm.MemoDataCollaudo;
        e.matricola = MatricolaCollaudo(comm.MemoDataCollaudo);
    } else if (!modo && AttendiLinkPronto(comm) && stessaPorta()) {
        // Neither its mode nor its test data: not a firmware that runs.
        e.letto = e.programmazione = true;
    }
    return e;
}

RitrattoEcu::Prodotto ProdottoEcu(const ClsComm& comm, bool letta)
{
    if (!letta)
        return RitrattoEcu::Prodotto::Taciuto;
    const QString ecu = comm.DescProgettoEcu_CODICE().toUpper();
    const QString fle = comm.DescProgettoFle_CODICE().toUpper();
    const bool utilizzabile = IdentitaEcuUtilizzabile(comm);
    // As the firmware check judges it: a file that names no product takes
    // any; an identity that reads well and names another code, or an
    // unusable one that still names a code, is another product.
    if (!fle.isEmpty() && ecu != fle && (utilizzabile || !ecu.isEmpty()))
        return RitrattoEcu::Prodotto::Altro;
    return utilizzabile ? RitrattoEcu::Prodotto::Questo : RitrattoEcu::Prodotto::Taciuto;
}

RitrattoEcu::Firmware FirmwareDellaEcu(const ClsComm& c, bool letta)
{
    const bool comeFile = letta && IdentitaEcuUtilizzabile(c) && c.FirmwareEcuVersNum() == c.FirmwareFleVersNum()
        && c.FirmwareEcuDayNum() == c.FirmwareFleDayNum() && c.FirmwareEcuMonthNum() == c.FirmwareFleMonthNum()
        && c.FirmwareEcuYearNum() == c.FirmwareFleYearNum()
        && c.DescProgettoEcu_CODICE().toUpper() == c.DescProgettoFle_CODICE().toUpper();
    return comeFile ? RitrattoEcu::Firmware::ComeFile : RitrattoEcu::Firmware::Diverso;
}

QString ReleaseEcu(const ClsComm& comm)
{
    if (!IdentitaEcuUtilizzabile(comm))
        return {};
    return comm.FirmwareEcuVersStr() + QStringLiteral(" - ") + comm.FirmwareEcuDataStr();
}

RitrattoEcu RitrattoDaEsame(const EsameEcu& e)
{
    RitrattoEcu r;
    r.altraPorta = e.altraPorta;
    if (e.programmazione)
        r.modo = RitrattoEcu::Modo::BootLoader;
    else if (e.collaudoLetto || e.modoLetto)
        r.modo = RitrattoEcu::Modo::Funzionante;
    r.collaudoLetto = e.collaudoLetto;
    r.matricola = e.matricola;
    return r;
}

void IdentitaInRitratto(const ClsComm& comm, bool letta, RitrattoEcu& r)
{
    r.prodotto = ProdottoEcu(comm, letta);
    r.codice = letta ? comm.DescProgettoEcu_CODICE() : QString();
    r.firmware = FirmwareDellaEcu(comm, letta);
    r.release = letta ? ReleaseEcu(comm) : QString();
}

RitrattoEcu RitraiEcu(ClsComm& comm)
{
    RitrattoEcu r = RitrattoDaEsame(EsaminaEcu(comm));
    if (r.modo == RitrattoEcu::Modo::Muta || r.altraPorta)
        return r;
    if (!AttendiLinkPronto(comm)) {
        r.modo = RitrattoEcu::Modo::Muta;
        return r;
    }
    IdentitaInRitratto(comm, LeggiIdentitaEcu(comm), r);
    return r;
}

QString DescriviEcu(const RitrattoEcu& r)
{
    const QString nonDice = TestoPropri(TestoProprio::AggNonLoDice);
    const QString matricola = r.matricola.isEmpty() ? nonDice : MatricolaLeggibile(r.matricola);
    const bool nomina = r.prodotto == RitrattoEcu::Prodotto::Questo || r.prodotto == RitrattoEcu::Prodotto::Altro;
    const QString prodotto = nomina && !r.codice.isEmpty() ? MatricolaLeggibile(r.codice) : nonDice;
    const QString release = r.release.isEmpty() ? nonDice : r.release;
    const QString modo = TestoPropri(r.modo == RitrattoEcu::Modo::BootLoader ? TestoProprio::AggInBootLoader
                                                                              : TestoProprio::AggFunzionante);
    return TestoPropri(TestoProprio::AggEcuSullaLinea).arg(matricola, prodotto, release, modo);
}
