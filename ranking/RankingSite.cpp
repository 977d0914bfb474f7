#include "ranking/RankingSite.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include "BuildConfig.h"

namespace ranking {

QString DefaultSite()
{
    return QStringLiteral("http://" HVX_WEB_HOST);
}

std::optional<QString> ParseSite(const QString &value, QString *problem)
{
    auto fail = [&](const QString &why) -> std::optional<QString> {
        *problem = why;
        return std::nullopt;
    };
    const QString text = value.trimmed();
    if (text.isEmpty())
        return fail(QStringLiteral("the site is empty"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("\"%1\" is not a valid address").arg(text));
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return fail(QStringLiteral("\"%1\" is not an http:// or https:// address").arg(text));
    if (url.host().isEmpty())
        return fail(QStringLiteral("\"%1\" names no host").arg(text));
    if (!url.userInfo().isEmpty())
        return fail(QStringLiteral("\"%1\" holds a user name or password").arg(text));
    if (url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("\"%1\" has a query or a fragment; give the site alone").arg(text));
    if (!url.path().isEmpty() && url.path() != u"/")
        return fail(QStringLiteral("\"%1\" has a path; give the site alone (the ranking's paths are fixed)").arg(text));
    // Rebuilt from its parts: the host in its ASCII form, brackets around an
    // IPv6 address, the scheme's own port left out.
    QUrl site;
    site.setScheme(scheme);
    site.setHost(url.host(QUrl::FullyEncoded));
    const int defaultPort = scheme == u"https" ? 443 : 80;
    if (url.port() > 0 && url.port() != defaultPort)
        site.setPort(url.port());
    return site.toString(QUrl::FullyEncoded);
}

std::optional<QString> SiteValue(const QByteArray &text)
{
    std::optional<QString> found;
    bool inRanking = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            inRanking = line == "[ranking]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inRanking || eq < 0 || line.left(eq).trimmed() != "site")
            continue;
        // The last one counts, as in other key files.
        found = QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return found;
}

QStringList SettingsFiles()
{
    QStringList files;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/huevex/huevex.conf");
    return files;
}

QString ConfiguredSite(const std::function<void(const QString &)> &warn)
{
    for (const QString &name : SettingsFiles()) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<QString> value = SiteValue(file.read(64 * 1024));
        if (!value)
            continue;
        QString problem;
        if (const std::optional<QString> site = ParseSite(*value, &problem))
            return *site;
        warn(QStringLiteral("%1: the ranking site is not used: %2").arg(name, problem));
    }
    return DefaultSite();
}

} // namespace ranking
