// The player's history: games saved and read back, and the versions of its schema.
#include "HistoryTesting.h"

using namespace historytest;

namespace {

// ---------------------------------------------------------------------------
// Saving and reading back

TEST(HistoryStore, ReadsBackExactlyWhatWasSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Case {
        const char *what;
        FinishedGame game;
    };
    Case cases[] = {
        {"no answers, +09:00", MakeGame(1, 0, 4, At(2026, 12, 16, 21, 5, 7, 123, 9 * 3600))},
        {"one answer, UTC", MakeGame(2, 1, 3, QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC))},
        {"400 answers, local time", MakeGame(3, 400, 4, QDateTime(QDate(2026, 12, 18), QTime(8, 30, 0, 1)))},
        {"3,000 answers, -03:30", MakeGame(4, 3000, 3, At(2026, 12, 19, 23, 59, 59, 999, -(3 * 3600 + 1800)))},
    };
    {
        History history(dir.path());
        qint64 previous = 0;
        for (Case &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(history.save(c.game)) << s(history.errorText());
            EXPECT_TRUE(history.errorText().isEmpty());
            EXPECT_GT(c.game.id, previous);
            previous = c.game.id;
            // Read back through the connection that saved it.
            const auto loaded = history.load(c.game.id);
            ASSERT_TRUE(loaded.has_value()) << s(history.errorText());
            ExpectSameGame(*loaded, c.game);
        }
    }

    // And through a new one, after the first has closed the file.
    History history(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = history.load(c.game.id);
        ASSERT_TRUE(loaded.has_value()) << s(history.errorText());
        ExpectSameGame(*loaded, c.game);
        // The times are kept as the player's wall clock with its offset.
        EXPECT_EQ(s(loaded->started.toString(Qt::ISODateWithMs)),
                  s(c.game.started.toOffsetFromUtc(c.game.started.offsetFromUtc()).toString(Qt::ISODateWithMs)));
    }

    const auto latest = history.latest();
    ASSERT_TRUE(latest.has_value()) << s(history.errorText());
    ExpectSameGame(*latest, cases[3].game);

    const QList<GameSummary> all = history.games();
    ASSERT_EQ(all.size(), 4) << s(history.errorText());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        const FinishedGame &g = cases[i].game;
        const GameSummary want = game::SummaryOf(g);
        EXPECT_EQ(all[i].id, g.id);
        EXPECT_EQ(all[i].started, g.started);
        EXPECT_EQ(all[i].started.offsetFromUtc(), g.started.offsetFromUtc());
        EXPECT_EQ(all[i].mode, g.mode);
        EXPECT_EQ(Bits(all[i].score), Bits(g.score));
        EXPECT_EQ(all[i].right, g.right);
        EXPECT_EQ(all[i].wrong, g.wrong);
        EXPECT_EQ(s(all[i].speedText), s(g.speedText));
        EXPECT_EQ(all[i].interferenceMs, want.interferenceMs);
        EXPECT_EQ(all[i].sequenceEffectMs, want.sequenceEffectMs);
        EXPECT_EQ(all[i].postErrorSlowingMs, want.postErrorSlowingMs);
    }
    EXPECT_FALSE(all[0].interferenceMs.has_value()) << "a game without answers has no interference";
    EXPECT_TRUE(all[3].interferenceMs.has_value());
    EXPECT_TRUE(all[3].sequenceEffectMs.has_value());
    EXPECT_TRUE(all[3].postErrorSlowingMs.has_value());

    const QList<GameSummary> threes = history.games(3);
    ASSERT_EQ(threes.size(), 2);
    EXPECT_EQ(threes[0].id, cases[1].game.id);
    EXPECT_EQ(threes[1].id, cases[3].game.id);
    EXPECT_TRUE(history.games(5).isEmpty());
    EXPECT_TRUE(history.errorText().isEmpty());

    // The summary columns hold the game's figures, so that lists and charts
    // never need the answers.
    RawDb raw(history.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const common::StroopFigures stats = game::FiguresOf(c.game.answers);
        const auto column = [&](const char *name) -> std::optional<double> {
            const QVariant v = raw.value(QStringLiteral("SELECT %1 FROM games WHERE id = %2")
                                             .arg(QLatin1String(name))
                                             .arg(c.game.id));
            return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
        };
        EXPECT_EQ(column("congruent_median_ms"), stats.congruent.medianMs);
        EXPECT_EQ(column("incongruent_median_ms"), stats.incongruent.medianMs);
        EXPECT_EQ(column("interference_ms"), stats.interference.medianMs);
        EXPECT_EQ(column("sequence_effect_ms"), stats.sequence.effect.medianMs);
        EXPECT_EQ(column("post_error_slowing_ms"), stats.postError.afterErrorMinusAfterCorrect.medianMs);
        EXPECT_EQ(column("measured"), 1.0);
        EXPECT_EQ(column("answers"), double(c.game.answers.size()));
    }
}

TEST(HistoryStore, UnknownGameIsNoError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    History history(dir.path());
    FinishedGame g = MakeGame(5, 3, 4, At(2026, 5, 1, 12, 0, 0, 0, 0));
    ASSERT_TRUE(history.save(g)) << s(history.errorText());
    EXPECT_FALSE(history.load(g.id + 1).has_value());
    EXPECT_FALSE(history.load(-1).has_value());
    EXPECT_TRUE(history.errorText().isEmpty()) << s(history.errorText());
}

TEST(HistoryStore, GamesAreListedOldestFirstByTheMomentTheyStarted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    History history(dir.path());
    // Saved in this order; as text "02:00+00:00" sorts before "10:00+09:00",
    // but 10:00 in Tokyo is 01:00 UTC. Games that started at the same moment
    // keep the order they were saved in.
    const QDateTime starts[] = {
        At(2026, 3, 1, 2, 0, 0, 0, 0),          // 02:00 UTC
        At(2026, 3, 1, 10, 0, 0, 0, 9 * 3600),  // 01:00 UTC
        At(2026, 3, 1, 3, 0, 0, 0, 3600),       // 02:00 UTC, the same moment as the first
        At(2026, 2, 28, 23, 0, 0, 0, 0),        // the day before
    };
    QList<qint64> ids;
    for (const QDateTime &t : starts) {
        FinishedGame g = MakeGame(6, 2, 4, t);
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
        ids.append(g.id);
    }
    QList<qint64> listed;
    for (const GameSummary &g : history.games())
        listed.append(g.id);
    EXPECT_EQ(listed, (QList<qint64>{ids[3], ids[1], ids[0], ids[2]}));
    // The newest is the game saved last, whatever its clock said.
    ASSERT_TRUE(history.latest().has_value());
    EXPECT_EQ(history.latest()->id, ids[3]);
}

TEST(HistoryStore, OpensOnFirstUseAndOnlyASaveCreatesTheDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("share/huevex/");
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    {
        History history(folder);
        EXPECT_EQ(history.path(), dir.filePath("share/huevex/history.sqlite"));
        EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore) << "opened before first use";

        // Reading a history that is not there yet is an empty history.
        EXPECT_TRUE(history.games().isEmpty());
        EXPECT_FALSE(history.latest().has_value());
        EXPECT_FALSE(history.load(1).has_value());
        EXPECT_TRUE(history.errorText().isEmpty()) << s(history.errorText());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("share"))) << "reading created the folder";

        FinishedGame g = MakeGame(7, 10, 4, At(2026, 6, 1, 9, 0, 0, 0, 9 * 3600));
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
        EXPECT_TRUE(QFileInfo(history.path()).isFile());
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), connectionsBefore.size() + 1);

        // A second history on the same file has a connection of its own.
        History other(folder);
        ASSERT_EQ(other.games().size(), 1) << s(other.errorText());
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), connectionsBefore.size() + 2);

        RawDb raw(history.path());
        EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
        EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore) << "a connection outlived its history";
}

// ---------------------------------------------------------------------------
// The schema's version

// This program's steps and one more, as a later program would have them.
QList<History::Migration> LaterSteps(QStringList nextStep)
{
    QList<History::Migration> steps = History::Migrations();
    steps.append({History::SchemaVersion + 1, std::move(nextStep)});
    return steps;
}

constexpr int kNextVersion = History::SchemaVersion + 1;

TEST(HistorySchema, AnOlderDatabaseIsBroughtUpToDateAndKeepsItsGames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FinishedGame first = MakeGame(8, 50, 4, At(2026, 7, 1, 9, 0, 0, 0, 9 * 3600));
    {
        History v1(dir.path());
        ASSERT_TRUE(v1.save(first)) << s(v1.errorText());
    }

    History v2(dir.path(), LaterSteps({QStringLiteral("ALTER TABLE games ADD COLUMN note TEXT"),
                                       QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY)")}));
    ASSERT_EQ(v2.games().size(), 1) << s(v2.errorText());
    const auto loaded = v2.load(first.id);
    ASSERT_TRUE(loaded.has_value()) << s(v2.errorText());
    ExpectSameGame(*loaded, first);
    FinishedGame second = MakeGame(9, 5, 3, At(2026, 7, 2, 9, 0, 0, 0, 9 * 3600));
    ASSERT_TRUE(v2.save(second)) << s(v2.errorText());

    RawDb raw(v2.path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), kNextVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT COUNT(note) FROM games")).isValid()) << raw.error();
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT COUNT(*) FROM notes")).isValid()) << raw.error();

    // A database already at this program's version stays there.
    History again(dir.path(), LaterSteps({QStringLiteral("THIS WOULD FAIL")}));
    EXPECT_EQ(again.games().size(), 2) << s(again.errorText());
}

// A database of the first version holds games without their sequence
// measures: opening it brings it up to date and works them out from the
// stored answers, so that old games show them like new ones.
TEST(HistorySchema, GamesOfTheFirstVersionGetTheirSequenceMeasures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FinishedGame old = MakeGame(21, 400, 4, At(2026, 7, 1, 9, 0, 0, 0, 9 * 3600));
    {
        // The first version's schema, then its game written as it wrote one.
        History v1(dir.path(), {History::Migrations().first()});
        FinishedGame ignored = MakeGame(22, 0, 4, At(2026, 7, 1, 8, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(v1.save(ignored)) << "the first version has no columns for the measures";
    }
    {
        RawDb raw(dir.filePath("history.sqlite"));
        ASSERT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), 1) << raw.error();
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO games (id, started, mode, score, right, wrong, answers, speed)"
                                            " VALUES (5, '2026-07-01T09:00:00.000+09:00', 4, 1, %1, %2, %3, '1.00')")
                                 .arg(old.right)
                                 .arg(old.wrong)
                                 .arg(old.answers.size())))
            << raw.error();
        ASSERT_TRUE(raw.exec(QStringLiteral("BEGIN")));
        int n = 0;
        for (const AnswerRecord &a : old.answers)
            ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO answers VALUES (5, %1, %2, %3, %4, %5, %6, %7, 0)")
                                     .arg(++n)
                                     .arg(a.sinceStartMs)
                                     .arg(a.word)
                                     .arg(a.ink)
                                     .arg(a.enterKey ? 1 : 0)
                                     .arg(a.right ? 1 : 0)
                                     .arg(a.intervalMs)))
                << raw.error();
        ASSERT_TRUE(raw.exec(QStringLiteral("COMMIT")));
    }

    const GameSummary want = game::SummaryOf(old);
    ASSERT_TRUE(want.sequenceEffectMs && want.postErrorSlowingMs) << "the game is long enough for both";
    History now(dir.path());
    const QList<GameSummary> games = now.games();
    ASSERT_EQ(games.size(), 1) << s(now.errorText());
    EXPECT_EQ(games[0].sequenceEffectMs, want.sequenceEffectMs);
    EXPECT_EQ(games[0].postErrorSlowingMs, want.postErrorSlowingMs);

    RawDb raw(now.path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM games WHERE measured = 0")).toInt(), 0);
}

// A database of the second version kept an interference for games with a
// single right answer in a condition. Opening it measures those games
// again by the one rule (five right answers in each condition) and leaves
// every other game's figures as they were.
TEST(HistorySchema, InterferencesOfTooFewRightAnswersAreMeasuredAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three right answers of each condition, and a long game.
    FinishedGame shortGame;
    shortGame.started = At(2026, 7, 1, 9, 0, 0, 0, 9 * 3600);
    for (int k = 0; k < 3; ++k) {
        shortGame.answers.push_back({0, 1, 1, true, true, 400, 2.5});
        shortGame.answers.push_back({0, 1, 2, false, true, 480, 2.1});
    }
    FinishedGame longGame = MakeGame(23, 400, 4, At(2026, 7, 1, 10, 0, 0, 0, 9 * 3600));
    ASSERT_TRUE(game::SummaryOf(longGame).interferenceMs);
    {
        History v2(dir.path(), {History::Migrations()[0], History::Migrations()[1]});
        ASSERT_TRUE(v2.save(shortGame)) << s(v2.errorText());
        ASSERT_TRUE(v2.save(longGame)) << s(v2.errorText());
    }
    {
        // As the second version kept them: the short game's interference
        // from one right answer a condition; the long game's marked so that
        // a new measuring would show.
        RawDb raw(dir.filePath("history.sqlite"));
        ASSERT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), 2) << raw.error();
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE games SET interference_ms = 80 WHERE id = %1").arg(shortGame.id)));
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE games SET interference_ms = 12345, sequence_effect_ms = 678"
                                            " WHERE id = %1")
                                 .arg(longGame.id)));
    }

    History now(dir.path());
    const QList<GameSummary> games = now.games();
    ASSERT_EQ(games.size(), 2) << s(now.errorText());
    EXPECT_FALSE(games[0].interferenceMs) << "three right answers a condition are too few";
    EXPECT_EQ(games[1].interferenceMs, 12345.0) << "a game with enough right answers is not measured again";
    EXPECT_EQ(games[1].sequenceEffectMs, 678.0);
    RawDb raw(now.path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM games WHERE measured = 0")).toInt(), 0);
}

TEST(HistorySchema, AFailedStepLeavesTheDatabaseAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FinishedGame first = MakeGame(10, 20, 4, At(2026, 7, 1, 9, 0, 0, 0, 9 * 3600));
    {
        History v1(dir.path());
        ASSERT_TRUE(v1.save(first)) << s(v1.errorText());
    }
    {
        History broken(dir.path(), LaterSteps({QStringLiteral("ALTER TABLE games ADD COLUMN note TEXT"),
                                               QStringLiteral("CREATE TABLE games (x)")}));
        FinishedGame g = MakeGame(11, 3, 4, At(2026, 7, 2, 9, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(broken.save(g));
        ExpectSaveError(broken, "already exists");
        EXPECT_EQ(g.id, 0);
    }
    RawDb raw(dir.filePath("history.sqlite"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
    EXPECT_FALSE(raw.value(QStringLiteral("SELECT COUNT(note) FROM games")).isValid())
        << "the first statement of the failed step stayed";
    History v1(dir.path());
    FinishedGame g = MakeGame(12, 3, 4, At(2026, 7, 3, 9, 0, 0, 0, 9 * 3600));
    EXPECT_TRUE(v1.save(g)) << s(v1.errorText());
    EXPECT_EQ(v1.games().size(), 2);
}

TEST(HistorySchema, ADatabaseOfALaterProgramIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        History v2(dir.path(), LaterSteps({QStringLiteral("ALTER TABLE games ADD COLUMN note TEXT")}));
        FinishedGame g = MakeGame(13, 30, 4, At(2026, 7, 1, 9, 0, 0, 0, 9 * 3600));
        ASSERT_TRUE(v2.save(g)) << s(v2.errorText());
    }
    const QString file = dir.filePath("history.sqlite");
    const QByteArray before = ReadAll(file);

    History v1(dir.path());
    FinishedGame g = MakeGame(14, 3, 4, At(2026, 7, 2, 9, 0, 0, 0, 9 * 3600));
    EXPECT_FALSE(v1.save(g));
    ExpectSaveError(v1, "新しい版");
    EXPECT_TRUE(v1.errorText().contains(u("版 %1").arg(kNextVersion))) << s(v1.errorText());
    EXPECT_TRUE(v1.games().isEmpty());
    EXPECT_TRUE(v1.errorText().startsWith(u("成績の履歴を読み込めませんでした。"))) << s(v1.errorText());
    EXPECT_FALSE(v1.latest().has_value());
    EXPECT_TRUE(ReadAll(file) == before) << "the newer database was changed";

    RawDb raw(file);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), kNextVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM games")).toInt(), 1);
}

} // namespace
