// The main window's links: the ranking page, the author's site, the help
// file and the version dialog.
#include "app/GameForm.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Modal.h"
#include "platform/Paths.h"
#include "ranking/Links.h"
#include "app/VersionForm.h"

#include <memory>

void TGameForm::ScoreNetClick()
{
    ShellOpen(this, RankingUrl);
}

void TGameForm::HelpSiteClick()
{
    ShellOpen(this, SiteUrl);
}

void TGameForm::ActionHelpExecute()
{
    const QString path = ProgramFolder() + ranking::HelpFileName();
    if (QFileInfo(path).isFile()) {
        if (ShellOpen(this, path))
            return;
        // No opener could be started at all: say so rather than nothing.
        platform::messageBox(this,
                             QStringLiteral("ヘルプファイルを開くプログラムを起動できませんでした。\n\n%1\n\n"
                                            "CHM ファイルのビューア（kchmviewer）と xdg-utils をインストールして下さい。")
                                 .arg(QDir::toNativeSeparators(path)),
                             QStringLiteral("ヘルプ実行失敗"), platform::MsgIcon::Warning);
        return;
    }
    platform::messageBox(this,
                         QStringLiteral("ヘルプファイルが見つかりません。\n\nプログラムと同じフォルダに格納されているかどうか、確認して下さい。"),
                         QStringLiteral("ヘルプ実行失敗"),
                         platform::MsgIcon::Warning);
}

void TGameForm::HelpVersionClick()
{
    // Released when it has closed, also when showing it fails.
    std::unique_ptr<TVersionForm> dialog(new TVersionForm(this));
    platform::execModal(dialog.get());
}
