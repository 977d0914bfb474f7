/*
 * Joins a site and fixed paths into web addresses, gives out texts fixed at build time, and passes
 * an address or a file to the desktop. Site and path are joined as they stand, with no slash added
 * or removed.
 */
#include "ranking/Links.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "BuildConfig.h"
#include "common/RankingContract.h"
#include "platform/Modal.h"

namespace ranking {

QString RankingUrl(const QString &site)
{
    return site + QLatin1StringView(common::RankingPagePath);
}

QString RecordUrl(const QString &site)
{
    return site + QLatin1StringView(common::RecordScriptPath);
}

QString SiteUrl(const QString &site)
{
    return site + QLatin1StringView(common::SiteAddress);
}

QString AuthorSite()
{
    return QStringLiteral(HVX_AUTHOR_SITE);
}

QString AuthorMail()
{
    return QStringLiteral(HVX_AUTHOR_MAIL);
}

QString Copyright()
{
    return QStringLiteral(HVX_COPYRIGHT);
}

QString HelpFileName()
{
    return QStringLiteral("HVX.chm");
}

} // namespace ranking

bool ShellOpen(QWidget *owner, const QString &target)
{
    Q_UNUSED(owner);
    if (target.isEmpty())
        return false;
    QUrl url;
    // Only a leading slash marks a file. A relative name such as "a.chm" goes to the other branch
    // and is refused there, having no scheme.
    if (target.startsWith(QLatin1Char('/'))) {
        // A file: by its absolute name, so blanks, "#" and non-ASCII
        // characters in the folder stay part of the path.
        url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    } else {
        url = QUrl(target, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
    }
    return platform::openUrl(url);
}
