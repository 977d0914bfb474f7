// The ranking page, the author's site, the help file and the version dialog.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "GameFixture.h"
#include "app/VersionForm.h"

namespace {
class Links : public GameFixture {};
} // namespace

TEST_F(Links, WebAddressesOpenInTheBrowser)
{
    ShowForm();
    Press(Qt::Key_N, Qt::ControlModifier);
    form->HelpSite->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://localhost:8080/soft/hvx/rank300sec/ranking.cgi"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("http://localhost:8080/?hvx"));
    EXPECT_EQ(form->RecordUrl, QStringLiteral("http://localhost:8080/soft/hvx/rank300sec/record.cgi"));
    EXPECT_TRUE(boxes.empty());
}

// A club's site, set once for the machine: every address the window hands
// on leads there.
TEST_F(Links, AClubsSiteFromTheMachinesSettingsFile)
{
    QDir().mkpath(folder + QStringLiteral("xdg/huevex"));
    QFile conf(folder + QStringLiteral("xdg/huevex/huevex.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[ranking]\nsite = https://club.example.org:8443/\n");
    conf.close();
    ShowForm();
    Press(Qt::Key_N, Qt::ControlModifier);
    form->HelpSite->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://club.example.org:8443/soft/hvx/rank300sec/ranking.cgi"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("https://club.example.org:8443/?hvx"));
    EXPECT_EQ(form->RecordUrl, QStringLiteral("https://club.example.org:8443/soft/hvx/rank300sec/record.cgi"));
}

// A club's setting the game cannot use: the player is told once, in
// Japanese, which site is used instead and why, and no password it held
// is repeated.
TEST_F(Links, ASettingThatCannotBeUsedIsToldOnceWithTheSiteUsedInstead)
{
    QDir().mkpath(folder + QStringLiteral("xdg/huevex"));
    QFile conf(folder + QStringLiteral("xdg/huevex/huevex.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[ranking]\nsite = https://club:s3cret@club.example.org/\n");
    conf.close();
    ShowForm();
    const QDeadlineTimer deadline(60000);
    while (boxes.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("ランキングのサイト"));
    const QString text = boxes[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("設定ファイルに書かれたランキングのサイトが使えないため、"
                                               "http://localhost:8080 のランキングを使います。")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(folder + QStringLiteral("xdg/huevex/huevex.conf"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ユーザー名やパスワードが書かれています"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("https://club.example.org/"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << text.toStdString();
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(form->RecordUrl, QStringLiteral("http://localhost:8080/soft/hvx/rank300sec/record.cgi"));

    // Once: a game and the ranking page bring no second box.
    Press(Qt::Key_N, Qt::ControlModifier);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Links, HelpOpensFromTheProgramsFolderOnly)
{
    ShowForm();
    // A help file in the working folder does not count.
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(folder);
    QDir().mkdir(QStringLiteral("elsewhere"));
    QDir::setCurrent(folder + QStringLiteral("elsewhere"));
    QFile(QStringLiteral("HVX.chm")).open(QIODevice::WriteOnly);
    Press(Qt::Key_F1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("ヘルプ実行失敗"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("ヘルプファイルが見つかりません。\n\nプログラムと同じフォルダに格納されているかどうか、確認して下さい。"));
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
    EXPECT_TRUE(opened.empty());
    QDir::setCurrent(oldCwd);

    // Beside the program it opens, by its absolute name, as a local file.
    QFile(folder + QStringLiteral("HVX.chm")).open(QIODevice::WriteOnly);
    Press(Qt::Key_F1);
    emit form->LabelDetail->clicked();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), folder + QStringLiteral("HVX.chm"));
    EXPECT_EQ(opened[1], opened[0]);
}

TEST_F(Links, HelpWithNoOpenerToStartSaysSo)
{
    ShowForm();
    QFile(folder + QStringLiteral("HVX.chm")).open(QIODevice::WriteOnly);
    openResult = false;
    Press(Qt::Key_F1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("ヘルプ実行失敗"));
    EXPECT_TRUE(boxes[0].text.contains(folder + QStringLiteral("HVX.chm"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("kchmviewer")));
    // The web links keep going to the browser without a word of their own.
    boxes.clear();
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(boxes.empty());
}

// The real opener, run and watched: a stand-in for xdg-open first on PATH
// writes down its arguments and ends as a desktop's opener would. One that
// finds no program for CHM files (exit status 3, "no method available") or
// dies is reported with what to install; one that opened the file is not.
TEST_F(Links, HelpOpenerThatFailsIsReportedWhenItEnds)
{
    ShowForm();
    const QString help = folder + QStringLiteral("表ソ #1 dir/");
    QDir().mkpath(help);
    platform::setProgramFilePathForTest(help + QStringLiteral("huevex"));
    QFile(help + QStringLiteral("HVX.chm")).open(QIODevice::WriteOnly);
    const QString bin = folder + QStringLiteral("bin/");
    QDir().mkpath(bin);
    const QString argsFile = folder + QStringLiteral("args");
    struct PathKept {
        QByteArray old = qgetenv("PATH");
        ~PathKept() { qputenv("PATH", old); }
    } pathKept;
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    platform::setOpenUrlHook(nullptr);

    const struct {
        const char *name;
        const char *ending;
        bool reported;
    } cases[] = {
        {"no program for the type", "exit 3", true},
        {"killed", "kill -9 $$", true},
        {"opened", "exit 0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        QFile::remove(argsFile);
        QFile opener(bin + QStringLiteral("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >'" + QFile::encodeName(argsFile) + "'\n"
                     + QByteArray(c.ending) + "\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The key handler returns at once; the opener's end comes later,
        // possibly already while the key event is delivered.
        Press(Qt::Key_F1);
        QDeadlineTimer deadline(20000);
        while (platform::watchedOpeners() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ASSERT_EQ(platform::watchedOpeners(), 0) << "the opener was not seen to end";

        QFile args(argsFile);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = args.readAll().split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], "1");
        EXPECT_EQ(QUrl::fromEncoded(lines[1]).toLocalFile(), help + QStringLiteral("HVX.chm"));
        if (c.reported) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("ヘルプ実行失敗"));
            EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
            EXPECT_TRUE(boxes[0].text.contains(help + QStringLiteral("HVX.chm"))) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("kchmviewer")));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(Links, HelpPathsWithBlanksHashesAndJapaneseSurvive)
{
    ShowForm();
    const QString odd = folder + QStringLiteral("表ソ #1 dir/");
    QDir().mkpath(odd);
    platform::setProgramFilePathForTest(odd + QStringLiteral("huevex"));
    QFile(odd + QStringLiteral("HVX.chm")).open(QIODevice::WriteOnly);
    Press(Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile(), odd + QStringLiteral("HVX.chm"));
    EXPECT_TRUE(opened[0].fragment().isEmpty());
}

TEST_F(Links, TheVersionDialogShowsTheIconEveryTime)
{
    ShowForm();
    int shown = 0;
    onDialog = [&](QDialog *d) {
        auto *v = qobject_cast<TVersionForm *>(d);
        EXPECT_NE(v, nullptr);
        if (v) {
            ++shown;
            EXPECT_FALSE(v->Image1->picture().isNull());
            EXPECT_EQ(v->windowTitle(), QStringLiteral("バージョン情報"));
            EXPECT_EQ(v->size(), QSize(340, 168));
            EXPECT_FALSE(v->Edit1->text().isEmpty());
            EXPECT_TRUE(v->Edit2->isReadOnly());
        }
        return 1;
    };
    Press(Qt::Key_V, Qt::ControlModifier);
    form->BtnCopyright->click();
    EXPECT_EQ(shown, 2);
    // A running game's clock keeps running behind it.
    Press(Qt::Key_Return);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Running());
}
