/*
 * Brings a database up to the version of the last step, with every change in one write
 * transaction. inspect() reads the stored version without locking; only when that is behind does
 * migrate() begin, take the optional lock and read the version again, and this second reading
 * decides which steps run. From then on a failure takes one path, which rolls back and returns the
 * error of the statement that failed.
 */
#include "sql/Migrator.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace sql {

namespace {

// The version stored in the database: nullopt for none (no version table).
// False with *error set when the database cannot be read.
bool ReadVersion(Connection &c, std::optional<int> *version, QSqlError *error)
{
    QSqlQuery query(c.database());
    query.setForwardOnly(!c.isPostgres());
    // The catalogue is asked first because selecting from a missing table would be an error, not
    // an answer, and on PostgreSQL would also abort the transaction migrate() is in.
    const QString exists = c.isPostgres()
        ? QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables"
                         " WHERE schemaname = current_schema() AND tablename = 'schema_version'")
        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
    if (!query.exec(exists) || !query.next()) {
        *error = query.lastError();
        return false;
    }
    const bool hasTable = query.value(0).toLongLong() > 0;
    query.finish();
    if (!hasTable) {
        version->reset();
        return true;
    }
    // MAX over an empty table is NULL, read here as 0. The version then has a value, so migrate()
    // does not try to create the table again.
    if (!query.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) || !query.next()) {
        *error = query.lastError();
        return false;
    }
    *version = query.value(0).toInt();
    query.finish();
    return true;
}

using Status = Migrator::Outcome::Status;

} // namespace

Migrator::Migrator(QList<Step> steps)
    : m_steps(std::move(steps))
{
    Q_ASSERT(!m_steps.isEmpty());
}

Migrator::Outcome Migrator::inspect(Connection &c) const
{
    Outcome out;
    std::optional<int> version;
    if (!ReadVersion(c, &version, &out.error))
        return out;
    out.found = version.value_or(0);
    // With a target of 5, a stored 5 is Current, 7 is Newer and 3, or no table at all, is Behind.
    out.status = out.found == target() ? Status::Current : out.found > target() ? Status::Newer : Status::Behind;
    return out;
}

Migrator::Outcome Migrator::migrate(Connection &c) const
{
    // A look first, without a transaction: a database that needs nothing is
    // not locked, and one of a later program is not touched at all.
    Outcome out = inspect(c);
    if (out.status != Status::Behind)
        return out;

    // inspect() left Behind here, which must not be the answer if BEGIN fails.
    out.status = Status::Failed;
    if (!c.begin(Transaction::Write, &out.error))
        return out;
    // rollback() takes no error pointer, so out.error still holds the first failure.
    auto failed = [&] {
        out.status = Status::Failed;
        c.rollback();
        return out;
    };
    if (m_lock && !m_lock(c, &out.error))
        return failed();
    // Read again inside the transaction: another program may have migrated
    // since the look.
    std::optional<int> version;
    if (!ReadVersion(c, &version, &out.error))
        return failed();
    out.found = version.value_or(0);
    if (out.found >= target()) {
        c.rollback();
        out.status = out.found == target() ? Status::Current : Status::Newer;
        return out;
    }
    if (!version && !c.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"), &out.error))
        return failed();
    for (const Step &step : m_steps) {
        // From version 3 with steps 1 to 5, only 4 and 5 run.
        if (step.version <= out.found)
            continue;
        for (const QString &statement : step.statements) {
            if (!c.exec(statement, &out.error))
                return failed();
        }
    }
    // Deleting before the insert leaves exactly one row, whether the table is new or already held
    // a version.
    if (!c.exec(QStringLiteral("DELETE FROM schema_version"), &out.error))
        return failed();
    QSqlQuery set(c.database());
    if (!set.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"))) {
        out.error = set.lastError();
        return failed();
    }
    set.addBindValue(target());
    if (!set.exec()) {
        out.error = set.lastError();
        return failed();
    }
    set.finish();
    // A COMMIT that SQLite refuses as busy leaves the transaction open, so this failure rolls back
    // too.
    if (!c.commit(&out.error))
        return failed();
    out.status = Status::Migrated;
    return out;
}

} // namespace sql
