#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/GameForm.h"
#include "app/StudySession.h"
#include "platform/ExitGuard.h"
#include "platform/WaylandDecorations.h"

#include <chrono>

namespace {

// How long tearing Qt down may take once the event loop has returned.
constexpr std::chrono::seconds kTearDown{10};

} // namespace

int main(int argc, char **argv)
{
    // --help and --version answer without a display; so does a study
    // command line that is incomplete. Every other argument is ignored.
    const QStringList arguments = ArgumentList(argc, argv);
    if (const auto info = GameInfoRequest(arguments)) {
        std::fputs(info->toLocal8Bit().constData(), stdout);
        return 0;
    }
    QString studyError;
    const std::optional<StudyArguments> study = StudyRequest(arguments, &studyError);
    if (!studyError.isEmpty()) {
        std::fprintf(stderr, "huevex: %s\n", studyError.toLocal8Bit().constData());
        return 2;
    }
    if (!HaveDisplay()) {
        std::fprintf(stderr, "huevex: no display found (DISPLAY is not set); start it from a desktop session.\n");
        return 1;
    }
    HvxApplication app(argc, argv);
    if (study) {
        PrepareApplication(app);
        const int status = RunStudySession(*study);
        platform::EndWithin(kTearDown, status);
        return status;
    }
    try {
        PrepareApplication(app);
        TGameForm form;
        form.show();
        platform::forgetDecorationSetting();
        app.exec();
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    }
    platform::EndWithin(kTearDown, 0);
    return 0;
}
