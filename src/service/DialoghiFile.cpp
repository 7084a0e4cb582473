#include "service/DialoghiFile.h"

#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

FunzioneDialogo& dialogo()
{
    static FunzioneDialogo f;
    return f;
}

// The suffix of the first pattern ("*.par" -> "par"), added to a name typed
// without one, so that a saved file shows in the open dialog's filter.
QString SuffissoPredefinito(const QString& filtro)
{
    const QStringList parti = filtro.split(QLatin1Char('|'));
    if (parti.size() < 2)
        return QString();
    const QString modello = parti[1].section(QLatin1Char(';'), 0, 0).trimmed();
    if (!modello.startsWith(QStringLiteral("*.")))
        return QString();
    const QString suffisso = modello.mid(2);
    return suffisso.contains(QLatin1Char('*')) || suffisso.contains(QLatin1Char('?')) ? QString() : suffisso;
}

QString DialogoQt(QWidget* owner, const RichiestaDialogo& r)
{
    QFileDialog d(owner, QString(), r.cartella, FiltroQt(r.filtro));
    d.setAcceptMode(r.salva ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(r.salva ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question is ours, so that it is asked the same way
    // whichever dialog chose the file.
    d.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (r.salva)
        d.setDefaultSuffix(SuffissoPredefinito(r.filtro));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().constFirst();
}

QString Mostra(QWidget* owner, const RichiestaDialogo& r)
{
    if (SenzaDomande())
        return QString(); // the program is ending: nobody to choose, as a cancel
    return dialogo() ? dialogo()(owner, r) : DialogoQt(owner, r);
}

} // namespace

void setDialogoFile(FunzioneDialogo f) { dialogo() = std::move(f); }

QString FiltroQt(const QString& filtro)
{
    const QStringList parti = filtro.split(QLatin1Char('|'));
    QStringList filtri;
    for (int i = 0; i + 1 < parti.size(); i += 2) {
        if (parti[i].isEmpty())
            continue;
        QString f = parti[i];
        if (!f.contains(QLatin1Char('(')))
            f += QStringLiteral(" (") + QString(parti[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                 + QLatin1Char(')');
        filtri << f;
    }
    return filtri.join(QStringLiteral(";;"));
}

QString DialogoApri(QWidget* owner, const QString& cartella, const QString& filtro)
{
    return Mostra(owner, {false, cartella, filtro});
}

QString DialogoSalva(QWidget* owner, const QString& cartella, const QString& filtro)
{
    const QString percorso = Mostra(owner, {true, cartella, filtro});
    if (percorso.isEmpty() || !QFileInfo::exists(percorso))
        return percorso;
    const QString domanda = TestoPropri(TestoProprio::FileEsistente).arg(QFileInfo(percorso).fileName());
    if (MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return QString();
    return percorso;
}
