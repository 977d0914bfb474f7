#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/GameForm.h"
#include "platform/WaylandDecorations.h"

int main(int argc, char **argv)
{
    // --help and --version answer without a display; every other argument
    // is ignored.
    if (const auto info = GameInfoRequest(ArgumentList(argc, argv))) {
        std::fputs(info->toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!HaveDisplay()) {
        std::fprintf(stderr, "huevex: no display found (DISPLAY is not set); start it from a desktop session.\n");
        return 1;
    }
    HvxApplication app(argc, argv);
    try {
        PrepareApplication(app);
        TGameForm form;
        form.show();
        platform::forgetDecorationSetting();
        app.exec();
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
