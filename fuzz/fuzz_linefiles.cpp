// The line-file readers, plain and scrambled. The input is the file; when its
// first byte is odd, the rest is stored in the scrambled form first, so that
// the decoder's output goes on through the readers. The readers take the
// bytes from memory through the forms their file-reading entry points call.

#include "FuzzSupport.h"

#include "util/Cp1252.h"
#include "util/LineFiles.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    // The input is read in place: no copy of it is needed.
    QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool codificato = !in.isEmpty() && (uint8_t(in[0]) & 1);
    QStringList piane;
    if (codificato) {
        piane = TagliaRighe(QByteArray::fromRawData(in.constData() + 1, in.size() - 1));
        in = FormaCodificata(piane);
    }

    // A configuration reader takes the decoded lines of a scrambled file and
    // the lines of any other as they stand.
    // The lines as stored are those of a plain file; a scrambled one, known
    // by its first line, is cut again.
    const RigheConfigurazione file = RigheConfigurazioneDaTesto(in);
    const qsizetype finePrima = in.indexOf("\r\n");
    const bool marcato =
        IsTestoCodificato(TagliaRighe(finePrima < 0 ? in : QByteArray::fromRawData(in.constData(), finePrima)));
    const QStringList righe = marcato ? TagliaRighe(in) : file.Testi();
    if (!file.esiste || (!marcato && !file.ok))
        std::abort();
    if (marcato && file.ok && file.righe.size() != righe.size() - 1)
        std::abort();
    // The scrambled form of plain lines reads back as those lines.
    if (codificato
        && (!marcato || !file.ok || !std::equal(file.righe.begin(), file.righe.end(), piane.begin(), piane.end())))
        std::abort();
    bool scartata = false;
    for (qsizetype i = 0; i < righe.size(); ++i) {
        QString piana;
        // The lines after the marker of a file that decoded are decoded already.
        const bool decodificata = marcato && file.ok && i > 0;
        if (decodificata)
            piana = file.righe.at(i - 1).toString();
        if (decodificata || DecodificaRiga(righe.at(i), &piana)) {
            // A line that decodes is stored again as a line that decodes the same.
            QString ancora;
            if (!DecodificaRiga(CodificaRiga(piana), &ancora) || ancora != piana)
                std::abort();
        } else if (i > 0) {
            scartata = true;
        }
    }
    // A scrambled file fails to read only for a line that does not decode.
    if (marcato && !file.ok && !scartata)
        std::abort();
    // Any line end cuts: CR LF, a lone CR, a lone LF; the text between stays.
    const QString letto = DaCp1252(in);
    QString testo = letto;
    testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList tutte = RigheTesto(in, true);
    QStringList senzaUltima = tutte;
    if (!senzaUltima.isEmpty() && senzaUltima.last().isEmpty())
        senzaUltima.removeLast();
    if (tutte.join(QLatin1Char('\n')) != testo || RigheTesto(in, false) != senzaUltima)
        std::abort();
    // Windows-1252 text survives a round trip byte for byte.
    if (ACp1252(letto) != in)
        std::abort();
    return 0;
}
