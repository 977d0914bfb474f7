#include "server/PostgresTarget.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace server {

namespace {

// How long libpq tries to connect unless the address says otherwise.
constexpr int DefaultConnectTimeoutSeconds = 5;

// Whether text is a valid part of a URL's user information: unreserved
// characters, sub-delimiters and well-formed %XX escapes (":" only between
// the user name and the password, which the caller has split off).
bool IsEncodedUserInfo(QStringView text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9\\-._~!$&'()*+,;=]|%[0-9A-Fa-f]{2})*$"));
    return pattern.match(text).hasMatch();
}

// Where the host part of a postgresql:// address starts, after the user
// information; nullopt with *problem set when the user name or the password
// holds a character that is not written %XX. The user information ends at
// the last "@" before the query, so a password with an unencoded "/", "#" or
// "@" still counts as one.
std::optional<qsizetype> HostStart(const QString &target, QString *problem)
{
    const qsizetype start = target.indexOf(QLatin1String("://")) + 3;
    qsizetype queryAt = target.indexOf(u'?', start);
    if (queryAt < 0)
        queryAt = target.size();
    const qsizetype at = target.lastIndexOf(u'@', queryAt - 1);
    if (at < start)
        return start;
    const QStringView info = QStringView(target).mid(start, at - start);
    const qsizetype colon = info.indexOf(u':');
    if (!IsEncodedUserInfo(colon < 0 ? info : info.left(colon))) {
        *problem = QStringLiteral("the user name holds a character that must be written %XX");
        return std::nullopt;
    }
    if (colon >= 0 && !IsEncodedUserInfo(info.mid(colon + 1))) {
        *problem = QStringLiteral("the password holds a character that must be written %XX "
                                  "(letters, digits and - . _ ~ stay; \"@\" is %40, \"/\" %2F, \"%\" %25)");
        return std::nullopt;
    }
    return at + 1;
}

// Which part of the host, the port, the database name or the options is
// wrong in an address that does not parse, in words that never repeat the
// address.
QString WhatIsWrong(const QString &target, qsizetype hostStart)
{
    qsizetype hostEnd = hostStart;
    while (hostEnd < target.size() && target[hostEnd] != u'/' && target[hostEnd] != u'?' && target[hostEnd] != u'#')
        ++hostEnd;
    const QString hostPort = target.mid(hostStart, hostEnd - hostStart);
    const qsizetype bracket = hostPort.lastIndexOf(u']');
    const qsizetype colon = hostPort.lastIndexOf(u':');
    if (colon > bracket) {
        bool ok = false;
        const uint port = hostPort.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return QStringLiteral("the port is not a number from 1 to 65535");
    }
    QUrl host;
    host.setHost(colon > bracket ? hostPort.left(colon) : hostPort, QUrl::StrictMode);
    if (!host.isValid())
        return QStringLiteral("the host name is not valid");
    return QStringLiteral("the database name or the options after \"?\" are not valid URL text");
}

} // namespace

bool IsPostgresTarget(const QString &target)
{
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString TargetShapeProblem(const QString &target)
{
    const QString notShown = QStringLiteral(" (the address is not shown, since it may hold a password)");
    for (const QChar c : target) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("the database address holds a control character") + notShown;
    }
    if (target != target.trimmed())
        return QStringLiteral("the database address begins or ends with a blank") + notShown;
    if (IsPostgresTarget(target))
        return QString();
    const QString usage = QStringLiteral("; a PostgreSQL database is written postgresql://USER:PASSWORD@HOST:PORT/NAME, "
                                         "an SQLite file by its name (./NAME for a name that holds \":\")");
    static const QRegularExpression postgresLike(QStringLiteral("^postgres(?:ql)?[^.a-z0-9_-]"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    static const QRegularExpression userInfo(QStringLiteral("(?:^|/)[^/]*:[^/]*@"));
    if (postgresLike.match(target).hasMatch() || target.contains(QLatin1String("://"))
        || scheme.match(target).hasMatch() || target.startsWith(QLatin1String("//"))
        || userInfo.match(target).hasMatch())
        return QStringLiteral("the database address looks like a URL but is not a postgresql:// address") + notShown
               + usage;
    return QString();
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
    // Messages name the part that is wrong and never quote the address,
    // which may hold a password; QUrl's own messages do quote it.
    QString problem;
    const auto hostStart = HostStart(target, &problem);
    if (!hostStart)
        return fail(QStringLiteral("invalid PostgreSQL address: %1").arg(problem));
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("invalid PostgreSQL address: %1").arg(WhatIsWrong(target, *hostStart)));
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
