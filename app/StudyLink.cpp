// The Game menu's study item: a study session in its own window, started
// while no game runs. The main window stays hidden until the session's
// window closes.
#include "app/GameForm.h"

#include "studywindow/StudyStart.h"

void TGameForm::GameStudyClick()
{
    studywindow::StudyWindow *window = studywindow::StartStudyFromMenu(this);
    if (!window)
        return;
    hide();
    connect(window, &QObject::destroyed, this, [this] {
        show();
        activateWindow();
    });
}
