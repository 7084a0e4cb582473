#include "viewer/FrmView.h"

// The recording file handlers of the viewer: the review load of a file
// window, the save of the current log and the slider's set-up after a load.
// Until they read recordings, review shows the samples that stand in the
// buffer (after a live run, the live sweep's).

bool FrmView::CaricaFileView(const QString&, int)
{
    return false;
}

bool FrmView::SalvaFileView()
{
    return false;
}

void FrmView::CaricaScalaTemporale(bool)
{
}
