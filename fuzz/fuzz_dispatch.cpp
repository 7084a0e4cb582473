// Replies that passed the line checks, handed to the dispatcher and the
// decoders of live data, parameter blocks 2, 3 and 5, sampled points, error
// bytes, firmware identity and variable-index table.
//
// Input: command, status, request data length, request data, reply data.
// The reply frame is built around them with a correct length and checksum,
// so that every input reaches the decoders; the raw input is also given to
// the decoders and frame readers as it is.

#include "FuzzSupport.h"

#include "core/Codecs.h"
#include "core/MappedPoints.h"
#include "core/Records.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/Frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    static ClsComm* comm = new ClsComm;
    if (size < 3)
        return 0;
    const QByteArray in = fuzz::bytes(data, size);

    // The raw bytes as a whole frame.
    DecodificaDatiRealTime(in);
    DecodificaBlocco2(in);
    DecodificaBlocco3(in);
    DecodificaBlocco5(in);
    DecodificaPuntiBnz(in, 0);
    DecodificaPuntiGas(in, 1);
    GetDatiMsg(in);
    CkEcoComando(in, in.left(4));
    NomeComando(GetCmdMsg(in));

    // A well-formed reply around the input.
    const uint8_t cmd = uint8_t(in[0]);
    const uint8_t stato = uint8_t(in[1]);
    const int lungRichiesta = qMin<int>(uint8_t(in[2]), int(in.size()) - 3);
    const QByteArray datiRichiesta = in.mid(3, lungRichiesta);
    const QByteArray datiRisposta = in.mid(3 + lungRichiesta).left(250);
    QByteArray risposta = QByteArray("\x42\x01", 2) + char(datiRisposta.size() + 4) + char(cmd) + char(stato)
                          + datiRisposta;
    risposta.append(char(CalcCheckSum(risposta)));

    SvuotaCodaRisposte();
    comm->ComState = ComAttesaRisposta;
    comm->MemoDatiCom = false;
    comm->OutBuffer = CreaMsg(HeaderRichiesta, IndirizzoEcu, cmd, datiRichiesta.left(MaxDatiRichiesta));
    comm->InBuffer = risposta;
    ElaboraRisposta(*comm);
    EstraiCodaRisposte();

    comm->InBuffer = risposta;
    ElaboraReadFirmware(*comm);
    comm->AggiornaIndVar(risposta);
    comm->OutBuffer = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM_ZONE, datiRichiesta.left(5));
    comm->InBuffer = risposta;
    ElaboraReadMemZone(*comm);
    comm->InBuffer = risposta;
    ElaboraReadErr(*comm);

    // What was decoded can be encoded again.
    CodificaBlocco2(Blk2, Blk2DaScrivere);
    CodificaBlocco3(Blk3, Blk3DaScrivere);
    CodificaBlocco5(Blk5, Blk5DaScrivere);
    OrdinaPuntiMappati();

    // A block read and written back without edits carries the bytes it was
    // read with. Not compared: the switch-over speed of block 3 (kept in rpm)
    // and what the decoder corrects on purpose (coil and cylinder counts
    // outside 1..8, level thresholds above 32767).
    const QByteArray& p = datiRisposta;
    if (p.size() == LunghezzaBlocco2 && DecodificaBlocco2(risposta)) {
        const auto c = CodificaBlocco2(Blk2, DaScrivereVuoto2());
        if (!c || c->Dati != p)
            std::abort();
    }
    if (p.size() == LunghezzaBlocco5 && DecodificaBlocco5(risposta)) {
        const auto c = CodificaBlocco5(Blk5, DaScrivereVuoto5());
        if (!c || c->Dati != p)
            std::abort();
    }
    auto conteggioValido = [](char b) { return uint8_t(b) >= 1 && uint8_t(b) <= 8; };
    bool soglieValide = p.size() == LunghezzaBlocco3;
    for (int k = 41; soglieValide && k <= 51; k += 2)
        soglieValide = uint8_t(p[k]) < 0x80;
    if (soglieValide && conteggioValido(p[0]) && conteggioValido(p[1]) && DecodificaBlocco3(risposta)) {
        const auto c = CodificaBlocco3(Blk3, DaScrivereVuoto3());
        if (!c)
            std::abort();
        QByteArray scritti = c->Dati, letti = p;
        scritti.replace(4, 2, "\0\0", 2);
        letti.replace(4, 2, "\0\0", 2);
        if (scritti != letti)
            std::abort();
    }
    return 0;
}
