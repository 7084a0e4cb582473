// The link settings file BIN/SetCom.ini and the port handle file
// BIN/Handle.ini.
//
// Input: the settings file, optionally followed by "\n=====\n" and the
// handle file. Settings that were read are written back and read again to
// the same values.

#include "FuzzSupport.h"

#include "link/ClsComm.h"
#include "link/SetCom.h"

namespace {

bool stesse(const ClsComm& a, const ClsComm& b)
{
    return a.Setport == b.Setport && a.ComPortMemorizzata() == b.ComPortMemorizzata() && a.MemoPath == b.MemoPath
           && a.Titolo == b.Titolo && a.AttesaByteTx_usec == b.AttesaByteTx_usec
           && a.AttesaGlobaleDefault_usec == b.AttesaGlobaleDefault_usec && a.MolAttesaGlobale == b.MolAttesaGlobale
           && a.Idle_usec == b.Idle_usec && a.NumReSend == b.NumReSend && a.UsbCom == b.UsbCom
           && a.FlagRicercaCom == b.FlagRicercaCom && a.DCB_fBitFields == b.DCB_fBitFields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    const auto [setcom, handle] = fuzz::split(fuzz::bytes(data, size), QByteArrayLiteral("\n=====\n"));
    env.root.write(QStringLiteral("BIN/SetCom.ini"), setcom);
    env.root.write(QStringLiteral("BIN/Handle.ini"), handle);

    ClsComm comm;
    comm.ReadSetCom();
    FileHandleVerificaChiusura();
    QFile::remove(env.root.path(QStringLiteral("BIN/SetCom2.ini")));
    comm.WriteSetCom(QStringLiteral("BIN/SetCom2.ini"));
    ClsComm ancora;
    ancora.ReadSetCom(QStringLiteral("BIN/SetCom2.ini"));
    if (!stesse(comm, ancora))
        std::abort();
    return 0;
}
