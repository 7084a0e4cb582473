// The line-file readers, plain and scrambled. The input is the file; when its
// first byte is odd, the rest is stored in the scrambled form first, so that
// the decoder's output goes on through the readers. The readers take the
// bytes from memory through the forms their file-reading entry points call.

#include "FuzzSupport.h"

#include "core/Cp1252.h"
#include "core/LineFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    QByteArray in = fuzz::bytes(data, size);
    const bool codificato = !in.isEmpty() && (uint8_t(in[0]) & 1);
    QStringList piane;
    if (codificato) {
        piane = TagliaRighe(in.mid(1));
        in = FormaCodificata(piane);
    }

    const QStringList righe = TagliaRighe(in);
    const bool marcato = IsTestoCodificato(righe);
    bool ok = true;
    const QStringList lette = RigheCodificate(righe, &ok);
    // The scrambled form of plain lines reads back as those lines.
    if (codificato && (!marcato || !ok || lette != piane))
        std::abort();
    // A configuration reader takes the decoded lines of a scrambled file and
    // the lines of any other as they stand.
    const RigheConfigurazione file = RigheConfigurazioneDaTesto(in);
    if (file.righe != (marcato ? lette : righe) || file.ok != (!marcato || ok))
        std::abort();
    for (qsizetype i = 0; i < righe.size(); ++i) {
        QString piana;
        // The lines after the marker of a file that decoded are decoded already.
        const bool decodificata = marcato && ok && i > 0;
        if (decodificata)
            piana = lette.at(i - 1);
        if (decodificata || DecodificaRiga(righe.at(i), &piana)) {
            // A line that decodes is stored again as a line that decodes the same.
            QString ancora;
            if (!DecodificaRiga(CodificaRiga(piana), &ancora) || ancora != piana)
                std::abort();
        }
    }
    // Any line end cuts: CR LF, a lone CR, a lone LF; the text between stays.
    QString testo = DaCp1252(in);
    testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList tutte = RigheTesto(in, true);
    QStringList senzaUltima = tutte;
    if (!senzaUltima.isEmpty() && senzaUltima.last().isEmpty())
        senzaUltima.removeLast();
    if (tutte.join(QLatin1Char('\n')) != testo || RigheTesto(in, false) != senzaUltima)
        std::abort();
    // Windows-1252 text survives a round trip byte for byte.
    if (ACp1252(DaCp1252(in)) != in)
        std::abort();
    return 0;
}
