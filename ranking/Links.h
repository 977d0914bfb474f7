#pragma once

#include <QString>

class QWidget;

// The program's web addresses, all on the maker's web host, and the one
// operation that hands an address or a file to the desktop.
namespace ranking {

QString WebHost();        // host[:port] of the ranking service
QString RankingUrl();     // the web score ranking page
QString RecordUrl();      // the registration script, base of the submission address
QString SiteUrl();        // the author's site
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
