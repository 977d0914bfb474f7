#include "scores/HistoryPrivate.h"

#include "sql/Values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

namespace scores {

namespace {

QString Reason(const QSqlError &e)
{
    return sql::Reason(e, QStringLiteral("不明なデータベースのエラー"));
}

} // namespace

bool History::Private::fail(const QSqlError &e)
{
    return fail(Reason(e));
}

// Prepares a read, binds its values in order and runs it; on failure
// the reason is kept.
bool History::Private::select(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!q.prepare(sql))
        return fail(q.lastError());
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() || fail(q.lastError());
}

// Runs a statement that is not kept prepared.
bool History::Private::exec(const QString &text)
{
    QSqlError e;
    return connection.exec(text, &e) || fail(e);
}

bool History::Private::begin(sql::Transaction kind)
{
    QSqlError e;
    return connection.begin(kind, &e) || fail(e);
}

// Runs a statement that returns one value, and gives it.
std::optional<QVariant> History::Private::value(const QString &text)
{
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (!q.exec(text)) {
        fail(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        fail(q.lastError().isValid() ? Reason(q.lastError())
                                     : QStringLiteral("データベースから値が返りませんでした"));
        return std::nullopt;
    }
    return q.value(0);
}

bool History::Private::refuseNewer(int found)
{
    return fail(QStringLiteral("このデータベースは新しい版のプログラムで作られたものです"
                               "（データベースの版 %1、このプログラムが扱えるのは版 %2 まで）。"
                               "新しい版のプログラムで開いてください。")
                    .arg(found)
                    .arg(migrator.target()));
}

// The reason of a look at the version or a migration that did not go well.
bool History::Private::failMigration(const sql::Migrator::Outcome &outcome)
{
    if (outcome.status == sql::Migrator::Outcome::Status::Newer)
        return refuseNewer(outcome.found);
    return fail(outcome.error);
}

// SQLite gives the log and index files it makes beside the database the
// database file's permissions. Made while the database was read-only,
// they stay read-only after it is writable again, and every save would
// fail: they get the database's permissions back. Nothing is deleted
// (the log may hold saved games).
void History::Private::healSideFiles()
{
    const QFileInfo database(file);
    if (!database.exists() || !database.isWritable())
        return;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QFileInfo side(file + QLatin1String(suffix));
        if (side.exists() && !side.isWritable())
            QFile::setPermissions(side.filePath(), side.permissions() | database.permissions());
    }
}

// Opens the connection and brings the database up to date; reason on failure.
bool History::Private::open()
{
    if (opened)
        return true;
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("フォルダを作成できません"));
    healSideFiles();
    QSqlDatabase db = connection.addSqlite(file, settings);
    if (!db.isValid())
        return fail(QStringLiteral("SQLite のドライバ（QSQLITE）が見つかりません"));
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    QSqlError e;
    if (!connection.open(&e))
        return fail(e);
    if (!exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        return false;

    // The version first, before anything is written: a database of a
    // later program is left exactly as it is. This is also the first
    // read of the file, where a file that is no database shows.
    const sql::Migrator::Outcome found = migrator.inspect(connection);
    if (found.status == sql::Migrator::Outcome::Status::Failed
        || found.status == sql::Migrator::Outcome::Status::Newer)
        return failMigration(found);

    // Write-ahead log: a save appends to the log and a reader never
    // blocks it. FULL syncs the log at every commit, so a game the player
    // has just seen stays saved through a power cut too.
    QString mode;
    if (!connection.useWal(&e, &mode))
        return e.isValid() ? fail(e) : fail(QStringLiteral("データベースを WAL モードにできません（%1）").arg(mode));
    if (found.status != sql::Migrator::Outcome::Status::Current) {
        const sql::Migrator::Outcome migrated = migrator.migrate(connection);
        if (!migrated.ok())
            return failMigration(migrated);
    }
    readOnly = !QFileInfo(file).isWritable();
    opened = true;
    return true;
}

// Drops the connection: prepared statements first, then the driver. A
// call after a failure opens afresh, so a fault that has gone away (a
// file made writable again, a lock released) is no longer seen.
void History::Private::close()
{
    connection.close();
    opened = false;
}

void History::Private::setError(const QString &what)
{
    error = QStringLiteral("%1\n場所: %2\n理由: %3").arg(what, QDir::toNativeSeparators(file), reason);
}

// The common end of a failed call: the message, and the connection closed.
void History::Private::failed(const QString &what)
{
    setError(what);
    close();
}

History::Private::ReadOpen History::Private::openForReading()
{
    if (opened)
        return ReadOpen::Open;
    if (!QFileInfo::exists(file))
        return ReadOpen::Missing;
    if (open())
        return ReadOpen::Open;
    readFailed();
    return ReadOpen::Failed;
}

} // namespace scores
