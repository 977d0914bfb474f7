// The player's history when a save cannot be done, and a save killed half-way.
#include "HistoryTesting.h"

using namespace historytest;

namespace {

// ---------------------------------------------------------------------------
// Faults: each save that cannot be done returns false and leaves the
// database whole; once the fault is gone the next save goes through.

TEST(HistoryFaults, CorruptFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    History history(dir.path());
    QByteArray garbage(3 * 4096, '\0');
    QRandomGenerator rng(99);
    for (char &c : garbage)
        c = char(rng.bounded(256));
    WriteFile(history.path(), garbage);

    FinishedGame g = MakeGame(15, 100, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
    EXPECT_FALSE(history.save(g));
    ExpectSaveError(history, "not a database");
    EXPECT_EQ(g.id, 0);
    EXPECT_TRUE(history.games().isEmpty());
    EXPECT_TRUE(history.errorText().startsWith(u("成績の履歴を読み込めませんでした。"))) << s(history.errorText());
    EXPECT_TRUE(ReadAll(history.path()) == garbage) << "the file was written to";

    // The player (or a support hint) moves the broken file away.
    ASSERT_TRUE(QFile::rename(history.path(), history.path() + ".broken"));
    ASSERT_TRUE(history.save(g)) << s(history.errorText());
    EXPECT_EQ(history.games().size(), 1);
    EXPECT_EQ(Inconsistency(history.path()), "");
}

TEST(HistoryFaults, DatabaseLockedByAnotherProgram)
{
    struct Case {
        const char *what;
        QStringList lock; // statements the other connection runs to hold its lock
        bool readsWork;   // whether reading still works meanwhile
    };
    const Case cases[] = {
        {"a write transaction", {QStringLiteral("BEGIN IMMEDIATE")}, true},
        {"an exclusive lock held after a write",
         {QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), QStringLiteral("BEGIN EXCLUSIVE"),
          QStringLiteral("CREATE TABLE IF NOT EXISTS other_program (x)"), QStringLiteral("COMMIT")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        FinishedGame first = MakeGame(16, 40, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
        {
            History history(dir.path());
            ASSERT_TRUE(history.save(first)) << s(history.errorText());
        }

        History history(dir.path());
        history.setBusyTimeoutMs(50);
        FinishedGame g = MakeGame(17, 400, 4, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
        {
            RawDb other(history.path());
            for (const QString &sql : c.lock)
                ASSERT_TRUE(other.exec(sql)) << other.error();

            EXPECT_FALSE(history.save(g));
            ExpectSaveError(history, "locked");
            EXPECT_EQ(g.id, 0);
            if (c.readsWork)
                EXPECT_EQ(history.games().size(), 1) << s(history.errorText());
        }
        // The other program is done.
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
        ASSERT_EQ(history.games().size(), 2);
        ExpectSameGame(*history.latest(), g);
        EXPECT_EQ(Inconsistency(history.path()), "");
    }
}

TEST(HistoryFaults, ReadOnlyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        History history(dir.path());
        FinishedGame first = MakeGame(18, 40, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
        ASSERT_TRUE(history.save(first)) << s(history.errorText());
    }
    History history(dir.path());

    // Root writes to any file whatever its permissions: a read-only bind
    // mount of the file itself stands in for them.
    ScratchMount bind;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        if (!bind.bindReadOnly(history.path()))
            GTEST_SKIP() << "cannot bind-mount the file read-only here (" << bind.error() << ")";
    } else {
        ASSERT_TRUE(QFile::setPermissions(history.path(), QFileDevice::ReadOwner));
    }
    const QByteArray before = ReadAll(history.path());
    FinishedGame g = MakeGame(19, 400, 3, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
    EXPECT_FALSE(history.save(g));
    ExpectSaveError(history, "readonly");
    EXPECT_EQ(g.id, 0);
    EXPECT_TRUE(ReadAll(history.path()) == before);
    // The games saved before can still be read.
    EXPECT_EQ(history.games().size(), 1) << s(history.errorText());

    if (asRoot)
        bind.unmount();
    else
        ASSERT_TRUE(QFile::setPermissions(history.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(history.save(g)) << s(history.errorText());
    EXPECT_EQ(history.games().size(), 2);
    EXPECT_EQ(Inconsistency(history.path()), "");
}

TEST(HistoryFaults, FolderThatCannotBeWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // A folder that cannot be made: its parent is a file.
    WriteFile(dir.filePath("file"), "x");
    {
        History history(dir.filePath("file/huevex"));
        FinishedGame g = MakeGame(20, 5, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(history.save(g));
        ExpectSaveError(history, "フォルダを作成できません");
        EXPECT_TRUE(history.games().isEmpty());
        EXPECT_TRUE(history.errorText().isEmpty()) << "a missing history is an empty one";
    }

    const QString folder = dir.filePath("ro");
    LockableFolder locked(folder, "size=1m");
    if (!locked.ready())
        GTEST_SKIP() << locked.whyNot();

    struct Case {
        const char *what;
        bool withDatabase;
    };
    for (const Case c : {Case{"no database yet", false}, Case{"a database with a game", true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder + "/history.sqlite");
        int games = 0;
        if (c.withDatabase) {
            History history(folder);
            FinishedGame first = MakeGame(21, 40, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
            ASSERT_TRUE(history.save(first)) << s(history.errorText());
            games = 1;
        }
        ASSERT_TRUE(locked.lock());
        History history(folder);
        FinishedGame g = MakeGame(22, 400, 4, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(history.save(g));
        ExpectSaveError(history, "");
        EXPECT_EQ(g.id, 0);

        ASSERT_TRUE(locked.unlock());
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
        EXPECT_EQ(history.games().size(), games + 1);
        EXPECT_EQ(Inconsistency(history.path()), "");
    }
}

TEST(HistoryFaults, FullDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("disk");
    ScratchMount disk;
    if (!disk.mountTmpfs(folder, "size=1m,nr_inodes=64"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";

    History history(folder);
    FinishedGame first = MakeGame(23, 40, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
    ASSERT_TRUE(history.save(first)) << s(history.errorText());
    FillDisk(folder);

    FinishedGame big = MakeGame(24, 3000, 4, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
    EXPECT_FALSE(history.save(big));
    ExpectSaveError(history, "full");
    EXPECT_EQ(big.id, 0);

    ASSERT_TRUE(QFile::remove(folder + "/filler"));
    EXPECT_EQ(Inconsistency(history.path()), "");
    ASSERT_EQ(history.games().size(), 1) << s(history.errorText());
    ASSERT_TRUE(history.save(big)) << s(history.errorText());
    ExpectSameGame(*history.latest(), big);
    EXPECT_EQ(Inconsistency(history.path()), "");
}

// A child process saves numbered games in a loop and is killed at varied
// moments; each time the database must open, pass SQLite's check, and hold
// every game the child finished, each with all its answers.
QString SaveHelperPath()
{
#ifdef HVX_HISTORY_SAVEHELPER
    return QStringLiteral(HVX_HISTORY_SAVEHELPER);
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/history_savehelper");
#endif
}

TEST(HistoryFaults, KillDuringSaveLeavesNoHalfGame)
{
    const QString helper = SaveHelperPath();
    if (!QFileInfo(helper).isExecutable())
        GTEST_SKIP() << "save helper not built: " << s(helper);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int last = 1;
    qsizetype count = 1;
    {
        History history(dir.path());
        FinishedGame g = historytest::KillTestGame(last);
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
    }

    QRandomGenerator rng(7);
    QElapsedTimer total;
    total.start();
    int rounds = 0;
    for (; rounds < 30 && (rounds < 10 || total.elapsed() < 6000); ++rounds) {
        SCOPED_TRACE(rounds);
        QProcess child;
        child.start(helper, {dir.path(), QString::number(last + 1)});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Every other round lets the child finish at least one save first.
        const bool waitForFirstSave = rounds % 2 == 1;
        if (waitForFirstSave) {
            ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();
        }
        // Then kill it after a random while, somewhere inside a later save
        // (or, before the first, anywhere from opening the database on).
        const auto until = std::chrono::steady_clock::now()
            + std::chrono::microseconds(rng.bounded(waitForFirstSave ? 30000 : 80000));
        while (std::chrono::steady_clock::now() < until) {
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the helper stopped by itself: " << child.readAllStandardError().toStdString();

        ASSERT_EQ(Inconsistency(dir.filePath("history.sqlite")), "");
        History history(dir.path());
        const QList<GameSummary> games = history.games();
        const auto latest = history.latest();
        ASSERT_TRUE(latest.has_value()) << s(history.errorText());
        bool isNumber = false;
        const int index = latest->speedText.mid(1).toInt(&isNumber);
        ASSERT_TRUE(isNumber) << s(latest->speedText);
        FinishedGame expected = historytest::KillTestGame(index);
        expected.id = latest->id;
        ExpectSameGame(*latest, expected);
        if (waitForFirstSave) {
            ASSERT_GT(index, last);
        } else {
            ASSERT_GE(index, last);
        }
        // Every game the child finished is there, none twice.
        ASSERT_EQ(games.size(), count + (index - last));
        last = index;
        count = games.size();
    }
    EXPECT_GE(rounds, 10);
}

} // namespace
