#include "server/PostgresTarget.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace server {

namespace {

// How long libpq tries to connect unless the address says otherwise.
constexpr int DefaultConnectTimeoutSeconds = 5;

} // namespace

bool IsPostgresTarget(const QString &target)
{
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<PostgresTarget> ParsePostgresTarget(const QString &target, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<PostgresTarget> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!IsPostgresTarget(target))
        return fail(QStringLiteral("not a postgresql:// address"));
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("invalid PostgreSQL address: %1").arg(url.errorString()));
    if (url.hasFragment())
        return fail(QStringLiteral("invalid PostgreSQL address: unexpected fragment"));

    PostgresTarget t;
    t.User = url.userName(QUrl::FullyDecoded);
    t.Password = url.password(QUrl::FullyDecoded);
    t.Host = url.host(QUrl::FullyDecoded);
    t.Port = url.port(-1);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.contains(u'/'))
        return fail(QStringLiteral("invalid PostgreSQL address: the database name holds '/'"));
    t.DatabaseName = path;

    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]+$"));
    static const QRegularExpression valuePattern(QStringLiteral("^[A-Za-z0-9_./:@-]*$"));
    QStringList options;
    bool hasTimeout = false;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (key == QLatin1String("host")) {
            t.Host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return fail(QStringLiteral("invalid PostgreSQL address: bad port \"%1\"").arg(value));
            t.Port = port;
        } else if (key == QLatin1String("user") || key == QLatin1String("password")
                   || key == QLatin1String("dbname")) {
            return fail(QStringLiteral("invalid PostgreSQL address: put %1 in the address itself").arg(key));
        } else if (!keyPattern.match(key).hasMatch() || !valuePattern.match(value).hasMatch()) {
            return fail(QStringLiteral("invalid PostgreSQL address: unsupported option \"%1\"").arg(key));
        } else {
            hasTimeout = hasTimeout || key == QLatin1String("connect_timeout");
            options << key + u'=' + value;
        }
    }
    if (!hasTimeout)
        options << QStringLiteral("connect_timeout=%1").arg(DefaultConnectTimeoutSeconds);
    t.Options = options.join(u';');
    return t;
}

void UseTarget(QSqlDatabase &db, const PostgresTarget &target)
{
    db.setUserName(target.User);
    db.setPassword(target.Password);
    db.setHostName(target.Host);
    db.setPort(target.Port);
    db.setDatabaseName(target.DatabaseName);
    db.setConnectOptions(target.Options);
}

} // namespace server
