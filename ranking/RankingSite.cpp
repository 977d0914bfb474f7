/*
 * Picks the site that the ranking's addresses are built on. ConfiguredSite goes through the
 * settings files in order, takes the raw value from each with SiteValue and has ParseSite check
 * and normalise it. The first value that passes ends the search; when none does, DefaultSite
 * stands in. Refused values are kept with their faults in SiteChoice, which turns them into the
 * texts for standard error and for the player.
 */
#include "ranking/RankingSite.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include "BuildConfig.h"

namespace ranking {

QString DefaultSite()
{
    // The two literals are joined at compile time, so HVX_WEB_HOST has to be a string literal.
    return QStringLiteral("http://" HVX_WEB_HOST);
}

QString SiteProblem::text() const
{
    const QString value = shown.isEmpty() ? QStringLiteral("the value") : QStringLiteral("\"%1\"").arg(shown);
    // Without a default case the compiler can warn when a new fault has no text here.
    switch (fault) {
    case SiteFault::Empty: return QStringLiteral("the site is empty");
    case SiteFault::NotAnAddress: return QStringLiteral("%1 is not a valid address").arg(value);
    case SiteFault::NotHttp: return QStringLiteral("%1 is not an http:// or https:// address").arg(value);
    case SiteFault::NoHost: return QStringLiteral("%1 names no host").arg(value);
    case SiteFault::UserInfo:
        return QStringLiteral("%1 holds a user name or password, which a site setting must not").arg(value);
    case SiteFault::QueryOrFragment: return QStringLiteral("%1 has a query or a fragment; give the site alone").arg(value);
    case SiteFault::Path:
        return QStringLiteral("%1 has a path; give the site alone (the ranking's paths are fixed)").arg(value);
    }
    return {};
}

QString SiteProblem::japanese() const
{
    switch (fault) {
    case SiteFault::Empty: return QStringLiteral("サイトが空です。");
    case SiteFault::NotAnAddress: return QStringLiteral("アドレスとして読めません。");
    case SiteFault::NotHttp: return QStringLiteral("http:// または https:// のアドレスではありません。");
    case SiteFault::NoHost: return QStringLiteral("ホスト名がありません。");
    case SiteFault::UserInfo: return QStringLiteral("ユーザー名やパスワードが書かれています。サイトの設定には書けません。");
    case SiteFault::QueryOrFragment: return QStringLiteral("「?」や「#」から後の部分があります。サイトのアドレスだけを書いてください。");
    case SiteFault::Path: return QStringLiteral("パスがあります。サイトのアドレスだけを書いてください。");
    }
    return {};
}

std::optional<QString> ParseSite(const QString &value, SiteProblem *problem)
{
    const QString text = value.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    auto fail = [&](SiteFault fault) -> std::optional<QString> {
        // Shown only as far as it holds no user name or password: a value
        // that does not even parse is not shown, since it might.
        QString shown;
        if (fault != SiteFault::Empty && url.isValid())
            shown = url.toString(QUrl::RemoveUserInfo);
        *problem = SiteProblem{fault, shown};
        return std::nullopt;
    };
    if (text.isEmpty())
        return fail(SiteFault::Empty);
    if (!url.isValid())
        return fail(SiteFault::NotAnAddress);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return fail(SiteFault::NotHttp);
    if (url.host().isEmpty())
        return fail(SiteFault::NoHost);
    if (!url.userInfo().isEmpty())
        return fail(SiteFault::UserInfo);
    if (url.hasQuery() || url.hasFragment())
        return fail(SiteFault::QueryOrFragment);
    if (!url.path().isEmpty() && url.path() != u"/")
        return fail(SiteFault::Path);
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
    // Stays nullopt when there is no setting. A bare "site =" gives an empty string instead, which
    // ParseSite then reports as Empty.
    std::optional<QString> found;
    bool inRanking = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            // The header must match exactly; any other one, "[Ranking]" included, ends the
            // section.
            inRanking = line == "[ranking]";
            continue;
        }
        // Split at the first "=", so a value that contains "=" itself stays whole.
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
    // Qt lists the user's own folder before the system's, and that order is what gives the
    // player's file precedence.
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/huevex/huevex.conf");
    return files;
}

SiteChoice ConfiguredSite()
{
    SiteChoice choice;
    for (const QString &name : SettingsFiles()) {
        QFile file(name);
        // A file that is missing or cannot be opened is skipped without a warning, as is one that
        // has no site setting.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Only the first 64 KiB count; a setting further down is not seen.
        const std::optional<QString> value = SiteValue(file.read(64 * 1024));
        if (!value)
            continue;
        SiteProblem problem;
        if (const std::optional<QString> site = ParseSite(*value, &problem)) {
            choice.site = *site;
            return choice;
        }
        // A refused value does not stop the search: the next file still gets its turn.
        choice.passedOver.append({name, problem});
    }
    choice.site = DefaultSite();
    return choice;
}

QStringList SiteChoice::warnings() const
{
    QStringList lines;
    // Both texts go into one arg() call, so a "%2" within a file name is not taken for a
    // placeholder.
    for (const PassedOver &p : passedOver)
        lines << QStringLiteral("%1: the ranking site is not used: %2").arg(p.file, p.problem.text());
    // Added once after the loop, so two files passed over give three lines.
    if (!passedOver.isEmpty())
        lines << QStringLiteral("the ranking site used is %1").arg(site);
    return lines;
}

QString SiteChoice::notice() const
{
    if (passedOver.isEmpty())
        return {};
    QString text = QStringLiteral("設定ファイルに書かれたランキングのサイトが使えないため、%1 のランキングを使います。"
                                  "スコアの登録もこのサイトに送られます。\n")
                       .arg(site);
    for (const PassedOver &p : passedOver) {
        text += QStringLiteral("\n%1\n%2").arg(p.file, p.problem.japanese());
        // Empty for a blank or unparsable value, where the reason stands alone.
        if (!p.problem.shown.isEmpty())
            text += QStringLiteral("（設定値: %1）").arg(p.problem.shown);
        text += u'\n';
    }
    text += QStringLiteral("\nクラブや学校の設定の場合は、管理している人に知らせてください。");
    return text;
}

} // namespace ranking
