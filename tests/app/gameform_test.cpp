// The main window driven as a player drives it: key presses through the
// window, a fake clock, and clock ticks fired by the test.
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QFileInfo>
#include <set>

#include "common/Formats.h"
#include "common/GameRules.h"
#include "game/ColourInk.h"

#include "GameFixture.h"

namespace {

// The enabled state of the commands and controls that define idle and
// running.
struct StateSnapshot {
    // startHasKey is kept apart from startEnabled because Enter serves two commands: while the
    // start action holds the shortcut, Enter starts a game; without it, Enter is an answer.
    bool startEnabled, startHasKey, enter, space, abort, reset, modeBox, rb4, rb3, timer1, timer2;
};

// The values must stand in the order of the struct's fields. All of them are bool, so two swapped
// entries would still compile and compare the wrong controls.
StateSnapshot Snap(TGameForm &f)
{
    return {f.ActionStart->isEnabled(), f.ActionStart->hasShortcut(), f.ActionEnter->isEnabled(),
            f.ActionSpace->isEnabled(),  f.ActionAbort->isEnabled(),   f.ActionReset->isEnabled(),
            f.SelectModeBox->isEnabled(), f.rbMode4->isEnabled(),      f.rbMode3->isEnabled(),
            f.Timer1->isEnabled(),       f.Timer2->isEnabled()};
}

// EXPECT is used throughout so that one call reports each field that differs, and the trace names
// the step of the test at which it was called.
void ExpectState(TGameForm &f, const StateSnapshot &e, const char *where)
{
    SCOPED_TRACE(where);
    const StateSnapshot s = Snap(f);
    EXPECT_EQ(s.startEnabled, e.startEnabled);
    EXPECT_EQ(s.startHasKey, e.startHasKey);
    EXPECT_EQ(s.enter, e.enter);
    EXPECT_EQ(s.space, e.space);
    EXPECT_EQ(s.abort, e.abort);
    EXPECT_EQ(s.reset, e.reset);
    EXPECT_EQ(s.modeBox, e.modeBox);
    EXPECT_EQ(s.rb4, e.rb4);
    EXPECT_EQ(s.rb3, e.rb3);
    EXPECT_EQ(s.timer1, e.timer1);
    EXPECT_EQ(s.timer2, e.timer2);
    // The menu items follow their actions.
    EXPECT_EQ(f.GameStart->isEnabled(), e.startEnabled);
    EXPECT_EQ(f.GameStop->isEnabled(), e.abort);
    EXPECT_EQ(f.GameReset->isEnabled(), e.reset);
}

//                                  start key  enter  space  abort  reset  box    rb4    rb3    t1     t2
const StateSnapshot kIdleAfterReset{true, true, false, false, false, true, true, true, true, false, true};
// Start loses both its enabled state and its key here, which leaves Enter free for answers. The
// mode controls are locked for the length of the game.
const StateSnapshot kRunning{false, false, true, true, true, false, false, false, false, true, false};
// Differs from kIdleAfterReset only in the Enter action, which stays enabled once a game has been
// played. That does no harm to the next start, because the start action has its shortcut back and
// takes the key.
const StateSnapshot kIdleAfterAbort{true, true, true, false, false, true, true, true, true, false, true};
// As after an abort, but Timer2 is off too: when the time runs out, the idle animation stays
// stopped.
const StateSnapshot kIdleAfterTimeUp{true, true, true, false, false, true, true, true, true, false, false};

// Adds nothing to the fixture; GoogleTest takes the suite name from the class, so these tests are
// listed as GameForm.
class GameForm : public GameFixture {};

} // namespace

TEST_F(GameForm, WindowHasTheFixedLayoutAndNamedControls)
{
    ShowForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Huevex !!!   Ver 2.00β [ 5分バージョン ]"));
    EXPECT_EQ(form->centralWidget()->size(), QSize(622, 404));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    const char *names[] = {"CharLabel", "PanelProgress", "ProgressBar", "Label1", "Label2", "Bevel1",
                           "PanelRoule", "PanelGuide", "Label3", "Label4", "Label5", "Label6",
                           "ImageHint", "Label7", "LabelScore", "ImageSuccess", "ImageFailer",
                           "ImagePercent", "ImageSpeed", "ImageScore", "LabelSuccess", "LabelFailer",
                           "LabelPercent", "LabelSpeed", "PanelMsg", "ImageMsg", "PanelRules",
                           "ImageRulesGuide", "SelectModeBox", "rbMode4", "rbMode3", "Label8", "Label9",
                           "LabelHiScore4", "LabelHiScore3", "LabelNowSpeed", "BtnCopyright",
                           "LabelDetail", "LabelLimitTime", "MainMenu1"};
    for (const char *n : names)
        EXPECT_NE(form->findChild<QWidget *>(QString::fromLatin1(n)), nullptr) << n;
    // Panels lie above the labels of the window; the score frame is below its label.
    auto *client = form->centralWidget();
    // Among sibling widgets the order of the child list is the stacking order, and a later child
    // is painted over an earlier one. A smaller index therefore means further below.
    const auto kids = client->children();
    EXPECT_LT(kids.indexOf(form->ImageScore), kids.indexOf(form->LabelScore));
    EXPECT_LT(kids.indexOf(form->CharLabel), kids.indexOf(form->PanelMsg));
    EXPECT_EQ(form->LabelScore->geometry(), QRect(472, 256, 129, 55));
    EXPECT_EQ(form->PanelRoule->geometry(), QRect(0, 325, 622, 79));
    EXPECT_EQ(form->ProgressBar->geometry(), QRect(72, 7, 497, 20));
    // Right-aligned labels that size themselves keep their right edge.
    EXPECT_EQ(form->LabelPercent->geometry().right() + 1, 116);
    // QRect::right() is the last pixel inside the rectangle, left + width - 1, so 1 is added to
    // get the edge itself.
    EXPECT_EQ(form->LabelLimitTime->geometry().right() + 1, 613);
}

TEST_F(GameForm, ShowingResetsToIdleWithTheSampleTextsReplaced)
{
    ShowForm();
    ExpectState(*form, kIdleAfterReset, "after show");
    EXPECT_EQ(form->LabelScore->text(), QStringLiteral("  0"));
    EXPECT_EQ(form->LabelSuccess->text(), QStringLiteral("0"));
    EXPECT_EQ(form->LabelFailer->text(), QStringLiteral("0"));
    EXPECT_EQ(form->LabelPercent->text(), QStringLiteral("---%"));
    EXPECT_EQ(form->LabelSpeed->text(), QStringLiteral("0.00"));
    EXPECT_EQ(form->LabelNowSpeed->text(), QStringLiteral("0.00"));
    EXPECT_EQ(form->LabelLimitTime->text(), QStringLiteral("残り: 0秒"));
    EXPECT_TRUE(form->CharLabel->text().isEmpty());
    EXPECT_FALSE(form->PanelMsg->isHidden());
    EXPECT_FALSE(form->PanelRules->isHidden());
    EXPECT_FALSE(form->ImageHint->isHidden());
    // One step of the bar is a quarter of a second: a game of 5 minutes is 300 s, and 300 * 4 =
    // 1200 ticks.
    EXPECT_EQ(form->ProgressBar->maximum(), 1200);
    EXPECT_EQ(form->LabelHiScore4->text(), QStringLiteral("0"));
    EXPECT_FALSE(form->ImageHint->picture().isNull());
}

TEST_F(GameForm, EnterStartsExactlyOneGameAndTheNextEnterAnswers)
{
    ShowForm();
    Press(Qt::Key_Return);
    ExpectState(*form, kRunning, "after Enter");
    // The press that starts the game must not be handled a second time as the answer to the first
    // question.
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 0);
    EXPECT_FALSE(form->CharLabel->text().isEmpty());
    EXPECT_TRUE(form->PanelMsg->isHidden());
    EXPECT_TRUE(form->PanelRules->isHidden());
    EXPECT_FALSE(form->ImageHint->isHidden());

    clock.advanceMs(1000);
    Press(Qt::Key_Return);
    // Right and wrong answers are added up because only the number of answers matters here, not
    // whether Enter happened to be the right one.
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 1);
    EXPECT_TRUE(Running());
    // The keypad's Enter is Enter too.
    Press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 2);
}

TEST_F(GameForm, KeysDoWhatTheirStateAllows)
{
    ShowForm();
    // Idle: Space, Esc reach no command; Space goes on to the focused radio button.
    form->rbMode3->setFocus();
    // With the space action disabled, the key is not consumed and reaches the radio button as in
    // any Qt dialog, which is what selects the three-colour mode.
    Press(Qt::Key_Space);
    Press(Qt::Key_Escape);
    ExpectState(*form, kIdleAfterReset, "idle after Space and Esc");
    EXPECT_TRUE(form->rbMode3->isChecked());

    Press(Qt::Key_Return);
    // The mode picked by the Space above takes effect with this start.
    EXPECT_EQ(form->GameKind, 3);
    // Running: Delete is swallowed by the greyed reset item.
    Press(Qt::Key_Delete);
    ExpectState(*form, kRunning, "running after Delete");
    Press(Qt::Key_Space);
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 1);
    Press(Qt::Key_Escape);
    ExpectState(*form, kIdleAfterAbort, "after Esc");
    // The aborted game's figures stay on view until the next reset.
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 1);
    EXPECT_TRUE(form->CharLabel->text().isEmpty());
    EXPECT_FALSE(form->PanelMsg->isHidden());

    // Idle after a stop: Enter reaches the start, never an answer.
    Press(Qt::Key_Return);
    ExpectState(*form, kRunning, "restarted");
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 0);
    Press(Qt::Key_Escape);
    Press(Qt::Key_Delete);
    // The state is still the one after an abort, not kIdleAfterReset: a reset by Delete leaves the
    // Enter action enabled.
    ExpectState(*form, kIdleAfterAbort, "after Delete");
}

// The first presses run while idle and the later ones during a game, so both sets of commands are
// covered. The plain Enter between them shows that it is the modifiers that held the command back.
TEST_F(GameForm, ModifiedKeysAndUnknownKeysRunNoGameCommand)
{
    ShowForm();
    Press(Qt::Key_Return, Qt::ShiftModifier);
    Press(Qt::Key_Return, Qt::ControlModifier);
    Press(Qt::Key_A);
    EXPECT_FALSE(Running());
    Press(Qt::Key_Return);
    Press(Qt::Key_Space, Qt::ControlModifier);
    Press(Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(Running());
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 0);
}

// The system repeats a held key by itself. If repeats counted, holding Enter a moment too long at
// the start would answer question after question, so they are ignored in both states, for Esc as
// well.
TEST_F(GameForm, HeldKeyRepeatsGiveNoAnswerAndStartNoGame)
{
    ShowForm();
    PressRepeat(Qt::Key_Return);
    EXPECT_FALSE(Running());
    Press(Qt::Key_Return);
    for (int i = 0; i < 5; ++i) {
        PressRepeat(Qt::Key_Return);
        PressRepeat(Qt::Key_Space);
    }
    EXPECT_EQ(form->SuccessCount + form->FailerCount, 0);
    PressRepeat(Qt::Key_Escape);
    EXPECT_TRUE(Running());
}

TEST_F(GameForm, TabJumpsTheClockAndNeverMovesTheFocus)
{
    ShowForm();
    form->rbMode4->setFocus();
    // Idle: only the bar moves.
    Press(Qt::Key_Tab);
    // Tab goes to one tick before 1140, so that the next tick lands on it: 1140 / 4 = 285 s played
    // and 15 s left, as checked further down.
    EXPECT_EQ(Position(), 1139);
    EXPECT_EQ(QApplication::focusWidget(), form->rbMode4);
    Press(Qt::Key_Tab, Qt::ShiftModifier); // Backtab is not Tab's key
    EXPECT_EQ(QApplication::focusWidget(), form->rbMode4);
    ExpectState(*form, kIdleAfterReset, "idle after Tab");

    // The next start begins at 0 again.
    Press(Qt::Key_Return);
    // Starting must put the bar back to 0, or a Tab pressed while idle would cut the game short.
    EXPECT_EQ(Position(), 0);
    Tick1(10);
    Press(Qt::Key_Tab);
    EXPECT_EQ(Position(), 1139);
    Tick1();
    EXPECT_EQ(Position(), 1140);
    EXPECT_EQ(form->LabelLimitTime->text(), QStringLiteral("残り: 15秒"));
    // At or past the target Tab does nothing.
    Press(Qt::Key_Tab);
    EXPECT_EQ(Position(), 1140);
}

// A right answer is worth its speed in answers per second, 1000 / ms, and a wrong one costs five
// times that: 500 ms gives +2, and a wrong answer after 250 ms gives -5 * 4 = -20. An interval of
// 0 has no speed; it shows "---" and is valued as speed 1, so +1 or -5.
TEST_F(GameForm, AnswersAreValuedByTheirInterval)
{
    ShowForm();
    Press(Qt::Key_Return);
    struct Case {
        qint64 ms;
        bool right;
        const char *nowSpeed;
        double delta;
    };
    const Case cases[] = {
        {1000, true, "1.00", 1.0},  {500, true, "2.00", 2.0},   {4000, true, "0.25", 0.25},
        {0, true, "---", 1.0},      {250, false, "4.00", -20.0}, {0, false, "---", -5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        clock.advanceMs(c.ms);
        const double before = form->Score;
        const bool agree = form->CharKind == form->ColorKind;
        // Enter says that word and ink agree, Space that they differ. The key is Enter when agree
        // and c.right are equal: for a wrong answer to a question that agrees, the two differ and
        // Space is pressed.
        Press((agree == c.right) ? Qt::Key_Return : Qt::Key_Space);
        EXPECT_EQ(form->LabelNowSpeed->text(), QString::fromUtf8(c.nowSpeed));
        // The score runs on from row to row, so the difference is checked, not the total.
        EXPECT_DOUBLE_EQ(form->Score - before, c.delta);
    }
    EXPECT_EQ(form->SuccessCount, 4);
    EXPECT_EQ(form->FailerCount, 2);
    // 4 of 6 is 66.67 %, and the label cuts the fraction off instead of rounding it up to 67.
    EXPECT_EQ(form->LabelPercent->text(), QStringLiteral("66%"));
    // 1+2+0.25+1-20-5 = -20.75: red, minus sign, no blank.
    EXPECT_EQ(form->LabelScore->text(), QStringLiteral("-21"));
    EXPECT_EQ(form->LabelScore->colour(), QColor(255, 0, 0));
}

// Taken from the time of day, this interval would be 00:00:00.500 minus 23:59:59.500, about minus
// a day. The score of exactly 1.0 shows that the 1000 ms come from a clock that does not wrap.
TEST_F(GameForm, AnIntervalAcrossMidnightIsMeasuredOnTheSteadyClock)
{
    ShowForm();
    clock.setLocalTime(QTime(23, 59, 59, 500));
    Press(Qt::Key_Return);
    clock.advanceMs(1000); // the wall clock wraps to 00:00:00.500
    const bool agree = form->CharKind == form->ColorKind;
    Press(agree ? Qt::Key_Return : Qt::Key_Space);
    EXPECT_DOUBLE_EQ(form->Score, 1.0);
    EXPECT_EQ(form->LabelNowSpeed->text(), QStringLiteral("1.00"));
}

TEST_F(GameForm, ClockTicksUpdateSpeedAndRemainingTime)
{
    ShowForm();
    form->LabelNowSpeed->setText(QStringLiteral("9.99")); // left from an earlier game
    Press(Qt::Key_Return);
    // Starting a game leaves this label as it was; the first answer is what replaces it.
    EXPECT_EQ(form->LabelNowSpeed->text(), QStringLiteral("9.99"));
    clock.advanceMs(500);
    Press(Qt::Key_Return);
    // The remaining time counts a begun second as used, the average only full ones. At tick 5,
    // 1.25 s have passed: 300 - 2 = 298 s remain, and 1 answer / 1 s = 1.00. Before tick 4 no full
    // second has passed, so the average stays at 0.00 and there is no division by zero.
    struct Case {
        int tick;
        const char *limit;
        const char *speed;
    };
    // One answer: the average is shown from the fourth tick on.
    const Case cases[] = {{1, "残り: 299秒", "0.00"}, {3, "残り: 299秒", "0.00"}, {4, "残り: 299秒", "1.00"},
                          {5, "残り: 298秒", "1.00"}, {8, "残り: 298秒", "0.50"}, {9, "残り: 297秒", "0.50"}};
    int at = 0;
    for (const Case &c : cases) {
        // The rows name ticks counted from the start of the game, so only the difference to the
        // previous row is fired: 1, then 2, then 1.
        Tick1(c.tick - at);
        at = c.tick;
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(Position(), c.tick);
        EXPECT_EQ(form->LabelLimitTime->text(), QString::fromUtf8(c.limit));
        EXPECT_EQ(form->LabelSpeed->text(), QString::fromUtf8(c.speed));
    }
    EXPECT_EQ(form->LabelNowSpeed->text(), QStringLiteral("2.00"));
    Tick1(12 - at);
    // Without a further answer the speed of the last one does not stay on view: by tick 12, 3 s
    // into the game, it is back to zero.
    EXPECT_EQ(form->LabelNowSpeed->text(), QStringLiteral("0.00"));
}

TEST_F(GameForm, AFullGameEndsAtTheLastTickWithTheResultsDialog)
{
    ShowForm();
    Press(Qt::Key_Return);
    int answers = 0;
    // Fires 1199 ticks, one short of the end, with an answer before ticks 40, 80 and so on up to
    // 1160, 29 in all. The expected averages count each press, right or wrong.
    for (int t = 1; t < 1200; ++t) {
        if (t % 40 == 0) {
            clock.advanceMs(100);
            Press(Qt::Key_Return);
            ++answers;
        }
        Tick1();
    }
    ASSERT_TRUE(Running());
    EXPECT_TRUE(dialogs.empty());
    // While the results dialog is open, the average is the one of tick 1199.
    QString speedDuringDialog;
    // Starts as true so that the check below fails if the dialog never opens and the callback does
    // not run.
    bool timer1DuringDialog = true;
    // The labels have to be read while the dialog is open, because the average is brought up to
    // date after it closes. Read after Tick1(), it would already be the one over 300 s.
    onDialog = [&](QDialog *) {
        speedDuringDialog = form->LabelSpeed->text();
        timer1DuringDialog = form->Timer1->isEnabled();
        return 0;
    };
    Tick1();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(timer1DuringDialog);
    EXPECT_EQ(speedDuringDialog, common::FormatSpeed(double(answers) / 299));
    // Once the dialog is closed, the last tick is counted in, and the same answers are divided by
    // the full 300 s.
    EXPECT_EQ(form->LabelSpeed->text(), common::FormatSpeed(double(answers) / 300));
    EXPECT_EQ(form->LabelLimitTime->text(), QStringLiteral("残り: 0秒"));
    ExpectState(*form, kIdleAfterTimeUp, "after time-up");
    EXPECT_TRUE(form->CharLabel->text().isEmpty());
    EXPECT_FALSE(form->PanelMsg->isHidden());
    EXPECT_TRUE(form->PanelRules->isHidden());
    // Tab after a full game (position 1200) does nothing.
    Press(Qt::Key_Tab);
    EXPECT_EQ(Position(), 1200);
    // No more ticks arrive, and Enter starts the next game.
    Tick1();
    // The clock timer was stopped at time-up, so firing it changes nothing and the bar cannot run
    // past its maximum.
    EXPECT_EQ(Position(), 1200);
    Press(Qt::Key_Return);
    EXPECT_EQ(Position(), 0);
}

TEST_F(GameForm, RemainingTimeStaysAtZeroFromTick1197)
{
    ShowForm();
    Press(Qt::Key_Return);
    Press(Qt::Key_Tab); // 1139
    // 1196 / 4 is exactly 299 s, which leaves 1 s. The next tick begins second 300, so 0 is shown
    // for the last four ticks of the game, 1197 to 1200.
    Tick1(1196 - 1139);
    EXPECT_EQ(form->LabelLimitTime->text(), QStringLiteral("残り: 1秒"));
    Tick1();
    EXPECT_EQ(form->LabelLimitTime->text(), QStringLiteral("残り: 0秒"));
}

// The questions are drawn from a seed that follows the calendar time in whole seconds. The fake
// clock stands still unless the test moves it, so two games in a row get the same seed.
TEST_F(GameForm, GamesStartedInTheSameSecondSeeTheSameQuestions)
{
    ShowForm();
    auto play = [&] {
        std::vector<std::pair<int, int>> seen;
        Press(Qt::Key_Return);
        for (int i = 0; i < 30; ++i) {
            // Recorded before the press, since the press brings the next question.
            seen.emplace_back(form->CharKind, form->ColorKind);
            Press(Qt::Key_Space);
        }
        // Ends the game so that Enter in the next round starts a new one instead of answering.
        Press(Qt::Key_Escape);
        return seen;
    };
    const auto first = play();
    const auto second = play();
    EXPECT_EQ(first, second);
    // One second more is enough for another seed. With 30 questions compared, two different seeds
    // giving the same row by chance is practically ruled out.
    clock.setCalendarSeconds(clock.calendarSeconds() + 1);
    EXPECT_NE(play(), first);
}

TEST_F(GameForm, QuestionsUseOnlyTheColoursOfTheMode)
{
    ShowForm();
    for (QRadioButton *mode : {form->rbMode3, form->rbMode4}) {
        mode->setChecked(true);
        Press(Qt::Key_Return);
        std::set<int> words, inks;
        int agree = 0;
        // With 2000 questions the share of agreeing ones has a standard deviation of about 0.01,
        // so the tolerance of 0.05 below leaves wide room for chance and still tells 1/3 from 1/4.
        const int n = 2000;
        for (int i = 0; i < n; ++i) {
            words.insert(form->CharKind);
            inks.insert(form->ColorKind);
            agree += form->CharKind == form->ColorKind;
            EXPECT_EQ(form->CharLabel->text(), common::ColourWord(form->CharKind));
            EXPECT_EQ(form->CharLabel->colour(), game::ColourInk(form->ColorKind));
            Press(Qt::Key_Space);
        }
        // Read from the running game, not from the button, so the checks below follow the mode the
        // game really uses.
        const int kinds = form->GameKind;
        EXPECT_EQ(int(words.size()), kinds);
        EXPECT_EQ(int(inks.size()), kinds);
        // Word and ink agree about once in every `kinds` questions.
        EXPECT_NEAR(double(agree) / n, 1.0 / kinds, 0.05);
        // The set sizes alone would accept three colours that include kind 3; in this mode the
        // kinds must be 0, 1 and 2.
        if (kinds == 3) {
            EXPECT_EQ(words.count(3), 0u);
            EXPECT_EQ(inks.count(3), 0u);
        }
        Press(Qt::Key_Escape);
    }
}

TEST_F(GameForm, MenusShowTheirKeysAndFollowTheirActions)
{
    ShowForm();
    // Qt shows what follows a tab in an action's text in the menu's shortcut column.
    // "Start\tEnter" gives "Enter", and a text without a tab gives an empty string.
    auto shown = [](QAction *a) { return a->text().section(QLatin1Char('\t'), 1); };
    EXPECT_EQ(shown(form->GameStart), QStringLiteral("Enter"));
    EXPECT_EQ(shown(form->GameStop), QStringLiteral("Esc"));
    EXPECT_EQ(shown(form->GameReset), QStringLiteral("Del"));
    EXPECT_EQ(shown(form->GameExit), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(shown(form->ScoreNet), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(shown(form->ScoreClear), QStringLiteral("Ctrl+H"));
    EXPECT_EQ(shown(form->HelpVersion), QStringLiteral("Ctrl+V"));
    EXPECT_EQ(shown(form->HelpHelp), QStringLiteral("F1"));
    EXPECT_EQ(shown(form->HelpSite), QString());
    EXPECT_TRUE(form->GameStart->text().startsWith(QStringLiteral("ゲーム開始(&S)")));
    // Qt registers no shortcut of its own for any item: the router decides.
    for (QAction *a : form->findChildren<QAction *>())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();

    Press(Qt::Key_Return);
    // During a game Enter is an answer, so the start item must not go on naming it as its key.
    EXPECT_EQ(shown(form->GameStart), QString());
    EXPECT_FALSE(form->GameStart->isEnabled());
    EXPECT_TRUE(form->GameStop->isEnabled());
    Press(Qt::Key_Escape);
    EXPECT_EQ(shown(form->GameStart), QStringLiteral("Enter"));

    // Choosing an item runs its command.
    form->GameStart->trigger();
    EXPECT_TRUE(Running());
    form->GameStop->trigger();
    EXPECT_FALSE(Running());
}

TEST_F(GameForm, ClosingMidGameSavesAndShowsNoResults)
{
    ShowForm();
    Press(Qt::Key_Return);
    Tick1(20);
    form->close();
    // An aborted game has no results to show, so closing must not open the dialog that a full game
    // ends with.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("HVX.dat")));
}

// Thousands of random presses, with and without modifiers, while idle and
// during games: nothing crashes and the commands stay consistent with the
// state after every press.
TEST_F(GameForm, KeyStormKeepsTheStatesConsistent)
{
    ShowForm();
    // Q is left out on purpose of the key set's use with Ctrl: Ctrl+Q is the exit command and
    // would close the window in the middle of the run.
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space,  Qt::Key_Escape, Qt::Key_Delete,
                            Qt::Key_Tab,    Qt::Key_F1,    Qt::Key_A,      Qt::Key_3,      Qt::Key_4,
                            Qt::Key_Up,     Qt::Key_Down,  Qt::Key_Backspace, Qt::Key_H,   Qt::Key_N,
                            Qt::Key_V,      Qt::Key_S,     Qt::Key_F10,    Qt::Key_Alt,    Qt::Key_Menu};
    // NoModifier stands three times among seven entries, so about 43 % of the presses are plain
    // ones, the kind that runs game commands.
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier,
                                          Qt::ControlModifier, Qt::AltModifier,
                                          Qt::ControlModifier | Qt::ShiftModifier};
    // The fixed seed gives the same presses in each run, so a failure can be repeated.
    QRandomGenerator rng(12345);
    for (int i = 0; i < 4000; ++i) {
        const Qt::Key k = keys[rng.bounded(int(std::size(keys)))];
        const Qt::KeyboardModifiers m = mods[rng.bounded(int(std::size(mods)))];
        clock.advanceMs(rng.bounded(300));
        Press(k, m);
        // Alt with a menu's letter opens that menu; a player closes it again.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        if (rng.bounded(4) == 0)
            Tick1(rng.bounded(40));
        Tick2();
        const bool running = Running();
        // ASSERT stops at the first press that leaves the states inconsistent; later failures
        // would only follow from it. The Enter action is not compared, because it may be enabled
        // while idle.
        ASSERT_EQ(form->ActionAbort->isEnabled(), running);
        ASSERT_EQ(form->ActionSpace->isEnabled(), running);
        ASSERT_EQ(form->ActionReset->isEnabled(), !running);
        ASSERT_EQ(form->ActionStart->isEnabled(), !running);
        ASSERT_EQ(form->ActionStart->hasShortcut(), !running);
        ASSERT_EQ(form->rbMode4->isEnabled(), !running);
        // Checked in one direction only: the animation must be off during a game, but it may also
        // be off while idle, after the time has run out.
        ASSERT_FALSE(running && form->Timer2->isEnabled());
        ASSERT_LE(Position(), 1200);
        ASSERT_TRUE(form->isVisible());
    }
}
