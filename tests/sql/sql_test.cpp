/*
 * Runs the migration, connection and statement code of the sql layer against real databases,
 * mostly with one test body for both backends. A backend's prepare() makes sure of an empty
 * database, open() connects and applies the session's settings, and bytes() shows whether a file
 * changed. The fixture builds connections and migrators on top and reads the schema back as a
 * Snapshot, which tests compare whole. prepare() has to succeed before open(), because it fills in
 * the PostgreSQL url. SQLite gets a new folder for each backend object, while the PostgreSQL tests
 * share one database that prepare() clears.
 */
#include "sql/Connection.h"
#include "sql/Migrator.h"
#include "sql/Values.h"

#include "server/PostgresTarget.h"

#include "Patience.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <vector>

// The SQL layer on both databases: every typed test runs on an SQLite file
// and on the PostgreSQL server named by HVX_TEST_PG_URL (tests/server/with_pg.sh
// starts a private one; without it the PostgreSQL cases are skipped).

using sql::Connection;
using sql::Migrator;
using sql::Step;
using Status = sql::Migrator::Outcome::Status;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace, which is not the global one when Qt is built with a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// GoogleTest messages are streams that take std::string; the result is UTF-8, so Japanese text
// survives.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Tests compare these words instead of the enumerators, so that a failure reads "Failed" against
// "Migrated" and not two numbers. The switch has no default, which lets a compiler warn when an
// enumerator is added.
const char *StatusName(Status status)
{
    switch (status) {
    case Status::Current:
        return "Current";
    case Status::Behind:
        return "Behind";
    case Status::Migrated:
        return "Migrated";
    case Status::Newer:
        return "Newer";
    case Status::Failed:
        return "Failed";
    }
    return "?";
}

// The steps of a schema, as successive versions of a program know them.
const Step Step1{1,
                 {QStringLiteral("CREATE TABLE mig_a (id INTEGER PRIMARY KEY, note TEXT NOT NULL)"),
                  QStringLiteral("INSERT INTO mig_a (id, note) VALUES (1, 'kept')")}};
// The ALTER needs the table of step 1, so this step works only when the steps run in order.
const Step Step2{2,
                 {QStringLiteral("CREATE TABLE mig_b (x INTEGER)"),
                  QStringLiteral("ALTER TABLE mig_a ADD COLUMN extra INTEGER")}};
const Step Step3{3, {QStringLiteral("CREATE TABLE mig_c (y INTEGER)")}};
// A step 3 whose second statement fails: the table is there already.
const Step BrokenStep3{3,
                       {QStringLiteral("CREATE TABLE mig_c (y INTEGER)"),
                        QStringLiteral("CREATE TABLE mig_a (z INTEGER)")}};
// A first step that fails after it created a table.
const Step BrokenStep1{1,
                       {QStringLiteral("CREATE TABLE mig_a (id INTEGER PRIMARY KEY, note TEXT NOT NULL)"),
                        QStringLiteral("INSERT INTO mig_nowhere VALUES (1)")}};

// What a database holds, as far as the migrations go.
struct Snapshot {
    std::optional<int> version; // nullopt: no version table
    // Tells a version that is replaced from one that is appended: after steps 1 to 3 the tests
    // expect version 3 in 1 row, even when step 1 came from an earlier run.
    int versionRows = 0;
    QStringList tables;         // the test's tables, by name
    QString note;               // the row step 1 wrote; empty when missing

    // Compares member by member, so a field added to Snapshot takes part in the comparisons
    // without further code.
    bool operator==(const Snapshot &) const = default;
};

void PrintTo(const Snapshot &v, std::ostream *os)
{
    *os << "{version " << (v.version ? std::to_string(*v.version) : "none") << " in " << v.versionRows
        << " rows, tables " << s(v.tables.join(u',')) << ", note \"" << s(v.note) << "\"}";
}

// An SQLite file in a new folder, switched to WAL like the game's and the
// service's databases.
struct SqliteBackend {
    static constexpr const char *Name = "Sqlite";
    // A compile-time constant; the fixture uses it to choose the catalog queries and whether a
    // migrator gets the advisory lock.
    static constexpr bool IsPostgres = false;
    // Deletes the folder when the backend is destroyed, so a connection to the file should be gone
    // by then. Tests get this order by declaring the backend before the connection.
    QTemporaryDir dir;

    // Nothing needs emptying here, since the folder is new and the database file appears when a
    // connection first opens it.
    bool prepare(std::string *skip)
    {
        if (!dir.isValid())
            *skip = "no temporary folder";
        return dir.isValid();
    }
    QString file() const { return dir.filePath(QStringLiteral("test.sqlite")); }

    // beforeSettings runs once the connection is open, before its settings.
    bool open(Connection &c, QString *why, const std::function<void()> &beforeSettings = {}) const
    {
        QSqlError e;
        QString mode;
        // A writer waits for another's lock as long as the test's patience.
        if (!c.addSqlite(file(), {kPatienceMs, sql::Synchronous::Normal}).isValid()) {
            *why = QStringLiteral("no SQLite driver");
            return false;
        }
        const bool opened = c.open(&e);
        // Runs after a failed open too. The threaded test waits on a latch in this hook, and a
        // thread that returned without arriving would leave the others blocked.
        if (beforeSettings)
            beforeSettings();
        // useWal() is tried only on an open connection. It can fail with no SQL error set, when
        // the database answers with another journal mode; the message then names that mode.
        if (!opened || !c.useWal(&e, &mode)) {
            *why = e.isValid() ? e.text() : QStringLiteral("journal mode ") + mode;
            return false;
        }
        return true;
    }

    // The bytes of the database, its log included, to show it unchanged.
    QByteArray bytes() const
    {
        // In WAL mode a commit may sit in the -wal file until a checkpoint copies it over, so the
        // main file alone could look unchanged after a write. A file that does not exist adds no
        // bytes.
        QByteArray all;
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile f(file() + suffix);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }
};

// The test server's database, emptied of the test's tables first.
struct PostgresBackend {
    static constexpr const char *Name = "Postgres";
    static constexpr bool IsPostgres = true;
    // Empty until prepare() has run; open() parses it anew for each connection.
    QString url;

    bool prepare(std::string *skip)
    {
        url = qEnvironmentVariable("HVX_TEST_PG_URL");
        if (url.isEmpty()) {
            *skip = "HVX_TEST_PG_URL is not set (tests/server/with_pg.sh sets it)";
            return false;
        }
        Connection c(QStringLiteral("test-pg-clean"));
        QString why;
        QSqlError e;
        // The server outlives the test run, so leftovers of the previous test go here. Every table
        // that a test creates has to be in this list, or the next test starts with it in place.
        if (!open(c, &why)
            || !c.exec(QStringLiteral("DROP TABLE IF EXISTS mig_a, mig_b, mig_c, schema_version"), &e)) {
            // A missing url is a reason to skip, but a url whose database cannot be emptied counts
            // as a failure, so a broken server does not pass as a skipped test.
            ADD_FAILURE() << "cannot empty the test database: " << s(why) << s(e.text());
            *skip = "no test database";
            return false;
        }
        return true;
    }

    bool open(Connection &c, QString *why, const std::function<void()> &beforeSettings = {}) const
    {
        const auto t = server::ParsePostgresTarget(url, why);
        if (!t) {
            // The hook runs on this early return as well, for the sake of threads waiting for one
            // another in it.
            if (beforeSettings)
                beforeSettings();
            return false;
        }
        // Copies of a QSqlDatabase share one connection, so the target set through db is what
        // c.open() then uses. It has to be set before the open.
        QSqlDatabase db = c.add(sql::Dialect::Postgres);
        server::UseTarget(db, *t);
        QSqlError e;
        const bool opened = c.open(&e);
        if (beforeSettings)
            beforeSettings();
        if (!opened) {
            *why = e.text();
            return false;
        }
        // Notices (a table that DROP ... IF EXISTS did not find) are not printed.
        return c.exec(QStringLiteral("SET client_min_messages TO warning"));
    }

    // The server's files are out of reach, so the comparison of bytes holds trivially on
    // PostgreSQL, and there the Snapshot alone shows that nothing changed.
    QByteArray bytes() const { return QByteArray(); }
};

template <typename Backend>
class SqlTest : public ::testing::Test
{
protected:
    static constexpr bool Postgres = Backend::IsPostgres;

    // A skip issued in SetUp() keeps the test body from running, so the bodies may count on a
    // prepared backend.
    void SetUp() override
    {
        std::string skip;
        if (!backend.prepare(&skip))
            GTEST_SKIP() << skip;
    }

    // Static, with the backend as a parameter, so that tests which make a new backend for each
    // case or round can use it too. The result is never null: a failed open is recorded as a test
    // failure and the connection is returned unopened. ASSERT_TRUE would not compile here, as it
    // needs a function returning void.
    static std::unique_ptr<Connection> Connect(const Backend &b)
    {
        auto c = std::make_unique<Connection>(QStringLiteral("sql-test"));
        QString why;
        EXPECT_TRUE(b.open(*c, &why)) << s(why);
        return c;
    }
    std::unique_ptr<Connection> connect() { return Connect(backend); }

    // A migrator as the program would make it: on PostgreSQL with the
    // advisory lock that the ranking service takes.
    static Migrator MakeMigrator(QList<Step> steps)
    {
        Migrator m(std::move(steps));
        if (Postgres) {
            // This kind of lock is held until the transaction ends, so nothing unlocks it, and
            // outside a transaction it would be gone as soon as the SELECT finished. Programs
            // exclude each other only if they use the same key.
            m.setLock([](Connection &c, QSqlError *e) {
                return c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(4242)"), e);
            });
        }
        return m;
    }

    // Gives the first column of the first row. An error and an empty result look alike, both an
    // invalid QVariant that reads as 0 or as an empty string.
    static QVariant Value(Connection &c, const QString &sql)
    {
        QSqlQuery q(c.database());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

    static Snapshot Take(Connection &c)
    {
        Snapshot out;
        const QString hasVersion = Postgres
            ? QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables"
                             " WHERE schemaname = current_schema() AND tablename = 'schema_version'")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
        // Looks for the table first, because selecting from a missing one is an error. A table
        // without rows gives version 0 in 0 rows, since MAX is then NULL, which differs from the
        // nullopt of no table at all.
        if (Value(c, hasVersion).toInt() > 0) {
            out.version = Value(c, QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt();
            out.versionRows = Value(c, QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt();
        }
        QSqlQuery q(c.database());
        // The pattern leaves schema_version out, and the ORDER BY gives the list a fixed order to
        // compare against.
        q.exec(Postgres ? QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables"
                                         " WHERE schemaname = current_schema() AND tablename LIKE 'mig%'"
                                         " ORDER BY tablename")
                        : QStringLiteral("SELECT name FROM sqlite_master"
                                         " WHERE type = 'table' AND name LIKE 'mig%' ORDER BY name"));
        while (q.next())
            out.tables << q.value(0).toString();
        // Ends this read before further statements run on the connection.
        q.finish();
        if (out.tables.contains(QStringLiteral("mig_a")))
            out.note = Value(c, QStringLiteral("SELECT note FROM mig_a WHERE id = 1")).toString();
        return out;
    }

    Backend backend;
};

// GoogleTest calls GetName for each type, so the suites are called SqlTest/Sqlite and
// SqlTest/Postgres instead of SqlTest/0 and SqlTest/1.
struct BackendName {
    template <typename T>
    static std::string GetName(int)
    {
        return T::Name;
    }
};

using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;
TYPED_TEST_SUITE(SqlTest, Backends, BackendName);

// ---------------------------------------------------------------------------
// Migrations

TYPED_TEST(SqlTest, MigrationCases)
{
    const QStringList all = {QStringLiteral("mig_a"), QStringLiteral("mig_b"), QStringLiteral("mig_c")};
    struct Case {
        const char *what;
        QList<Step> earlier; // what an earlier (or later) program applied first
        QList<Step> program; // the steps of the program that opens it
        Status status;
        // The version met before any step was applied, 0 for a fresh database; a failed run
        // reports it too.
        int found;
        Snapshot after;      // empty version: the database as it was before
        // Part of the expected message, or null for no check. It has to be wording that both
        // databases use, such as "already exists" or a table's name.
        const char *error = nullptr;
    };
    // In the fifth case the database starts at version 1 with mig_a. Step 2 succeeds and creates
    // mig_b, the broken step 3 creates mig_c and then fails on mig_a, and afterwards the Snapshot
    // must again be version 1 in 1 row with mig_a alone.
    const Case cases[] = {
        {"a fresh database gets every step",
         {}, {Step1, Step2, Step3}, Status::Migrated, 0,
         {3, 1, all, QStringLiteral("kept")}},
        {"an older database gets the steps it lacks and keeps its rows",
         {Step1}, {Step1, Step2, Step3}, Status::Migrated, 1,
         {3, 1, all, QStringLiteral("kept")}},
        {"a database at the program's version is left alone",
         {Step1, Step2}, {Step1, Step2}, Status::Current, 2, {}},
        {"a database of a later program is refused and left alone",
         {Step1, Step2, Step3}, {Step1, Step2}, Status::Newer, 3, {}},
        {"a failing step undoes every step of the run, the ones before it too",
         {Step1}, {Step1, Step2, BrokenStep3}, Status::Failed, 1, {}, "already exists"},
        {"a fresh database whose first step fails gets no version table either",
         {}, {BrokenStep1}, Status::Failed, 0, {}, "mig_nowhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop and before db, so the connection closes first and the folder
        // goes after it, before the next case prepares its database.
        TypeParam backend; // an empty database for each case
        std::string skip;
        ASSERT_TRUE(backend.prepare(&skip)) << skip;
        auto db = TestFixture::Connect(backend);
        if (!c.earlier.isEmpty())
            ASSERT_TRUE(TestFixture::MakeMigrator(c.earlier).migrate(*db).ok());
        // Taken after the earlier program's steps, so it is the state that a refused or failed
        // migration has to leave.
        const Snapshot before = TestFixture::Take(*db);
        const QByteArray bytesBefore = backend.bytes();

        const Migrator program = TestFixture::MakeMigrator(c.program);
        const Migrator::Outcome outcome = program.migrate(*db);
        EXPECT_STREQ(StatusName(outcome.status), StatusName(c.status)) << s(outcome.error.text());
        EXPECT_EQ(outcome.found, c.found);
        if (c.error)
            EXPECT_TRUE(outcome.error.text().contains(QLatin1String(c.error))) << s(outcome.error.text());

        if (c.after.version) {
            EXPECT_EQ(TestFixture::Take(*db), c.after);
        } else {
            EXPECT_EQ(TestFixture::Take(*db), before);
            // Compared inside EXPECT_TRUE so that a failure does not print the whole database
            // file.
            EXPECT_TRUE(backend.bytes() == bytesBefore) << "the database was written to";
        }
        // A later look agrees: a migrated database is current, one whose
        // migration failed is still behind.
        const Migrator::Outcome again = program.inspect(*db);
        // Current and Newer stay as they are, since migrate() changed nothing. A fresh database
        // whose first step failed is at version 0 of 1, hence Behind.
        const Status expectedAgain = c.status == Status::Migrated ? Status::Current
            : c.status == Status::Failed                          ? Status::Behind
                                                                  : c.status;
        EXPECT_STREQ(StatusName(again.status), StatusName(expectedAgain));
    }
}

TYPED_TEST(SqlTest, TheLockRunsInsideTheMigrationAndAFailingLockStopsIt)
{
    auto db = this->connect();
    int calls = 0;
    // Built directly and not through MakeMigrator(), so that the counting lock is the only one on
    // both databases.
    Migrator m({Step1, Step2});
    m.setLock([&](Connection &c, QSqlError *e) {
        ++calls;
        // Inside the transaction: what it writes is undone with the rest.
        c.exec(QStringLiteral("CREATE TABLE mig_c (y INTEGER)"));
        *e = QSqlError(QStringLiteral("lock refused"), QString(), QSqlError::StatementError);
        return false;
    });
    const Migrator::Outcome failed = m.migrate(*db);
    EXPECT_EQ(failed.status, Status::Failed);
    EXPECT_EQ(failed.error.driverText(), QStringLiteral("lock refused"));
    EXPECT_EQ(calls, 1);
    // An empty Snapshot means no version table, no steps and no mig_c: the table made by the lock
    // function was rolled back.
    EXPECT_EQ(TestFixture::Take(*db), Snapshot{});

    // Replaces the refusing lock. The expression counts the call and is true, so the lock counts
    // as taken and the migration proceeds.
    m.setLock([&](Connection &, QSqlError *) { return ++calls > 0; });
    EXPECT_EQ(m.migrate(*db).status, Status::Migrated);
    EXPECT_EQ(calls, 2);
    // Nothing to do: no transaction, no lock.
    EXPECT_EQ(m.migrate(*db).status, Status::Current);
    EXPECT_EQ(calls, 2);
}

TYPED_TEST(SqlTest, ProgramsStartingTogetherMigrateOnce)
{
    // Instances that open a new database at the same moment, each with its
    // own connection: one applies the steps, the others find them applied.
    // On SQLite they also switch the new file to WAL together, which SQLite
    // may answer with "busy" at once; the race is run a few times over.
    constexpr int Threads = 6;
    // The switch to WAL is a race of SQLite's alone, so that backend gets more rounds.
    constexpr int Rounds = TestFixture::Postgres ? 2 : 10;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        TypeParam backend;
        std::string skip;
        ASSERT_TRUE(backend.prepare(&skip)) << skip;
        struct Result {
            QString error;
            // Stays Failed when a thread cannot open its connection, so the check below catches it
            // along with the error text.
            Status status = Status::Failed;
        };
        // Sized before the threads start: each one writes its own element, so no lock is needed
        // and the vector never moves. The results are read after every thread has been waited for.
        std::vector<Result> results(Threads);
        // A latch works once, so each round has its own. It lets the threads go when all six have
        // reached the hook, just before they apply their settings.
        std::latch start(Threads);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop goes on changing it; the rest is shared by
            // reference and outlives the threads' work.
            threads.emplace_back(QThread::create([&, t] {
                // Made inside the thread, since Qt allows a database connection to be used only
                // from the thread that created it.
                Connection c(QStringLiteral("sql-test-thread"));
                QString why;
                if (!backend.open(c, &why, [&] { start.arrive_and_wait(); })) {
                    results[t].error = why;
                    return;
                }
                const Migrator::Outcome o = TestFixture::MakeMigrator({Step1, Step2, Step3}).migrate(c);
                results[t].status = o.status;
                results[t].error = o.error.text();
            }));
            threads.back()->start();
        }
        for (auto &t : threads)
            ASSERT_TRUE(t->wait(QDeadlineTimer(60000)));

        int migrated = 0;
        for (const Result &r : results) {
            EXPECT_TRUE(r.status == Status::Migrated || r.status == Status::Current)
                << StatusName(r.status) << ": " << s(r.error);
            migrated += r.status == Status::Migrated ? 1 : 0;
        }
        // One Migrated leaves five Current. Two would mean that a second thread also applied the
        // steps, none that nobody did.
        EXPECT_EQ(migrated, 1);
        auto db = TestFixture::Connect(backend);
        EXPECT_EQ(TestFixture::Take(*db), (Snapshot{3, 1,
                                                    {QStringLiteral("mig_a"), QStringLiteral("mig_b"),
                                                     QStringLiteral("mig_c")},
                                                    QStringLiteral("kept")}));
    }
}

// ---------------------------------------------------------------------------
// Connections and statements

TYPED_TEST(SqlTest, StatementsArePreparedOnceAndCloseLeavesNothingBehind)
{
    const QStringList before = QSqlDatabase::connectionNames();
    {
        auto a = this->connect();
        auto b = this->connect();
        // Both were asked for with the same name, "sql-test", so Connection has to make the
        // registered names distinct.
        EXPECT_NE(a->name(), b->name());
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 2);

        const QString text = QStringLiteral("SELECT 1 + ?");
        QSqlError e;
        QSqlQuery *q = a->prepared(text, &e);
        ASSERT_NE(q, nullptr) << s(e.text());
        // The same pointer shows that the statement was kept by its text and not prepared a second
        // time. The connection owns it.
        EXPECT_EQ(a->prepared(text, &e), q);
        q->addBindValue(41);
        ASSERT_TRUE(q->exec() && q->next()) << s(q->lastError().text());
        EXPECT_EQ(q->value(0).toInt(), 42);

        // A statement that cannot be prepared is reported, and not kept.
        EXPECT_EQ(a->prepared(QStringLiteral("SELECT FROM WHERE"), &e), nullptr);
        EXPECT_TRUE(e.isValid());
        // Asks again for the text that failed: a kept entry would now come back as a pointer. The
        // error argument may be null.
        EXPECT_EQ(a->prepared(QStringLiteral("SELECT FROM WHERE"), nullptr), nullptr);

        // Closing with statements prepared (one still on a row) drops them
        // and removes the connection without Qt's "still in use" warning.
        QSqlQuery *open = a->prepared(QStringLiteral("SELECT 1"), &e);
        ASSERT_TRUE(open && open->exec() && open->next());
        // Static because a Qt message handler is a plain function pointer, so the lambda cannot
        // capture a local. It lives on into the next backend's run, which is why it is cleared.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type != QtDebugMsg)
                    warnings << text;
            });
        // The pointers q and open must not be used from here on, as their statements are gone. The
        // second call shows that closing a closed connection does nothing.
        a->close();
        a->close();
        // Put back before the checks, and no ASSERT stands between installing and restoring, so an
        // early return cannot leave the handler in place.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(warnings.isEmpty()) << s(warnings.join(u'\n'));
        EXPECT_FALSE(a->isOpen());
        EXPECT_FALSE(QSqlDatabase::contains(a->name()));
        EXPECT_TRUE(QSqlDatabase::contains(b->name()));
    }
    // Checked outside the block, after the destructors of a, closed already, and b, still open,
    // have run.
    EXPECT_EQ(QSqlDatabase::connectionNames(), before) << "a connection outlived its owner";
}

// The column is NOT NULL, so a null QString bound as SQL NULL would make the insert fail.
// sql::Text() has to turn it into an empty string.
TYPED_TEST(SqlTest, NullTextIsBoundAsEmptyText)
{
    auto db = this->connect();
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE mig_a (id INTEGER PRIMARY KEY, note TEXT NOT NULL)")));
    QSqlError e;
    QSqlQuery *insert = db->prepared(QStringLiteral("INSERT INTO mig_a (id, note) VALUES (?, ?)"), &e);
    ASSERT_NE(insert, nullptr) << s(e.text());
    // A null string, an empty one, and one with quotes, a semicolon and a non-ASCII character,
    // which must come back unchanged.
    const QString texts[] = {QString(), QStringLiteral(""), QStringLiteral("赤 ' \" ;")};
    int id = 0;
    for (const QString &text : texts) {
        // Binding by position overwrites the previous values, so one prepared statement serves all
        // three rows, with ids 1 to 3.
        insert->bindValue(0, ++id);
        insert->bindValue(1, sql::Text(text));
        EXPECT_TRUE(insert->exec()) << s(insert->lastError().text());
    }
    // Needed beside the next check, because QString treats null and empty as equal and could not
    // tell a NULL from "".
    EXPECT_EQ(TestFixture::Value(*db, QStringLiteral("SELECT COUNT(*) FROM mig_a WHERE note IS NULL")).toInt(), 0);
    EXPECT_EQ(TestFixture::Value(*db, QStringLiteral("SELECT note FROM mig_a WHERE id = 1")).toString(),
              QStringLiteral(""));
    EXPECT_EQ(TestFixture::Value(*db, QStringLiteral("SELECT note FROM mig_a WHERE id = 3")).toString(), texts[2]);
}

using SqliteSql = SqlTest<SqliteBackend>;

TEST_F(SqliteSql, SettingsOfTheConnection)
{
    struct Case {
        sql::Synchronous synchronous;
        // SQLite answers with a number: 1 for NORMAL, 2 for FULL.
        int pragma; // what PRAGMA synchronous answers
    };
    // Both rounds open the same file. WAL mode stays with the file, but synchronous and the busy
    // timeout belong to a connection, so the second round must set its own.
    for (const Case c : {Case{sql::Synchronous::Full, 2}, Case{sql::Synchronous::Normal, 1}}) {
        SCOPED_TRACE(c.pragma);
        // Opened by hand, because the backend's open() would apply its own timeout and synchronous
        // setting.
        Connection db(QStringLiteral("sql-test"));
        ASSERT_TRUE(db.addSqlite(backend.file(), {1234, c.synchronous}).isValid());
        QSqlError e;
        QString mode;
        ASSERT_TRUE(db.open(&e)) << s(e.text());
        ASSERT_TRUE(db.useWal(&e, &mode)) << s(e.text()) << s(mode);
        EXPECT_EQ(Value(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(Value(db, QStringLiteral("PRAGMA synchronous")).toInt(), c.pragma);
        EXPECT_EQ(Value(db, QStringLiteral("PRAGMA busy_timeout")).toInt(), 1234);
        // Changes the timeout of an open connection: the database itself must answer 77, not just
        // the getter.
        db.setBusyTimeoutMs(77);
        EXPECT_EQ(Value(db, QStringLiteral("PRAGMA busy_timeout")).toInt(), 77);
        EXPECT_EQ(db.busyTimeoutMs(), 77);
    }
}

TEST(SqlReason, SaysWhyInTheWordsAsked)
{
    struct Case {
        // The constructor takes the driver's text first and the database's second, the reverse of
        // the order in which Reason() joins them.
        QSqlError error;
        sql::Words words;
        const char *expected;
    };
    // Database gives the database's text, trimmed; if that is empty, the driver's, and if both
    // are, the caller's fallback. DatabaseAndDriver joins the two with a space, the database's
    // first.
    const Case cases[] = {
        {QSqlError(QStringLiteral("Unable to execute"), QStringLiteral(" no such table: x \n")),
         sql::Words::Database, "no such table: x"},
        {QSqlError(QStringLiteral("Unable to execute"), QStringLiteral("no such table: x")),
         sql::Words::DatabaseAndDriver, "no such table: x Unable to execute"},
        {QSqlError(QStringLiteral(" Driver not loaded "), QString()), sql::Words::Database, "Driver not loaded"},
        {QSqlError(), sql::Words::Database, "unknown"},
        {QSqlError(), sql::Words::DatabaseAndDriver, "unknown"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sql::Reason(c.error, QStringLiteral("unknown"), c.words), QString::fromUtf8(c.expected))
            << s(c.error.text());
    }
}

} // namespace
