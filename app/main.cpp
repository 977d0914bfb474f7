#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/Application.h"
#include "app/GameForm.h"

int main(int argc, char **argv)
{
    if (!HaveDisplay()) {
        std::fprintf(stderr, "huevex: no display found (DISPLAY is not set); start it from a desktop session.\n");
        return 1;
    }
    HvxApplication app(argc, argv);
    try {
        PrepareApplication(app);
        TGameForm form;
        form.show();
        app.exec();
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
