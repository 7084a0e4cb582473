// The link settings file BIN/SetCom.ini, read from memory through the form
// ReadSetCom calls. Settings that were read are written back (the bytes
// WriteSetCom writes) and read again to the same values.
//
// Input: the settings file, optionally followed by "\n=====\n" and what was
// the handle file BIN/Handle.ini; the program reads that file but never
// interprets it, so the part is ignored.

#include "FuzzSupport.h"

#include "link/ClsComm.h"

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
    fuzz::environment();
    // What follows a "=====" line was the handle file, which is read but never
    // interpreted: only the settings are fuzzed.
    const QByteArray setcom = fuzz::split(fuzz::bytes(data, size), QByteArrayLiteral("\n=====\n")).first;

    ClsComm comm;
    comm.ReadSetComDaTesto(setcom);
    ClsComm ancora;
    ancora.ReadSetComDaTesto(comm.TestoSetCom());
    if (!stesse(comm, ancora))
        std::abort();
    return 0;
}
