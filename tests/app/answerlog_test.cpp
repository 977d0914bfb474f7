// The answers a game played through the real window logs, and the figures
// they give.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "game/Stats.h"

#include <cmath>
#include <optional>

using namespace game;
using namespace common;

namespace {

void ExpectFigure(const char *what, const std::optional<double> &actual, const std::optional<double> &expected)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (actual) {
        EXPECT_TRUE(std::isfinite(*actual));
        EXPECT_NEAR(*actual, *expected, 1e-6);
    }
}

} // namespace

// A short game played through the real window: the answers it logs give the
// figures the delays were chosen for.
class StatsOfAPlayedGame : public GameFixture {};

TEST_F(StatsOfAPlayedGame, TheLoggedAnswersGiveTheChosenTimes)
{
    ShowForm();
    Press(Qt::Key_Return);
    ASSERT_TRUE(Running());

    // Right congruent answers take 400 ms, right incongruent 650 ms, and a
    // wrong answer after every fourth takes 30 ms (left out of the times).
    int cong = 0, incong = 0, played = 0;
    std::vector<AnswerRecord> expected;
    while ((cong < 5 || incong < 5) && played < 400) {
        const bool agree = form->CharKind == form->ColorKind;
        const bool right = played % 4 != 3;
        const qint64 delay = !right ? 30 : agree ? 400 : 650;
        expected.push_back({0, form->CharKind, form->ColorKind, agree == right, right, delay, 0.0});
        clock.advanceMs(delay);
        Press(agree == right ? Qt::Key_Return : Qt::Key_Space);
        if (right)
            ++(agree ? cong : incong);
        ++played;
        if (played % 3 == 0)
            Tick1();
    }
    ASSERT_TRUE(Running());

    const std::vector<AnswerRecord> &log = form->answerLog().answers();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].word, expected[i].word);
        EXPECT_EQ(log[i].ink, expected[i].ink);
        EXPECT_EQ(log[i].enterKey, expected[i].enterKey);
        EXPECT_EQ(log[i].right, expected[i].right);
        EXPECT_EQ(log[i].intervalMs, expected[i].intervalMs);
    }

    const StroopFigures s = FiguresOf(log);
    EXPECT_EQ(s.congruent.right, cong);
    EXPECT_EQ(s.incongruent.right, incong);
    EXPECT_EQ(s.congruent.trials + s.incongruent.trials, played);
    ExpectFigure("median 一致", s.congruent.medianMs, 400.0);
    ExpectFigure("sd 一致", s.congruent.sdMs, 0.0);
    ExpectFigure("median 不一致", s.incongruent.medianMs, 650.0);
    ExpectFigure("interference", s.interference.medianMs, 250.0);
    EXPECT_EQ(InterferenceSentence(s), QStringLiteral("色と文字が食い違うと、答えるのに中央値で 250 ms 長くかかりました。"));
}
