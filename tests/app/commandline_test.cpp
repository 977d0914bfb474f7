// The game's command line: --help and --version answer, the study options
// ask for a study session, everything else is ignored and the game starts.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// GameInfoRequest() has two outcomes: a text to print, or no value, which means the game starts.
// Texts are compared by their beginning only, so a new minor version or one more option in the
// help leaves the table valid.
TEST(GameCommandLine, AnswersHelpAndVersionAndIgnoresEverythingElse)
{
    struct Case {
        QStringList arguments;
        const char *startsWith; // nullptr: the game starts
    };
    // The -platform, -platformtheme and -stylesheet rows are Qt's own options with the value as a
    // separate argument; they must start the game just as unknown words do. The row with --foo
    // before --version shows that an unknown option in front does not hide a known one.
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
        // ASSERT leaves the whole test when there is no text, so the next line can dereference it.
        // The --help row covers the dereference after the loop in the same way.
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith(QString::fromUtf8(c.startsWith))) << answer->toStdString();
    }
    const QString help = *GameInfoRequest({QStringLiteral("huevex"), QStringLiteral("--help")});
    EXPECT_TRUE(help.contains(u"--version") && help.contains(u"ignored")) << help.toStdString();
}

// StudyRequest() has three outcomes: arguments without an error, no value and no error when no
// study option is given, or no value with an error when the request is incomplete or a value is
// bad. The last two differ only in the error text, so both results are checked for each row.
TEST(GameCommandLine, StudyOptionsNameAProtocolAndAParticipant)
{
    struct Case {
        QStringList arguments;
        bool study;          // a study session is asked for
        const char *error;   // part of the error, or nullptr for none
        // 0 is free to stand for this because the accepted numbers start at 1.
        int session;         // 0: none given
    };
    const QString h = QStringLiteral("huevex");
    // Both spellings must work, "--study p.json" and "--study=p.json". When one of the two
    // required options is missing, the error has to name the missing one, not the one given.
    const Case cases[] = {
        {{h}, false, nullptr, 0},
        {{h, QStringLiteral("--foo")}, false, nullptr, 0},
        {{h, QStringLiteral("--study"), QStringLiteral("p.json"), QStringLiteral("--participant"), QStringLiteral("P01")},
         true, nullptr, 0},
        {{h, QStringLiteral("--study=p.json"), QStringLiteral("--participant=P01"), QStringLiteral("--session=3")}, true,
         nullptr, 3},
        {{h, QStringLiteral("--study"), QStringLiteral("p.json")}, false, "--participant", 0},
        {{h, QStringLiteral("--participant"), QStringLiteral("P01")}, false, "--study", 0},
        {{h, QStringLiteral("--study"), QStringLiteral("p.json"), QStringLiteral("--participant"), QStringLiteral("P01"),
          QStringLiteral("--session"), QStringLiteral("0")},
         false, "from 1 to 999", 0},
        {{h, QStringLiteral("--study"), QStringLiteral("p.json"), QStringLiteral("--participant"), QStringLiteral("P01"),
          QStringLiteral("--session"), QStringLiteral("two")},
         false, "\"two\"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Declared inside the loop so that a message from an earlier row cannot satisfy a later
        // one.
        QString error;
        const std::optional<StudyArguments> study = StudyRequest(c.arguments, &error);
        EXPECT_EQ(study.has_value(), c.study);
        EXPECT_EQ(error.isEmpty(), c.error == nullptr) << error.toStdString();
        if (c.error)
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        if (study) {
            EXPECT_EQ(study->protocolPath, QStringLiteral("p.json"));
            EXPECT_EQ(study->participant, QStringLiteral("P01"));
            EXPECT_EQ(study->session.value_or(0), c.session);
        }
    }
    const QString help = *GameInfoRequest({h, QStringLiteral("--help")});
    EXPECT_TRUE(help.contains(u"--study <file>") && help.contains(u"--participant <id>") &&
                help.contains(u"--session <n>"))
        << help.toStdString();
}

} // namespace
