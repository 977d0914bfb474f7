#pragma once

#include <QString>

class QWidget;

// The program's web addresses, on the ranking's site (ranking/RankingSite.h:
// the built-in one or a club's), and the one operation that hands an address
// or a file to the desktop.
namespace ranking {

// The addresses on a site given as scheme://host[:port] (ParseSite's form).
QString RankingUrl(const QString &site); // the web score ranking page
QString RecordUrl(const QString &site);  // the registration script, base of the submission address
QString SiteUrl(const QString &site);    // the game's page on the site
QString AuthorSite();     // shown in the version dialog
QString AuthorMail();
QString Copyright();
QString HelpFileName();   // "HVX.chm"

} // namespace ranking

// Hands a web address or a local file path to the desktop's opener (the
// browser, the help viewer). A path that is not a URL is opened as a local
// file by its absolute name. Returns false when no opener could be started;
// the caller decides whether that matters.
bool ShellOpen(QWidget *owner, const QString &target);
