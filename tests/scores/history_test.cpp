/*
 * Checks that the SQLite history of finished games gives back exactly what was saved, upgrades
 * older databases, survives faults and a killed process, and exports exact CSV bytes. The store's
 * tests work in a temporary folder of their own: MakeGame builds a repeatable game, History::save
 * stores it and sets its id, and ExpectSameGame compares what is read back, bit for bit. RawDb
 * looks at the same file through a separate connection, to read columns, plant old data or hold a
 * lock, and Inconsistency uses it to judge the whole database. Many tests close one History before
 * opening the next, so that the second really starts from the file. Tests that need a mount or the
 * save helper skip when it is not to be had.
 */
#include "scores/History.h"

#include "HistoryKillGame.h"
#include "game/Stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

#include "Files.h"
#include "ScratchMount.h"
#include "Utf8.h"

namespace {

using testmount::LockableFolder;
using testmount::ScratchMount;

using game::AnswerRecord;
using game::FinishedGame;
using game::GameSummary;
using scores::History;

// Turns a QString into UTF-8 that gtest can print, so that a failure shows readable text, Japanese
// included.
std::string s(const QString &text)
{
    return text.toStdString();
}

quint64 Bits(double v)
{
    return std::bit_cast<quint64>(v);
}

// A time with a fixed offset from UTC in seconds, so the result does not depend on the zone of the
// machine: 9 * 3600 gives +09:00 and -(3 * 3600 + 1800) gives -03:30.
QDateTime At(int y, int mo, int d, int h, int mi, int sec, int ms, int offsetSeconds)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), Qt::OffsetFromUTC, offsetSeconds);
}

// A game with count answers drawn from seed. Some answers are worth values
// no decimal text holds exactly, and the extremes of a double, to show that
// the database gives back the very bits.
FinishedGame MakeGame(quint32 seed, int count, int mode, const QDateTime &started)
{
    // Reached through the value rule in the loop below, one entry for every 97 answers, so a game
    // needs at least 782 answers to use all nine.
    static const double awkward[] = {
        1.0 / 3.0, 0.1 + 0.2, 5e-324, 1.7976931348623157e308, -2.2250738585072014e-308,
        1e18 /* whole: SQLite stores it as an integer */, 4503599627370497.0, -1e20, 2.0 / 3.0,
    };
    // The same seed gives the same game on each run. The draws below share this generator, so
    // adding, removing or reordering one changes the games of every seed, and some tests rely on
    // their game being rich enough to have certain figures.
    QRandomGenerator rng(seed);
    FinishedGame g;
    g.started = started;
    g.mode = mode;
    // The comma, the quotes and the non-ASCII letters are there to be kept as they are by the
    // database; 400 answers give: 400 回/秒, "速".
    g.speedText = QStringLiteral("%1 回/秒, \"速\"").arg(count);
    qint64 at = 0;
    for (int n = 0; n < count; ++n) {
        AnswerRecord a;
        // The second answer comes 0 ms after the first, the edge case for times and for the
        // division below; the others take from 120 to 1619 ms.
        a.intervalMs = n == 1 ? 0 : 120 + rng.bounded(1500);
        at += a.intervalMs;
        a.sinceStartMs = at;
        a.word = int(rng.bounded(mode));
        a.ink = int(rng.bounded(mode));
        a.right = rng.bounded(10) != 0;
        // Enter says that word and ink agree, Space that they do not. So Enter goes with a right
        // answer to a congruent question or a wrong one to an incongruent question, which is when
        // the two flags are equal.
        a.enterKey = a.congruent() == a.right;
        // Answers 5, 102, 199 and so on take the awkward values in turn: n = 102 gives 102 / 97 =
        // 1, the entry 0.1 + 0.2. The rest are worth 1000 or -5000 over the interval, so 500 ms
        // gives 2 or -10. An interval of 0 is caught first, as dividing by it would give an
        // infinity.
        a.value = n % 97 == 5 ? awkward[(n / 97) % std::size(awkward)]
                 : a.intervalMs == 0 ? 0.0
                                     : (a.right ? 1000.0 : -5000.0) / double(a.intervalMs);
        ++(a.right ? g.right : g.wrong);
        g.answers.push_back(a);
    }
    // Dividing by 7.0 keeps the fraction, so most counts give a score that decimal text of
    // ordinary length would round.
    g.score = 1234.5678901234567 + count / 7.0;
    return g;
}

// Compares two games field by field, with doubles by their bits. The id must match too, so a
// caller that builds the wanted game itself has to copy the id the database gave. The ASSERT
// inside ends this function, not the calling test.
void ExpectSameGame(const FinishedGame &got, const FinishedGame &want)
{
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.started, want.started) << s(got.started.toString(Qt::ISODateWithMs));
    // Two QDateTimes are equal when they mean the same moment, whatever their offsets: 10:00+09:00
    // equals 01:00+00:00. The offset therefore needs a check of its own.
    EXPECT_EQ(got.started.offsetFromUtc(), want.started.offsetFromUtc());
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(Bits(got.score), Bits(want.score)) << got.score << " " << want.score;
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.wrong, want.wrong);
    EXPECT_EQ(s(got.speedText), s(want.speedText));
    // Stops here when the counts differ, since the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(got.answers.size(), want.answers.size());
    for (std::size_t i = 0; i < got.answers.size(); ++i) {
        const AnswerRecord &a = got.answers[i];
        const AnswerRecord &b = want.answers[i];
        if (!(a == b) || Bits(a.value) != Bits(b.value)) {
            ADD_FAILURE() << "answer " << i + 1 << " differs: value " << a.value << " / " << b.value
                          << ", interval " << a.intervalMs << " / " << b.intervalMs;
            // Reports the first difference and stops, so that one fault in a game of 3,000 answers
            // does not print thousands of failures.
            return;
        }
    }
}

// A connection of the test's own, to look into a database file or to hold
// a lock on it.
class RawDb {
public:
    // Qt keeps connections in one table for the whole program, by name. The counter gives each
    // object a name of its own; adding a second connection under a used name would replace the
    // first.
    explicit RawDb(const QString &file)
        : name_(QStringLiteral("history-test-%1").arg(counter_++))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        // With no busy timeout a statement that meets a lock fails at once instead of waiting for
        // it.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        open_ = db.open();
    }
    ~RawDb()
    {
        {
            // The handle lives in an inner block because removeDatabase must not run while a
            // QSqlDatabase still refers to the connection. Closing also ends an open transaction
            // and gives up its locks, which the lock test counts on. The false means: do not open
            // the connection just to fetch it.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool isOpen() const { return open_; }

    // True when it ran; otherwise error() says why.
    bool exec(const QString &sql)
    {
        // The query is local, so its statement is finished on return and does not go on holding a
        // read lock on the file.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (q.exec(sql))
            return true;
        error_ = q.lastError().text();
        return false;
    }

    // The first column of the first row; an invalid QVariant on an error.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // A query that runs but finds no row also ends here, with an invalid QVariant. A row
        // holding SQL NULL does not: it gives a valid QVariant whose isNull() is true.
        if (!q.exec(sql) || !q.next()) {
            error_ = q.lastError().text();
            return QVariant();
        }
        return q.value(0);
    }

    // The text of the last failure. A later statement that succeeds does not clear it.
    std::string error() const { return s(error_); }

private:
    // Shared by all RawDb objects and never reset, so names do not repeat within a run of the
    // tests.
    static inline int counter_ = 0;
    QString name_;
    bool open_ = false;
    QString error_;
};

// Empty when the database is whole: SQLite's own check passes, every game
// has exactly as many answer rows as it says, and no answer lacks its game.
std::string Inconsistency(const QString &file)
{
    // The connection is closed again when this function returns, so the check leaves no lock
    // behind for the History used next.
    RawDb raw(file);
    if (!raw.isOpen())
        return "cannot open " + s(file);
    const QVariant check = raw.value(QStringLiteral("PRAGMA integrity_check"));
    if (check.toString() != QLatin1String("ok"))
        return "integrity_check: " + s(check.toString()) + raw.error();
    // games.answers is the number of answers the game was saved with. A game written without all
    // its rows, say 3,000 claimed and 1,200 present, is counted here.
    const QVariant halves = raw.value(QStringLiteral(
        "SELECT COUNT(*) FROM games g WHERE g.answers <> (SELECT COUNT(*) FROM answers a WHERE a.game_id = g.id)"));
    // An invalid result means that the query itself failed, for example because a table is
    // missing. Without this test toInt() would turn it into 0 and the database would pass.
    if (!halves.isValid() || halves.toInt() != 0)
        return "games whose answers are not all there: " + s(halves.toString()) + raw.error();
    // The opposite case: answer rows whose game row is not there, which the count above cannot see
    // because it starts from the games.
    const QVariant orphans =
        raw.value(QStringLiteral("SELECT COUNT(*) FROM answers WHERE game_id NOT IN (SELECT id FROM games)"));
    if (!orphans.isValid() || orphans.toInt() != 0)
        return "answers without a game: " + s(orphans.toString()) + raw.error();
    return {};
}

// Checks the message for a failed save: a fixed opening, the database's path in the platform's own
// form, then the reason. reasonPart is looked for in the whole text without regard to case, so it
// can be a fragment of SQLite's own wording.
void ExpectSaveError(const History &h, const char *reasonPart)
{
    const QString text = h.errorText();
    EXPECT_TRUE(text.startsWith(u("成績の履歴を保存できませんでした。\n場所: ") + QDir::toNativeSeparators(h.path())
                                + u("\n理由: ")))
        << s(text);
    EXPECT_TRUE(text.contains(QString::fromUtf8(reasonPart), Qt::CaseInsensitive)) << s(text);
}


// Fills the disk that holds folder to the last byte.
void FillDisk(const QString &folder)
{
    // Unbuffered, so that each write goes to the disk and its result tells whether it fitted; a
    // buffer would accept bytes that the disk later refuses. The file stays behind, and the caller
    // deletes it to make room again.
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Whole chunks go fast but stop at the first one that does not fit entirely; single bytes then
    // use up what is left. The limits end the loops on a disk that is not small: 100,000 chunks of
    // 4,096 bytes are about 410 MB.
    const QByteArray chunk(4096, 'f');
    for (int i = 0; i < 100000 && filler.write(chunk) == chunk.size(); ++i) {
    }
    const QByteArray one(1, 'f');
    for (int i = 0; i < 8192 && filler.write(one) == 1; ++i) {
    }
    // A failed write returns -1. Anything else means there is still room, and a test of a full
    // disk would prove nothing.
    ASSERT_EQ(filler.write(one), -1) << "the scratch disk did not fill up";
}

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
    // The cases cover no answers, one, many, and enough to use all the awkward values, with
    // offsets from UTC on both sides of zero. The array is not const because save() writes the new
    // id into the game. The start times rise, so the list read later has the same order.
    Case cases[] = {
        {"no answers, +09:00", MakeGame(1, 0, 4, At(2026, 12, 16, 21, 5, 7, 123, 9 * 3600))},
        {"one answer, UTC", MakeGame(2, 1, 3, QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC))},
        {"400 answers, local time", MakeGame(3, 400, 4, QDateTime(QDate(2026, 12, 18), QTime(8, 30, 0, 1)))},
        {"3,000 answers, -03:30", MakeGame(4, 3000, 3, At(2026, 12, 19, 23, 59, 59, 999, -(3 * 3600 + 1800)))},
    };
    {
        // The inner block ends this History, which closes its connection, before the file is
        // opened afresh below.
        History history(dir.path());
        qint64 previous = 0;
        for (Case &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(history.save(c.game)) << s(history.errorText());
            EXPECT_TRUE(history.errorText().isEmpty());
            // The ids must grow from one save to the next. The first is compared with 0, the id
            // that games in the failing tests still have after a refused save.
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
    // Reading through a new connection shows that the games are in the file and were not merely
    // remembered by the object that saved them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = history.load(c.game.id);
        ASSERT_TRUE(loaded.has_value()) << s(history.errorText());
        ExpectSameGame(*loaded, c.game);
        // The times are kept as the player's wall clock with its offset.
        EXPECT_EQ(s(loaded->started.toString(Qt::ISODateWithMs)),
                  s(c.game.started.toOffsetFromUtc(c.game.started.offsetFromUtc()).toString(Qt::ISODateWithMs)));
    }

    // The case saved last.
    const auto latest = history.latest();
    ASSERT_TRUE(latest.has_value()) << s(history.errorText());
    ExpectSameGame(*latest, cases[3].game);

    const QList<GameSummary> all = history.games();
    ASSERT_EQ(all.size(), 4) << s(history.errorText());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        const FinishedGame &g = cases[i].game;
        // The figures worked out here from the answers in memory are the measure for those the
        // list reads back.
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

    // Lists the games of one mode only, still oldest first: cases 1 and 3 were made with mode 3. A
    // mode nobody played, 5, gives an empty list and no error text.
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
        // Reads one column of this case's game, with SQL NULL as an empty optional, so that a
        // missing figure compares equal to a missing figure and not to 0.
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
        // Marks a game whose figures have been worked out; save() sets it itself, so an upgrade
        // has no need to measure the game again.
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
    // An id that is not there gives an empty result with an empty error text, which is how a
    // caller tells a missing game from a failed read.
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
    // The day before comes first, then 01:00 UTC, then the two games of 02:00 UTC in the order
    // they were saved.
    EXPECT_EQ(listed, (QList<qint64>{ids[3], ids[1], ids[0], ids[2]}));
    // The newest is the game saved last, whatever its clock said.
    ASSERT_TRUE(history.latest().has_value());
    // The game saved last is the one with the earliest start, so sorting by time and taking the
    // last would pick the wrong game here.
    EXPECT_EQ(history.latest()->id, ids[3]);
}

TEST(HistoryStore, OpensOnFirstUseAndOnlyASaveCreatesTheDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither folder exists yet, and the trailing slash must not show up as a double slash in
    // path().
    const QString folder = dir.filePath("share/huevex/");
    // Qt's list of connections is global, so the test compares it with what was there before and
    // does not assume it was empty.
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
        // One connection has served the reads and the save alike; a connection per call would
        // leave more names here.
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), connectionsBefore.size() + 1);

        // A second history on the same file has a connection of its own.
        History other(folder);
        ASSERT_EQ(other.games().size(), 1) << s(other.errorText());
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), connectionsBefore.size() + 2);

        RawDb raw(history.path());
        EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
        // The version is kept as a single row. A second one would make the query above depend on
        // which row comes first.
        EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        // Write-ahead logging is a property of the database file, so a connection that never asked
        // for it sees it too.
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    // Both histories and the RawDb are gone by now, and each must have taken its name out of Qt's
    // list.
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore) << "a connection outlived its history";
}

// ---------------------------------------------------------------------------
// The schema's version

// This program's steps and one more, as a later program would have them.
QList<History::Migration> LaterSteps(QStringList nextStep)
{
    // Works on a copy of the program's steps, so the lists used by other History objects stay as
    // they are. The added step carries the next version number.
    QList<History::Migration> steps = History::Migrations();
    steps.append({History::SchemaVersion + 1, std::move(nextStep)});
    return steps;
}

// The version a database has once LaterSteps have run on it.
constexpr int kNextVersion = History::SchemaVersion + 1;

TEST(HistorySchema, AnOlderDatabaseIsBroughtUpToDateAndKeepsItsGames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FinishedGame first = MakeGame(8, 50, 4, At(2026, 7, 1, 9, 0, 0, 0, 9 * 3600));
    {
        // v1 stands for this program as it is and v2, below, for a later one; the numbers are not
        // schema versions.
        History v1(dir.path());
        ASSERT_TRUE(v1.save(first)) << s(v1.errorText());
    }

    // The added step has two statements, so it also shows that a step runs to its end and not just
    // its first statement.
    History v2(dir.path(), LaterSteps({QStringLiteral("ALTER TABLE games ADD COLUMN note TEXT"),
                                       QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY)")}));
    // Reading is enough to open the database and bring it up to date; no save is needed first.
    ASSERT_EQ(v2.games().size(), 1) << s(v2.errorText());
    const auto loaded = v2.load(first.id);
    ASSERT_TRUE(loaded.has_value()) << s(v2.errorText());
    ExpectSameGame(*loaded, first);
    // A save names the columns it fills, or at least copes with one it does not know: the new note
    // column must not get in its way.
    FinishedGame second = MakeGame(9, 5, 3, At(2026, 7, 2, 9, 0, 0, 0, 9 * 3600));
    ASSERT_TRUE(v2.save(second)) << s(v2.errorText());

    RawDb raw(v2.path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), kNextVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
    // COUNT(note) can be prepared only if the column exists. It then gives 0, as no game has a
    // note, and 0 is a valid value, while a missing column gives an invalid one.
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT COUNT(note) FROM games")).isValid()) << raw.error();
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT COUNT(*) FROM notes")).isValid()) << raw.error();

    // A database already at this program's version stays there.
    History again(dir.path(), LaterSteps({QStringLiteral("THIS WOULD FAIL")}));
    // The bad statement would break the opening if it ran, so two listed games show that steps up
    // to the stored version are skipped.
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
        // This save is here for what it does before it fails: it creates the folder's database
        // with the first version's tables. Its own insert then fails because the columns for the
        // measures are missing, and no game is left behind.
        FinishedGame ignored = MakeGame(22, 0, 4, At(2026, 7, 1, 8, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(v1.save(ignored)) << "the first version has no columns for the measures";
    }
    {
        RawDb raw(dir.filePath("history.sqlite"));
        ASSERT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), 1) << raw.error();
        // Written by hand with the columns the first version had. The id 5 ties the answers below
        // to this game, and the counts come from the made game so that row and answers agree.
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO games (id, started, mode, score, right, wrong, answers, speed)"
                                            " VALUES (5, '2026-07-01T09:00:00.000+09:00', 4, 1, %1, %2, %3, '1.00')")
                                 .arg(old.right)
                                 .arg(old.wrong)
                                 .arg(old.answers.size())))
            << raw.error();
        // One transaction for the 400 inserts, which would otherwise each be committed, and
        // written to disk, separately.
        ASSERT_TRUE(raw.exec(QStringLiteral("BEGIN")));
        int n = 0;
        // The last column is 0 for these rows instead of the answer's value: the measures compared
        // below must come out right without it.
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

    // Worked out from the same answers in memory, so the upgrade has to reach the same figures
    // from the stored rows.
    const GameSummary want = game::SummaryOf(old);
    // Without both figures the comparisons below could pass with two empty optionals and show
    // nothing.
    ASSERT_TRUE(want.sequenceEffectMs && want.postErrorSlowingMs) << "the game is long enough for both";
    History now(dir.path());
    const QList<GameSummary> games = now.games();
    ASSERT_EQ(games.size(), 1) << s(now.errorText());
    EXPECT_EQ(games[0].sequenceEffectMs, want.sequenceEffectMs);
    EXPECT_EQ(games[0].postErrorSlowingMs, want.postErrorSlowingMs);

    RawDb raw(now.path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
    // No game may be left marked as still to be measured once the history has been opened.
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
    // Congruent answers (word 1, ink 1) take 400 ms and incongruent ones (word 1, ink 2) take 480
    // ms, so their medians differ by 80 ms, the figure planted below. Three right answers a
    // condition are under the five the rule asks for.
    for (int k = 0; k < 3; ++k) {
        shortGame.answers.push_back({0, 1, 1, true, true, 400, 2.5});
        shortGame.answers.push_back({0, 1, 2, false, true, 480, 2.1});
    }
    FinishedGame longGame = MakeGame(23, 400, 4, At(2026, 7, 1, 10, 0, 0, 0, 9 * 3600));
    // The long game must have an interference of its own; otherwise it would be measured again too
    // and could not serve as the one left alone.
    ASSERT_TRUE(game::SummaryOf(longGame).interferenceMs);
    {
        // With the first two steps only, the database stops at version 2. Unlike the first
        // version, this one has the columns a save needs, so the games can be saved the normal
        // way.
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
        // Neither number is what measuring this game would give, so if they are still there after
        // the upgrade, the game was not touched.
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE games SET interference_ms = 12345, sequence_effect_ms = 678"
                                            " WHERE id = %1")
                                 .arg(longGame.id)));
    }

    History now(dir.path());
    // Oldest first: the short game started at 9:00 and the long one at 10:00, so they are games[0]
    // and games[1].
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
        // The first statement of the step is fine and the second fails, because a games table is
        // there already. That leaves a change to undo, which a step failing at its first statement
        // would not.
        History broken(dir.path(), LaterSteps({QStringLiteral("ALTER TABLE games ADD COLUMN note TEXT"),
                                               QStringLiteral("CREATE TABLE games (x)")}));
        FinishedGame g = MakeGame(11, 3, 4, At(2026, 7, 2, 9, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(broken.save(g));
        ExpectSaveError(broken, "already exists");
        // A refused save leaves the game's id at 0, so it can be handed to save() again as a new
        // game.
        EXPECT_EQ(g.id, 0);
    }
    RawDb raw(dir.filePath("history.sqlite"));
    // The version must not move ahead of the schema, or the failed step would be taken as done at
    // the next opening.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), History::SchemaVersion);
    // SQLite can roll back changes to tables as well as to rows. The added column must be gone; if
    // it had stayed, the step could never run again, since adding the same column twice is an
    // error.
    EXPECT_FALSE(raw.value(QStringLiteral("SELECT COUNT(note) FROM games")).isValid())
        << "the first statement of the failed step stayed";
    History v1(dir.path());
    // The program without the bad step must find a database it can use, with the first game still
    // in it.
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
    // Read after v2 has closed. SQLite moves the write-ahead log into the main file when the last
    // connection closes, so these bytes hold the saved game and can be compared later.
    const QByteArray before = ReadAll(file);

    History v1(dir.path());
    FinishedGame g = MakeGame(14, 3, 4, At(2026, 7, 2, 9, 0, 0, 0, 9 * 3600));
    // An older program cannot know what the later schema expects of a row, so it refuses to write.
    // The message says that the database is of a newer version and names that version.
    EXPECT_FALSE(v1.save(g));
    ExpectSaveError(v1, "新しい版");
    EXPECT_TRUE(v1.errorText().contains(u("版 %1").arg(kNextVersion))) << s(v1.errorText());
    // Reading is refused as well: the list is empty, and the error text, with the opening used for
    // failed reads, tells this from a history with no games.
    EXPECT_TRUE(v1.games().isEmpty());
    EXPECT_TRUE(v1.errorText().startsWith(u("成績の履歴を読み込めませんでした。"))) << s(v1.errorText());
    EXPECT_FALSE(v1.latest().has_value());
    EXPECT_TRUE(ReadAll(file) == before) << "the newer database was changed";

    RawDb raw(file);
    // The later program's version and its one game are still what they were.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(), kNextVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM games")).toInt(), 1);
}

// ---------------------------------------------------------------------------
// Faults: each save that cannot be done returns false and leaves the
// database whole; once the fault is gone the next save goes through.

TEST(HistoryFaults, CorruptFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    History history(dir.path());
    // Three pages of noise from a fixed seed, so the file is the same on each run. It must not be
    // empty, as SQLite takes a file of no bytes for a new database.
    QByteArray garbage(3 * 4096, '\0');
    QRandomGenerator rng(99);
    for (char &c : garbage)
        c = char(rng.bounded(256));
    WriteFile(history.path(), garbage);

    FinishedGame g = MakeGame(15, 100, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
    EXPECT_FALSE(history.save(g));
    // SQLite's own words for a file without its header.
    ExpectSaveError(history, "not a database");
    EXPECT_EQ(g.id, 0);
    EXPECT_TRUE(history.games().isEmpty());
    EXPECT_TRUE(history.errorText().startsWith(u("成績の履歴を読み込めませんでした。"))) << s(history.errorText());
    // The damaged file may be all the player has left of the old games, so neither the save nor
    // the read may change a byte of it.
    EXPECT_TRUE(ReadAll(history.path()) == garbage) << "the file was written to";

    // The player (or a support hint) moves the broken file away.
    ASSERT_TRUE(QFile::rename(history.path(), history.path() + ".broken"));
    // The same History object saves once the file is out of the way, so a failed opening must not
    // stay with the object.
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
    // BEGIN IMMEDIATE takes the write lock, and with write-ahead logging others can still read. In
    // exclusive locking mode the connection keeps its lock after COMMIT, so it shuts out readers
    // too, although no transaction is open any more.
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
        // The save waits 50 ms for the lock and then gives up, which keeps the test short; the
        // lock is not released while it waits.
        history.setBusyTimeoutMs(50);
        FinishedGame g = MakeGame(17, 400, 4, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
        {
            // Declared inside the block so that its destructor closes the connection, and with it
            // frees the lock, just before the save that must work.
            RawDb other(history.path());
            for (const QString &sql : c.lock)
                ASSERT_TRUE(other.exec(sql)) << other.error();

            EXPECT_FALSE(history.save(g));
            ExpectSaveError(history, "locked");
            EXPECT_EQ(g.id, 0);
            // Only the case where reading works is checked; what games() gives under the exclusive
            // lock is left open.
            if (c.readsWork)
                EXPECT_EQ(history.games().size(), 1) << s(history.errorText());
        }
        // The other program is done.
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
        ASSERT_EQ(history.games().size(), 2);
        // The game that was refused is now stored complete, under the id this save gave it.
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
    // A new object, which opens the file on first use. By then the file is already read-only, so
    // the opening itself meets the fault.
    History history(dir.path());

    // Root writes to any file whatever its permissions: a read-only bind
    // mount of the file itself stands in for them.
    ScratchMount bind;
    // Kept in a variable because the fault has to be undone in the same way it was made.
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
    // Not one byte of the main file may change, whether through the refused save or through the
    // opening before it.
    EXPECT_TRUE(ReadAll(history.path()) == before);
    // The games saved before can still be read.
    EXPECT_EQ(history.games().size(), 1) << s(history.errorText());

    // Lifts the fault before the same History object tries again; it must not go on treating the
    // file as read-only.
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
        // The path runs through a regular file, so no permission could make the folder possible,
        // and the fault holds for root as well.
        History history(dir.filePath("file/huevex"));
        FinishedGame g = MakeGame(20, 5, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(history.save(g));
        ExpectSaveError(history, "フォルダを作成できません");
        EXPECT_TRUE(history.games().isEmpty());
        // The read after the failed save also clears that save's message, so the text belongs to
        // the latest call.
        EXPECT_TRUE(history.errorText().isEmpty()) << "a missing history is an empty one";
    }

    const QString folder = dir.filePath("ro");
    // Declared after dir, so it is destroyed first: the folder is writable again, or its tmpfs
    // unmounted, before QTemporaryDir deletes the tree.
    LockableFolder locked(folder, "size=1m");
    if (!locked.ready())
        GTEST_SKIP() << locked.whyNot();

    struct Case {
        const char *what;
        bool withDatabase;
    };
    for (const Case c : {Case{"no database yet", false}, Case{"a database with a game", true}}) {
        SCOPED_TRACE(c.what);
        // Clears the database the round before left behind. In the first round there is none, so
        // the result is not looked at.
        QFile::remove(folder + "/history.sqlite");
        int games = 0;
        if (c.withDatabase) {
            History history(folder);
            FinishedGame first = MakeGame(21, 40, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
            ASSERT_TRUE(history.save(first)) << s(history.errorText());
            games = 1;
        }
        // The block above has closed its History, so no connection is open when the folder is
        // locked. An ordinary user could still write to the database file itself, but SQLite has
        // to create its log files beside it, and the folder forbids that.
        ASSERT_TRUE(locked.lock());
        History history(folder);
        FinishedGame g = MakeGame(22, 400, 4, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
        EXPECT_FALSE(history.save(g));
        ExpectSaveError(history, "");
        EXPECT_EQ(g.id, 0);

        ASSERT_TRUE(locked.unlock());
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
        // The refused game was not stored in part or twice: one game in the first round, two in
        // the second.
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
    // The mount is declared before the History, so the History is destroyed first and closes its
    // files before the tmpfs goes away.
    if (!disk.mountTmpfs(folder, "size=1m,nr_inodes=64"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";

    History history(folder);
    FinishedGame first = MakeGame(23, 40, 4, At(2026, 8, 1, 9, 0, 0, 0, 9 * 3600));
    ASSERT_TRUE(history.save(first)) << s(history.errorText());
    // Filled after the first save, so the fault hits a database that already has its tables and a
    // game to lose.
    FillDisk(folder);

    // Large enough that its 3,000 rows cannot fit into space the database already has; a tiny game
    // might.
    FinishedGame big = MakeGame(24, 3000, 4, At(2026, 8, 2, 9, 0, 0, 0, 9 * 3600));
    EXPECT_FALSE(history.save(big));
    ExpectSaveError(history, "full");
    EXPECT_EQ(big.id, 0);

    // Frees the space first, then checks that the failed save left the database whole with its one
    // game, before the same game is saved again.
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
    // The build can give the helper's path; otherwise it is looked for beside the test program.
    return QStringLiteral(HVX_HISTORY_SAVEHELPER);
#else
    // applicationDirPath needs a QCoreApplication, so this must not run before the test program
    // has made one.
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
    // last is the number of the newest game known to be stored and count the number of games in
    // all. Both are carried from round to round.
    int last = 1;
    qsizetype count = 1;
    {
        History history(dir.path());
        // With one game stored beforehand, latest() has something to give even when the first
        // child dies before it has saved anything.
        FinishedGame g = historytest::KillTestGame(last);
        ASSERT_TRUE(history.save(g)) << s(history.errorText());
    }

    QRandomGenerator rng(7);
    QElapsedTimer total;
    total.start();
    int rounds = 0;
    // At least 10 rounds on a slow machine, at most 30 on a fast one, and no new round after 6
    // seconds once the 10 are done.
    for (; rounds < 30 && (rounds < 10 || total.elapsed() < 6000); ++rounds) {
        SCOPED_TRACE(rounds);
        QProcess child;
        // The child goes on from the number after the newest stored game, so the numbers in the
        // database have no gaps.
        child.start(helper, {dir.path(), QString::number(last + 1)});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Every other round lets the child finish at least one save first.
        const bool waitForFirstSave = rounds % 2 == 1;
        // The helper prints a line after its first finished save, so output to read means that one
        // game is stored for certain.
        if (waitForFirstSave) {
            ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();
        }
        // Then kill it after a random while, somewhere inside a later save
        // (or, before the first, anywhere from opening the database on).
        const auto until = std::chrono::steady_clock::now()
            + std::chrono::microseconds(rng.bounded(waitForFirstSave ? 30000 : 80000));
        // Spins instead of sleeping, since a sleep could overrun by more than the short spans
        // between one step of a save and the next.
        while (std::chrono::steady_clock::now() < until) {
        }
        // On Unix this is SIGKILL: the child cannot catch it, so it closes nothing and rolls
        // nothing back.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // An exit of its own would mean that a save failed or the arguments were wrong, and the
        // round would not have tested a kill.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the helper stopped by itself: " << child.readAllStandardError().toStdString();

        // Comes before the History is opened, so this is the first connection to recover what the
        // killed child left, and it sees the file before any other code can change it.
        ASSERT_EQ(Inconsistency(dir.filePath("history.sqlite")), "");
        History history(dir.path());
        const QList<GameSummary> games = history.games();
        const auto latest = history.latest();
        ASSERT_TRUE(latest.has_value()) << s(history.errorText());
        bool isNumber = false;
        // The game's number stands in its speed text after one leading character. It tells how far
        // the child got, which the parent has no other way to know.
        const int index = latest->speedText.mid(1).toInt(&isNumber);
        ASSERT_TRUE(isNumber) << s(latest->speedText);
        FinishedGame expected = historytest::KillTestGame(index);
        // The database chose the id, so it is copied; everything else must equal the game built
        // again from its number.
        expected.id = latest->id;
        ExpectSameGame(*latest, expected);
        // After a confirmed save there must be a newer game. Without that the child may have died
        // before storing one, and the newest may still be the old one.
        if (waitForFirstSave) {
            ASSERT_GT(index, last);
        } else {
            ASSERT_GE(index, last);
        }
        // Every game the child finished is there, none twice.
        ASSERT_EQ(games.size(), count + (index - last));
        // The check above ties the two numbers together: with last 4 and count 4, a newest game of
        // 7 must bring the list to 4 + 3 = 7. A lost game would make it shorter and a doubled one
        // longer.
        last = index;
        count = games.size();
    }
    EXPECT_GE(rounds, 10);
}

// ---------------------------------------------------------------------------
// CSV

TEST(HistoryCsv, AnswersAsExactBytes)
{
    // Fills one record in the order of the CSV's columns, apart from congruent, which is not
    // stored but follows from word and ink.
    const auto answer = [](qint64 since, int word, int ink, bool enter, bool right, qint64 interval,
                           double value) {
        AnswerRecord a;
        a.sinceStartMs = since;
        a.word = word;
        a.ink = ink;
        a.enterKey = enter;
        a.right = right;
        a.intervalMs = interval;
        a.value = value;
        return a;
    };
    FinishedGame g7;
    g7.id = 7;
    g7.started = At(2026, 12, 16, 21, 5, 7, 123, 9 * 3600);
    g7.mode = 4;
    // Both keys appear with a right and with a wrong answer, so a column that mixed up key and
    // outcome would show.
    g7.answers = {answer(812, 0, 0, true, true, 812, 1000.0 / 812),
                  answer(2012, 1, 2, false, true, 1200, 1000.0 / 1200),
                  answer(2512, 3, 3, false, false, 500, -10.0),
                  answer(6512, 2, 1, true, false, 4000, -1.25)};
    FinishedGame g8; // no answers: no rows
    g8.id = 8;
    g8.started = At(2026, 12, 17, 0, 0, 0, 0, 9 * 3600);
    FinishedGame g9;
    g9.id = 9;
    g9.started = At(2026, 1, 2, 3, 4, 5, 6, -(3 * 3600 + 1800));
    g9.mode = 3;
    g9.answers = {answer(250, 2, 0, false, true, 250, 4.0)};

    // The start keeps its own offset and its milliseconds, and 1000.0 / 812 is written with the 17
    // digits it needs to be read back exactly.
    const QByteArray expected = u(
        "game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,1,812,赤,赤,1,Enter,1,812,1.2315270935960592\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,2,2012,青,黄,0,Space,1,1200,0.8333333333333334\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,3,2512,緑,緑,1,Space,0,500,-10\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,4,6512,黄,青,0,Enter,0,4000,-1.25\r\n"
        "9,2026-01-02T03:04:05.006-03:30,3,1,250,黄,赤,0,Space,1,250,4\r\n").toUtf8();
    // Compared as text first for a readable failure; the raw bytes follow because decoding would
    // swallow a byte order mark.
    EXPECT_EQ(s(QString::fromUtf8(scores::AnswersCsv({g7, g8, g9}))), s(QString::fromUtf8(expected)));
    EXPECT_TRUE(scores::AnswersCsv({g7, g8, g9}) == expected) << "not byte for byte (a BOM?)";
    EXPECT_EQ(scores::AnswersCsv({}),
              "game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value\r\n");
}

TEST(HistoryCsv, GamesAsExactBytes)
{
    // The last two figures can be left out and are then missing, which must give empty fields and
    // not zeros.
    const auto summary = [](qint64 id, QDateTime started, int mode, double score, int right, int wrong,
                            const char *speed, std::optional<double> interference,
                            std::optional<double> sequence = std::nullopt,
                            std::optional<double> postError = std::nullopt) {
        GameSummary g;
        g.id = id;
        g.started = started;
        g.mode = mode;
        g.score = score;
        g.right = right;
        g.wrong = wrong;
        g.speedText = u(speed);
        g.interferenceMs = interference;
        g.sequenceEffectMs = sequence;
        g.postErrorSlowingMs = postError;
        return g;
    };
    const QList<GameSummary> games = {
        summary(7, At(2026, 12, 16, 21, 5, 7, 123, 9 * 3600), 4, 1234.5, 100, 3, "1.25", 48.5, 12.5, -40.0),
        summary(8, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC), 3, 0.1 + 0.2, 0, 0, "0,00 回/秒",
                std::nullopt),
        summary(9, At(2026, 1, 3, 0, 0, 0, 0, -(3 * 3600 + 1800)), 4, -3.0, 1, 2, "速さ \"最高\"\n", -1.0 / 3.0,
                std::nullopt, 0.1),
    };
    // Row 8 ends in three commas for its three missing figures, and row 9 has just the middle one
    // missing. The line break inside the quoted speed is a bare LF, unlike the CR LF that ends a
    // row, so this file cannot be split into rows at LF.
    const QByteArray expected = u(
        "game_id,started,mode,score,right,wrong,answers,speed,interference_ms,sequence_effect_ms,post_error_slowing_ms\r\n"
        "7,2026-12-16T21:05:07.123+09:00,4,1234.5,100,3,103,1.25,48.5,12.5,-40\r\n"
        "8,2026-01-02T03:04:05.006+00:00,3,0.30000000000000004,0,0,0,\"0,00 回/秒\",,,\r\n"
        "9,2026-01-03T00:00:00.000-03:30,4,-3,1,2,3,\"速さ \"\"最高\"\"\n\",-0.3333333333333333,,0.1\r\n").toUtf8();
    EXPECT_EQ(s(QString::fromUtf8(scores::GamesCsv(games))), s(QString::fromUtf8(expected)));
    EXPECT_TRUE(scores::GamesCsv(games) == expected);
}

TEST(HistoryCsv, ValuesReadBackToTheSameDouble)
{
    // Very small, very large, negative and long values, whose shortest exact text may or may not
    // use an exponent.
    const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-7, 5e-324, 1.7976931348623157e308,
                             123456789.12345679, -0.000123, 1e21, 4503599627370497.0};
    FinishedGame g;
    g.id = 1;
    g.started = At(2026, 1, 1, 0, 0, 0, 0, 0);
    for (double v : values) {
        AnswerRecord a;
        a.value = v;
        g.answers.push_back(a);
    }
    AnswerRecord notANumber;
    notANumber.value = std::nan("");
    g.answers.push_back(notANumber);

    // No text field here holds a line break, so splitting at LF is sound. It leaves a CR at the
    // end of the rows.
    const QList<QByteArray> lines = scores::AnswersCsv({g}).split('\n');
    ASSERT_EQ(lines.size(), 1 + int(std::size(values)) + 1 + 1); // header, rows, nothing after the last CR LF
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // The value is the last column; trimmed() takes off the CR, which from_chars would
        // otherwise stop at.
        const QByteArray field = lines[int(i) + 1].trimmed().split(',').last();
        double back = 0.0;
        const auto [end, error] = std::from_chars(field.constData(), field.constData() + field.size(), back);
        EXPECT_TRUE(error == std::errc() && end == field.constData() + field.size()) << field.toStdString();
        // Compared by bits, so being off in the last binary digit counts as a failure.
        EXPECT_EQ(Bits(back), Bits(values[i])) << field.toStdString();
    }
    EXPECT_TRUE(lines[int(std::size(values)) + 1].endsWith(",\r")) << "no value is written as an empty field";
}

} // namespace
