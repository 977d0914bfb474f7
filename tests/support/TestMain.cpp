#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/Paths.h"
#include "platform/Timer.h"

// Every test program runs with a QApplication, on the offscreen platform
// unless the environment says otherwise. Timers never tick by themselves:
// tests fire them explicitly.
int main(int argc, char **argv)
{
    // Used by a test that runs a copy of this program from another folder.
    if (qEnvironmentVariableIsSet("HVX_PRINT_PROGRAM_FOLDER")) {
        std::fputs(ProgramFolder().toUtf8().constData(), stdout);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::PTimer::setManualTicks(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
