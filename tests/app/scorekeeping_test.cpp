// High scores between runs: the score file read at showing and written at
// closing, the high-score labels, and clearing them.
#include <QDir>
#include <QFile>

#include "GameFixture.h"

namespace {

// Reaches the score file past the form, so a test can plant bytes before ShowForm and compare them
// after close. The file holds HiScore4, HiScore3, PlayerName and PlayerUrl in that order, each
// ended by a form feed (0C).
class ScoreKeeping : public GameFixture {
protected:
    QString DatPath() const { return folder + QStringLiteral("HVX.dat"); }
    void WriteDat(const QByteArray &bytes)
    {
        QFile f(DatPath());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadDat() const
    {
        QFile f(DatPath());
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(ScoreKeeping, NoFileShowsZerosAndTheFirstCloseCreatesIt)
{
    ShowForm();
    EXPECT_EQ(form->LabelHiScore4->text(), QStringLiteral("0"));
    EXPECT_EQ(form->LabelHiScore3->text(), QStringLiteral("0"));
    EXPECT_TRUE(form->PlayerName.isEmpty());
    EXPECT_FALSE(QFile::exists(DatPath()));
    form->close();
    // Two zeros, then a single space (20) for each text: the empty name is stored as a space, not
    // as an empty field.
    EXPECT_EQ(ReadDat(), QByteArray::fromHex("300C300C200C200C"));
}

TEST_F(ScoreKeeping, AStoredFileLoadsAndIsWrittenBackByteForByte)
{
    // Spells "123", "45", "abc" and one space, each followed by 0C.
    const QByteArray bytes = QByteArray::fromHex("3132330C34350C6162630C200C");
    WriteDat(bytes);
    ShowForm();
    EXPECT_EQ(form->HiScore4, 123);
    EXPECT_EQ(form->HiScore3, 45);
    EXPECT_EQ(form->LabelHiScore4->text(), QStringLiteral("123"));
    EXPECT_EQ(form->LabelHiScore3->text(), QStringLiteral("45"));
    EXPECT_EQ(form->PlayerName, QStringLiteral("abc"));
    EXPECT_EQ(form->PlayerUrl, QStringLiteral(" "));
    form->close();
    EXPECT_EQ(ReadDat(), bytes);
}

TEST_F(ScoreKeeping, ClearingAsksAndChangesTheFileOnlyAtClose)
{
    WriteDat(QByteArray("500\f20\fme\fhttp://x/\f"));
    ShowForm();
    // The answer has to be set before the key press, which brings up the question.
    boxAnswer = QMessageBox::No;
    Press(Qt::Key_H, Qt::ControlModifier);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ハイスコアを削除しますか？"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("確認"));
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Question);
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(form->HiScore4, 500);

    // Also while a game runs: the clock goes on.
    Press(Qt::Key_Return);
    boxAnswer = QMessageBox::Yes;
    Press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(Running());
    EXPECT_EQ(form->LabelHiScore4->text(), QStringLiteral("0"));
    EXPECT_EQ(form->LabelHiScore3->text(), QStringLiteral("0"));
    EXPECT_EQ(form->PlayerName, QStringLiteral("me"));
    // The labels already show 0 while the file still holds 500 and 20; close then replaces the
    // scores and keeps name and address.
    EXPECT_EQ(ReadDat(), QByteArray("500\f20\fme\fhttp://x/\f"));
    form->close();
    EXPECT_EQ(ReadDat(), QByteArray("0\f0\fme\fhttp://x/\f"));
}

TEST_F(ScoreKeeping, AGarbageFileStillStartsWithWholeNumbersAndTexts)
{
    WriteDat(QByteArray("\x81\f-7x\f\xFF\xFE\x82\f", 9));
    ShowForm();
    // A field with no leading digits reads as 0, while "-7x" keeps the number before the stray
    // letter.
    EXPECT_EQ(form->HiScore4, 0);
    EXPECT_EQ(form->HiScore3, -7);
    EXPECT_EQ(form->LabelHiScore3->text(), QStringLiteral("-7"));
    form->close();
    EXPECT_TRUE(ReadDat().startsWith("0\f-7\f"));
}

TEST_F(ScoreKeeping, AFailedSaveWarnsWithThePathAndKeepsNothingHalfWritten)
{
    // Shown before the folder is made, so only the save at closing meets it.
    ShowForm();
    // A folder where the file should be: no save can replace it.
    ASSERT_TRUE(QDir().mkpath(DatPath()));
    form->HiScore4 = 77;
    form->close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
    EXPECT_TRUE(boxes[0].text.contains(DatPath())) << boxes[0].text.toStdString();
    EXPECT_TRUE(QFileInfo(DatPath()).isDir());
}
