// The line-file readers, plain and scrambled. The input is the file; when its
// first byte is odd, the rest is stored in the scrambled form first, so that
// the decoder's output goes on through the readers.

#include "FuzzSupport.h"

#include "core/Cp1252.h"
#include "core/LineFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    QByteArray in = fuzz::bytes(data, size);
    if (!in.isEmpty() && (uint8_t(in[0]) & 1)) {
        const QStringList piane = TagliaRighe(in.mid(1));
        in = FormaCodificata(piane);
        // The scrambled form of plain lines reads back as those lines.
        const QStringList lette = [&] {
            bool ok = true;
            const QString p = env.root.write(QStringLiteral("LNG/linee.txt"), in);
            const QStringList l = LeggiFileCodificato(p, &ok);
            if (!ok)
                std::abort();
            return l;
        }();
        if (lette != piane)
            std::abort();
    }
    const QString percorso = env.root.write(QStringLiteral("LNG/linee.txt"), in);

    const QStringList righe = LeggiFileRighe(percorso);
    if (righe != TagliaRighe(in))
        std::abort();
    IsFileCodificato(percorso);
    bool ok = true;
    LeggiFileCodificato(percorso, &ok);
    LeggiRigheConfigurazione(percorso);
    for (const QString& r : righe) {
        QString piana;
        if (DecodificaRiga(r, &piana)) {
            // A line that decodes is stored again as a line that decodes the same.
            QString ancora;
            if (!DecodificaRiga(CodificaRiga(piana), &ancora) || ancora != piana)
                std::abort();
        }
    }
    // Windows-1252 text survives a round trip byte for byte.
    if (ACp1252(DaCp1252(in)) != in)
        std::abort();
    return 0;
}
