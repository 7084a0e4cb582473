// The Expert page's layout file LNG/exp.cfg, read against the page's own
// registry of controls and applied to the page. The settings read are written
// back as a plain file of one item a line and read again: the two readings
// must agree. Every control must keep a size a window can have, the controls
// that unlock the page stay in sight, and so does every level of the
// unlocked page.
//
// Input: the file.

#include "FuzzSupport.h"

#include "service/FrmSetExpert.h"
#include "service/LayoutExpert.h"
#include "util/Cp1252.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace {

const char* Marcatore(ProprietaLayout p)
{
    switch (p) {
    case ProprietaLayout::Visible: return "[Visible]";
    case ProprietaLayout::Width: return "[Width]";
    case ProprietaLayout::Height: return "[Height]";
    case ProprietaLayout::Top: return "[Top]";
    case ProprietaLayout::Left: return "[Left]";
    case ProprietaLayout::Alignment: return "[Alignment]";
    case ProprietaLayout::BackColor: return "[BackColor]";
    case ProprietaLayout::ForeColor: return "[ForeColor]";
    }
    std::abort();
}

QByteArray Scrivi(const QList<ImpostazioneLayout>& impostazioni, const QList<ControlloRegistro>& registro)
{
    QString t;
    for (const ImpostazioneLayout& i : impostazioni) {
        const ControlloRegistro& c = registro[i.controllo];
        // A value with a comma can only have come quoted, and then holds no quote.
        const QString valore = i.valore.contains(QLatin1Char(',')) ? QLatin1Char('"') + i.valore + QLatin1Char('"') : i.valore;
        t += QStringLiteral("[Sessione pagina Expert]\r\n[Name]\r\n") + c.nome + QStringLiteral("\r\n[Index]\r\n")
             + (c.indice >= 0 ? QString::number(c.indice) : QStringLiteral("x")) + QStringLiteral("\r\n")
             + QLatin1String(Marcatore(i.proprieta)) + QStringLiteral("\r\n") + valore
             + QStringLiteral("\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
    }
    return ACp1252(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    static FrmSetExpert* pagina = [] {
        static int argc = 1;
        static char nome[] = "fuzz_expcfg";
        static char* argv[] = {nome, nullptr};
        new QApplication(argc, argv); // kept to the end of the process
        return new FrmSetExpert(nullptr);
    }();
    const QByteArray file = fuzz::bytes(data, size);
    static const QList<ControlloRegistro> registro = RegistroLayout(pagina->Controlli());

    const QList<ImpostazioneLayout> lette = LeggiLayoutExpert(file, registro);
    for (const ImpostazioneLayout& i : lette) {
        if (i.controllo < 0 || i.controllo >= registro.size() || i.valore.isEmpty() || i.valore != i.valore.trimmed())
            std::abort();
    }
    if (LeggiLayoutExpert(Scrivi(lette, registro), registro) != lette)
        std::abort();

    // Applied to the page's controls as LayoutExpertDaFile applies the file.
    const VerificaLayout livelli = [](const QList<PosizioneLayout>& p) { return pagina->VerificaLivelli(p); };
    const RifiutoLayout rifiuto = ApplicaLayoutExpert(file, pagina->Controlli(), pagina->Indispensabili(), livelli);
    // A file taken leaves every level of the unlocked page in sight: read
    // again over the controls where it put them, it is taken again.
    if (!rifiuto && livelli(PosizioniDopoLayout(lette, pagina->Controlli())))
        std::abort();
    for (const QWidget* w : pagina->Controlli()) {
        if (w->width() < 0 || w->height() < 0 || w->width() > 32767 || w->height() > 32767)
            std::abort();
    }
    // Whatever the file says, the page can still be unlocked.
    if (pagina->TxtPw->isHidden())
        std::abort();
    for (const ControlloIndispensabile& c : pagina->Indispensabili()) {
        const QRect r = c.controllo->geometry();
        if (!c.area.contains(r) || r.width() < MinimoIndispensabile || r.height() < MinimoIndispensabile)
            std::abort();
    }
    return 0;
}
