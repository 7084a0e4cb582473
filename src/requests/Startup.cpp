/*
 * Fills the program-wide state in a fixed order: root path and decimal comma, the scale settings
 * (their warnings held back until the language is chosen), dictionary and language, a new link
 * object from its settings file, then the calibration parameters; Main then shows the window if
 * its hook is installed.
 */
#include "requests/Startup.h"

#include "core/Calibration.h"
#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/Lingue.h"
#include "util/Paths.h"

#include <QDir>

std::function<void()> MostraFinestraPrincipale;
std::function<void()> ScegliLinguaAvvio;

void PreparaStatoProgramma(const QString& cartellaProgramma)
{
    // Example: a folder "<root>/BIN/" is cleaned to "<root>/BIN", whose parent "<root>" becomes
    // the root.
    PathRoot = CartellaSuperiore(QDir::cleanPath(cartellaProgramma));
    SeparatoreDecimale = QStringLiteral(",");
    // What the settings files make the readers say before the language is
    // known waits for it.
    TrattieniAvvisi();
    LeggiConfigScale();

    ObjLingue = ClsLingue();
    ObjLingue.setPathDizionario(PercorsoRoot(QStringLiteral("LNG/V5.diz")));
    ObjLingue.setPathAttualeLingua(PercorsoRoot(QStringLiteral("LNG/V5.con")));
    ObjLingue.LoadDizionario();
    if (ScegliLinguaAvvio)
        ScegliLinguaAvvio();
    RilasciaAvvisi();

    // Deleting first means a repeated call replaces the link object rather than leaving the old
    // one allocated.
    delete ObjComm;
    ObjComm = new ClsComm();
    ObjComm->ReadSetCom(QStringLiteral("BIN/SetCom.ini"));

    Blk3.Cilindri = 4;
    LeggiParametriTaratura();
}

void Main(const QString& cartellaProgramma)
{
    PreparaStatoProgramma(cartellaProgramma);
    if (MostraFinestraPrincipale)
        MostraFinestraPrincipale();
}
