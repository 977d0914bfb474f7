// Games played through the real main window with the fake clock, then
// replayed from the window's own answer log and seed: the replay gives
// exactly the window's counts, score and speed.
#include <QDialog>
#include <QRadioButton>

#include "common/Formats.h"
#include "common/GameReplay.h"

#include "GameFixture.h"

namespace {

// One planned answer: when it is given, in milliseconds from the start,
// and whether it is to be right.
struct Planned {
    qint64 atMs;
    bool right;
};

// What the window showed when the game was over; the speed is the one the
// results dialog showed.
struct Shown {
    QString score;
    QString success;
    QString failer;
    QString speed;
};

class GameReplay : public GameFixture {
protected:
    // Plays one whole game in the mode of the button: tick n fires at
    // n * 250 ms, after the answers planned before it; an answer planned at
    // the moment of a tick comes after that tick.
    Shown Play(QRadioButton *mode, const std::vector<Planned> &plan)
    {
        Shown shown;
        mode->setChecked(true);
        Press(Qt::Key_Return);
        EXPECT_TRUE(Running());
        onDialog = [&](QDialog *) {
            shown.speed = form->LabelSpeed->text();
            return int(QDialog::Rejected);
        };
        qint64 now = 0;
        std::size_t next = 0;
        for (int tick = 1; tick <= common::kGameLength; ++tick) {
            const qint64 tickAt = qint64(tick) * common::kTickMs;
            for (; next < plan.size() && plan[next].atMs < tickAt; ++next) {
                clock.advanceMs(plan[next].atMs - now);
                now = plan[next].atMs;
                const bool agree = form->CharKind == form->ColorKind;
                Press(plan[next].right == agree ? Qt::Key_Return : Qt::Key_Space);
            }
            clock.advanceMs(tickAt - now);
            now = tickAt;
            Tick1();
        }
        EXPECT_EQ(next, plan.size());
        EXPECT_FALSE(Running());
        shown.score = form->LabelScore->text();
        shown.success = form->LabelSuccess->text();
        shown.failer = form->LabelFailer->text();
        return shown;
    }
};

std::vector<Planned> Spread(int n, const std::vector<qint64> &gaps, int wrongEvery, qint64 from = 0)
{
    std::vector<Planned> plan;
    qint64 at = from;
    for (int i = 0; i < n; ++i) {
        at += gaps[i % gaps.size()];
        plan.push_back({at, wrongEvery == 0 || i % wrongEvery != wrongEvery - 1});
    }
    return plan;
}

} // namespace

TEST_F(GameReplay, TheReplayOfTheWindowsAnswerLogGivesTheWindowsResults)
{
    // The last quarter second: answers up to just before the tick before the
    // last, then at that tick, twice within one millisecond, and just before
    // the end.
    std::vector<Planned> lastQuarter = Spread(600, {500, 0, 430}, 5);
    for (qint64 at : {299749, 299750, 299750, 299999})
        lastQuarter.push_back({at, at != 299999});
    struct Case {
        const char *name;
        bool mode3;
        std::vector<Planned> plan;
    };
    const Case cases[] = {
        {"no answer", false, {}},
        {"no answer, mode 3", true, {}},
        {"only wrong", false, Spread(300, {1000, 250, 7}, 1)},
        {"only wrong, mode 3", true, Spread(120, {2000, 0}, 1)},
        {"thousands of answers", true, Spread(4000, {0, 1, 37, 80, 123, 160}, 7)},
        {"thousands of answers, mode 4", false, Spread(3000, {60, 90, 99}, 11)},
        {"answers in the last quarter second", false, lastQuarter},
        {"answers in the last quarter second, mode 3", true, lastQuarter},
    };
    ShowForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 startSecond = clock.calendarSeconds();
        const Shown shown = Play(c.mode3 ? form->rbMode3 : form->rbMode4, c.plan);

        const std::vector<game::AnswerRecord> &log = form->answerLog().answers();
        std::vector<common::KeyAnswer> keys;
        for (const game::AnswerRecord &a : log)
            keys.push_back({a.enterKey, a.intervalMs});
        const common::ReplayResult r =
            common::ReplayGame(common::SeedOfStart(startSecond), form->GameKind, keys);

        EXPECT_EQ(r.right, form->SuccessCount);
        EXPECT_EQ(r.wrong, form->FailerCount);
        EXPECT_EQ(r.score, form->Score); // exactly: the same sums in the same order
        EXPECT_EQ(common::FormatScore(r.score), shown.score);
        EXPECT_EQ(QString::number(r.right), shown.success);
        EXPECT_EQ(QString::number(r.wrong), shown.failer);
        EXPECT_EQ(r.speedText, shown.speed);
        ASSERT_EQ(r.answers.size(), c.plan.size());
        int plannedRight = 0;
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(r.answers[i].question, (common::Question{log[i].word, log[i].ink})) << i;
            EXPECT_EQ(r.answers[i].right, log[i].right) << i;
            EXPECT_EQ(r.answers[i].right, c.plan[i].right) << i;
            EXPECT_EQ(r.answers[i].value, log[i].value) << i;
            plannedRight += c.plan[i].right;
        }
        EXPECT_EQ(r.right, plannedRight);
        // The next game starts in another second, with other questions.
        clock.setCalendarSeconds(clock.calendarSeconds() + 400);
    }
}
