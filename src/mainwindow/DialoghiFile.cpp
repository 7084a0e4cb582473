/*
 * Shows the open and save file dialogs through a replaceable function, falling back to Qt's
 * dialogs when none is set. It converts filters written as "description|patterns" pairs into Qt's
 * ";;" form. The save path asks the overwrite question itself after the dialog returns.
 */
#include "mainwindow/DialoghiFile.h"

#include "core/GlobFunct.h"
#include "core/MessageService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

FunzioneDialogo& dialogo()
{
    // Empty until setDialogoFile installs a function.
    static FunzioneDialogo f;
    return f;
}

QString DialogoQt(QWidget* owner, const RichiestaDialogo& r)
{
    const QString filtro = FiltroQt(r.filtro);
    // The overwrite question is ours, so that it is asked the same way
    // whichever dialog chose the file.
    if (r.salva)
        return QFileDialog::getSaveFileName(owner, QString(), r.cartella, filtro, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(owner, QString(), r.cartella, filtro);
}

QString Mostra(QWidget* owner, const RichiestaDialogo& r)
{
    // An empty function means Qt's own dialogs are used.
    return dialogo() ? dialogo()(owner, r) : DialogoQt(owner, r);
}

} // namespace

void setDialogoFile(FunzioneDialogo f) { dialogo() = std::move(f); }

QString FiltroQt(const QString& filtro)
{
    const QStringList parti = filtro.split(QLatin1Char('|'));
    QStringList filtri;
    // Parts are taken in pairs: an odd last part is dropped, and a pair with an empty description
    // is skipped. For example, "Config (*.cfg)|*.cfg|All|*.*" gives "Config (*.cfg);;All (*.*)",
    // and patterns "*.a;*.b" become "(*.a *.b)".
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
    // A cancelled dialog (empty path) or a new file is returned without a question. Answering No
    // returns empty, just as a cancel does.
    if (percorso.isEmpty() || !QFileInfo::exists(percorso))
        return percorso;
    const QString domanda = QFileInfo(percorso).fileName() + QStringLiteral(" already exists.\nReplace it?");
    if (MostraMessaggio(domanda, TitoloApplicazione, MsgIcon::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return QString();
    return percorso;
}
