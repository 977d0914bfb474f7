#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Which web ranking the game's addresses lead to: a site, written as its
// scheme, host and port ("http://localhost:8080", "https://ranking.example.org").
// A club sends its players' games to its own site with one setting, which
// the main window reads once, when it is made:
//
//   $XDG_CONFIG_HOME/huevex/huevex.conf    (~/.config/huevex/huevex.conf): one player's
//   $XDG_CONFIG_DIRS/huevex/huevex.conf    (/etc/xdg/huevex/huevex.conf): everyone's on the machine
//
//   [ranking]
//   site = https://ranking.example.org/
//
// The first of these files that names a usable site decides; one whose value
// cannot be used is passed over, and the player is told which site is used
// and why. Without any, the game uses its built-in site.
namespace ranking {

// The built-in site, "http://" and the build's HVX_WEB_HOST.
QString DefaultSite();

// Why a setting's value cannot be used as the site.
enum class SiteFault {
    Empty,
    NotAnAddress,
    NotHttp,
    NoHost,
    UserInfo,
    QueryOrFragment,
    Path,
};

// A value that cannot be used: why, and the value as it may be shown (a
// user name and password left out; empty when the value cannot be shown
// without them).
struct SiteProblem {
    SiteFault fault;
    QString shown;
    // In English for the standard error, and in Japanese for the player.
    QString text() const;
    QString japanese() const;
};

// The site a setting's value names, as scheme://host[:port] without a
// trailing "/": only http and https, a host, and no path but "/"; no user,
// password, query or fragment, so nothing of it can reach the query of the
// submission address. nullopt with *problem set when it cannot be used.
std::optional<QString> ParseSite(const QString &value, SiteProblem *problem);

// The value of "site" in the [ranking] section of a settings file's text;
// nullopt when the section or the key is missing. Lines starting with "#"
// or ";" are comments; blanks around keys and values do not count.
std::optional<QString> SiteValue(const QByteArray &text);

// The settings files, the player's before the machine's.
QStringList SettingsFiles();

// The site the game uses, and the settings files passed over on the way.
struct SiteChoice {
    QString site;
    struct PassedOver {
        QString file;
        SiteProblem problem;
    };
    QList<PassedOver> passedOver;

    // One line of standard error for each file passed over.
    QStringList warnings() const;
    // What the player is told when a file was passed over: which site is
    // used and why, in Japanese; empty when none was.
    QString notice() const;
};

// The site from the first settings file that names a usable one, else
// DefaultSite().
SiteChoice ConfiguredSite();

} // namespace ranking
