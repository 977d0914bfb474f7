// The game's command line: --help and --version answer, everything else is
// ignored and the game starts.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(GameCommandLine, AnswersHelpAndVersionAndIgnoresEverythingElse)
{
    struct Case {
        QStringList arguments;
        const char *startsWith; // nullptr: the game starts
    };
    const Case cases[] = {
        {{QStringLiteral("huevex")}, nullptr},
        {{QStringLiteral("huevex"), QStringLiteral("--foo"), QStringLiteral("file.txt")}, nullptr},
        {{QStringLiteral("huevex"), QStringLiteral("-platform"), QStringLiteral("xcb")}, nullptr},
        {{QStringLiteral("huevex"), QStringLiteral("-platformtheme"), QStringLiteral("gtk3")}, nullptr},
        {{QStringLiteral("huevex"), QStringLiteral("-stylesheet"), QStringLiteral("a.qss")}, nullptr},
        {{QStringLiteral("huevex"), QStringLiteral("--version")}, "huevex 2."},
        {{QStringLiteral("huevex"), QStringLiteral("--foo"), QStringLiteral("--version")}, "huevex 2."},
        {{QStringLiteral("huevex"), QStringLiteral("--help")}, "Usage: huevex [options]\n"},
        {{QStringLiteral("huevex"), QStringLiteral("-h")}, "Usage: huevex [options]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const std::optional<QString> answer = GameInfoRequest(c.arguments);
        if (!c.startsWith) {
            EXPECT_FALSE(answer.has_value());
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith(QString::fromUtf8(c.startsWith))) << answer->toStdString();
    }
    const QString help = *GameInfoRequest({QStringLiteral("huevex"), QStringLiteral("--help")});
    EXPECT_TRUE(help.contains(u"--version") && help.contains(u"ignored")) << help.toStdString();
}

} // namespace
