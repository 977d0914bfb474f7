#pragma once

#include "server/NameOwners.h"
#include "server/Store.h"
#include "server/StoreSql.h"
#include "sql/Connection.h"
#include "sql/Migrator.h"
#include "sql/Values.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <span>

#include <sys/types.h>

namespace server {

using store::BoardSql;
using store::BoardStatement;
using store::Statement;

// The store's connection and its state: opening and making it again,
// the session's settings, the schema's steps, notifications, and the
// statements run on it.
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
    // How long an SQLite writer waits for another one before giving up.
    int sqliteBusyTimeoutMs = 5000;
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
    // Runs a statement on one entry (and, when given, binds :at); true
    // when it changed the entry.
    bool changeOne(Statement s, qint64 id, const QString &at = {});

    void setError(const QString &text) { error = text; }
    void setError(const QSqlError &e)
    {
        error = sql::Reason(e, QStringLiteral("unknown database error"), sql::Words::DatabaseAndDriver);
    }

    // The prepared statement, prepared on first use.
    QSqlQuery *statement(Statement s) { return prepared(StatementText(s, postgres)); }

    // A board's statement, bound to the kind and the board's period.
    QSqlQuery *boardStatement(BoardStatement s, int kind, const Board &board);

    QSqlQuery *prepared(const QString &text);
    bool run(QSqlQuery &query);

    // Runs a statement that is not kept prepared (transaction control, settings).
    bool execText(const QString &text);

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
    std::optional<QList<Entry>> entries(QSqlQuery &query, QList<qint64> *extra = nullptr);

    std::optional<Entry> findById(qint64 id);
    // Stores the additions in one write transaction, each result in its
    // place; false (rolled back, every result nullopt) when any fails.
    bool addInOne(std::span<const Store::Addition> additions, std::span<std::optional<AddResult>> results);
    // One addition, inside the transaction; nullopt on an error.
    std::optional<AddResult> addOne(const Store::Addition &addition);
    // The owner of a game into *owner (nullopt for none); false on an error.
    bool ownerOf(const QString &gameKey, const QString &timingKey, std::optional<Store::GameOwner> *owner);
    // The owner of a name's normal form into *owner (nullopt: a new name);
    // false on an error (StoreNames.cpp).
    bool nameOwner(const QString &nameKey, std::optional<QString> *owner);
    // Inside the registration's transaction, before the entry is stored:
    // what the entry may do with its name (a claim is held here); false on
    // an error.
    bool judgeName(NewEntry &entry, NameUse *use);
    // After a new entry was stored under its id: binds or marks a new name,
    // or notes the claim; false on an error.
    bool keepName(const NewEntry &entry, qint64 id, NameUse use);
    // Begins a read transaction (SQLite: a deferred one that reads one
    // snapshot of the WAL file; PostgreSQL: repeatable-read, read-only) and
    // reads the entry in it. For an unknown id (error empty) or an error the
    // transaction is over and the result is nullopt.
    std::optional<Entry> beginReadOf(qint64 id);

    bool begin(sql::Transaction kind);
    bool commit() { return execText(QStringLiteral("COMMIT")); }
    // Keeps the error that made the transaction fail.
    void rollback() { connection.rollback(); }

    // The connection's settings that last for its session.
    bool setUpSession();

    // Opens the connection and sets up its session.
    bool connect();

    // Drops the connection: prepared statements first, then the driver.
    void disconnect();

    // Makes a lost PostgreSQL connection again, at most once a second.
    // Qt's driver cannot close a session the server has ended (nor listen
    // again on it), so the connection and its driver are made anew.
    // Notifications sent meanwhile are lost, so whatever was cached counts
    // as stale.
    bool reconnect();

    // Before each operation: forgets the last error, and checks that the
    // store is open and connected (a lost PostgreSQL connection is made
    // again here).
    bool ready();

    // The schema's steps for this kind of database, with PostgreSQL's
    // advisory lock around them: there two instances starting together
    // would otherwise both apply the same steps.
    sql::Migrator migrator() const;

    // Brings the schema to the newest step's version, all steps it lacks in
    // one transaction. A database of a newer program is refused. A reader
    // changes nothing: it wants the version this program knows.
    bool migrate();

    // Runs a statement that only PostgreSQL needs; true on SQLite.
    bool runOnPostgres(Statement s);
    // Own changes need a notification on PostgreSQL, sent at commit.
    bool notifyOthers();
    // Inside a write transaction: waits for registrations in other
    // transactions to end (PostgreSQL; SQLite's write lock does so already)
    // and holds them off until this one ends. False on an error (set).
    bool lockRegistrations();
    // Inside a write transaction: the best shown score of the kind (none
    // when nothing of it is shown), after the lock that orders
    // registrations on PostgreSQL. False on an error (set).
    // What stands for a registration of the kind by the name (read after
    // lockRegistrations(), in the transaction that stores it).
    bool recordContext(int kind, const QString &name, RecordContext *context);
    bool standingRow(QSqlQuery &q, std::optional<Standing> *row);

    // Takes note of commits by other connections (SQLite): data_version
    // differs from the value seen last.
    void refreshDataVersion();

    void onNotification(const QString &name, QSqlDriver::NotificationSource source);
    void closeConnection();
};

} // namespace server
