/*
 * Prepares the study window, starts it and runs the event loop, then turns the way the session
 * ended into the exit status.
 */
#include "app/StudySession.h"

#include "studywindow/StudyStart.h"

#include <QApplication>

#include <cstdio>

int RunStudySession(const StudyArguments &arguments)
{
    studywindow::PreparedStudy prepared =
        studywindow::PrepareStudy({arguments.protocolPath, arguments.participant, arguments.session, QString()});
    if (!prepared.window) {
        std::fprintf(stderr, "huevex: %s\n", prepared.error.toLocal8Bit().constData());
        return 2;
    }
    std::optional<study::SessionStatus> ending;
    // Connected before start(), so an early end is not missed.
    QObject::connect(prepared.window.get(), &studywindow::StudyWindow::finished,
                     [&ending](study::SessionStatus status) { ending = status; });
    prepared.window->start();
    QApplication::exec();
    // If the loop quits without `finished`, `ending` is empty and counts as 1, like Incomplete.
    return ending && *ending != study::SessionStatus::Incomplete ? 0 : 1;
}
