#include "ranking/RankingSite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ranking/Links.h"

#include "ScopedEnv.h"

using namespace ranking;

namespace {

// ---- What a site setting may hold -------------------------------------------

TEST(RankingSite, TakesAnHttpOrHttpsSiteAlone)
{
    const struct {
        const char *value;
        const char *site;
    } usable[] = {
        {"http://ranking.example.org", "http://ranking.example.org"},
        {"https://ranking.example.org/", "https://ranking.example.org"},
        {"  HTTPS://Ranking.Example.ORG:8443/  ", "https://ranking.example.org:8443"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://ranking.example.org:80/", "http://ranking.example.org"},
        {"https://ranking.example.org:443", "https://ranking.example.org"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://192.0.2.7", "http://192.0.2.7"},
        {"https://ランキング.example.jp/", "https://xn--nckg3oobb.example.jp"},
    };
    for (const auto &c : usable) {
        SCOPED_TRACE(c.value);
        SiteProblem problem;
        const auto site = ParseSite(QString::fromUtf8(c.value), &problem);
        ASSERT_TRUE(site.has_value()) << problem.text().toStdString();
        EXPECT_EQ(*site, QString::fromUtf8(c.site));
    }
}

// Nothing but scheme, host and port gets through, so nothing of a setting
// can reach the path or the query of the addresses built on it.
TEST(RankingSite, RefusesAnythingElse)
{
    const char *unusable[] = {
        "",
        "   ",
        "ranking.example.org",
        "//ranking.example.org",
        "ftp://ranking.example.org/",
        "javascript:alert(1)",
        "file:///etc/passwd",
        "http://",
        "http:///path",
        "http://user:secret@ranking.example.org/",
        "http://ranking.example.org/?a=b",
        "http://ranking.example.org/?",
        "http://ranking.example.org/#top",
        "http://ranking.example.org/soft/hvx/",
        "http://ranking.example.org/x?y&z",
        "http://ranking example.org/",
        "http://ranking.example.org:99999/",
        "http://ranking.example.org:port/",
        "http://rank\x01ing.example.org/",
    };
    for (const char *value : unusable) {
        SCOPED_TRACE(value);
        SiteProblem problem;
        EXPECT_FALSE(ParseSite(QString::fromUtf8(value), &problem).has_value());
        EXPECT_FALSE(problem.text().isEmpty());
        EXPECT_FALSE(problem.japanese().isEmpty());
    }
}

// A setting's user name and password are never repeated, however the
// value is wrong; what is shown of it is the rest.
TEST(RankingSite, NeverRepeatsAUserNameOrPassword)
{
    const struct {
        const char *value;
        SiteFault fault;
        const char *shown;
    } cases[] = {
        {"http://club:s3cret@ranking.example.org/", SiteFault::UserInfo, "http://ranking.example.org/"},
        {"https://s3cret@ranking.example.org:8443", SiteFault::UserInfo, "https://ranking.example.org:8443"},
        {"ftp://club:s3cret@ranking.example.org/", SiteFault::NotHttp, "ftp://ranking.example.org/"},
        {"http://club:s3cret@ranking.example.org/x", SiteFault::UserInfo, "http://ranking.example.org/x"},
        {"http://club:s3cret@ranking.example.org:port/", SiteFault::NotAnAddress, ""},
        {"http://club:s3cret@rank ing.example.org/", SiteFault::NotAnAddress, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        SiteProblem problem;
        ASSERT_FALSE(ParseSite(QString::fromUtf8(c.value), &problem).has_value());
        EXPECT_EQ(problem.fault, c.fault);
        EXPECT_EQ(problem.shown, QString::fromUtf8(c.shown));
        for (const QString &said : {problem.text(), problem.japanese(), problem.shown})
            EXPECT_FALSE(said.contains(QStringLiteral("s3cret"))) << said.toStdString();
    }
}

TEST(RankingSite, AddressesAreTheFixedPathsOnTheSite)
{
    const QString site = QStringLiteral("https://ranking.example.org:8443");
    EXPECT_EQ(RankingUrl(site), QStringLiteral("https://ranking.example.org:8443/soft/hvx/rank300sec/ranking.cgi"));
    EXPECT_EQ(RecordUrl(site), QStringLiteral("https://ranking.example.org:8443/soft/hvx/rank300sec/record.cgi"));
    EXPECT_EQ(SiteUrl(site), QStringLiteral("https://ranking.example.org:8443/?hvx"));
}

// ---- Reading the settings files ----------------------------------------------

TEST(RankingSite, ReadsTheSiteOfTheRankingSection)
{
    const struct {
        const char *label;
        const char *text;
        const char *value; // nullptr: none
    } cases[] = {
        {"plain", "[ranking]\nsite=https://a.example\n", "https://a.example"},
        {"blanks and CRLF", "  [ranking]  \r\n  site  =  https://a.example  \r\n", "https://a.example"},
        {"comments", "# site = https://no.example\n[ranking]\n; site=https://no.example\nsite=https://a.example\n",
         "https://a.example"},
        {"the last one", "[ranking]\nsite=https://no.example\nsite=https://a.example\n", "https://a.example"},
        {"other sections", "[other]\nsite=https://no.example\n[ranking]\nsite=https://a.example\n[more]\nsite=x\n",
         "https://a.example"},
        {"no section", "site=https://no.example\n", nullptr},
        {"no key", "[ranking]\nsites=https://no.example\n", nullptr},
        {"empty file", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto value = SiteValue(QByteArray(c.text));
        if (c.value) {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, QString::fromUtf8(c.value));
        } else {
            EXPECT_FALSE(value.has_value());
        }
    }
}

// The player's file before the machine's; a file whose value cannot be used
// is passed over with a warning that names it; without any, the built-in site.
TEST(RankingSite, ThePlayersFileFirstThenTheMachinesThenTheBuiltInSite)
{
    QTemporaryDir dir;
    const QString user = dir.path() + QStringLiteral("/config");
    const QString system = dir.path() + QStringLiteral("/xdg");
    const ScopedEnv home("XDG_CONFIG_HOME", QFile::encodeName(user));
    const ScopedEnv dirs("XDG_CONFIG_DIRS", QFile::encodeName(system));
    auto write = [](const QString &folder, const QByteArray &text) {
        QDir().mkpath(folder + QStringLiteral("/huevex"));
        QFile f(folder + QStringLiteral("/huevex/huevex.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    QStringList warnings;
    auto configured = [&] {
        const SiteChoice choice = ConfiguredSite();
        warnings << choice.warnings();
        EXPECT_EQ(choice.notice().isEmpty(), choice.passedOver.isEmpty());
        return choice.site;
    };

    EXPECT_EQ(configured(), DefaultSite());
    EXPECT_EQ(DefaultSite(), QStringLiteral("http://localhost:8080"));

    write(system, "[ranking]\nsite = https://club.example.org/\n");
    EXPECT_EQ(configured(), QStringLiteral("https://club.example.org"));

    write(user, "[ranking]\nsite = http://localhost:9090\n");
    EXPECT_EQ(configured(), QStringLiteral("http://localhost:9090"));
    EXPECT_TRUE(warnings.isEmpty());

    write(user, "[ranking]\nsite = http://evil.example/x?y&z\n");
    EXPECT_EQ(configured(), QStringLiteral("https://club.example.org"));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(user + QStringLiteral("/huevex/huevex.conf: "))) << warnings[0].toStdString();
    EXPECT_EQ(warnings[1], QStringLiteral("the ranking site used is https://club.example.org"));

    warnings.clear();
    write(system, "[ranking]\nsite = club.example.org\n");
    EXPECT_EQ(configured(), DefaultSite());
    EXPECT_EQ(warnings.size(), 3);
}

} // namespace
