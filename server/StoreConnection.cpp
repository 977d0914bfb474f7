/*
 * Keeps the store's database connection usable and runs its statements. An operation starts with
 * ready(), which clears the last error and may go through reconnect(), connect() and
 * setUpSession(); only then may it fetch statements, since a reconnect drops the prepared ones.
 * Failures leave their text in `error`, and the return value only says that something went wrong.
 * `stamp` rises with changes made here or noticed from elsewhere, so that cached results can be
 * recognised as stale.
 */
#include "server/StorePrivate.h"

namespace server {

namespace {

// Must equal the channel name written into the text of Statement::Notify, or other instances'
// changes go unnoticed.
const QString NotifyChannel = QStringLiteral("hvx_entries");

// A lost PostgreSQL connection is tried again at most this often, so that
// an unreachable server does not hold up every request.
constexpr qint64 MinReconnectIntervalMs = 1000;
// Key of the PostgreSQL advisory lock that keeps two instances from
// migrating the schema at the same time ("hvxe").
constexpr qint64 MigrationLockKey = 0x68767865;

} // namespace

QSqlQuery *Store::Private::boardStatement(BoardStatement s, int kind, const Board &board)
{
    const BoardSql sql = store::BoardText(s, board.bestPerPlayer, postgres);
    QSqlQuery *q = prepared(sql.text);
    if (!q)
        return nullptr;
    // Set 1 belongs to the listed entries, set 2 to the search for a better entry of the same
    // name. Only the sets the text contains are bound.
    for (int n = 1; n <= sql.pools; ++n) {
        q->bindValue(QStringLiteral(":kind%1").arg(n), kind);
        // An open end of the period becomes an extreme bound, so the same text serves boards with
        // and without limits.
        q->bindValue(QStringLiteral(":from%1").arg(n), board.from.isEmpty() ? store::kEarliest : board.from);
        q->bindValue(QStringLiteral(":to%1").arg(n), board.to.isEmpty() ? store::kLatest : board.to);
    }
    return q;
}

QSqlQuery *Store::Private::prepared(const QString &text)
{
    // The query belongs to the connection and goes with it in disconnect(); fetch it again for
    // each operation instead of keeping the pointer.
    QSqlError e;
    QSqlQuery *query = connection.prepared(text, &e);
    if (!query)
        setError(e);
    return query;
}

bool Store::Private::run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    // Read before finish(), which can clear the query's error. After a success the query stays
    // active, and the caller finishes it.
    setError(query.lastError());
    query.finish();
    return false;
}

bool Store::Private::execText(const QString &text)
{
    QSqlError e;
    if (connection.exec(text, &e))
        return true;
    setError(e);
    return false;
}

std::optional<QList<Entry>> Store::Private::entries(QSqlQuery &query, QList<qint64> *extra)
{
    if (!run(query))
        return std::nullopt;
    QList<Entry> rows;
    while (query.next()) {
        rows.append(store::ReadEntry(query));
        // The extra value is the column right behind those of the entry; the statement must select
        // one when `extra` is given.
        if (extra)
            extra->append(query.value(store::EntryColumnCount).toLongLong());
    }
    // next() returns false at the end and on an error alike, so a read that broke off shows only
    // here. Its partial rows are dropped.
    const QSqlError e = query.lastError();
    query.finish();
    if (e.isValid()) {
        setError(e);
        return std::nullopt;
    }
    return rows;
}

std::optional<Entry> Store::Private::findById(qint64 id)
{
    QSqlQuery *q = statement(Statement::Find);
    if (!q)
        return std::nullopt;
    q->bindValue(QStringLiteral(":id"), id);
    auto rows = entries(*q);
    // An unknown id and a failure both give nullopt; only the second sets `error`.
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

std::optional<Entry> Store::Private::beginReadOf(qint64 id)
{
    if (!begin(sql::Transaction::Read))
        return std::nullopt;
    auto self = findById(id);
    if (!self) {
        // This relies on ready() having cleared `error`: empty means that the id is unknown and
        // the read itself went well. When the entry is found, the transaction stays open for the
        // caller to end.
        if (error.isEmpty())
            commit();
        else
            rollback();
    }
    return self;
}

bool Store::Private::begin(sql::Transaction kind)
{
    QSqlError e;
    if (connection.begin(kind, &e))
        return true;
    setError(e);
    return false;
}

bool Store::Private::setUpSession()
{
    if (postgres) {
        // PostgreSQL reports notices (an existing object skipped, say)
        // that libpq would print.
        if (!execText(QStringLiteral("SET client_min_messages TO warning")))
            return false;
        // The server itself then refuses writes in this session.
        if (readOnly && !execText(QStringLiteral("SET default_transaction_read_only TO on")))
            return false;
        QSqlDriver *driver = connection.database().driver();
        // A subscription lasts only as long as its session, so it is made again on each new
        // connection.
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
    // The switch can fail without an SQL error, in which case the mode reported is all there is to
    // tell.
    if (e.isValid())
        setError(e);
    else
        setError(QStringLiteral("the database could not be switched to WAL mode (mode: %1)").arg(mode));
    return false;
}

bool Store::Private::connect()
{
    QSqlDatabase db;
    if (postgres) {
        db = connection.add(sql::Dialect::Postgres);
        UseTarget(db, *server);
    } else {
        // The WAL file is copied back every 4,000 pages (16 MB) rather than
        // every 1,000: a page that many registrations change, such as the
        // table's last one or an index's, is copied once for them all, and
        // the copy's sync comes a quarter as often.
        db = connection.addSqlite(file, {sqliteBusyTimeoutMs, sql::Synchronous::Normal, 4000});
        // Added to the options already set, which a plain assignment would replace. It has to
        // happen before the open below to take effect.
        if (readOnly)
            db.setConnectOptions(db.connectOptions() + QStringLiteral(";QSQLITE_OPEN_READONLY"));
    }
    QSqlError e;
    if (!connection.open(&e)) {
        setError(e);
        return false;
    }
    if (postgres) {
        // Connected before setUpSession() subscribes, so a handler is in place when the first
        // notification arrives. With `q` as the context, disconnect() can remove it by the pair of
        // driver and `q`.
        QObject::connect(db.driver(), &QSqlDriver::notification, q,
                         [this](const QString &name, QSqlDriver::NotificationSource source,
                                const QVariant &) { onNotification(name, source); });
    }
    return setUpSession();
}

void Store::Private::disconnect()
{
    if (QSqlDriver *driver = connection.database().driver())
        QObject::disconnect(driver, nullptr, q, nullptr);
    connection.close();
}

bool Store::Private::reconnect()
{
    // After a failed attempt, a request 400 ms later fails at once without touching the network,
    // while one 1,100 ms later tries again. The timer is invalid when no attempt has failed since
    // the last success.
    if (lastReconnect.isValid() && !lastReconnect.hasExpired(MinReconnectIntervalMs)) {
        if (error.isEmpty())
            setError(QStringLiteral("the database connection was lost"));
        return false;
    }
    lastReconnect.start();
    disconnect();
    if (!connect()) {
        // The connection may have opened and only its setup failed. Left open, it would pass
        // ready()'s check without a subscription.
        disconnect();
        return false;
    }
    // The next loss may then be retried without waiting.
    lastReconnect.invalidate();
    ++stamp;
    // Directly connected slots run here, inside the operation that called ready().
    emit q->changedElsewhere();
    return true;
}

bool Store::Private::ready()
{
    // Callers tell "not found" from "failed" by whether `error` is empty, so an old text must not
    // survive.
    error.clear();
    if (!opened) {
        setError(QStringLiteral("the database is not open"));
        return false;
    }
    if (connection.isOpen())
        return true;
    // Only PostgreSQL connections are made again; a closed SQLite connection stays an error.
    if (!postgres) {
        setError(QStringLiteral("the database connection is closed"));
        return false;
    }
    return reconnect();
}

sql::Migrator Store::Private::migrator() const
{
    QList<sql::Step> forDatabase;
    forDatabase.reserve(steps.size());
    for (const SchemaStep &step : steps)
        forDatabase.append(step.forDatabase(postgres));
    sql::Migrator m(std::move(forDatabase));
    if (postgres) {
        // The lock ends with the transaction it is taken in, so it needs no unlocking, not even
        // after a failed step.
        m.setLock([](sql::Connection &c, QSqlError *e) {
            return c.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(MigrationLockKey), e);
        });
    }
    return m;
}

bool Store::Private::migrate()
{
    if (readOnly) {
        const sql::Migrator::Outcome v = migrator().inspect(connection);
        if (v.status == sql::Migrator::Outcome::Status::Failed) {
            setError(v.error);
            return false;
        }
        // A reader cannot upgrade, so it refuses older and newer schemas alike: if it knows
        // version 4, both 3 and 5 are errors.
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
    // Only a newer schema gets a text of its own, as the remedy lies with the user; other failures
    // bring their reason along.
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

bool Store::Private::runOnPostgres(Statement s)
{
    // These statements have an empty text on SQLite, so this return must come before statement().
    if (!postgres)
        return true;
    QSqlQuery *q = statement(s);
    if (!q || !run(*q))
        return false;
    q->finish();
    return true;
}

bool Store::Private::notifyOthers()
{
    return runOnPostgres(Statement::Notify);
}

bool Store::Private::lockRegistrations()
{
    // PostgreSQL: one registration at a time from here to the commit, as
    // SQLite's write lock gives; the lock ends with the transaction.
    return runOnPostgres(Statement::RecordLock);
}

bool Store::Private::recordContext(int kind, const QString &name, RecordContext *context)
{
    QSqlQuery *standing = statement(Statement::Standing);
    QSqlQuery *player = statement(Statement::PlayerBest);
    if (!standing || !player)
        return false;
    // Registered times are ISO-8601 UTC texts with milliseconds, which sort
    // as the times they name.
    const QString stood = clock().toUTC().addDays(-1).toString(Qt::ISODateWithMs);
    // An entry registered 23 hours ago counts only if it was approved; one registered 25 hours ago
    // counts either way.
    standing->bindValue(QStringLiteral(":kind"), kind);
    standing->bindValue(QStringLiteral(":stood"), stood);
    if (!standingRow(*standing, &context->standing))
        return false;
    // The player's own best has no such waiting time: any entry that is not held counts.
    player->bindValue(QStringLiteral(":kind"), kind);
    player->bindValue(QStringLiteral(":name"), Text(name));
    return standingRow(*player, &context->playerBest);
}

bool Store::Private::standingRow(QSqlQuery &q, std::optional<Standing> *row)
{
    if (!run(q))
        return false;
    // No row is a valid answer: the result is true and `row` stays empty. Both statements select
    // id, score, registered and approved in this order.
    row->reset();
    if (q.next()) {
        Standing s;
        s.Id = q.value(0).toLongLong();
        s.Score = q.value(1).toInt();
        s.Registered = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs).toUTC();
        // A NULL approval reads as an empty text and leaves Approved unset.
        if (const QString approved = q.value(3).toString(); !approved.isEmpty())
            s.Approved = QDateTime::fromString(approved, Qt::ISODateWithMs).toUTC();
        *row = s;
    }
    const QSqlError e = q.lastError();
    q.finish();
    if (e.isValid()) {
        setError(e);
        return false;
    }
    return true;
}

void Store::Private::refreshDataVersion()
{
    QSqlQuery *q = statement(Statement::DataVersion);
    if (!q)
        return;
    if (const auto v = numbers<1>(*q)) {
        // SQLite changes this number for commits of other connections, not for our own, which are
        // counted where they are made.
        if (dataVersion != (*v)[0]) {
            // -1 means nothing was read yet. Going from -1 to 7 only sets the starting point,
            // while 7 to 8 raises `stamp`.
            if (dataVersion != -1)
                ++stamp;
            dataVersion = (*v)[0];
        }
    }
}

void Store::Private::onNotification(const QString &name, QSqlDriver::NotificationSource source)
{
    // Our own changes were counted when they were committed.
    if (name != NotifyChannel || source == QSqlDriver::SelfSource)
        return;
    ++stamp;
    emit q->changedElsewhere();
}

void Store::Private::closeConnection()
{
    disconnect();
    // From here ready() refuses before it could reach reconnect(), which needs the target that is
    // reset below.
    opened = false;
    // The number is comparable only within one connection, so the next one starts afresh.
    dataVersion = -1;
    server.reset();
    file.clear();
    fileDevice = 0;
    fileInode = 0;
    lastReconnect.invalidate();
}

bool Store::Private::changeOne(Statement s, qint64 id, const QString &at)
{
    if (!ready())
        return false;
    QSqlQuery *q = statement(s);
    if (!q)
        return false;
    // SQLite needs no explicit transaction for the single statement, which commits by itself.
    if (postgres && !begin(sql::Transaction::Write))
        return false;
    q->bindValue(QStringLiteral(":id"), id);
    // Bound only when given, as Remove has no such placeholder while Approve does.
    if (!at.isEmpty())
        q->bindValue(QStringLiteral(":at"), at);
    if (!run(*q)) {
        if (postgres)
            rollback();
        return false;
    }
    // Zero for an unknown id, and for Approve also when the entry is not held. The result is then
    // false with `error` empty. It is read while the query is still active.
    const bool changed = q->numRowsAffected() > 0;
    q->finish();
    if (postgres) {
        // Without a change no notification is sent, but the transaction still has to be committed.
        if ((changed && !notifyOthers()) || !commit()) {
            rollback();
            return false;
        }
    }
    // Counted only after the commit; onNotification() skips our own notification, so the change
    // counts once.
    if (changed)
        ++stamp;
    return changed;
}

} // namespace server
