// The language dictionary LNG/V5.diz and the current-language file
// LNG/V5.con, then the walk that takes the program title, the message texts
// and the ECU error texts from the current language.
//
// Input: the dictionary, optionally followed by "\n=====\n" and the
// current-language file (the shipped one otherwise).

#include "FuzzSupport.h"

#include "core/ErroriEcu.h"
#include "core/Lingue.h"
#include "mainwindow/TestiLingua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    const auto [diz, con] = fuzz::split(fuzz::bytes(data, size), QByteArrayLiteral("\n=====\n"));
    env.root.write(QStringLiteral("LNG/V5.diz"), diz);
    if (con.isEmpty())
        env.root.restore(QStringLiteral("LNG/V5.con"));
    else
        env.root.write(QStringLiteral("LNG/V5.con"), con);

    ClsLingue lingue;
    lingue.setPathDizionario(env.root.path(QStringLiteral("LNG/V5.diz")));
    lingue.setPathAttualeLingua(env.root.path(QStringLiteral("LNG/V5.con")));
    lingue.LoadDizionario();
    VerificaDizionario();
    const int id = lingue.IdLingua();
    for (int l : {-1, 0, 1, id, lingue.UboundLingue(), lingue.UboundLingue() + 1}) {
        lingue.NomeLingua(l);
        lingue.UboundVociLingua(l);
        for (int v : {-1, 0, 1, 71, 72, lingue.UboundVoci(), lingue.UboundVoci() + 1})
            lingue.VoceDizionario(l, v);
    }
    lingue.CercaSezione(QStringLiteral("[FrmInit]"));

    // The program's own dictionary object feeds the message texts.
    ObjLingue.setPathDizionario(lingue.PathDizionario());
    ObjLingue.setPathAttualeLingua(lingue.PathAttualeLingua());
    ObjLingue.LoadDizionario();
    ApplicaMessaggiLingua(ObjLingue.IdLingua());
    for (int n = -1; n <= TestiErroriEcu.size(); ++n) {
        TestoErroreEcu(n);
        for (int v : {0, 1, 2, 3, 255})
            DettaglioErroreEcu(n, quint8(v));
    }
    lingue.SaveDizionario();
    return 0;
}
