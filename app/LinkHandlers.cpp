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

namespace {

// The help file is there, but no program could be started to show it, or
// the desktop's opener found none for its type: say so, and what to install.
void ShowHelpOpenerFailure(QWidget *owner, const QString &path)
{
    platform::messageBox(owner,
                         QStringLiteral("ヘルプファイルを開くプログラムを起動できませんでした。\n\n%1\n\n"
                                        "CHM ファイルのビューア（kchmviewer）と xdg-utils をインストールして下さい。")
                             .arg(QDir::toNativeSeparators(path)),
                         QStringLiteral("ヘルプ実行失敗"), platform::MsgIcon::Warning);
}

} // namespace

void TGameForm::ActionHelpExecute()
{
    const QString path = ProgramFolder() + ranking::HelpFileName();
    if (QFileInfo(path).isFile()) {
        // The opener's end is watched, never waited for: it may fail at
        // once (no opener at all) or a moment later (none for CHM files).
        if (!platform::openFileWatched(path, this, [this, path] { ShowHelpOpenerFailure(this, path); }))
            ShowHelpOpenerFailure(this, path);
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
