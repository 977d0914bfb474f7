// Games played through the real window with a fake clock: every record the
// results dialog can register must pass the ranking service's checks and
// agree with the replay of the answers sent with it, and the fastest
// possible games land exactly on the score bounds.
#include "GameFixture.h"

#include "common/ScoreRecord.h"
#include "server/Submission.h"
#include "app/ScoreForm.h"

#include <QLabel>

#include <functional>
#include <tuple>

using namespace server;

namespace {

struct Answer {
    int delayMs; // since the previous answer (or the start)
    bool right;
};

class GamesThroughTheWindow : public GameFixture {
protected:
    // Plays one four-word game: before each tick `plan(tick)` gives the
    // answers made during it; returns the record built from the labels the
    // results dialog shows.
    QString Play(const std::function<std::vector<Answer>(int tick)> &plan, bool jump = false)
    {
        ShowForm();
        QString record;
        onDialog = [&](QDialog *d) {
            if (qobject_cast<TScoreForm *>(d)) {
                record = common::BuildScoreRecord(form->LabelScore->text(), form->LabelSpeed->text(),
                                                   form->LabelSuccess->text(),
                                                   form->LabelFailer->text(), QTime(21, 0, 0));
                evidence = common::EncodeEvidence(form->gameEvidence());
            }
            return int(QDialog::Rejected);
        };
        startSecond = clock.calendarSeconds();
        elapsedMs = 0;
        Press(Qt::Key_Return);
        EXPECT_TRUE(Running());
        if (jump)
            Press(Qt::Key_Tab);
        while (Running()) {
            const int tick = Position() + 1;
            for (const Answer &a : plan(tick)) {
                clock.advanceMs(a.delayMs);
                elapsedMs += a.delayMs;
                const bool agree = form->CharKind == form->ColorKind;
                Press(agree == a.right ? Qt::Key_Return : Qt::Key_Space);
            }
            // A timer tick never comes before its time: where the answers
            // leave the clock behind the tick, it moves on to it.
            if (realClock && elapsedMs < qint64(tick) * common::kTickMs) {
                clock.advanceMs(qint64(tick) * common::kTickMs - elapsedMs);
                elapsedMs = qint64(tick) * common::kTickMs;
            }
            Tick1();
        }
        return record;
    }

    QByteArray evidence;
    qint64 startSecond = 0;
    qint64 elapsedMs = 0;
    // False: the clock moves only with the answers, as no real game's
    // does, to reach the score bounds; the replay's timing check does not
    // apply to such games.
    bool realClock = true;
};

struct GameCase {
    const char *label;
    std::function<std::vector<Answer>(int)> plan;
    bool jump;
    // Expected exact score in terms of the counts, when the game is extreme.
    std::function<std::optional<qint64>(qint64 right, qint64 wrong)> exactScore;
    // Counts and speed text the record must carry, where the plan fixes them.
    std::optional<std::tuple<int, int, const char *>> expect = std::nullopt;
    bool realClock = false;
};

TEST_F(GamesThroughTheWindow, EveryRecordPassesAndExtremesSitOnTheBounds)
{
    const auto none = [](qint64, qint64) { return std::optional<qint64>(); };
    const std::vector<GameCase> cases = {
        {"no answer at all", [](int) { return std::vector<Answer>{}; }, false,
         [](qint64, qint64) { return std::optional<qint64>(0); }},
        {"right answers 1 ms apart, three a tick", [](int) { return std::vector<Answer>(3, {1, true}); }, false,
         [](qint64 r, qint64) { return std::optional<qint64>(MaxAnswerValue * r); },
         std::make_tuple(3600, 0, "12.03")},
        {"wrong answers 1 ms apart, three a tick", [](int) { return std::vector<Answer>(3, {1, false}); }, false,
         [](qint64, qint64 w) { return std::optional<qint64>(-WrongAnswerFactor * MaxAnswerValue * w); }},
        {"answers in the same millisecond", [](int) { return std::vector<Answer>{{0, true}, {0, false}}; }, false,
         [](qint64 r, qint64 w) { return std::optional<qint64>(r - WrongAnswerFactor * w); }},
        {"answers only in the last quarter second",
         [](int tick) { return tick == 1200 ? std::vector<Answer>(40, {1, true}) : std::vector<Answer>{}; }, false,
         none, std::make_tuple(40, 0, "0.00")},
        {"a steady player, one a second, every fifth wrong",
         [](int tick) { return tick % 4 == 0 ? std::vector<Answer>{{1000, (tick / 4) % 5 != 0}} : std::vector<Answer>{}; },
         false, none, std::nullopt, true},
        {"after the clock jump", [](int) { return std::vector<Answer>{{137, true}, {412, false}}; }, true, none},
        {"no answer at all, on the real clock", [](int) { return std::vector<Answer>{}; }, false, none,
         std::nullopt, true},
        {"a fast player, three a second, every seventh wrong",
         [](int tick) {
             return tick % 4 == 1 ? std::vector<Answer>{} : std::vector<Answer>{{333, tick % 7 != 0}};
         },
         false, none, std::nullopt, true},
        {"answers in the last ticks, on the real clock",
         [](int tick) { return tick >= 1198 ? std::vector<Answer>{{20, true}, {30, false}} : std::vector<Answer>{}; },
         false, none, std::nullopt, true},
    };
    for (const GameCase &c : cases) {
        SCOPED_TRACE(c.label);
        realClock = c.realClock;
        const QString record = Play(c.plan, c.jump);
        ASSERT_FALSE(record.isEmpty());
        const Verdict v = CheckSubmission(record, QStringLiteral("4"), QStringLiteral("Tester"), QString());
        ASSERT_TRUE(v.accepted) << RowOf(v.failed).rule << " " << v.detail.toStdString();
        const auto &d = v.accepted->Decoded;
        if (c.expect) {
            EXPECT_EQ(d.Success, std::get<0>(*c.expect));
            EXPECT_EQ(d.Failer, std::get<1>(*c.expect));
            EXPECT_EQ(d.Speed, QString::fromLatin1(std::get<2>(*c.expect)));
        }
        if (const auto exact = c.exactScore(d.Success, d.Failer))
            EXPECT_EQ(d.Score, *exact) << d.Success << " right, " << d.Failer << " wrong";

        if (!c.realClock) {
            form.reset();
            continue;
        }
        // With its answers, the record is what the replay gives.
        const Verdict withAnswers = CheckSubmission(record + u'.' + QString::fromLatin1(evidence),
                                                    QStringLiteral("4"), QStringLiteral("Tester"), QString());
        ASSERT_TRUE(withAnswers.accepted) << RowOf(withAnswers.failed).rule;
        EvidenceRules rules;
        rules.nowSeconds = startSecond + 300;
        const Verdict replayed = VerifyEvidence(*withAnswers.accepted, rules);
        ASSERT_TRUE(replayed.accepted) << RowOf(replayed.failed).rule << " " << replayed.detail.toStdString();
        ASSERT_TRUE(replayed.accepted->Replay);
        EXPECT_EQ(replayed.accepted->Replay->right, d.Success);
        EXPECT_EQ(replayed.accepted->Evidence->startSeconds, startSecond);
        form.reset();
    }
}

} // namespace
