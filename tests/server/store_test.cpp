#include "server/Store.h"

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
#include <latch>
#include <map>
#include <memory>
#include <vector>

// The store on both databases: every typed test runs on an SQLite file and on
// the PostgreSQL server named by HVX_TEST_PG_URL (tests/server/with_pg.sh
// starts a private one; without it the PostgreSQL cases are skipped).

using server::Entry;
using server::NewEntry;
using server::Store;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

NewEntry Make(int kind, const QString &name, int score, const QString &record = QString())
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

// The board of every entry of all time.
const Store::Board kEveryEntry;

// An entry's rank on the board of every entry and that board's total, as
// the entry's page reads them; {0, 0} when it cannot be read.
std::pair<int, int> RankAndTotal(Store &s, qint64 id)
{
    const auto view = s.entryView(id, kEveryEntry, 0, 0);
    return view ? std::pair{view->entry.rank, view->total} : std::pair{0, 0};
}

void ExpectSameEntry(const Entry &a, const Entry &b)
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
void ExpectStoredAsSent(const Entry &stored, const NewEntry &sent)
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
            || !raw.exec(QStringLiteral("DROP TABLE IF EXISTS entries, schema_version"))) {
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
            ASSERT_TRUE(spy.count() > 0 || spy.wait(10000)) << "no notification arrived";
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

TYPED_TEST(StoreTest, FreshDatabaseGetsTheSchemaAndKeepsItsEntries)
{
    qint64 id = 0;
    {
        auto s = this->openStore();
        EXPECT_EQ(s->isPostgres(), TestFixture::Postgres);
        EXPECT_EQ(s->schemaVersion(), Store::SchemaVersion);
        EXPECT_TRUE(s->ping());
        const auto added = s->add(Make(4, QStringLiteral("alice"), 120));
        ASSERT_TRUE(added) << s->lastError().toStdString();
        id = added->entry.Id;
    }
    auto s = this->openStore();
    EXPECT_EQ(s->schemaVersion(), Store::SchemaVersion);
    const auto found = s->find(id);
    ASSERT_TRUE(found) << s->lastError().toStdString();
    ExpectStoredAsSent(*found, Make(4, QStringLiteral("alice"), 120));
    EXPECT_EQ(s->count(4), 1);
}

TYPED_TEST(StoreTest, RefusesADatabaseFromANewerProgram)
{
    {
        auto s = this->openStore();
        ASSERT_TRUE(s->add(Make(4, QStringLiteral("alice"), 120)));
        TestFixture::Exec(*s, QStringLiteral("UPDATE schema_version SET version = 99"));
    }
    Store s;
    EXPECT_FALSE(s.open(this->target));
    EXPECT_TRUE(s.lastError().contains(QStringLiteral("99"))) << s.lastError().toStdString();
    EXPECT_FALSE(s.add(Make(4, QStringLiteral("bob"), 100)));
    EXPECT_FALSE(s.lastError().isEmpty());
}

TYPED_TEST(StoreTest, ALaterProgramsStepIsAppliedThenThisProgramRefusesTheDatabase)
{
    qint64 id = 0;
    {
        auto s = this->openStore();
        const auto added = s->add(Make(4, QStringLiteral("alice"), 120));
        ASSERT_TRUE(added) << s->lastError().toStdString();
        id = added->entry.Id;
    }
    const int later = Store::SchemaVersion + 1;
    QList<server::SchemaStep> steps = server::SchemaSteps();
    steps.append({later,
                  {QStringLiteral("ALTER TABLE entries ADD COLUMN note TEXT")},
                  {QStringLiteral("ALTER TABLE entries ADD COLUMN note TEXT")}});
    {
        Store s(steps);
        ASSERT_TRUE(s.open(this->target)) << s.lastError().toStdString();
        EXPECT_EQ(s.schemaVersion(), later);
        const auto found = s.find(id);
        ASSERT_TRUE(found) << s.lastError().toStdString();
        ExpectStoredAsSent(*found, Make(4, QStringLiteral("alice"), 120));
        ASSERT_TRUE(s.add(Make(4, QStringLiteral("bob"), 100))) << s.lastError().toStdString();
        TestFixture::Exec(s, QStringLiteral("UPDATE entries SET note = 'n'"));
    }
    Store s;
    EXPECT_FALSE(s.open(this->target));
    EXPECT_TRUE(s.lastError().contains(QString::number(later))) << s.lastError().toStdString();
    EXPECT_FALSE(s.ping());
}

TYPED_TEST(StoreTest, AddStoresARecordOnceAndReturnsTheStoredEntry)
{
    auto s = this->openStore();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const NewEntry first = Make(4, QStringLiteral("alice"), 120, QStringLiteral("REC1"));
    const auto a = s->add(first);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(a) << s->lastError().toStdString();
    EXPECT_TRUE(a->created);
    EXPECT_GT(a->entry.Id, 0);
    ExpectStoredAsSent(a->entry, first);
    EXPECT_EQ(a->entry.Registered.timeSpec(), Qt::UTC);
    EXPECT_LE(before, a->entry.Registered);
    EXPECT_GE(after, a->entry.Registered);
    EXPECT_EQ(RankAndTotal(*s, a->entry.Id), std::pair(1, 1));

    // The same kind, name and record again, sent with other figures: the
    // first one stays and comes back.
    NewEntry again = first;
    again.Score = 999;
    again.Url = QStringLiteral("http://other.example/");
    const auto b = s->add(again);
    ASSERT_TRUE(b) << s->lastError().toStdString();
    EXPECT_FALSE(b->created);
    ExpectSameEntry(b->entry, a->entry);
    EXPECT_EQ(RankAndTotal(*s, b->entry.Id), std::pair(1, 1));

    // Texts left null are stored as empty texts.
    NewEntry bare;
    bare.Kind = 3;
    bare.Name = QStringLiteral("bare");
    bare.Record = QStringLiteral("R");
    const auto c = s->add(bare);
    ASSERT_TRUE(c) << s->lastError().toStdString();
    EXPECT_TRUE(c->entry.Url.isEmpty());
    EXPECT_TRUE(c->entry.Speed.isEmpty());
    EXPECT_TRUE(c->entry.RecordTime.isEmpty());

    // Any one of the three differing makes a new entry.
    const NewEntry others[] = {
        Make(3, QStringLiteral("alice"), 120, QStringLiteral("REC1")),
        Make(4, QStringLiteral("bob"), 120, QStringLiteral("REC1")),
        Make(4, QStringLiteral("alice"), 120, QStringLiteral("REC2")),
    };
    for (const NewEntry &e : others) {
        const auto r = s->add(e);
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_TRUE(r->created) << e.Kind << ' ' << e.Name.toStdString() << ' ' << e.Record.toStdString();
        EXPECT_NE(r->entry.Id, a->entry.Id);
    }
    EXPECT_EQ(s->count(4), 3);
    EXPECT_EQ(s->count(3), 2);
}

TYPED_TEST(StoreTest, EqualScoresShareARank)
{
    auto s = this->openStore();
    // Higher scores of the other kind must not count.
    ASSERT_TRUE(s->add(Make(3, QStringLiteral("three"), 500)));

    struct Step {
        const char *name;
        int score;
        int rank;
        int total;
    };
    const Step steps[] = {{"b", 90, 1, 1}, {"a", 100, 1, 2}, {"c", 90, 2, 3}, {"d", 80, 4, 4}};
    std::vector<Entry> stored;
    for (const Step &step : steps) {
        const auto r = s->add(Make(4, QString::fromLatin1(step.name), step.score));
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_EQ(RankAndTotal(*s, r->entry.Id), std::pair(step.rank, step.total)) << step.name;
        stored.push_back(r->entry);
    }

    const auto page = s->page(4, 0, 10);
    ASSERT_EQ(page.size(), 4);
    const char *order[] = {"a", "b", "c", "d"};
    const int ranks[] = {1, 2, 2, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page[i].entry.Name, QString::fromLatin1(order[i])) << i;
        EXPECT_EQ(page[i].rank, ranks[i]) << i;
        EXPECT_EQ(RankAndTotal(*s, page[i].entry.Id).first, ranks[i]) << i;
    }
    // A score between two others ranks below the higher one only.
    const auto x = s->add(Make(4, QStringLiteral("x"), 95));
    ASSERT_TRUE(x) << s->lastError().toStdString();
    EXPECT_EQ(RankAndTotal(*s, x->entry.Id), std::pair(2, 5));
}

// A ranking with ties at every place a page can start or end, and a few
// entries of the other kind mixed in.
std::vector<Store::Ranked> FillRanking(Store &s)
{
    const int scores[] = {50, 70, 70, 70, 30, 90, 70, 10, 30, 50, 50, 100};
    std::vector<Entry> added;
    int n = 0;
    for (int score : scores) {
        const auto r = s.add(Make(4, QStringLiteral("p%1").arg(n++), score));
        EXPECT_TRUE(r) << s.lastError().toStdString();
        if (r)
            added.push_back(r->entry);
        EXPECT_TRUE(s.add(Make(3, QStringLiteral("q%1").arg(n), score + 5)));
    }
    // The expected order: score high to low, then registration (id) order.
    std::stable_sort(added.begin(), added.end(), [](const Entry &a, const Entry &b) {
        return a.Score != b.Score ? a.Score > b.Score : a.Id < b.Id;
    });
    std::vector<Store::Ranked> ranked;
    for (const Entry &e : added) {
        const auto higher = std::count_if(added.begin(), added.end(),
                                          [&](const Entry &o) { return o.Score > e.Score; });
        ranked.push_back({e, int(higher) + 1});
    }
    return ranked;
}

void ExpectRows(const QList<Store::Ranked> &got, const std::vector<Store::Ranked> &all,
                qsizetype from, qsizetype to)
{
    ASSERT_EQ(got.size(), std::max<qsizetype>(to - from, 0));
    for (qsizetype i = 0; i < got.size(); ++i) {
        const Store::Ranked &want = all[size_t(from + i)];
        EXPECT_EQ(got[i].entry.Id, want.entry.Id) << "row " << i;
        EXPECT_EQ(got[i].entry.Score, want.entry.Score) << "row " << i;
        EXPECT_EQ(got[i].rank, want.rank) << "row " << i;
    }
}

TYPED_TEST(StoreTest, PagesFollowTheRanking)
{
    auto s = this->openStore();
    const auto all = FillRanking(*s);
    const qsizetype n = qsizetype(all.size());

    struct Case {
        int offset;
        int limit;
    };
    // Starts inside a group of equal scores (2, 3, 9), at its first row (1,
    // 6), the last rows, past the end, and limits that yield nothing.
    const Case cases[] = {{0, 100}, {0, 3}, {2, 3}, {3, 2}, {1, 4}, {6, 5},
                          {9, 2}, {11, 5}, {12, 5}, {50, 5}, {0, 0}, {-3, 2}, {3, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " limit " << c.limit);
        const auto page = s->page(4, c.offset, c.limit);
        const qsizetype from = std::min<qsizetype>(std::max(c.offset, 0), n);
        const qsizetype to = c.limit <= 0 ? from : std::min<qsizetype>(from + c.limit, n);
        ExpectRows(page, all, from, to);
    }
    EXPECT_TRUE(s->page(7, 0, 10).isEmpty());
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
}

TYPED_TEST(StoreTest, AroundShowsTheNeighboursInRankingOrder)
{
    auto s = this->openStore();
    const auto all = FillRanking(*s);
    const qsizetype n = qsizetype(all.size());

    const std::pair<int, int> spans[] = {{0, 0}, {2, 2}, {5, 1}, {1, 5}, {20, 20}, {-1, -1}};
    for (qsizetype p = 0; p < n; ++p) {
        for (const auto &[before, after] : spans) {
            SCOPED_TRACE(testing::Message() << "position " << p << " before " << before
                                            << " after " << after);
            const auto view = s->entryView(all[size_t(p)].entry.Id, kEveryEntry, before, after);
            ASSERT_TRUE(view) << s->lastError().toStdString();
            const qsizetype from = std::max<qsizetype>(p - std::max(before, 0), 0);
            const qsizetype to = std::min<qsizetype>(p + std::max(after, 0) + 1, n);
            ExpectRows(view->around, all, from, to);
        }
    }
    EXPECT_FALSE(s->entryView(987654, kEveryEntry, 3, 3));
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
}

TYPED_TEST(StoreTest, EntryViewIsTheEntrysRankTotalAndNeighbours)
{
    auto s = this->openStore();
    const auto all = FillRanking(*s);
    for (const Store::Ranked &r : all) {
        const auto view = s->entryView(r.entry.Id, kEveryEntry, 2, 3);
        ASSERT_TRUE(view) << s->lastError().toStdString();
        ExpectSameEntry(view->entry.entry, r.entry);
        EXPECT_EQ(view->entry.rank, r.rank);
        EXPECT_EQ(view->total, qsizetype(all.size()));
    }
    EXPECT_FALSE(s->entryView(987654, kEveryEntry, 3, 3));
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
}

// The entry page's figures come from one read: while another connection
// registers entries above and below, every view still agrees with itself.
TYPED_TEST(StoreTest, EntryViewAgreesWithItselfWhileOthersRegister)
{
    auto s = this->openStore();
    const auto watched = s->add(Make(4, QStringLiteral("watched"), 0));
    ASSERT_TRUE(watched) << s->lastError().toStdString();
    constexpr int Adds = 1000;
    constexpr int Side = 3;

    QString writerError;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> writer(QThread::create([&] {
        Store w;
        if (!w.open(this->target)) {
            writerError = w.lastError();
        } else {
            // Distinct scores, alternately above and below the watched entry.
            for (int i = 1; i <= Adds && writerError.isEmpty(); ++i) {
                const int score = i % 2 ? i : -i;
                if (!w.add(Make(4, QStringLiteral("w%1").arg(i), score)))
                    writerError = w.lastError();
            }
        }
        done = true;
    }));
    writer->start();

    // Checks one view; the reading stops at the first that disagrees (the
    // writer is joined either way).
    const auto agrees = [&](const Store::EntryView &v) {
        const auto &rows = v.around;
        const auto self = std::find_if(rows.begin(), rows.end(), [&](const Store::Ranked &r) {
            return r.entry.Id == watched->entry.Id;
        });
        if (self == rows.end())
            return false;
        const qsizetype above = self - rows.begin();
        const qsizetype below = rows.end() - self - 1;
        bool ok = self->rank == v.entry.rank && v.entry.rank <= v.total;
        // Distinct scores: ranks count up one by one.
        for (qsizetype i = 1; i < rows.size(); ++i)
            ok = ok && rows[i].rank == rows[i - 1].rank + 1;
        // Fewer neighbours than asked for only at either end of the ranking.
        ok = ok && (above == Side || rows.first().rank == 1);
        ok = ok && (below == Side || rows.last().rank == v.total);
        return ok;
    };
    int views = 0;
    while (!done || views == 0) {
        const auto v = s->entryView(watched->entry.Id, kEveryEntry, Side, Side);
        ++views;
        if (!v) {
            ADD_FAILURE() << "view " << views << ": " << s->lastError().toStdString();
            break;
        }
        if (!agrees(*v)) {
            ADD_FAILURE() << "view " << views << " disagrees: rank " << v->entry.rank << " of "
                          << v->total << ", " << v->around.size() << " rows from rank "
                          << (v->around.isEmpty() ? 0 : v->around.first().rank);
            break;
        }
    }
    ASSERT_TRUE(writer->wait(QDeadlineTimer(120000)));
    EXPECT_TRUE(writerError.isEmpty()) << writerError.toStdString();
    const auto last = s->entryView(watched->entry.Id, kEveryEntry, Side, Side);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->total, Adds + 1);
    EXPECT_EQ(last->entry.rank, Adds / 2 + 1);
}

TYPED_TEST(StoreTest, HostileTextsAreStoredExactly)
{
    auto s = this->openStore();
    const QString texts[] = {
        QStringLiteral("O'Brien \"quoted\" `ticks` ''"),
        QStringLiteral("'); DROP TABLE entries;--"),
        QStringLiteral("\"; DELETE FROM entries WHERE 1=1; --"),
        QStringLiteral("<script>alert('x')</script>&amp;"),
        QStringLiteral("表ソ能申 Ω \u00e9\u0301 \U0001F600"),
        QStringLiteral("back\\slash \\' \\\\ \\x00"),
        QStringLiteral(":name ? $1 %s %1 ::text"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("tab\tnew\nline\rend"),
        QStringLiteral("http://example.com/") + QString(100 - 19, u'a'),
        QStringLiteral(""),
    };
    ASSERT_EQ(texts[9].size(), 100);

    std::vector<std::pair<qint64, NewEntry>> sent;
    int score = 1;
    for (const QString &t : texts) {
        NewEntry e = Make(4, t, score++, t + QStringLiteral("|record"));
        e.Url = t;
        e.Speed = t;
        e.RecordTime = t;
        const auto r = s->add(e);
        ASSERT_TRUE(r) << s->lastError().toStdString();
        EXPECT_TRUE(r->created);
        ExpectStoredAsSent(r->entry, e);
        sent.emplace_back(r->entry.Id, e);
    }

    const auto listed = s->list(std::nullopt, 0, 100);
    ASSERT_EQ(listed.size(), qsizetype(sent.size()));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const auto found = s->find(sent[i].first);
        ASSERT_TRUE(found) << s->lastError().toStdString();
        ExpectStoredAsSent(*found, sent[i].second);
        ExpectSameEntry(listed[qsizetype(i)], *found);
    }
    EXPECT_EQ(s->count(4), int(sent.size()));
}

TYPED_TEST(StoreTest, ListAndRemove)
{
    auto s = this->openStore();
    std::vector<qint64> ids;
    for (int i = 0; i < 6; ++i) {
        const auto r = s->add(Make(i % 2 ? 3 : 4, QStringLiteral("n%1").arg(i), 10 * i));
        ASSERT_TRUE(r) << s->lastError().toStdString();
        ids.push_back(r->entry.Id);
    }
    auto idsOf = [](const QList<Entry> &rows) {
        std::vector<qint64> out;
        for (const Entry &e : rows)
            out.push_back(e.Id);
        return out;
    };
    EXPECT_EQ(idsOf(s->list(std::nullopt, 0, 100)), ids);
    EXPECT_EQ(idsOf(s->list(std::nullopt, 2, 3)), (std::vector<qint64>{ids[2], ids[3], ids[4]}));
    EXPECT_EQ(idsOf(s->list(4, 0, 100)), (std::vector<qint64>{ids[0], ids[2], ids[4]}));
    EXPECT_EQ(idsOf(s->list(3, 1, 1)), (std::vector<qint64>{ids[3]}));
    EXPECT_TRUE(s->list(4, 0, 0).isEmpty());

    EXPECT_TRUE(s->remove(ids[2]));
    EXPECT_FALSE(s->find(ids[2]));
    EXPECT_TRUE(s->lastError().isEmpty()) << s->lastError().toStdString();
    EXPECT_EQ(s->count(4), 2);
    EXPECT_EQ(idsOf(s->list(4, 0, 100)), (std::vector<qint64>{ids[0], ids[4]}));
    const auto page = s->page(4, 0, 10);
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].entry.Id, ids[4]);
    EXPECT_EQ(page[1].entry.Id, ids[0]);
    EXPECT_FALSE(s->remove(ids[2]));

    // A removed entry's id is not given to a later one.
    const auto last = s->add(Make(4, QStringLiteral("late"), 1));
    ASSERT_TRUE(s->remove(ids.back()));
    const auto later = s->add(Make(4, QStringLiteral("later"), 1));
    ASSERT_TRUE(last && later);
    EXPECT_GT(later->entry.Id, last->entry.Id);
    EXPECT_NE(later->entry.Id, ids.back());
}

TYPED_TEST(StoreTest, HeldEntriesStayOffTheBoardsUntilApproved)
{
    auto s = this->openStore();
    const auto low = s->add(Make(4, QStringLiteral("low"), 10));
    NewEntry suspicious = Make(4, QStringLiteral("bot"), 900);
    suspicious.Held = true;
    suspicious.HeldReason = QStringLiteral("fast answers right too often");
    suspicious.Answers = QStringLiteral("AAAA");
    suspicious.Verified = true;
    suspicious.Interference = 12.5;
    const auto held = s->add(suspicious);
    const auto high = s->add(Make(4, QStringLiteral("high"), 100));
    ASSERT_TRUE(low && held && high) << s->lastError().toStdString();

    // Stored as sent, but on no board: not counted, not ranked, no one's neighbour.
    const auto stored = s->find(held->entry.Id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->Held);
    EXPECT_TRUE(stored->Verified);
    EXPECT_EQ(stored->HeldReason, suspicious.HeldReason);
    EXPECT_EQ(stored->Answers, suspicious.Answers);
    EXPECT_EQ(stored->Interference, std::optional<double>(12.5));
    EXPECT_FALSE(s->find(low->entry.Id)->Interference);
    EXPECT_EQ(s->count(4), 2);
    const auto page = s->page(4, 0, 10);
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].entry.Id, high->entry.Id);
    EXPECT_EQ(page[0].rank, 1);
    EXPECT_EQ(RankAndTotal(*s, high->entry.Id), std::pair(1, 2));
    const auto view = s->entryView(low->entry.Id, kEveryEntry, 5, 5);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->around.size(), 2);
    ASSERT_EQ(s->held(0, 10).size(), 1);
    EXPECT_EQ(s->held(0, 10).first().Id, held->entry.Id);

    // Approved, it takes its place; a second approval changes nothing.
    const qint64 stamp = s->changeStamp();
    EXPECT_TRUE(s->approve(held->entry.Id));
    EXPECT_NE(s->changeStamp(), stamp);
    EXPECT_FALSE(s->approve(held->entry.Id));
    EXPECT_FALSE(s->approve(low->entry.Id));
    EXPECT_TRUE(s->held(0, 10).isEmpty());
    EXPECT_EQ(s->count(4), 3);
    EXPECT_EQ(s->page(4, 0, 10).first().entry.Id, held->entry.Id);
}

TYPED_TEST(StoreTest, ChangeStampMovesOnlyWithChanges)
{
    auto s = this->openStore();
    const auto a = s->add(Make(4, QStringLiteral("alice"), 10));
    ASSERT_TRUE(a);
    QCoreApplication::processEvents(); // own notifications, if any, arrive here
    const qint64 start = s->changeStamp();
    EXPECT_EQ(s->changeStamp(), start);

    ASSERT_TRUE(s->add(Make(4, QStringLiteral("alice"), 10))); // a duplicate
    EXPECT_FALSE(s->remove(a->entry.Id + 1000));
    s->page(4, 0, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(s->changeStamp(), start);

    ASSERT_TRUE(s->add(Make(4, QStringLiteral("bob"), 10)));
    const qint64 afterAdd = s->changeStamp();
    EXPECT_NE(afterAdd, start);
    ASSERT_TRUE(s->remove(a->entry.Id));
    EXPECT_NE(s->changeStamp(), afterAdd);
}

TYPED_TEST(StoreTest, AnotherConnectionSeesChanges)
{
    auto a = this->openStore();
    auto b = this->openStore();
    QSignalSpy heardByB(b.get(), &Store::changedElsewhere);
    QSignalSpy heardByA(a.get(), &Store::changedElsewhere);

    // b has just read (a notification must not wait for its next query).
    EXPECT_TRUE(b->page(4, 0, 10).isEmpty());
    EXPECT_TRUE(b->ping());
    qint64 before = b->changeStamp();
    const auto added = a->add(Make(4, QStringLiteral("alice"), 10));
    ASSERT_TRUE(added) << a->lastError().toStdString();
    TestFixture::ExpectChangeSeen(*b, heardByB, before);
    const auto page = b->page(4, 0, 10);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0].entry.Id, added->entry.Id);

    EXPECT_EQ(a->count(4), 1);
    before = a->changeStamp();
    ASSERT_TRUE(b->remove(added->entry.Id));
    TestFixture::ExpectChangeSeen(*a, heardByA, before);
    EXPECT_EQ(a->count(4), 0);
}

TYPED_TEST(StoreTest, ConcurrentAddsOfOneRecordStoreOneRow)
{
    // Instances of the service on one database, each with its own
    // connection, register the same games at the same moment.
    constexpr int Threads = 4;
    constexpr int Records = 25;
    struct Outcome {
        QString error;
        std::map<int, std::pair<qint64, bool>> byRecord; // id, created
    };
    std::vector<Outcome> outcomes(Threads);
    std::latch start(Threads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            Store s;
            const bool opened = s.open(this->target);
            start.arrive_and_wait();
            if (!opened) {
                outcomes[t].error = s.lastError();
                return;
            }
            for (int i = 0; i < Records; ++i) {
                const int r = (i + t * 7) % Records; // each thread starts elsewhere
                const auto added = s.add(Make(4, QStringLiteral("n%1").arg(r), r));
                if (!added) {
                    outcomes[t].error = s.lastError();
                    return;
                }
                outcomes[t].byRecord[r] = {added->entry.Id, added->created};
            }
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        ASSERT_TRUE(t->wait(QDeadlineTimer(120000)));

    for (const Outcome &o : outcomes)
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    for (int r = 0; r < Records; ++r) {
        int created = 0;
        for (const Outcome &o : outcomes) {
            EXPECT_EQ(o.byRecord.at(r).first, outcomes[0].byRecord.at(r).first) << r;
            created += o.byRecord.at(r).second ? 1 : 0;
        }
        EXPECT_EQ(created, 1) << "record " << r;
    }
    auto s = this->openStore();
    EXPECT_EQ(s->count(4), Records);
}

TYPED_TEST(StoreTest, FailuresAreReportedNotThrown)
{
    auto s = this->openStore();
    ASSERT_TRUE(s->add(Make(4, QStringLiteral("alice"), 10)));
    TestFixture::Exec(*s, QStringLiteral("DROP TABLE entries"));

    EXPECT_FALSE(s->add(Make(4, QStringLiteral("bob"), 10)));
    EXPECT_TRUE(s->lastError().contains(QStringLiteral("entries"))) << s->lastError().toStdString();
    EXPECT_EQ(s->count(4), -1);
    EXPECT_FALSE(s->entryView(1, kEveryEntry, 0, 0));
    EXPECT_TRUE(s->page(4, 0, 10).isEmpty());
    EXPECT_FALSE(s->find(1));
    EXPECT_FALSE(s->lastError().isEmpty());
    EXPECT_TRUE(s->list(std::nullopt, 0, 10).isEmpty());
    EXPECT_FALSE(s->remove(1));
    // A failed transaction was rolled back: the connection still answers.
    EXPECT_TRUE(s->ping()) << s->lastError().toStdString();

    s->close();
    EXPECT_FALSE(s->ping());
    EXPECT_FALSE(s->add(Make(4, QStringLiteral("carol"), 10)));
    EXPECT_FALSE(s->lastError().isEmpty());
    EXPECT_FALSE(s->entryView(1, kEveryEntry, 2, 2));
    EXPECT_EQ(s->schemaVersion(), -1);
}

// Checks that need one database or the other.
using SqliteStore = StoreTest<SqliteBackend>;
// The boards' statements on both databases: ranks shared by equal scores,
// each name's best, the period as a range of registration texts, and the
// neighbours of an entry.
TYPED_TEST(StoreTest, BoardsOfAPeriodAndOfEachNamesBest)
{
    auto s = this->openStore();
    QDateTime at = QDateTime::fromString(QStringLiteral("2026-05-01T00:00:00.000Z"), Qt::ISODateWithMs);
    s->setClock([&at] { return at; });
    struct Added {
        const char *name;
        int score;
        const char *registered;
    };
    QHash<QString, qint64> ids;
    for (const Added a : {Added{"ann", 100, "2026-04-30T23:59:59.999Z"}, Added{"bob", 300, "2026-05-01T00:00:00.000Z"},
                          Added{"ann", 300, "2026-05-02T00:00:00.000Z"}, Added{"cy", 200, "2026-05-31T23:59:59.999Z"},
                          Added{"ann", 50, "2026-06-01T00:00:00.000Z"}}) {
        at = QDateTime::fromString(QString::fromLatin1(a.registered), Qt::ISODateWithMs);
        const auto added = s->add(Make(4, QString::fromLatin1(a.name), a.score, QString::fromLatin1(a.registered)));
        ASSERT_TRUE(added) << s->lastError().toStdString();
        ids.insert(QString::fromLatin1(a.name) + QString::number(a.score), added->entry.Id);
    }
    const auto rows = [](const QList<Store::Ranked> &list) {
        QStringList out;
        for (const Store::Ranked &r : list)
            out << QStringLiteral("%1%2:%3").arg(r.entry.Name).arg(r.entry.Score).arg(r.rank);
        return out;
    };
    const Store::Board may{false, QStringLiteral("2026-05-01T00:00:00.000Z"), QStringLiteral("2026-06-01T00:00:00.000Z")};
    const Store::Board mayBest{true, may.from, may.to};
    const Store::Board best{true, {}, {}};
    EXPECT_EQ(rows(s->page(4, may, 0, 10)), (QStringList{QStringLiteral("bob300:1"), QStringLiteral("ann300:1"), QStringLiteral("cy200:3")}));
    EXPECT_EQ(s->count(4, may), 3);
    EXPECT_EQ(rows(s->page(4, best, 0, 10)), (QStringList{QStringLiteral("bob300:1"), QStringLiteral("ann300:1"), QStringLiteral("cy200:3")}));
    EXPECT_EQ(rows(s->page(4, best, 1, 1)), QStringList{QStringLiteral("ann300:1")});
    EXPECT_EQ(s->count(4, best), 3);
    EXPECT_EQ(s->count(3, best), 0);
    EXPECT_TRUE(s->page(4, mayBest, 3, 10).isEmpty());

    // Around cy in May: two above, none below; ann's 100 is on no board but
    // every entry's.
    const auto view = s->entryView(ids.value(QStringLiteral("cy200")), mayBest, 5, 5);
    ASSERT_TRUE(view) << s->lastError().toStdString();
    EXPECT_EQ(view->entry.rank, 3);
    EXPECT_EQ(view->total, 3);
    EXPECT_EQ(rows(view->around), (QStringList{QStringLiteral("bob300:1"), QStringLiteral("ann300:1"), QStringLiteral("cy200:3")}));
    const auto off = s->entryView(ids.value(QStringLiteral("ann100")), best, 5, 5);
    ASSERT_TRUE(off) << s->lastError().toStdString();
    EXPECT_EQ(off->entry.rank, 0);
    EXPECT_TRUE(off->around.isEmpty());
    EXPECT_EQ(off->entry.entry.Name, u"ann");
    EXPECT_FALSE(s->entryView(999999, best, 5, 5));
    EXPECT_TRUE(s->lastError().isEmpty());
}

// Many names with several entries each, equal scores, held entries and
// three months: every board's pages, totals and entry views agree with a
// ranking worked out here from the list of entries.
TYPED_TEST(StoreTest, BoardsAgreeWithTheirRankingWorkedOutFromEveryEntry)
{
    auto s = this->openStore();
    QDateTime at;
    s->setClock([&at] { return at; });
    QRandomGenerator random(20261216);
    QList<Entry> all;
    for (int i = 0; i < 160; ++i) {
        const int kind = i % 9 == 0 ? 3 : 4;
        const QString name = QStringLiteral("p%1").arg(random.bounded(14));
        // Few scores, so that many are equal; some below zero.
        const int score = 100 * int(random.bounded(12)) - 200;
        at = QDateTime(QDate(2026, 4 + int(random.bounded(3)), 1 + int(random.bounded(28))), QTime(12, 0), Qt::UTC);
        NewEntry e = Make(kind, name, score, QStringLiteral("r%1").arg(i));
        e.Held = random.bounded(10) == 0;
        const auto added = s->add(e);
        ASSERT_TRUE(added) << s->lastError().toStdString();
        all.append(added->entry);
    }

    const QString may = QStringLiteral("2026-05-01T00:00:00.000Z");
    const QString june = QStringLiteral("2026-06-01T00:00:00.000Z");
    const Store::Board boards[] = {
        {true, {}, {}}, {true, may, june}, {false, may, june}, {true, may, {}}, {false, {}, june}, {false, {}, {}},
    };
    for (const Store::Board &board : boards) {
        for (const int kind : {4, 3}) {
            SCOPED_TRACE(QStringLiteral("kind %1, %2 from '%3' to '%4'")
                             .arg(kind)
                             .arg(board.bestPerPlayer ? u"best per player" : u"every entry", board.from, board.to)
                             .toStdString());
            // The board worked out here: the pool, then each name's best
            // (the highest score, the earliest of equal ones).
            QList<Entry> expected;
            for (const Entry &e : all) {
                const QString registered = e.Registered.toString(Qt::ISODateWithMs);
                if (e.Kind == kind && !e.Held && (board.from.isEmpty() || registered >= board.from)
                    && (board.to.isEmpty() || registered < board.to))
                    expected.append(e);
            }
            const auto before = [](const Entry &a, const Entry &b) {
                return a.Score != b.Score ? a.Score > b.Score : a.Id < b.Id;
            };
            std::sort(expected.begin(), expected.end(), before);
            if (board.bestPerPlayer) {
                QSet<QString> seen;
                expected.removeIf([&seen](const Entry &e) {
                    const bool again = seen.contains(e.Name);
                    seen.insert(e.Name);
                    return again;
                });
            }
            QList<int> ranks;
            for (qsizetype i = 0; i < expected.size(); ++i)
                ranks.append(i > 0 && expected[i].Score == expected[i - 1].Score ? ranks.back() : int(i + 1));
            const auto described = [](const Entry &e, int rank) {
                return QStringLiteral("%1:%2:%3").arg(e.Id).arg(e.Score).arg(rank);
            };
            QStringList want;
            for (qsizetype i = 0; i < expected.size(); ++i)
                want << described(expected[i], ranks[i]);

            EXPECT_EQ(s->count(kind, board), expected.size()) << s->lastError().toStdString();
            QStringList paged;
            for (int offset = 0; offset <= expected.size(); offset += 7)
                for (const Store::Ranked &r : s->page(kind, board, offset, 7))
                    paged << described(r.entry, r.rank);
            EXPECT_EQ(paged, want);

            for (const Entry &e : all) {
                if (e.Kind != kind)
                    continue;
                const auto view = s->entryView(e.Id, board, 3, 2);
                ASSERT_TRUE(view) << s->lastError().toStdString();
                EXPECT_EQ(view->total, expected.size());
                EXPECT_EQ(view->entry.entry.Id, e.Id);
                const qsizetype at = std::find_if(expected.cbegin(), expected.cend(),
                                                  [&e](const Entry &x) { return x.Id == e.Id; })
                    - expected.cbegin();
                QStringList around;
                for (const Store::Ranked &r : view->around)
                    around << described(r.entry, r.rank);
                if (at == expected.size()) {
                    EXPECT_EQ(view->entry.rank, 0) << e.Id;
                    EXPECT_TRUE(around.isEmpty()) << e.Id;
                } else {
                    EXPECT_EQ(view->entry.rank, ranks[at]) << e.Id;
                    const qsizetype first = std::max<qsizetype>(at - 3, 0);
                    EXPECT_EQ(around, want.mid(first, std::min<qsizetype>(at + 3, want.size()) - first)) << e.Id;
                }
            }
        }
    }
}

using PostgresStore = StoreTest<PostgresBackend>;

TEST_F(SqliteStore, CreatesItsFolderAndUsesWalWithNormalSync)
{
    auto s = openStore();
    EXPECT_TRUE(QFile::exists(target));
    QSqlQuery q(s->database());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1); // NORMAL
}

TEST_F(SqliteStore, OpenFailsOnAPathThatCannotHoldADatabase)
{
    // A folder that is really a file (refused even for root), a file that is
    // not a database, and no path at all.
    QFile blocker(backend.dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("just text, not a database, long enough to have a header of sorts\n");
    blocker.close();
    const QString targets[] = {blocker.fileName() + QStringLiteral("/ranking.sqlite"),
                               blocker.fileName(), QString()};
    for (const QString &t : targets) {
        Store s;
        EXPECT_FALSE(s.open(t)) << t.toStdString();
        EXPECT_FALSE(s.lastError().isEmpty()) << t.toStdString();
        EXPECT_FALSE(s.ping());
    }
}

TEST_F(PostgresStore, MakesALostConnectionAgain)
{
    auto a = openStore();
    auto b = openStore();
    QSignalSpy heardByA(a.get(), &Store::changedElsewhere);
    const qint64 before = a->changeStamp();
    {
        QSqlDatabase aDb = a->database();
        QSqlQuery q(aDb);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
        const qint64 pid = q.value(0).toLongLong();
        q.finish();
        Exec(*b, QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
        // The driver sees the closed session through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !aDb.isOpen(); }, 20000));
    }

    // Notifications may have been missed meanwhile: the stamp moves and
    // listeners hear of it once the session is made again.
    EXPECT_NE(a->changeStamp(), before);
    EXPECT_EQ(heardByA.count(), 1);
    EXPECT_TRUE(a->ping()) << a->lastError().toStdString();

    // Notifications arrive again.
    heardByA.clear();
    const qint64 reconnected = a->changeStamp();
    ASSERT_TRUE(b->add(Make(4, QStringLiteral("alice"), 10)));
    ExpectChangeSeen(*a, heardByA, reconnected);
    EXPECT_EQ(a->count(4), 1);
}

TEST_F(PostgresStore, AnOperationAfterALostSessionFailsThenRecovers)
{
    auto a = openStore();
    auto b = openStore();
    {
        QSqlQuery q(a->database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
        Exec(*b, QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(q.value(0).toLongLong()));
    }
    // No event loop ran: the loss shows as the next statement's error, and
    // the one after it gets a new session.
    EXPECT_EQ(a->count(4), -1);
    EXPECT_FALSE(a->lastError().isEmpty());
    EXPECT_EQ(a->count(4), 0) << a->lastError().toStdString();
    ASSERT_TRUE(a->add(Make(4, QStringLiteral("alice"), 10))) << a->lastError().toStdString();
    EXPECT_EQ(b->count(4), 1);
}

TEST(StoreOpen, FailsWhenNoServerAnswers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString targets[] = {
        QStringLiteral("postgresql://nobody@127.0.0.1:1/hvx"),
        QStringLiteral("postgresql://nobody@/hvx?host=") + dir.filePath(QStringLiteral("none")),
        QStringLiteral("postgresql://nobody@/hvx?sslmode=a;b"),
    };
    for (const QString &t : targets) {
        Store s;
        EXPECT_FALSE(s.open(t)) << t.toStdString();
        EXPECT_FALSE(s.lastError().isEmpty()) << t.toStdString();
        EXPECT_TRUE(s.isPostgres());
        EXPECT_FALSE(s.ping());
    }
}

struct AddressCase {
    const char *address;
    bool valid;
    const char *user = "";
    const char *password = "";
    const char *host = "";
    int port = -1;
    const char *database = "";
    const char *options = "connect_timeout=5";
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.address;
}

class ConnectionAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ConnectionAddress, IsTakenApart)
{
    const AddressCase &c = GetParam();
    QString why;
    const auto t = server::ParsePostgresTarget(QString::fromUtf8(c.address), &why);
    ASSERT_EQ(t.has_value(), c.valid) << why.toStdString();
    if (!t) {
        EXPECT_FALSE(why.isEmpty());
        return;
    }
    EXPECT_EQ(t->User, QString::fromUtf8(c.user));
    EXPECT_EQ(t->Password, QString::fromUtf8(c.password));
    EXPECT_EQ(t->Host, QString::fromUtf8(c.host));
    EXPECT_EQ(t->Port, c.port);
    EXPECT_EQ(t->DatabaseName, QString::fromUtf8(c.database));
    EXPECT_EQ(t->Options, QString::fromUtf8(c.options));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConnectionAddress,
    ::testing::Values(
        AddressCase{"postgresql://alice:s%40c%3Ar%20t@db.example:6543/ranking", true, "alice",
                    "s@c:r t", "db.example", 6543, "ranking"},
        AddressCase{"postgres://postgres@/hvx?host=/tmp/hvx-pg.Ab12", true, "postgres", "",
                    "/tmp/hvx-pg.Ab12", -1, "hvx"},
        AddressCase{"postgresql:///hvx?host=%2Fvar%2Frun%2Fpostgresql&port=5433", true, "", "",
                    "/var/run/postgresql", 5433, "hvx"},
        AddressCase{"postgresql://u@[::1]/hvx?sslmode=require&connect_timeout=2", true, "u", "",
                    "::1", -1, "hvx", "sslmode=require;connect_timeout=2"},
        AddressCase{"PostgreSQL://h", true, "", "", "h", -1, ""},
        // Values that would change the connection string, and unusable parts.
        AddressCase{"postgresql://h/hvx?sslmode=a;b", false},
        AddressCase{"postgresql://h/hvx?options=-c%20search_path%3Dx", false},
        AddressCase{"postgresql://h/hvx?password=x", false},
        AddressCase{"postgresql://h/hvx?port=0", false},
        AddressCase{"postgresql://h:99999/hvx", false},
        AddressCase{"postgresql://h/a/b", false},
        AddressCase{"/var/lib/huevex/ranking.sqlite", false}));

// An address that cannot be used is reported by the part that is wrong; the
// message never repeats the address, whose password would otherwise end up
// in the journal.
TEST(ConnectionAddressErrors, NameTheWrongPartAndNeverThePassword)
{
    struct Case {
        const char *address;
        const char *part;
    };
    const Case cases[] = {
        {"postgresql://hvx:s3cret@127.0.0.1:54x2/hvx", "the port"},
        {"postgresql://hvx:s3cret@127.0.0.1:99999/hvx", "the port"},
        {"postgresql://hvx:s3cret/x@127.0.0.1:5432/hvx", "the password"},
        {"postgresql://hvx:s3cret/x@127.0.0.1/hvx", "the password"},
        {"postgresql://hvx:s3cret#x@127.0.0.1:5432/hvx", "the password"},
        {"postgresql://hvx:s3c@ret@127.0.0.1:5432/hvx", "the password"},
        {"postgresql://hvx:s3c ret@127.0.0.1:5432/hvx", "the password"},
        {"postgresql://hvx:s3cret%zz@127.0.0.1/hvx", "the password"},
        {"postgresql://h vx:s3cret@127.0.0.1/hvx", "the user name"},
        {"postgresql://hvx:s3cret@exa mple.org/hvx", "the host"},
        {"postgresql://hvx:s3cret@127.0.0.1:5432/h%zzvx", "the database name"},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        QString why;
        EXPECT_FALSE(server::ParsePostgresTarget(address, &why)) << c.address;
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.part))) << c.address << ": " << why.toStdString();
        EXPECT_FALSE(why.contains(u"s3c") || why.contains(u"ret@")) << why.toStdString();
        Store store;
        EXPECT_FALSE(store.open(address));
        EXPECT_FALSE(store.lastError().contains(u"s3c")) << store.lastError().toStdString();
    }
}

// A mistyped PostgreSQL address is neither parsed as one nor taken for an
// SQLite file name: it is refused without being shown, before a folder or a
// file is made after it. File names that merely resemble one still work.
TEST(ConnectionAddressShape, AMistypedAddressIsRefusedUnshownAndMakesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const char *mistyped[] = {
        "postgresql:/hvx:s3cret@127.0.0.1:5432/hvx",
        "postgresq://hvx:s3cret@127.0.0.1:5432/hvx",
        "postgresql//hvx:s3cret@127.0.0.1:5432/hvx",
        " postgresql://hvx:s3cret@127.0.0.1:5432/hvx",
        "postgresql://hvx:s3cret@127.0.0.1:5432/hvx ",
        "postgres:hvx:s3cret@127.0.0.1/hvx",
        "POSTGRESQL:/hvx:s3cret@127.0.0.1/hvx",
        "pgsql://hvx:s3cret@127.0.0.1/hvx",
        "hvx:s3cret@127.0.0.1:5432/hvx",
        "/hvx:s3cret@127.0.0.1:5432/hvx",
        "//hvx:s3cret@127.0.0.1/hvx",
        "data/hvx:s3cret@127.0.0.1/hvx",
        "sqlite:s3cret.sqlite",
        "s3cret\n.sqlite",
    };
    for (const char *address : mistyped) {
        SCOPED_TRACE(address);
        const QString problem = server::TargetShapeProblem(QString::fromUtf8(address));
        EXPECT_FALSE(problem.isEmpty());
        for (const auto access : {Store::Access::Create, Store::Access::Existing, Store::Access::ReadOnly}) {
            Store store;
            EXPECT_FALSE(store.open(QString::fromUtf8(address), access));
            EXPECT_FALSE(store.lastError().contains(u"s3c")) << store.lastError().toStdString();
            EXPECT_FALSE(store.lastError().isEmpty());
        }
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(u' ').toStdString();
        EXPECT_TRUE(QDir(QStringLiteral("/hvx:s3cret@127.0.0.1:5432")).exists() == false);
    }
    const char *fileNames[] = {"postgresql.sqlite", "postgres-ranking.sqlite", "./a:b.sqlite", "sub/x@y.sqlite",
                               "ranking.sqlite"};
    for (const char *name : fileNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(server::TargetShapeProblem(QString::fromUtf8(name)).isEmpty());
        Store store;
        EXPECT_TRUE(store.open(QString::fromUtf8(name))) << store.lastError().toStdString();
    }
    EXPECT_TRUE(server::TargetShapeProblem(QStringLiteral("postgresql://hvx:s3cret@127.0.0.1:5432/hvx")).isEmpty());
    QDir::setCurrent(oldCwd);
}

TEST(ConnectionAddressKind, RecognisesTheServerSchemes)
{
    EXPECT_TRUE(server::IsPostgresTarget(QStringLiteral("postgresql://h/db")));
    EXPECT_TRUE(server::IsPostgresTarget(QStringLiteral("postgres://h/db")));
    EXPECT_FALSE(server::IsPostgresTarget(QStringLiteral("postgresql.sqlite")));
    EXPECT_FALSE(server::IsPostgresTarget(QStringLiteral("data/postgres://x")));
}

} // namespace
