#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <unordered_map>

// One connection to an SQLite file or a PostgreSQL server, with the
// statements prepared on it.
namespace sql {

enum class Dialect { Sqlite, Postgres };

// How often SQLite syncs the write-ahead log to the disk.
enum class Synchronous {
    Normal, // at checkpoints: a crash of the process loses nothing committed,
            // a power cut may lose the last transactions
    Full,   // at every commit: a power cut loses nothing committed either
};

// An SQLite connection's settings.
struct SqliteSettings {
    // How long a statement waits for another connection's lock before it
    // fails with "database is locked".
    int busyTimeoutMs = 5000;
    Synchronous synchronous = Synchronous::Normal;
    // The WAL file is copied back into the database when it holds this many
    // pages (SQLite's own default: 1,000).
    int walAutocheckpointPages = 1000;
};

// True when Qt's driver for the dialect is installed.
bool DriverAvailable(Dialect dialect);

enum class Transaction {
    Read,  // sees one state of the database throughout
    Write, // holds the write lock (SQLite) from its start
};

// Prepared statements of one connection, by their text: each is prepared on
// first use and kept until clear().
class StatementCache
{
public:
    // The statement, prepared on db; nullptr with *error set when it cannot
    // be prepared. Forward-only on SQLite, which steps through the rows as
    // they are read. On PostgreSQL a forward-only query leaves the end of its
    // result unread, and libpq hands out no notification until it is read:
    // there whole results are fetched.
    QSqlQuery *get(const QSqlDatabase &db, bool forwardOnly, const QString &text, QSqlError *error);
    void clear();

private:
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_queries;
};

class Connection
{
public:
    // namePrefix names the connection among Qt's ("prefix-N", N counting
    // the connections this program made), so every instance has its own.
    explicit Connection(const QString &namePrefix);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }
    Dialect dialect() const { return m_dialect; }
    bool isPostgres() const { return m_dialect == Dialect::Postgres; }
    // Invalid until add(); statements run on it share this connection's session.
    QSqlDatabase database() const { return m_db; }
    bool isOpen() const { return m_db.isOpen(); }

    // Makes the connection, not yet open, after closing any earlier one: the
    // caller sets the server's address or other settings on what it returns.
    // Invalid when the driver is not installed.
    QSqlDatabase add(Dialect dialect);
    // The same for an SQLite file, with its busy time-out set.
    QSqlDatabase addSqlite(const QString &file, const SqliteSettings &settings);
    // Opens what add() made; *error on failure.
    bool open(QSqlError *error);

    // SQLite: puts the file in write-ahead-log mode, then sets the
    // synchronous level. False with *error set when a statement failed, or
    // with *error invalid when SQLite kept another journal mode, *journalMode.
    bool useWal(QSqlError *error, QString *journalMode);
    // SQLite: changes the busy time-out, at once when the connection is open.
    void setBusyTimeoutMs(int ms);
    int busyTimeoutMs() const { return m_sqlite.busyTimeoutMs; }

    // Runs a statement that is not kept prepared (transaction control,
    // schema, settings). *error on failure when error is given.
    bool exec(const QString &text, QSqlError *error = nullptr);
    // The statement with this text, prepared on first use and kept until close().
    QSqlQuery *prepared(const QString &text, QSqlError *error);

    bool begin(Transaction kind, QSqlError *error = nullptr);
    bool commit(QSqlError *error = nullptr);
    // Leaves the caller's error as it is: the one that made it roll back.
    void rollback();

    // Drops the prepared statements, then closes the database and removes
    // the connection from Qt's list. Safe to call more than once.
    void close();

private:
    // Runs a transaction's BEGIN, COMMIT or ROLLBACK.
    bool control(const QString &text, QSqlError *error);

    QString m_name;
    Dialect m_dialect = Dialect::Sqlite;
    SqliteSettings m_sqlite;
    QSqlDatabase m_db;
    StatementCache m_statements;
};

} // namespace sql
