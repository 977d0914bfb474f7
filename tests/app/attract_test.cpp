// The idle animation as the window runs it, tick by tick.
#include "GameFixture.h"

namespace {

class Attract : public GameFixture {
protected:
    // "M" prompt, "H" icon, "R" banner for what is visible, then the period.
    std::string Look() const
    {
        std::string s;
        s += form->PanelMsg->isHidden() ? '-' : 'M';
        s += form->ImageHint->isHidden() ? '-' : 'H';
        s += form->PanelRules->isHidden() ? '-' : 'R';
        return s + ' ' + std::to_string(form->Timer2->interval());
    }
};

} // namespace

TEST_F(Attract, OneCycleTickByTick)
{
    ShowForm();
    ASSERT_EQ(Look(), "MHR 250");
    // The first tick hides the prompt the reset showed; the second shows it and counts 1.
    const char *expected[20] = {
        "-HR 250", "MHR 250", "-HR 250", "MHR 250", "-HR 250", "MHR 250", "-HR 250", "MHR 250",
        "-HR 250", "MHR 250",  // prompt phase ends on, count 5
        "M-R 250", "MH- 250", "M-R 250", "MH- 250", "M-R 250", "MH- 250", "M-R 250", "MH- 250",
        "M-R 250", "MHR 2500", // the tenth show: period 2.5 s, count 0, banner back
    };
    const int counts[20] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 0};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i) {
            Tick2();
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(Look(), expected[i]);
            EXPECT_EQ(form->BlinkCount(), counts[i]);
        }
    }
}

TEST_F(Attract, SwitchingOnAgainOrSettingTheSamePeriodDoesNotRestart)
{
    ShowForm();
    const int starts = form->Timer2->startCount();
    Tick2(3);
    EXPECT_EQ(form->Timer2->startCount(), starts); // 250 set again each tick: no restart
    Press(Qt::Key_Delete);
    EXPECT_EQ(form->Timer2->startCount(), starts);
    EXPECT_EQ(form->BlinkCount(), 1);
    // Delete showed the prompt again, so the cycle goes on one tick later.
    Tick2(17);
    EXPECT_EQ(form->Timer2->interval(), 250);
    Tick2();
    EXPECT_EQ(form->Timer2->interval(), 2500);
    EXPECT_EQ(form->Timer2->startCount(), starts + 1);
}

TEST_F(Attract, AGameStartedInTheRulesPhaseResumesThereAfterAnAbort)
{
    ShowForm();
    Tick2(13); // count 6, banner shown, icon hidden
    ASSERT_EQ(form->BlinkCount(), 6);
    Press(Qt::Key_Return);
    EXPECT_FALSE(form->Timer2->isEnabled());
    EXPECT_EQ(Look(), "-H- 250"); // the reset showed the icon; prompt and banner hidden
    Press(Qt::Key_Escape);
    EXPECT_TRUE(form->Timer2->isEnabled());
    EXPECT_EQ(Look(), "MH- 250");
    Tick2();
    EXPECT_EQ(Look(), "M-R 250");
    EXPECT_EQ(form->BlinkCount(), 6);
}

TEST_F(Attract, StoppedDuringThePauseItKeepsTheLongPeriod)
{
    ShowForm();
    Tick2(20);
    ASSERT_EQ(form->Timer2->interval(), 2500);
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    EXPECT_EQ(form->Timer2->interval(), 2500);
    Tick2();
    EXPECT_EQ(form->Timer2->interval(), 250);
}

TEST_F(Attract, AfterTimeUpThePromptStandsStillUntilAReset)
{
    ShowForm();
    Press(Qt::Key_Return);
    Press(Qt::Key_Tab);
    Tick1(61);
    ASSERT_FALSE(Running());
    EXPECT_FALSE(form->Timer2->isEnabled());
    EXPECT_EQ(Look(), "MH- 250");
    Tick2(5); // a stopped timer delivers nothing
    EXPECT_EQ(Look(), "MH- 250");
    Press(Qt::Key_Delete);
    EXPECT_TRUE(form->Timer2->isEnabled());
    Tick2();
    EXPECT_EQ(Look(), "-H- 250");
}
