#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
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
// cannot be used is passed over with a warning. Without any, the game uses
// its built-in site.
namespace ranking {

// The built-in site, "http://" and the build's HVX_WEB_HOST.
QString DefaultSite();

// The site a setting's value names, as scheme://host[:port] without a
// trailing "/": only http and https, a host, and no path but "/"; no user,
// password, query or fragment, so nothing of it can reach the query of the
// submission address. nullopt with *problem set (in words that quote the
// value) when it cannot be used.
std::optional<QString> ParseSite(const QString &value, QString *problem);

// The value of "site" in the [ranking] section of a settings file's text;
// nullopt when the section or the key is missing. Lines starting with "#"
// or ";" are comments; blanks around keys and values do not count.
std::optional<QString> SiteValue(const QByteArray &text);

// The settings files, the player's before the machine's.
QStringList SettingsFiles();

// The site from the first settings file that names a usable one, else
// DefaultSite(). Each file whose value cannot be used is reported to warn
// with its name and what is wrong.
QString ConfiguredSite(const std::function<void(const QString &)> &warn);

} // namespace ranking
