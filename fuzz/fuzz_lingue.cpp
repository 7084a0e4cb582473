// The language dictionary LNG/V5.diz and the current-language file
// LNG/V5.con, then the walk that takes the program title, the message texts
// and the ECU error texts from the current language. Both are read from
// memory through the forms that the file-reading LoadDizionario and
// IdLingua call.
//
// Input: the dictionary, optionally followed by "\n=====\n" and the
// current-language file (the shipped one otherwise).

#include "FuzzSupport.h"

#include "core/ErroriEcu.h"
#include "mainwindow/TestiLingua.h"
#include "util/Lingue.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    // The parts are read where libFuzzer holds the input, without a copy (a
    // read past the end is then caught as well).
    const QByteArray ingresso = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArrayView separatore("\n=====\n");
    const qsizetype a = ingresso.indexOf(separatore);
    const QByteArray diz = a < 0 ? ingresso : QByteArray::fromRawData(ingresso.constData(), a);
    const qsizetype dopo = a < 0 ? qsizetype(size) : a + separatore.size();
    const QByteArray con = QByteArray::fromRawData(ingresso.constData() + dopo, qsizetype(size) - dopo);
    static const QByteArray conSpedito = [] {
        QFile f(QStringLiteral(VT_DATA_DIR "/LNG/V5.con"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("0\r\n");
    }();

    // The program's own dictionary object, which feeds the message texts.
    ClsLingue& lingue = ObjLingue;
    // The check that refuses a dictionary before it is read (empty, a line
    // too long, no language), then the reading itself.
    ClsLingue::VerificaTestoDizionario(diz);
    lingue.LeggiDizionario(diz);
    VerificaDizionario();
    const int id = ClsLingue::IdLinguaDaTesto(con.isEmpty() ? conSpedito : con);
    for (int l : {-1, 0, 1, id, lingue.UboundLingue(), lingue.UboundLingue() + 1}) {
        lingue.NomeLingua(l);
        lingue.UboundVociLingua(l);
        for (int v : {-1, 0, 1, 71, 72, lingue.UboundVoci(), lingue.UboundVoci() + 1})
            lingue.VoceDizionario(l, v);
    }
    lingue.CercaSezione(QStringLiteral("[FrmInit]"));
    ApplicaMessaggiLingua(id);
    // Every error text through the views that the string forms are made
    // from; the string forms themselves for the first and the last.
    for (int n = -1; n <= TestiErroriEcu.size(); ++n) {
        VistaNomeErroreEcu(n);
        for (int v : {0, 1, 2, 3, 255})
            VistaDettaglioErroreEcu(n, quint8(v));
    }
    for (int n : {0, int(TestiErroriEcu.size()) - 1}) {
        if (TestoErroreEcu(n) != VistaNomeErroreEcu(n) || DettaglioErroreEcu(n, 1) != VistaDettaglioErroreEcu(n, 1))
            std::abort();
    }

    // What is saved reads back as the same languages and entries (an empty
    // entry is saved as "_BLANK_").
    if (lingue.NumLingue >= 0) {
        ClsLingue ancora;
        ancora.LeggiDizionario(lingue.TestoDizionario());
        if (ancora.Lingue.size() != lingue.Lingue.size())
            std::abort();
        for (size_t k = 0; k < lingue.Lingue.size(); ++k) {
            const Lingua& a = lingue.Lingue[k];
            const Lingua& b = ancora.Lingue[k];
            if (a.Nome != b.Nome || a.Voci.size() != b.Voci.size())
                std::abort();
            if (a.Voci == b.Voci)
                continue; // the same texts at the same places
            for (qsizetype v = 0; v < a.Voci.size(); ++v)
                if (a.Voci.vista(v) != b.Voci.vista(v)
                    && !(a.Voci.vista(v).isEmpty() && b.Voci.vista(v) == QLatin1String("_BLANK_")))
                    std::abort();
        }
    }
    // The run leaves the dictionary and the texts as it found them, so that
    // the leak check only sees what a run itself keeps.
    ObjLingue.LeggiDizionario(QByteArray());
    ApplicaMessaggiLingua(-1);
    return 0;
}
