#include "StoreFixture.h"

// Opening the store: SQLite's file, PostgreSQL's lost connections, and the
// database address taken apart and checked.
namespace storetest {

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
} // namespace storetest
