// Our layer over Qt: timers, key routing, paths.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/Actions.h"
#include "platform/Paths.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "platform/ExitGuard.h"

#include "Patience.h"

using platform::KeyRouter;
using platform::PAction;
using platform::PTimer;

TEST(PTimerTest, SwitchingOnTwiceOrTheSameIntervalKeepsThePeriodRunning)
{
    PTimer t(250, Qt::PreciseTimer);
    int ticks = 0;
    QObject::connect(&t, &PTimer::tick, [&] { ++ticks; });
    t.fire();
    EXPECT_EQ(ticks, 0); // off: nothing is delivered
    t.setEnabled(true);
    EXPECT_EQ(t.startCount(), 1);
    t.setEnabled(true);
    t.setInterval(250);
    EXPECT_EQ(t.startCount(), 1);
    t.setInterval(2500);
    EXPECT_EQ(t.startCount(), 2);
    t.fire();
    EXPECT_EQ(ticks, 1);
    t.setEnabled(false);
    t.setInterval(250); // changing it while off starts nothing
    EXPECT_EQ(t.startCount(), 2);
    t.setEnabled(true);
    EXPECT_EQ(t.startCount(), 3);
}

namespace {

// A window with a menu and an action list that share keys, to show how a
// key finds its command.
struct RouterRig {
    QWidget window;
    KeyRouter *router = new KeyRouter(&window);
    QAction menuStart{QStringLiteral("Start")};
    QAction menuQuit{QStringLiteral("Quit")};
    PAction start{QStringLiteral("start"), Qt::Key_Return, true};
    PAction enter{QStringLiteral("enter"), Qt::Key_Return, false};
    PAction abort{QStringLiteral("abort"), Qt::Key_Escape, false};
    PAction space{QStringLiteral("space"), Qt::Key_Space, false};
    QStringList ran;
    RouterRig()
    {
        for (PAction *a : {&start, &enter, &abort, &space}) {
            a->onExecute = [this, a] { ran << a->objectName(); };
        }
        router->addMenuItem(&menuStart, &start);
        router->addMenuItem(&menuQuit, QKeyCombination(Qt::ControlModifier, Qt::Key_Q), [this] { ran << "quit"; });
        for (PAction *a : {&start, &enter, &abort, &space})
            router->addAction(a);
    }
};

} // namespace

TEST(KeyRouterTest, MenuFirstThenTheFirstActionHoldingTheKey)
{
    RouterRig rig;
    struct Step {
        std::function<void()> setup;
        QKeyCombination key;
        bool used;
        const char *ran;
    };
    const Step steps[] = {
        {[] {}, Qt::Key_Return, true, "start"},                       // via the menu item
        {[&] { rig.start.setEnabled(false); }, Qt::Key_Return, true, ""}, // greyed menu item swallows it
        {[&] { rig.start.setShortcut(platform::NoKey); rig.enter.setEnabled(true); }, Qt::Key_Return, true, "enter"},
        {[] {}, Qt::Key_Escape, false, ""},                            // disabled action lets the key go on
        {[] {}, Qt::Key_Space, false, ""},
        {[&] { rig.space.setEnabled(true); }, Qt::Key_Space, true, "space"},
        {[] {}, QKeyCombination(Qt::ControlModifier, Qt::Key_Q), true, "quit"},
        {[] {}, QKeyCombination(Qt::ShiftModifier, Qt::Key_Space), false, ""},
    };
    for (const Step &s : steps) {
        rig.ran.clear();
        s.setup();
        EXPECT_EQ(rig.router->route(s.key, false), s.used);
        EXPECT_EQ(rig.ran.join(","), QString::fromLatin1(s.ran));
    }
    // A repeat of a held key is used up but runs nothing.
    rig.ran.clear();
    EXPECT_TRUE(rig.router->route(Qt::Key_Space, true));
    EXPECT_TRUE(rig.ran.isEmpty());
}

TEST(KeyRouterTest, MenuItemsShowTheActionsKeyAndEnabledState)
{
    RouterRig rig;
    EXPECT_EQ(rig.menuStart.text(), QStringLiteral("Start\tEnter"));
    EXPECT_EQ(rig.menuQuit.text(), QStringLiteral("Quit\tCtrl+Q"));
    rig.start.setEnabled(false);
    rig.start.setShortcut(platform::NoKey);
    EXPECT_EQ(rig.menuStart.text(), QStringLiteral("Start"));
    EXPECT_FALSE(rig.menuStart.isEnabled());
    EXPECT_EQ(platform::keyText(Qt::Key_Delete), QStringLiteral("Del"));
    EXPECT_EQ(platform::keyText(Qt::Key_F1), QStringLiteral("F1"));
    EXPECT_EQ(platform::normaliseKey(Qt::Key_Enter, Qt::KeypadModifier), QKeyCombination(Qt::Key_Return));
}

TEST(Paths, SplitPathCases)
{
    struct {
        const char *path;
        char part;
        const char *out;
    } cases[] = {
        {"/usr/games/huevex", 'D', "/usr/games/"}, {"/usr/games/huevex", 'F', "huevex"},
        {"huevex", 'D', ""},                       {"huevex", 'F', "huevex"},
        {"/opt/hvx/", 'D', "/opt/hvx/"},           {"/opt/hvx/", 'F', ""},
        {"/home/表/ソ/huevex", 'D', "/home/表/ソ/"}, {"/home/表/ソ/huevex", 'F', "huevex"},
        {"/a/b", 'X', "/a/b"},                     {"", 'D', ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitPath(QString::fromUtf8(c.path), QLatin1Char(c.part)), QString::fromUtf8(c.out))
            << c.path << " " << c.part;
}

TEST(Paths, TheProgramFindsItsFolderUnderAJapaneseName)
{
    // A copy of this very test program, run from a folder whose name holds
    // characters whose Shift-JIS form ends in 0x5C, and reached through a
    // symlink from elsewhere.
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/表ソ #dir/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString self = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(QFile::copy(self, folder + QStringLiteral("prog")));
    QFile::setPermissions(folder + QStringLiteral("prog"), QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("prog"), tmp.path() + QStringLiteral("/link")));

    for (const QString &run : {folder + QStringLiteral("prog"), tmp.path() + QStringLiteral("/link")}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HVX_PRINT_PROGRAM_FOLDER"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::rootPath());
        p.start(run, {});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QDir(folder).canonicalPath() + QLatin1Char('/'));
    }
}

namespace {
// A clock that, like the system's, lets key time stamps stand in for it.
class StampClock : public platform::FakeClock {
public:
    bool trustsEventTimestamps() const override { return true; }
};
} // namespace

TEST(InputTime, KeyPressesAreTimedByTheirOwnStamps)
{
    StampClock c;
    platform::setClock(&c);
    auto press = [&](qint64 handledAt, quint64 stamp) {
        c.setMonotonicMs(handledAt);
        platform::beginKeyInput(stamp);
        const platform::InputInstant i = platform::inputInstant();
        platform::endKeyInput();
        return i;
    };
    // Pressed 500 ms apart by their stamps; the second waited 40 ms longer in the queue.
    const auto a = press(50'000, 9'997);
    const auto b = press(50'540, 10'497);
    EXPECT_EQ(platform::intervalMs(a, b), 500);
    // Two presses stamped in the same millisecond are 0 apart.
    EXPECT_EQ(platform::intervalMs(b, press(50'541, 10'497)), 0);
    // Outside a key press (a menu click) the reading now counts, on both ends.
    c.setMonotonicMs(51'000);
    const auto click = platform::inputInstant();
    EXPECT_EQ(click.stamp, 0u);
    EXPECT_EQ(platform::intervalMs(b, click), 460);
    // A stamp from another epoch (the stamp clock wrapped) is not trusted.
    EXPECT_EQ(platform::intervalMs(b, press(51'040, 3)), 500);
    // A clock that does not trust stamps (the tests' fake) ignores them.
    platform::FakeClock plain;
    platform::setClock(&plain);
    platform::beginKeyInput(123);
    EXPECT_EQ(platform::inputInstant().stamp, 0u);
    platform::endKeyInput();
    platform::setClock(nullptr);
}

// The program ends once its event loop has returned, whatever its toolkit
// does at its end: by itself with its own status, or, should it not end
// within the limit, with the status it was given.
TEST(ExitGuard, TheProgramEndsWithItsStatusEvenWhenItsTearDownHangs)
{
    const struct {
        const char *mode;
        int status;
    } cases[] = {{"end", 3}, {"hang", 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess p;
        p.start(QStringLiteral(HVX_EXIT_GUARD_PROBE), {QString::fromLatin1(c.mode)});
        ASSERT_TRUE(p.waitForFinished(kPatienceMs)) << "the program did not end";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        EXPECT_EQ(p.readAllStandardError().contains("tear-down did not end in time"), c.status == 7);
    }
}
