#pragma once

#include "sql/Connection.h"
#include "sql/Step.h"

#include <QList>
#include <QSqlError>
#include <QStringList>

#include <functional>

// The schema of a database and its version, kept in the table
// schema_version (one row). The schema grows by numbered steps (sql::Step).
namespace sql {

class Migrator
{
public:
    // steps: oldest first, numbered upwards; the last one's version is the
    // version this program brings every database to. Must not be empty.
    explicit Migrator(QList<Step> steps);

    int target() const { return m_steps.last().version; }

    // Runs first inside the migration transaction, before the version is
    // read again: a lock that keeps other programs from migrating at the same
    // time where the transaction alone does not (PostgreSQL's advisory lock).
    // False with *error set stops the migration.
    using Lock = std::function<bool(Connection &, QSqlError *)>;
    void setLock(Lock lock) { m_lock = std::move(lock); }

    struct Outcome {
        enum class Status {
            Current,  // at target(), nothing written
            Behind,   // older than target() (inspect() only)
            Migrated, // brought from `found` to target()
            Newer,    // newer than this program knows: refused, nothing written
            Failed,   // a statement failed, `error`: nothing written
        };
        Status status = Status::Failed;
        int found = 0; // the version the database was at; 0 for none
        QSqlError error;
        bool ok() const { return status == Status::Current || status == Status::Migrated; }
    };

    // Reads the database's version and writes nothing: Current, Behind,
    // Newer or Failed.
    Outcome inspect(Connection &c) const;
    // Brings the database to target(): every step it lacks, and its new
    // version, in one transaction. A database at target() or newer is not
    // written to. Current, Migrated, Newer or Failed.
    Outcome migrate(Connection &c) const;

private:
    QList<Step> m_steps;
    Lock m_lock;
};

} // namespace sql
