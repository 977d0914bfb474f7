#include "server/Store.h"

#include "sql/Connection.h"
#include "sql/Migrator.h"
#include "sql/Values.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

using sql::Text;

const QString SqliteDriver = QStringLiteral("QSQLITE");
const QString PostgresDriver = QStringLiteral("QPSQL");
const QString NotifyChannel = QStringLiteral("hvx_entries");

// How long an SQLite writer waits for another one before giving up.
constexpr int SqliteBusyTimeoutMs = 5000;
// A lost PostgreSQL connection is tried again at most this often, so that
// an unreachable server does not hold up every request.
constexpr qint64 MinReconnectIntervalMs = 1000;
// Key of the PostgreSQL advisory lock that keeps two instances from
// migrating the schema at the same time ("hvxe").
constexpr qint64 MigrationLockKey = 0x68767865;

// Every statement reads the columns of an entry in this order.
#define HVX_ENTRY_COLUMNS \
    "id, kind, name, url, record, score, speed, success, failer, record_time, registered," \
    " answers, verified, held, held_reason, interference"

// The statements kept prepared for the life of a connection.
enum class Statement {
    DataVersion,
    Ping,
    Insert,
    FindByKey,
    RankAndTotal,
    Higher,
    Count,
    Find,
    Page,
    ListAll,
    ListKind,
    ListHeld,
    Remove,
    Approve,
    Notify,
};

QString StatementText(Statement s, bool postgres)
{
    switch (s) {
    case Statement::DataVersion:
        return QStringLiteral("PRAGMA data_version");
    case Statement::Ping:
        return QStringLiteral("SELECT 1");
    case Statement::Insert:
        return QStringLiteral(
            "INSERT INTO entries"
            " (kind, name, url, record, score, speed, success, failer, record_time, registered,"
            " answers, verified, held, held_reason, interference)"
            " VALUES (:kind, :name, :url, :record, :score, :speed, :success, :failer,"
            " :record_time, :registered, :answers, :verified, :held, :held_reason, :interference)"
            " ON CONFLICT (kind, name, record) DO NOTHING");
    case Statement::FindByKey:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries"
                              " WHERE kind = :kind AND name = :name AND record = :record");
    case Statement::RankAndTotal:
        return QStringLiteral("SELECT COALESCE(SUM(CASE WHEN score > :score THEN 1 ELSE 0 END), 0),"
                              " COUNT(*) FROM entries WHERE kind = :kind AND held = 0");
    case Statement::Higher:
        return QStringLiteral("SELECT COUNT(*) FROM entries WHERE kind = :kind AND held = 0 AND score > :score");
    case Statement::Count:
        return QStringLiteral("SELECT COUNT(*) FROM entries WHERE kind = :kind AND held = 0");
    case Statement::Find:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries WHERE id = :id");
    case Statement::Page:
        // The page walks the ranking index. The rank of its first row comes
        // from one count of the higher scores, in the same statement so that
        // both see the same entries; the others are worked out in C++. (A
        // WITH ... MATERIALIZED page would cost SQLite a temporary table.)
        return QStringLiteral(
            "SELECT " HVX_ENTRY_COLUMNS ","
            " (SELECT COUNT(*) FROM entries h WHERE h.kind = :kind1 AND h.held = 0 AND h.score >"
            "   (SELECT f.score FROM entries f WHERE f.kind = :kind2 AND f.held = 0"
            "    ORDER BY f.score DESC, f.id ASC LIMIT 1 OFFSET :offset1))"
            " FROM entries WHERE kind = :kind3 AND held = 0"
            " ORDER BY score DESC, id ASC LIMIT :limit OFFSET :offset2");
    case Statement::ListAll:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries"
                              " ORDER BY id LIMIT :limit OFFSET :offset");
    case Statement::ListKind:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries WHERE kind = :kind"
                              " ORDER BY id LIMIT :limit OFFSET :offset");
    case Statement::ListHeld:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries WHERE held = 1"
                              " ORDER BY id LIMIT :limit OFFSET :offset");
    case Statement::Remove:
        return QStringLiteral("DELETE FROM entries WHERE id = :id");
    case Statement::Approve:
        return QStringLiteral("UPDATE entries SET held = 0 WHERE id = :id AND held = 1");
    case Statement::Notify:
        return postgres ? QStringLiteral("SELECT pg_notify('hvx_entries', '')") : QString();
    }
    return QString();
}

Entry ReadEntry(const QSqlQuery &q)
{
    Entry e;
    e.Id = q.value(0).toLongLong();
    e.Kind = q.value(1).toInt();
    e.Name = q.value(2).toString();
    e.Url = q.value(3).toString();
    e.Record = q.value(4).toString();
    e.Score = q.value(5).toInt();
    e.Speed = q.value(6).toString();
    e.Success = q.value(7).toInt();
    e.Failer = q.value(8).toInt();
    e.RecordTime = q.value(9).toString();
    e.Registered = QDateTime::fromString(q.value(10).toString(), Qt::ISODateWithMs).toUTC();
    e.Answers = q.value(11).toString();
    e.Verified = q.value(12).toInt() != 0;
    e.Held = q.value(13).toInt() != 0;
    e.HeldReason = q.value(14).toString();
    if (!q.value(15).isNull())
        e.Interference = q.value(15).toDouble();
    return e;
}

constexpr int EntryColumnCount = 16;

// The lowest and highest registration texts, for a board without a bound.
const QString kEarliest = QStringLiteral("0000");
const QString kLatest = QStringLiteral("9999");

// The statements of a board (the board of every entry of all time counts
// and pages with the shorter Statement::Count and Page). Each walks
// the covering indexes in ranking order (entries_board; for a name's best,
// entries_name_best probes whether another entry of the name ranks before),
// so a page costs its offset in index steps and nothing is sorted. Every
// statement has the pool's placeholders (:kindN, :fromN, :toN) once per
// use of the pool, numbered from 1.
enum class BoardStatement { Count, Page, Ties, OnBoard, Above, Below, Position };

struct BoardSql {
    QString text;
    int pools = 1;
};

// The entries `alias` that the board draws from: of the kind, not held,
// registered in [from, to).
QString InPool(const char *alias, int n)
{
    return QStringLiteral("%1.kind = :kind%2 AND %1.held = 0"
                          " AND %1.registered >= :from%2 AND %1.registered < :to%2")
        .arg(QLatin1String(alias))
        .arg(n);
}

BoardSql BoardText(BoardStatement s, bool bestPerPlayer, bool postgres)
{
    // Entry e is its name's best in the pool: no entry of the same name
    // ranks before it (a higher score, or the same one registered earlier).
    // The probe's lower bound on the score lets both databases seek it in
    // entries_name_best.
    const QString best = bestPerPlayer
        ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM entries b WHERE b.name = e.name AND %1"
                         " AND b.score >= e.score AND (b.score > e.score OR b.id < e.id))")
              .arg(InPool("b", 2))
        : QString();
    const int pools = bestPerPlayer ? 2 : 1;
    const QString from = QStringLiteral(" FROM entries e WHERE ") + InPool("e", 1);
    const QString columns = QStringLiteral("SELECT " HVX_ENTRY_COLUMNS);
    switch (s) {
    case BoardStatement::Count:
        // A name is on the board once, with its best. SQLite groups the
        // names in the order of entries_name_best as it reads them;
        // PostgreSQL counts them fastest through a hash of its own.
        if (!bestPerPlayer)
            return {QStringLiteral("SELECT COUNT(*)") + from};
        return {postgres ? QStringLiteral("SELECT COUNT(DISTINCT e.name)") + from
                         : QStringLiteral("SELECT COUNT(*) FROM (SELECT e.name") + from
                               + QStringLiteral(" GROUP BY e.name) g")};
    case BoardStatement::Page:
        return {columns + from + best + QStringLiteral(" ORDER BY e.score DESC, e.id ASC LIMIT :limit OFFSET :offset"),
                pools};
    case BoardStatement::Ties:
        // The rows with this score that rank before the given one.
        return {QStringLiteral("SELECT COUNT(*)") + from + QStringLiteral(" AND e.score = :score AND e.id < :id")
                    + best,
                pools};
    case BoardStatement::OnBoard:
        return {QStringLiteral("SELECT COUNT(*)") + from + QStringLiteral(" AND e.id = :id") + best, pools};
    case BoardStatement::Above:
        // Nearest first; the caller turns the list round.
        return {columns + from
                    + QStringLiteral(" AND e.score >= :score1 AND (e.score > :score2 OR e.id < :id)") + best
                    + QStringLiteral(" ORDER BY e.score ASC, e.id DESC LIMIT :limit"),
                pools};
    case BoardStatement::Below:
        return {columns + from
                    + QStringLiteral(" AND e.score <= :score1 AND (e.score < :score2 OR e.id > :id)") + best
                    + QStringLiteral(" ORDER BY e.score DESC, e.id ASC LIMIT :limit"),
                pools};
    case BoardStatement::Position:
        // The rows ranked before the given entry, and those of them with a
        // higher score. On a board of names' bests these are the names with
        // some entry in the pool ranked before (or scoring above) it.
        return {(bestPerPlayer ? QStringLiteral("SELECT COUNT(DISTINCT e.name),"
                                                " COUNT(DISTINCT CASE WHEN e.score > :score1 THEN e.name END)")
                               : QStringLiteral("SELECT COUNT(*),"
                                                " COALESCE(SUM(CASE WHEN e.score > :score1 THEN 1 ELSE 0 END), 0)"))
                    + from + QStringLiteral(" AND e.score >= :score2 AND (e.score > :score3 OR e.id < :id)"),
                1};
    }
    return {};
}

// Ranks for consecutive rows of one kind's order: `before` entries come
// ahead of rows[0], `higher` of them with a higher score than rows[0].
// Equal scores share a rank; a new score's rank is its position + 1.
QList<Store::Ranked> WithRanks(const QList<Entry> &rows, qint64 before, qint64 higher)
{
    QList<Store::Ranked> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        int rank;
        if (i == 0)
            rank = int(higher + 1);
        else if (rows[i].Score == rows[i - 1].Score)
            rank = out.back().rank;
        else
            rank = int(before + i + 1);
        out.append({rows[i], rank});
    }
    return out;
}

} // namespace

struct Store::Private {
    Private(Store *q, QList<SchemaStep> steps) : q(q), steps(std::move(steps)) {}

    Store *q;
    QList<SchemaStep> steps;
    sql::Connection connection{QStringLiteral("hvx-store")};
    bool opened = false;
    bool postgres = false;
    std::optional<PostgresTarget> server; // PostgreSQL
    QString file;                         // SQLite
    bool readOnly = false;
    dev_t fileDevice = 0; // SQLite: the file that was opened
    ino_t fileInode = 0;
    QString error;
    QElapsedTimer lastReconnect; // running since the last failed attempt
    qint64 stamp = 0;
    qint64 dataVersion = -1;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

    int targetVersion() const { return steps.last().version; }

    // Runs a statement that changes at most the entry with this id; true
    // when it did. On PostgreSQL the change and its notification commit
    // together.
    bool changeOne(Statement s, qint64 id);

    void setError(const QString &text) { error = text; }
    void setError(const QSqlError &e)
    {
        error = sql::Reason(e, QStringLiteral("unknown database error"), sql::Words::DatabaseAndDriver);
    }

    // The prepared statement, prepared on first use.
    QSqlQuery *statement(Statement s) { return prepared(StatementText(s, postgres)); }

    // A board's statement, bound to the kind and the board's period.
    QSqlQuery *boardStatement(BoardStatement s, int kind, const Board &board)
    {
        const BoardSql sql = BoardText(s, board.bestPerPlayer, postgres);
        QSqlQuery *q = prepared(sql.text);
        if (!q)
            return nullptr;
        for (int n = 1; n <= sql.pools; ++n) {
            q->bindValue(QStringLiteral(":kind%1").arg(n), kind);
            q->bindValue(QStringLiteral(":from%1").arg(n), board.from.isEmpty() ? kEarliest : board.from);
            q->bindValue(QStringLiteral(":to%1").arg(n), board.to.isEmpty() ? kLatest : board.to);
        }
        return q;
    }

    QSqlQuery *prepared(const QString &text)
    {
        QSqlError e;
        QSqlQuery *query = connection.prepared(text, &e);
        if (!query)
            setError(e);
        return query;
    }

    bool run(QSqlQuery &query)
    {
        if (query.exec())
            return true;
        setError(query.lastError());
        query.finish();
        return false;
    }

    // Runs a statement that is not kept prepared (transaction control, settings).
    bool execText(const QString &text)
    {
        QSqlError e;
        if (connection.exec(text, &e))
            return true;
        setError(e);
        return false;
    }

    // Runs a prepared statement that returns one row and reads its first N
    // columns as integers.
    template <size_t N>
    std::optional<std::array<qint64, N>> numbers(QSqlQuery &query)
    {
        if (!run(query))
            return std::nullopt;
        if (!query.next()) {
            setError(query.lastError().isValid() ? query.lastError().text()
                                                 : QStringLiteral("the database returned no row"));
            query.finish();
            return std::nullopt;
        }
        std::array<qint64, N> out{};
        for (size_t i = 0; i < N; ++i)
            out[i] = query.value(int(i)).toLongLong();
        query.finish();
        return out;
    }

    // Runs a prepared statement and reads every row as an entry.
    std::optional<QList<Entry>> entries(QSqlQuery &query, QList<qint64> *extra = nullptr)
    {
        if (!run(query))
            return std::nullopt;
        QList<Entry> rows;
        while (query.next()) {
            rows.append(ReadEntry(query));
            if (extra)
                extra->append(query.value(EntryColumnCount).toLongLong());
        }
        const QSqlError e = query.lastError();
        query.finish();
        if (e.isValid()) {
            setError(e);
            return std::nullopt;
        }
        return rows;
    }

    std::optional<Entry> findById(qint64 id)
    {
        QSqlQuery *q = statement(Statement::Find);
        if (!q)
            return std::nullopt;
        q->bindValue(QStringLiteral(":id"), id);
        auto rows = entries(*q);
        if (!rows || rows->isEmpty())
            return std::nullopt;
        return rows->first();
    }

    // Begins a read transaction (SQLite: a deferred one that reads one
    // snapshot of the WAL file; PostgreSQL: repeatable-read, read-only) and
    // reads the entry in it. For an unknown id (error empty) or an error the
    // transaction is over and the result is nullopt.
    std::optional<Entry> beginReadOf(qint64 id)
    {
        if (!begin(sql::Transaction::Read))
            return std::nullopt;
        auto self = findById(id);
        if (!self) {
            if (error.isEmpty())
                commit();
            else
                rollback();
        }
        return self;
    }

    bool begin(sql::Transaction kind)
    {
        QSqlError e;
        if (connection.begin(kind, &e))
            return true;
        setError(e);
        return false;
    }
    bool commit() { return execText(QStringLiteral("COMMIT")); }
    // Keeps the error that made the transaction fail.
    void rollback() { connection.rollback(); }

    // The connection's settings that last for its session.
    bool setUpSession()
    {
        if (postgres) {
            // PostgreSQL reports notices (an existing object skipped, say)
            // that libpq would print.
            if (!execText(QStringLiteral("SET client_min_messages TO warning")))
                return false;
            if (readOnly && !execText(QStringLiteral("SET default_transaction_read_only TO on")))
                return false;
            QSqlDriver *driver = connection.database().driver();
            if (!driver->subscribeToNotification(NotifyChannel)) {
                setError(driver->lastError());
                return false;
            }
            return true;
        }
        // A reader leaves the journal mode as the service set it.
        if (readOnly)
            return true;
        // In WAL mode NORMAL loses nothing committed when the process dies;
        // only a power cut may lose the last transactions.
        QSqlError e;
        QString mode;
        if (connection.useWal(&e, &mode))
            return true;
        if (e.isValid())
            setError(e);
        else
            setError(QStringLiteral("the database could not be switched to WAL mode (mode: %1)").arg(mode));
        return false;
    }

    // Opens the connection and sets up its session.
    bool connect()
    {
        QSqlDatabase db;
        if (postgres) {
            db = connection.add(sql::Dialect::Postgres);
            UseTarget(db, *server);
        } else {
            db = connection.addSqlite(file, {SqliteBusyTimeoutMs, sql::Synchronous::Normal});
            if (readOnly)
                db.setConnectOptions(db.connectOptions() + QStringLiteral(";QSQLITE_OPEN_READONLY"));
        }
        QSqlError e;
        if (!connection.open(&e)) {
            setError(e);
            return false;
        }
        if (postgres) {
            QObject::connect(db.driver(), &QSqlDriver::notification, q,
                             [this](const QString &name, QSqlDriver::NotificationSource source,
                                    const QVariant &) { onNotification(name, source); });
        }
        return setUpSession();
    }

    // Drops the connection: prepared statements first, then the driver.
    void disconnect()
    {
        if (QSqlDriver *driver = connection.database().driver())
            QObject::disconnect(driver, nullptr, q, nullptr);
        connection.close();
    }

    // Makes a lost PostgreSQL connection again, at most once a second.
    // Qt's driver cannot close a session the server has ended (nor listen
    // again on it), so the connection and its driver are made anew.
    // Notifications sent meanwhile are lost, so whatever was cached counts
    // as stale.
    bool reconnect()
    {
        if (lastReconnect.isValid() && !lastReconnect.hasExpired(MinReconnectIntervalMs)) {
            if (error.isEmpty())
                setError(QStringLiteral("the database connection was lost"));
            return false;
        }
        lastReconnect.start();
        disconnect();
        if (!connect()) {
            disconnect();
            return false;
        }
        lastReconnect.invalidate();
        ++stamp;
        emit q->changedElsewhere();
        return true;
    }

    // Before each operation: forgets the last error, and checks that the
    // store is open and connected (a lost PostgreSQL connection is made
    // again here).
    bool ready()
    {
        error.clear();
        if (!opened) {
            setError(QStringLiteral("the database is not open"));
            return false;
        }
        if (connection.isOpen())
            return true;
        if (!postgres) {
            setError(QStringLiteral("the database connection is closed"));
            return false;
        }
        return reconnect();
    }

    // The schema's steps for this kind of database, with PostgreSQL's
    // advisory lock around them: there two instances starting together
    // would otherwise both apply the same steps.
    sql::Migrator migrator() const
    {
        QList<sql::Step> forDatabase;
        forDatabase.reserve(steps.size());
        for (const SchemaStep &step : steps)
            forDatabase.append(step.forDatabase(postgres));
        sql::Migrator m(std::move(forDatabase));
        if (postgres) {
            m.setLock([](sql::Connection &c, QSqlError *e) {
                return c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(MigrationLockKey), e);
            });
        }
        return m;
    }

    // Brings the schema to the newest step's version, all steps it lacks in
    // one transaction. A database of a newer program is refused. A reader
    // changes nothing: it wants the version this program knows.
    bool migrate()
    {
        if (readOnly) {
            const sql::Migrator::Outcome v = migrator().inspect(connection);
            if (v.status == sql::Migrator::Outcome::Status::Failed) {
                setError(v.error);
                return false;
            }
            if (v.found != targetVersion()) {
                setError(QStringLiteral("the database has schema version %1, this program reads version %2")
                             .arg(v.found)
                             .arg(targetVersion()));
                return false;
            }
            return true;
        }
        const sql::Migrator::Outcome outcome = migrator().migrate(connection);
        if (outcome.ok())
            return true;
        if (outcome.status == sql::Migrator::Outcome::Status::Newer) {
            setError(QStringLiteral("the database has schema version %1, newer than this program knows"
                                    " (%2); use a newer program")
                         .arg(outcome.found)
                         .arg(targetVersion()));
        } else {
            setError(outcome.error);
        }
        return false;
    }

    // Own changes need a notification on PostgreSQL, sent at commit.
    bool notifyOthers()
    {
        if (!postgres)
            return true;
        QSqlQuery *n = statement(Statement::Notify);
        if (!n || !run(*n))
            return false;
        n->finish();
        return true;
    }

    // Takes note of commits by other connections (SQLite): data_version
    // differs from the value seen last.
    void refreshDataVersion()
    {
        QSqlQuery *q = statement(Statement::DataVersion);
        if (!q)
            return;
        if (const auto v = numbers<1>(*q)) {
            if (dataVersion != (*v)[0]) {
                if (dataVersion != -1)
                    ++stamp;
                dataVersion = (*v)[0];
            }
        }
    }

    void onNotification(const QString &name, QSqlDriver::NotificationSource source)
    {
        // Our own changes were counted when they were committed.
        if (name != NotifyChannel || source == QSqlDriver::SelfSource)
            return;
        ++stamp;
        emit q->changedElsewhere();
    }

    void closeConnection()
    {
        disconnect();
        opened = false;
        dataVersion = -1;
        server.reset();
        file.clear();
        fileDevice = 0;
        fileInode = 0;
        lastReconnect.invalidate();
    }
};

Store::Store(QObject *parent)
    : Store(SchemaSteps(), parent)
{
}

Store::Store(QList<SchemaStep> steps, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(steps)))
{
    Q_ASSERT(!d->steps.isEmpty());
}

Store::~Store()
{
    close();
}

bool Store::open(const QString &target, Access access)
{
    close();
    d->error.clear();
    // Checked before anything is made, so a mistyped address never becomes
    // the name of a folder or a file.
    if (const QString problem = TargetShapeProblem(target); !problem.isEmpty()) {
        d->setError(problem);
        return false;
    }
    d->postgres = IsPostgresTarget(target);
    d->readOnly = access == Access::ReadOnly;
    const QString driver = d->postgres ? PostgresDriver : SqliteDriver;
    if (!sql::DriverAvailable(d->postgres ? sql::Dialect::Postgres : sql::Dialect::Sqlite)) {
        d->setError(QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver));
        return false;
    }
    if (d->postgres) {
        QString why;
        d->server = ParsePostgresTarget(target, &why);
        if (!d->server) {
            d->setError(why);
            return false;
        }
    } else {
        if (target.isEmpty()) {
            d->setError(QStringLiteral("no database file given"));
            return false;
        }
        if (access != Access::Create && !QFileInfo(target).isFile()) {
            d->setError(QStringLiteral("there is no database file %1").arg(target));
            return false;
        }
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder)) {
            d->setError(QStringLiteral("cannot create the folder %1").arg(folder));
            return false;
        }
        d->file = target;
    }
    if (!d->connect() || !d->migrate()) {
        const QString why = d->error;
        d->closeConnection();
        d->error = why;
        return false;
    }
    d->opened = true;
    if (!d->postgres) {
        d->refreshDataVersion();
        struct stat st{};
        if (::stat(QFile::encodeName(d->file).constData(), &st) == 0) {
            d->fileDevice = st.st_dev;
            d->fileInode = st.st_ino;
        }
    }
    return true;
}

void Store::close()
{
    d->closeConnection();
}

bool Store::isPostgres() const
{
    return d->postgres;
}

QString Store::lastError() const
{
    return d->error;
}

QSqlDatabase Store::database() const
{
    return d->connection.database();
}

int Store::schemaVersion()
{
    if (!d->ready())
        return -1;
    const sql::Migrator::Outcome v = d->migrator().inspect(d->connection);
    if (v.status == sql::Migrator::Outcome::Status::Failed) {
        d->setError(v.error);
        return -1;
    }
    return v.found;
}

std::optional<AddResult> Store::add(const NewEntry &entry, bool withRank)
{
    if (!d->ready())
        return std::nullopt;
    QSqlQuery *insert = d->statement(Statement::Insert);
    QSqlQuery *byKey = d->statement(Statement::FindByKey);
    QSqlQuery *ranks = d->statement(Statement::RankAndTotal);
    if (!insert || !byKey || !ranks)
        return std::nullopt;
    if (!d->begin(sql::Transaction::Write))
        return std::nullopt;
    auto failed = [this]() -> std::optional<AddResult> {
        d->rollback();
        return std::nullopt;
    };

    const QString registered = d->clock().toUTC().toString(Qt::ISODateWithMs);
    insert->bindValue(QStringLiteral(":kind"), entry.Kind);
    insert->bindValue(QStringLiteral(":name"), Text(entry.Name));
    insert->bindValue(QStringLiteral(":url"), Text(entry.Url));
    insert->bindValue(QStringLiteral(":record"), Text(entry.Record));
    insert->bindValue(QStringLiteral(":score"), entry.Score);
    insert->bindValue(QStringLiteral(":speed"), Text(entry.Speed));
    insert->bindValue(QStringLiteral(":success"), entry.Success);
    insert->bindValue(QStringLiteral(":failer"), entry.Failer);
    insert->bindValue(QStringLiteral(":record_time"), Text(entry.RecordTime));
    insert->bindValue(QStringLiteral(":registered"), registered);
    insert->bindValue(QStringLiteral(":answers"), Text(entry.Answers));
    insert->bindValue(QStringLiteral(":verified"), entry.Verified ? 1 : 0);
    insert->bindValue(QStringLiteral(":held"), entry.Held ? 1 : 0);
    insert->bindValue(QStringLiteral(":held_reason"), Text(entry.HeldReason));
    insert->bindValue(QStringLiteral(":interference"),
                      entry.Interference ? QVariant(*entry.Interference) : QVariant(QMetaType::fromType<double>()));
    if (!d->run(*insert))
        return failed();
    AddResult result;
    result.created = insert->numRowsAffected() > 0;
    insert->finish();

    byKey->bindValue(QStringLiteral(":kind"), entry.Kind);
    byKey->bindValue(QStringLiteral(":name"), Text(entry.Name));
    byKey->bindValue(QStringLiteral(":record"), Text(entry.Record));
    const auto rows = d->entries(*byKey);
    if (!rows)
        return failed();
    if (rows->isEmpty()) {
        d->setError(QStringLiteral("the stored entry could not be read back"));
        return failed();
    }
    result.entry = rows->first();

    if (withRank) {
        ranks->bindValue(QStringLiteral(":score"), result.entry.Score);
        ranks->bindValue(QStringLiteral(":kind"), result.entry.Kind);
        const auto counts = d->numbers<2>(*ranks);
        if (!counts)
            return failed();
        result.rank = int((*counts)[0] + 1);
        result.total = int((*counts)[1]);
    }

    if (result.created && !d->notifyOthers())
        return failed();
    if (!d->commit()) {
        d->rollback();
        return std::nullopt;
    }
    if (result.created)
        ++d->stamp;
    return result;
}

std::optional<Entry> Store::find(qint64 id)
{
    if (!d->ready())
        return std::nullopt;
    return d->findById(id);
}

int Store::rankOf(const Entry &entry)
{
    if (!d->ready())
        return 0;
    QSqlQuery *q = d->statement(Statement::Higher);
    if (!q)
        return 0;
    q->bindValue(QStringLiteral(":kind"), entry.Kind);
    q->bindValue(QStringLiteral(":score"), entry.Score);
    const auto n = d->numbers<1>(*q);
    return n ? int((*n)[0] + 1) : 0;
}

int Store::count(int kind)
{
    if (!d->ready())
        return -1;
    QSqlQuery *q = d->statement(Statement::Count);
    if (!q)
        return -1;
    q->bindValue(QStringLiteral(":kind"), kind);
    const auto n = d->numbers<1>(*q);
    return n ? int((*n)[0]) : -1;
}

QList<Store::Ranked> Store::page(int kind, int offset, int limit)
{
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    QSqlQuery *q = d->statement(Statement::Page);
    if (!q)
        return {};
    q->bindValue(QStringLiteral(":kind1"), kind);
    q->bindValue(QStringLiteral(":kind2"), kind);
    q->bindValue(QStringLiteral(":offset1"), offset);
    q->bindValue(QStringLiteral(":kind3"), kind);
    q->bindValue(QStringLiteral(":limit"), limit);
    q->bindValue(QStringLiteral(":offset2"), offset);
    QList<qint64> higher;
    const auto rows = d->entries(*q, &higher);
    if (!rows || rows->isEmpty())
        return {};
    return WithRanks(*rows, offset, higher.first());
}

QList<Store::Ranked> Store::around(qint64 id, int before, int after)
{
    const auto view = entryView(id, Board{}, before, after);
    return view ? view->around : QList<Ranked>();
}

QList<Entry> Store::list(std::optional<int> kind, int offset, int limit)
{
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    QSqlQuery *q = d->statement(kind ? Statement::ListKind : Statement::ListAll);
    if (!q)
        return {};
    if (kind)
        q->bindValue(QStringLiteral(":kind"), *kind);
    q->bindValue(QStringLiteral(":limit"), limit);
    q->bindValue(QStringLiteral(":offset"), offset);
    return d->entries(*q).value_or(QList<Entry>());
}

QList<Entry> Store::held(int offset, int limit)
{
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    QSqlQuery *q = d->statement(Statement::ListHeld);
    if (!q)
        return {};
    q->bindValue(QStringLiteral(":limit"), limit);
    q->bindValue(QStringLiteral(":offset"), offset);
    return d->entries(*q).value_or(QList<Entry>());
}

bool Store::remove(qint64 id)
{
    return d->changeOne(Statement::Remove, id);
}

bool Store::approve(qint64 id)
{
    return d->changeOne(Statement::Approve, id);
}

bool Store::Private::changeOne(Statement s, qint64 id)
{
    if (!ready())
        return false;
    QSqlQuery *q = statement(s);
    if (!q)
        return false;
    if (postgres && !begin(sql::Transaction::Write))
        return false;
    q->bindValue(QStringLiteral(":id"), id);
    if (!run(*q)) {
        if (postgres)
            rollback();
        return false;
    }
    const bool changed = q->numRowsAffected() > 0;
    q->finish();
    if (postgres) {
        if ((changed && !notifyOthers()) || !commit()) {
            rollback();
            return false;
        }
    }
    if (changed)
        ++stamp;
    return changed;
}

bool Store::ping()
{
    if (!d->ready())
        return false;
    QSqlQuery *q = d->statement(Statement::Ping);
    if (!q)
        return false;
    const auto n = d->numbers<1>(*q);
    return n && (*n)[0] == 1;
}

bool Store::fileIntact()
{
    d->error.clear();
    if (d->postgres || !d->opened)
        return d->opened;
    const QByteArray path = QFile::encodeName(d->file);
    struct stat st{};
    if (::stat(path.constData(), &st) != 0) {
        d->setError(QStringLiteral("the database file %1 is gone").arg(d->file));
        return false;
    }
    if (st.st_dev != d->fileDevice || st.st_ino != d->fileInode) {
        d->setError(QStringLiteral("the database file %1 was replaced by another file").arg(d->file));
        return false;
    }
    // No write permission for anyone (which root would ignore), or none for
    // this process, or a file system mounted read-only.
    if (!d->readOnly
        && ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0)) {
        d->setError(QStringLiteral("the database file %1 cannot be written").arg(d->file));
        return false;
    }
    return true;
}

qint64 Store::knownChangeStamp() const
{
    return d->stamp;
}

qint64 Store::changeStamp()
{
    if (!d->opened)
        return d->stamp;
    if (d->postgres) {
        // A lost session (seen by the driver when the server closed it) is
        // made again here, which moves the stamp: notifications sent
        // meanwhile were missed.
        if (!d->connection.isOpen())
            d->reconnect();
    } else {
        // Reading data_version is cheap: no table is touched.
        d->refreshDataVersion();
    }
    return d->stamp;
}

std::optional<Store::EntryView> Store::entryView(qint64 id, int before, int after)
{
    return entryView(id, Board{}, before, after);
}

void Store::setClock(std::function<QDateTime()> utcNow)
{
    d->clock = std::move(utcNow);
}

int Store::count(int kind, const Board &board)
{
    if (board.everyEntryOfAllTime())
        return count(kind);
    if (!d->ready())
        return -1;
    QSqlQuery *q = d->boardStatement(BoardStatement::Count, kind, board);
    if (!q)
        return -1;
    const auto n = d->numbers<1>(*q);
    return n ? int((*n)[0]) : -1;
}

QList<Store::Ranked> Store::page(int kind, const Board &board, int offset, int limit)
{
    if (board.everyEntryOfAllTime())
        return page(kind, offset, limit);
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    // The rows and the rank of the first from the same entries.
    if (!d->begin(sql::Transaction::Read))
        return {};
    std::optional<QList<Entry>> rows;
    if (QSqlQuery *q = d->boardStatement(BoardStatement::Page, kind, board)) {
        q->bindValue(QStringLiteral(":limit"), limit);
        q->bindValue(QStringLiteral(":offset"), offset);
        rows = d->entries(*q);
    }
    std::optional<std::array<qint64, 1>> ties;
    if (rows && !rows->isEmpty()) {
        if (QSqlQuery *q = d->boardStatement(BoardStatement::Ties, kind, board)) {
            q->bindValue(QStringLiteral(":score"), rows->first().Score);
            q->bindValue(QStringLiteral(":id"), rows->first().Id);
            ties = d->numbers<1>(*q);
        }
    }
    if (!rows || (!rows->isEmpty() && !ties) || !d->commit()) {
        d->rollback();
        return {};
    }
    if (rows->isEmpty())
        return {};
    // `offset` rows come first, all but the ties with a higher score.
    return WithRanks(*rows, offset, offset - (*ties)[0]);
}

std::optional<Store::EntryView> Store::entryView(qint64 id, const Board &board, int before, int after)
{
    before = std::max(before, 0);
    after = std::max(after, 0);
    if (!d->ready())
        return std::nullopt;
    // The neighbours and the total in the same read as the entry.
    const auto self = d->beginReadOf(id);
    if (!self)
        return std::nullopt;
    auto failed = [this]() -> std::optional<EntryView> {
        d->rollback();
        return std::nullopt;
    };
    const int kind = self->Kind;
    QSqlQuery *count = d->boardStatement(BoardStatement::Count, kind, board);
    const auto total = count ? d->numbers<1>(*count) : std::nullopt;
    QSqlQuery *onBoard = total ? d->boardStatement(BoardStatement::OnBoard, kind, board) : nullptr;
    if (onBoard)
        onBoard->bindValue(QStringLiteral(":id"), id);
    const auto shown = onBoard ? d->numbers<1>(*onBoard) : std::nullopt;
    if (!shown)
        return failed();

    EntryView view;
    view.entry.entry = *self;
    view.total = int((*total)[0]);
    if ((*shown)[0] == 0) {
        // Off this board: no rank and no neighbours.
        if (!d->commit()) {
            d->rollback();
            return std::nullopt;
        }
        return view;
    }

    // The nearest `limit` rows on one side of self, nearest first.
    const auto neighbours = [&](BoardStatement s, int limit) -> std::optional<QList<Entry>> {
        if (limit == 0)
            return QList<Entry>();
        QSqlQuery *q = d->boardStatement(s, kind, board);
        if (!q)
            return std::nullopt;
        q->bindValue(QStringLiteral(":score1"), self->Score);
        q->bindValue(QStringLiteral(":score2"), self->Score);
        q->bindValue(QStringLiteral(":id"), self->Id);
        q->bindValue(QStringLiteral(":limit"), limit);
        return d->entries(*q);
    };
    const auto up = neighbours(BoardStatement::Above, before);
    const auto down = up ? neighbours(BoardStatement::Below, after) : std::nullopt;
    if (!down)
        return failed();
    QList<Entry> rows(up->crbegin(), up->crend());
    rows.append(*self);
    rows.append(*down);

    const Entry &first = rows.first();
    QSqlQuery *position = d->boardStatement(BoardStatement::Position, kind, board);
    if (position) {
        position->bindValue(QStringLiteral(":score1"), first.Score);
        position->bindValue(QStringLiteral(":score2"), first.Score);
        position->bindValue(QStringLiteral(":score3"), first.Score);
        position->bindValue(QStringLiteral(":id"), first.Id);
    }
    const auto counts = position ? d->numbers<2>(*position) : std::nullopt;
    if (!counts)
        return failed();
    if (!d->commit()) {
        d->rollback();
        return std::nullopt;
    }
    view.around = WithRanks(rows, (*counts)[0], (*counts)[1]);
    view.entry = view.around.at(up->size());
    return view;
}

} // namespace server
