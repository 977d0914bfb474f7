#include "sql/Connection.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace sql {

namespace {

std::atomic<quint64> ConnectionCounter{0};

QString DriverName(Dialect dialect)
{
    return dialect == Dialect::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

// True for SQLITE_BUSY and its extended codes.
bool IsBusy(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 5;
}

} // namespace

bool DriverAvailable(Dialect dialect)
{
    // Qt's SQL module registers the clean-up of its driver list the first
    // time the list is used, behind a flag it sets without a lock. Threads
    // that open their first connections at the same moment can register it
    // twice, and at exit the second copy then registers itself again for
    // ever. The first use therefore happens once, behind a static.
    static const bool driversListed = !QSqlDatabase::drivers().isEmpty();
    Q_UNUSED(driversListed);
    return QSqlDatabase::isDriverAvailable(DriverName(dialect));
}

// ---------------------------------------------------------------------------

QSqlQuery *StatementCache::get(const QSqlDatabase &db, bool forwardOnly, const QString &text, QSqlError *error)
{
    auto found = m_queries.find(text);
    if (found != m_queries.end())
        return found->second.get();
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(forwardOnly);
    if (!query->prepare(text)) {
        if (error)
            *error = query->lastError();
        return nullptr;
    }
    return m_queries.emplace(text, std::move(query)).first->second.get();
}

void StatementCache::clear()
{
    m_queries.clear();
}

// ---------------------------------------------------------------------------

Connection::Connection(const QString &namePrefix)
    : m_name(QStringLiteral("%1-%2").arg(namePrefix).arg(ConnectionCounter.fetch_add(1)))
{
}

Connection::~Connection()
{
    close();
}

QSqlDatabase Connection::add(Dialect dialect)
{
    close();
    m_dialect = dialect;
    if (!DriverAvailable(dialect))
        return QSqlDatabase();
    m_db = QSqlDatabase::addDatabase(DriverName(dialect), m_name);
    return m_db;
}

QSqlDatabase Connection::addSqlite(const QString &file, const SqliteSettings &settings)
{
    m_sqlite = settings;
    m_sqlite.busyTimeoutMs = std::max(0, m_sqlite.busyTimeoutMs);
    add(Dialect::Sqlite);
    if (m_db.isValid()) {
        m_db.setDatabaseName(file);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_sqlite.busyTimeoutMs));
    }
    return m_db;
}

bool Connection::open(QSqlError *error)
{
    if (m_db.open())
        return true;
    if (error)
        *error = m_db.lastError();
    return false;
}

bool Connection::useWal(QSqlError *error, QString *journalMode)
{
    // A new file is switched by its first connection. The switch needs the
    // file to itself, and SQLite answers "busy" at once (without waiting)
    // when several connections that opened it together all try it, so a
    // busy answer is tried again, after a pause that grows, until the busy
    // time-out has passed.
    QElapsedTimer waited;
    waited.start();
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        QSqlQuery query(m_db);
        if (query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
            const QString mode = query.next() ? query.value(0).toString() : QString();
            query.finish();
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                *error = QSqlError();
                *journalMode = mode;
                return false;
            }
            break;
        }
        const QSqlError e = query.lastError();
        if (!IsBusy(e) || waited.hasExpired(m_sqlite.busyTimeoutMs)) {
            *error = e;
            return false;
        }
        query.finish();
        QThread::msleep(pause);
    }
    if (!exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(m_sqlite.walAutocheckpointPages), error))
        return false;
    const QString level = m_sqlite.synchronous == Synchronous::Full ? QStringLiteral("FULL") : QStringLiteral("NORMAL");
    return exec(QStringLiteral("PRAGMA synchronous = ") + level, error);
}

void Connection::setBusyTimeoutMs(int ms)
{
    m_sqlite.busyTimeoutMs = std::max(0, ms);
    if (m_dialect == Dialect::Sqlite && m_db.isOpen())
        exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_sqlite.busyTimeoutMs));
}

bool Connection::exec(const QString &text, QSqlError *error)
{
    QSqlQuery query(m_db);
    if (query.exec(text))
        return true;
    if (error)
        *error = query.lastError();
    return false;
}

QSqlQuery *Connection::prepared(const QString &text, QSqlError *error)
{
    return m_statements.get(m_db, !isPostgres(), text, error);
}

bool Connection::begin(Transaction kind, QSqlError *error)
{
    if (isPostgres()) {
        return exec(kind == Transaction::Write ? QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED")
                                               : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"),
                    error);
    }
    // IMMEDIATE takes the write lock at once (waiting up to the busy
    // time-out), so a writer never has to turn a read lock into a write
    // lock, which SQLite refuses at once while another writer waits; and two
    // programs starting together cannot both apply the same schema steps.
    return control(kind == Transaction::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), error);
}

bool Connection::commit(QSqlError *error)
{
    return control(QStringLiteral("COMMIT"), error);
}

void Connection::rollback()
{
    control(QStringLiteral("ROLLBACK"), nullptr);
}

bool Connection::control(const QString &text, QSqlError *error)
{
    // SQLite: prepared once, like any other statement of the connection,
    // rather than parsed again for every transaction.
    if (isPostgres())
        return exec(text, error);
    QSqlQuery *q = prepared(text, error);
    if (!q)
        return false;
    const bool ok = q->exec();
    if (!ok && error)
        *error = q->lastError();
    q->finish();
    return ok;
}

void Connection::close()
{
    // Queries first: a driver closed under a prepared statement cannot
    // finalise it, and Qt warns about a connection removed while in use.
    m_statements.clear();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

} // namespace sql
