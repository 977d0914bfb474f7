#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace server {

// The parts of a "postgresql://" or "postgres://" address, decoded:
//   postgresql://user:password@host:port/dbname
//   postgresql://user@/dbname?host=/socket/folder   (a Unix socket folder)
// Other query items (sslmode=require, connect_timeout=3, ...) are passed to
// libpq as they are; their values may hold only letters, digits and _ . / : @ -.
struct PostgresTarget {
    QString User;
    QString Password;
    QString Host;         // a host name or address, or a socket folder; empty: libpq's default
    int Port = -1;        // -1: libpq's default (5432)
    QString DatabaseName; // empty: libpq's default (the user name)
    QString Options;      // "key=value;key=value" for QSqlDatabase::setConnectOptions
};
// True when target names a PostgreSQL server rather than an SQLite file.
bool IsPostgresTarget(const QString &target);
// Why target can be neither a postgresql:// address nor an SQLite file name,
// in words that never quote it (a mistyped address may hold a password):
// blanks or control characters around or in it, or the look of an address
// that is not a postgresql:// one, such as "postgresql:/...", "postgresq://...",
// "postgresql//...", a "scheme:" before the first "/", or "user:password@"
// in one of its parts. Empty when it may be either.
QString TargetShapeProblem(const QString &target);
// nullopt with *error set when the address cannot be used.
std::optional<PostgresTarget> ParsePostgresTarget(const QString &target, QString *error);
// Sets the server, the user and the options on a PostgreSQL connection that
// is not open yet.
void UseTarget(QSqlDatabase &db, const PostgresTarget &target);

} // namespace server
