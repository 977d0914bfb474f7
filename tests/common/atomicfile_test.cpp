// Files written whole or not at all: replacing a file, streaming into it,
// and failures (no folder, a read-only folder, a full disk, the caller's own
// failure) that leave the old file as it was and nothing beside it.
#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "../scores/ScratchMount.h"
#include "../support/Files.h"

namespace {

using common::AtomicFile;
using testmount::LockableFolder;
using testmount::ScratchMount;

std::string s(const QString &text)
{
    return text.toStdString();
}

bool WriteWhole(const QString &path, const QByteArray &bytes, QString *errorText)
{
    AtomicFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    *errorText = file.errorText();
    return false;
}

TEST(AtomicFile, ReplacesAnExistingFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("games.csv");
    WriteFile(path, QByteArray(1000, 'o'));
    QString error;
    ASSERT_TRUE(WriteWhole(path, "new\r\n", &error)) << s(error);
    EXPECT_EQ(ReadAll(path), "new\r\n");
    ASSERT_TRUE(WriteWhole(path, QByteArray(), &error)) << s(error);
    EXPECT_EQ(ReadAll(path), "");
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"games.csv"});

    // Streamed into the device, in many writes: nothing shows at the path
    // until the commit.
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(file.device().write("0123456789"), 10);
        EXPECT_EQ(ReadAll(path), "");
        ASSERT_TRUE(file.commit()) << s(file.errorText());
    }
    EXPECT_EQ(ReadAll(path), QByteArray("0123456789").repeated(1000));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"games.csv"});
}

TEST(AtomicFile, AbandonedOrFailedByTheCallerLeavesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("answers.csv");
    WriteFile(path, "old\r\n");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half of it"));
    } // never committed
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"answers.csv"});

    AtomicFile file(path);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("half of it"));
    file.fail(QStringLiteral("the reader stopped"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"answers.csv"}) << "the temporary file goes at once";
    EXPECT_FALSE(file.write("more"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.failedStage(), AtomicFile::Stage::Write);
    EXPECT_EQ(file.reason(), QStringLiteral("書き込みに失敗しました（the reader stopped）"));
    EXPECT_EQ(file.errorText(), QStringLiteral("ファイルを書き出せませんでした。\n場所: %1\n理由: the reader stopped")
                                    .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(ReadAll(path), "old\r\n");
}

// A secret is never readable by others, not for a moment: the file has
// mode 0600 from when it is made, whatever the umask asks, and keeps it.
TEST(AtomicFile, AFileForItsOwnerAloneIsNeverOpenToOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("secret");
    const mode_t umaskBefore = ::umask(0);
    const auto modeOf = [](const QString &file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    AtomicFile file(path);
    file.setOwnerOnly(true);
    const bool opened = file.open();
    // The temporary file, where it has a name in the folder (Qt makes it
    // without one where the system can), as anyone may see it before a
    // byte is written.
    std::vector<mode_t> during;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        during.push_back(modeOf(dir.filePath(name)));
    const bool written = opened && file.write("key") && file.commit();
    AtomicFile open(dir.filePath("open"));
    const bool openWritten = open.open() && open.write("x") && open.commit();
    ::umask(umaskBefore);
    ASSERT_TRUE(written) << s(file.errorText());
    for (const mode_t mode : during)
        EXPECT_EQ(mode, mode_t(0600));
    EXPECT_EQ(ReadAll(path), "key");
    EXPECT_EQ(modeOf(path), mode_t(0600));
    // Without it, the umask decides.
    ASSERT_TRUE(openWritten);
    EXPECT_EQ(modeOf(dir.filePath("open")), mode_t(0666));
}

TEST(AtomicFile, FailureLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath("file"), "x");

    struct Case {
        const char *what;
        QString folder;
    };
    QList<Case> cases = {
        {"a missing folder", dir.filePath("missing")},
        {"a folder under a file", dir.filePath("file/csv")},
    };
    const QString readOnly = dir.filePath("ro");
    LockableFolder locked(readOnly, "size=1m");
    if (locked.ready() && locked.lock())
        cases.append({"a read-only folder", readOnly});
    else
        std::printf("note: the read-only folder case is left out (%s)\n", locked.whyNot().c_str());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.folder + "/answers.csv";
        QString error;
        EXPECT_FALSE(WriteWhole(path, "game_id\r\n", &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("ファイルを書き出せませんでした。\n場所: ") +
                                     QDir::toNativeSeparators(path) + QStringLiteral("\n理由: ")))
            << s(error);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(FilesIn(c.folder), QStringList());
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"file"});

    // Asked to, it makes the missing folder; a folder under a file it cannot.
    AtomicFile nested(dir.filePath("a/b/c.csv"));
    nested.setCreateFolder(true);
    EXPECT_TRUE(nested.open() && nested.write("x") && nested.commit()) << s(nested.errorText());
    EXPECT_EQ(ReadAll(dir.filePath("a/b/c.csv")), "x");
    AtomicFile underFile(dir.filePath("file/d/c.csv"));
    underFile.setCreateFolder(true);
    EXPECT_FALSE(underFile.open());
    EXPECT_EQ(underFile.failedStage(), AtomicFile::Stage::Folder);
    EXPECT_EQ(underFile.reason(), QStringLiteral("フォルダを作成できません"));
}

TEST(AtomicFile, OnAFullDiskLeavesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("disk");
    ScratchMount disk;
    if (!disk.mountTmpfs(folder, "size=64k"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";
    const QString path = folder + "/answers.csv";
    WriteFile(path, "old\r\n");
    QString error;
    EXPECT_FALSE(WriteWhole(path, QByteArray(256 * 1024, 'n'), &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << s(error);
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_EQ(FilesIn(folder), QStringList{"answers.csv"});
}

} // namespace
