#pragma once

#include "server/Store.h"

#include "Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The store on both databases: every typed test runs on an SQLite file and on
// the PostgreSQL server named by HVX_TEST_PG_URL (tests/server/with_pg.sh
// starts a private one; without it the PostgreSQL cases are skipped). Shared
// by the store's test files: the entries they make and the two back ends.
using server::Entry;
using server::NewEntry;
using server::RecordContext;
using server::Standing;
using server::Store;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace storetest {

inline NewEntry Make(int kind, const QString &name, int score, const QString &record = QString())
{
    NewEntry e;
    e.Kind = kind;
    e.Name = name;
    e.Url = QStringLiteral("http://example.com/") + name;
    e.Record = record.isNull() ? QStringLiteral("rec-%1-%2").arg(name).arg(score) : record;
    e.Score = score;
    e.Speed = QStringLiteral("1.27");
    e.Success = 40;
    e.Failer = 2;
    e.RecordTime = QStringLiteral("12:34:56");
    return e;
}

// Runs body(store, t) for every t below `threads` on as many threads,
// started together, each with a connection of its own to target, as
// instances of the service on one database. On SQLite a writer waits for
// the others' locks as long as the test's patience, not the service's 5 s. Each thread's error (its
// open's, or what body gives back: empty when all went well) in thread
// order; nullopt when a thread did not end within two minutes.
inline std::optional<std::vector<QString>> RunAtOnce(const QString &target, int threads,
                                                     const std::function<QString(Store &, int)> &body)
{
    std::vector<QString> errors(threads);
    std::latch start(threads);
    std::vector<std::unique_ptr<QThread>> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back(QThread::create([&, t] {
            Store s;
            s.setSqliteBusyTimeoutMs(kPatienceMs);
            const bool opened = s.open(target);
            start.arrive_and_wait();
            errors[t] = opened ? body(s, t) : s.lastError();
        }));
        running.back()->start();
    }
    bool ended = true;
    for (auto &t : running)
        ended = t->wait(QDeadlineTimer(120000)) && ended;
    if (!ended)
        return std::nullopt;
    return errors;
}

// The board of every entry of all time.
const Store::Board kEveryEntry;

// An entry's rank on the board of every entry and that board's total, as
// the entry's page reads them; {0, 0} when it cannot be read.
inline std::pair<int, int> RankAndTotal(Store &s, qint64 id)
{
    const auto view = s.entryView(id, kEveryEntry, 0, 0);
    return view ? std::pair{view->entry.rank, view->total} : std::pair{0, 0};
}

inline void ExpectSameEntry(const Entry &a, const Entry &b)
{
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Url, b.Url);
    EXPECT_EQ(a.Record, b.Record);
    EXPECT_EQ(a.Score, b.Score);
    EXPECT_EQ(a.Speed, b.Speed);
    EXPECT_EQ(a.Success, b.Success);
    EXPECT_EQ(a.Failer, b.Failer);
    EXPECT_EQ(a.RecordTime, b.RecordTime);
    EXPECT_EQ(a.Registered, b.Registered);
}

// The stored fields of a new entry, compared with what was sent.
inline void ExpectStoredAsSent(const Entry &stored, const NewEntry &sent)
{
    EXPECT_EQ(stored.Kind, sent.Kind);
    EXPECT_EQ(stored.Name, sent.Name);
    EXPECT_EQ(stored.Url, sent.Url);
    EXPECT_EQ(stored.Record, sent.Record);
    EXPECT_EQ(stored.Score, sent.Score);
    EXPECT_EQ(stored.Speed, sent.Speed);
    EXPECT_EQ(stored.Success, sent.Success);
    EXPECT_EQ(stored.Failer, sent.Failer);
    EXPECT_EQ(stored.RecordTime, sent.RecordTime);
}

// A connection of the test's own to a PostgreSQL address, outside any Store.
class RawPostgres
{
public:
    explicit RawPostgres(const QString &url)
        : m_name(QStringLiteral("raw-pg-%1").arg(quintptr(this)))
    {
        QString why;
        const auto t = server::ParsePostgresTarget(url, &why);
        if (!t) {
            m_error = why;
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setUserName(t->User);
        db.setPassword(t->Password);
        db.setHostName(t->Host);
        db.setPort(t->Port);
        db.setDatabaseName(t->DatabaseName);
        db.setConnectOptions(t->Options);
        if (!db.open())
            m_error = db.lastError().text();
    }
    ~RawPostgres()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QString error() const { return m_error; }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (q.exec(sql))
            return true;
        m_error = q.lastError().text();
        return false;
    }

private:
    QString m_name;
    QString m_error;
};

// An SQLite file in a folder that does not exist yet.
struct SqliteBackend {
    static constexpr const char *Name = "Sqlite";
    static constexpr bool IsPostgres = false;
    QTemporaryDir dir;
    bool prepare(QString *target, std::string *skip)
    {
        if (!dir.isValid()) {
            *skip = "no temporary folder";
            return false;
        }
        *target = dir.filePath(QStringLiteral("data/nested/ranking.sqlite"));
        return true;
    }
};

// The shared test server's database, emptied before each test.
struct PostgresBackend {
    static constexpr const char *Name = "Postgres";
    static constexpr bool IsPostgres = true;
    bool prepare(QString *target, std::string *skip)
    {
        *target = qEnvironmentVariable("HVX_TEST_PG_URL");
        if (target->isEmpty()) {
            *skip = "HVX_TEST_PG_URL is not set (tests/server/with_pg.sh sets it)";
            return false;
        }
        RawPostgres raw(*target);
        if (!raw.error().isEmpty() || !raw.exec(QStringLiteral("SET client_min_messages TO warning"))
            || !raw.exec(QStringLiteral("DROP TABLE IF EXISTS entries, schema_version, names, name_claims"))
            || !raw.exec(QStringLiteral("DROP FUNCTION IF EXISTS names_bind_claim()"))) {
            ADD_FAILURE() << "cannot empty the test database: " << raw.error().toStdString();
            *skip = "no test database";
            return false;
        }
        return true;
    }
};

template <typename Backend>
class StoreTest : public ::testing::Test
{
protected:
    static constexpr bool Postgres = Backend::IsPostgres;

    void SetUp() override
    {
        std::string skip;
        if (!backend.prepare(&target, &skip))
            GTEST_SKIP() << skip;
    }

    std::unique_ptr<Store> openStore()
    {
        auto s = std::make_unique<Store>();
        EXPECT_TRUE(s->open(target)) << s->lastError().toStdString();
        return s;
    }

    // Runs one statement on the store's own connection.
    static void Exec(Store &s, const QString &sql)
    {
        QSqlQuery q(s.database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    // Waits until `watcher` has heard of another connection's change: at
    // once on SQLite, by a notification through the event loop on PostgreSQL.
    static void ExpectChangeSeen(Store &watcher, QSignalSpy &spy, qint64 stampBefore)
    {
        if constexpr (Postgres) {
            ASSERT_TRUE(spy.count() > 0 || spy.wait(kPatienceMs)) << "no notification arrived";
        }
        EXPECT_NE(watcher.changeStamp(), stampBefore);
    }

    Backend backend;
    QString target;
};

struct BackendName {
    template <typename T>
    static std::string GetName(int)
    {
        return T::Name;
    }
};

using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;
TYPED_TEST_SUITE(StoreTest, Backends, BackendName);

// Checks that need one database or the other.
using SqliteStore = StoreTest<SqliteBackend>;
using PostgresStore = StoreTest<PostgresBackend>;

} // namespace storetest
