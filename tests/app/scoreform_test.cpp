// The results dialog: what it copies, the high-score decision, its title
// pictures and the registration button's three states.
#include <QRadioButton>
#include <QToolButton>

#include "GameFixture.h"
#include "common/Formats.h"
#include "app/ScoreForm.h"

namespace {

class Results : public GameFixture {
protected:
    // Puts a finished game's figures on the main window.
    void Finish(double score, int right, int wrong, const char *speed)
    {
        form->Score = score;
        form->SuccessCount = right;
        form->FailerCount = wrong;
        form->ShowScore();
        form->ShowCounts();
        form->LabelSpeed->setText(QString::fromLatin1(speed));
    }
    std::unique_ptr<TScoreForm> Open()
    {
        auto d = std::make_unique<TScoreForm>(form.get());
        d->show();
        return d;
    }
};

} // namespace

TEST_F(Results, CopiesTheFiguresAndWritesTheDetailLine)
{
    ShowForm();
    Finish(72.25, 62, 3, "1.27");
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ゲーム結果"));
    EXPECT_EQ(d->size(), QSize(513, 256));
    EXPECT_EQ(d->LabelScore->text(), QStringLiteral(" 72"));
    EXPECT_EQ(d->LabelScore->font(), form->LabelScore->font());
    EXPECT_EQ(d->LabelScore->colour(), QColor(0, 0, 255));
    EXPECT_EQ(d->LabelSuccess->text(), QStringLiteral("62"));
    EXPECT_EQ(d->LabelFailer->text(), QStringLiteral("3"));
    EXPECT_EQ(d->LabelPercent->text(), QStringLiteral("95%"));
    EXPECT_EQ(d->LabelSpeed->text(), QStringLiteral("1.27"));
    EXPECT_EQ(d->LabelScoreDetail->text(), QStringLiteral("（詳細：72.25）"));
    EXPECT_EQ(d->ImageScore->picture().cacheKey(), form->ImageScore->picture().cacheKey());
}

TEST_F(Results, DetailLineForZeroTinyAndNegativeScores)
{
    ShowForm();
    struct {
        double score;
        const char *detail;
    } cases[] = {{0.0, "（詳細：0）"}, {0.00005, "（詳細：5E-5）"}, {-12.5, "（詳細：-12.5）"}};
    for (const auto &c : cases) {
        Finish(c.score, 0, 0, "0.00");
        auto d = Open();
        EXPECT_EQ(d->LabelScoreDetail->text(), QString::fromUtf8(c.detail));
    }
}

TEST_F(Results, TheShownWholeNumberDecidesAStrictlyHigherScore)
{
    ShowForm();
    struct Case {
        bool mode4;
        double score;
        int stored;
        bool newHigh;
        int after;
    } cases[] = {
        {true, 72.4, 72, false, 72},  // shown 72 equals the high score
        {true, 72.6, 72, true, 73},   // shown 73
        {true, 0.3, 0, false, 0},     // shown 0 is not above 0
        {true, -0.3, 0, false, 0},    // slightly negative: shown "-0"
        {false, 150.0, 100, true, 150},
        {true, -40.0, -50, true, -40}, // a negative high score can be beaten too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.score);
        (c.mode4 ? form->rbMode4 : form->rbMode3)->setChecked(true);
        form->HiScore4 = c.mode4 ? c.stored : 999;
        form->HiScore3 = c.mode4 ? 999 : c.stored;
        Finish(c.score, 1, 0, "0.10");
        auto d = Open();
        EXPECT_EQ(d->NewHighScore(), c.newHigh);
        EXPECT_EQ(!d->ImageSysMsg1->isHidden(), c.newHigh);
        EXPECT_EQ(!d->ImageSysMsg2->isHidden(), !c.newHigh);
        EXPECT_EQ(d->LabelHiScore->text(), QString::number(c.stored)); // as it was before
        EXPECT_EQ(c.mode4 ? form->HiScore4 : form->HiScore3, c.after);
        EXPECT_EQ(c.mode4 ? form->HiScore3 : form->HiScore4, 999); // the other mode untouched
    }
}

TEST_F(Results, NegativeScoresCannotBeRegistered)
{
    ShowForm();
    Finish(-0.2, 0, 1, "0.00");
    auto d = Open();
    EXPECT_FALSE(d->BtnRecordToRanking->isEnabled());
    EXPECT_EQ(d->BtnRecordToRanking->toolTip(), QStringLiteral("マイナスのスコアは登録できません。"));
    EXPECT_FALSE(d->LabelMsg1->isEnabled());
    EXPECT_FALSE(d->LabelMsg2->isEnabled());
    EXPECT_TRUE(d->BtnShowRanking->isEnabled());
    QTest::keyClick(d.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(Results, RegisteringOnceDisablesTheButtonAndCancelLeavesItUsable)
{
    ShowForm();
    Finish(10.0, 10, 0, "0.50");
    auto d = Open();
    onDialog = [](QDialog *) { return 2; }; // cancelled
    QTest::keyClick(d.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(d->BtnRecordToRanking->isEnabled());
    EXPECT_TRUE(boxes.empty());

    onDialog = [](QDialog *) { return 1; }; // sent
    d->BtnRecordToRanking->click();
    EXPECT_EQ(dialogs.size(), 2u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ブラウザに情報を送信しました。\n以後の処理は、ブラウザが行います。"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("スコア登録"));
    EXPECT_FALSE(d->BtnRecordToRanking->isEnabled());
    EXPECT_EQ(d->BtnRecordToRanking->toolTip(), QStringLiteral("同じスコアを再度登録することはできません。"));
    QTest::keyClick(d.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(Results, CtrlSOpensTheRankingPageAndEscCloses)
{
    ShowForm();
    Finish(5.0, 5, 0, "0.10");
    auto d = Open();
    QTest::keyClick(d.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(d->isVisible());
    form->ScoreNet->trigger(); // the main window's menu opens the same page
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://localhost:8080/soft/hvx/rank300sec/ranking.cgi"));
    EXPECT_EQ(opened[1], opened[0]);
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(Results, AFullGameShowsTheDialogAndTheNewHighScoreAfterwards)
{
    ShowForm();
    form->HiScore4 = 3;
    form->ShowHiScores();
    Press(Qt::Key_Return);
    for (int i = 0; i < 10; ++i) {
        clock.advanceMs(250);
        Press(form->CharKind == form->ColorKind ? Qt::Key_Return : Qt::Key_Space);
    }
    Press(Qt::Key_Tab);
    QString shownHigh;
    bool sawResults = false;
    onDialog = [&](QDialog *dlg) {
        auto *d = qobject_cast<TScoreForm *>(dlg);
        sawResults = d != nullptr;
        if (d)
            shownHigh = d->LabelHiScore->text();
        EXPECT_EQ(form->LabelHiScore4->text(), QStringLiteral("3")); // not yet
        return 0;
    };
    Tick1(61);
    EXPECT_TRUE(sawResults);
    EXPECT_EQ(shownHigh, QStringLiteral("3"));
    EXPECT_EQ(form->HiScore4, 40);
    EXPECT_EQ(form->LabelHiScore4->text(), QStringLiteral("40"));
}
