// The order a session goes through: instructions, each block opened by a
// page, practice rounds until the pass mark or the most rounds, breaks with
// the progress between test blocks, and the end.
#include "study/Run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using StudyRun = study::Run;

study::Protocol StudyOf(const QByteArray &json)
{
    const study::ProtocolResult r = study::ParseProtocol(json);
    EXPECT_TRUE(r.protocol.has_value()) << r.error.text().toStdString();
    return r.protocol.value_or(study::Protocol{});
}

// Runs a whole session, answering the trials of practice round r right
// while `rightInRound(r, trial index)` says so, and test trials right.
// Returns its steps in a line: I instructions, B<block>.<round> a block's
// page, a digit per round for its trials' count, R+ / R? / R> a practice
// round passed, run again or gone on from, K<done>/<total> a break, E.
template <typename Right>
std::string Walk(const study::Protocol &p, Right rightInRound)
{
    StudyRun run(p, 99);
    std::string steps;
    for (int guard = 0; guard < 10000 && run.step() != StudyRun::Step::End; ++guard) {
        switch (run.step()) {
        case StudyRun::Step::Instructions:
            steps += "I ";
            run.next();
            break;
        case StudyRun::Step::BlockStart:
            steps += "B" + std::to_string(run.blockIndex() + 1) + "." + std::to_string(run.round()) + " ";
            run.next();
            break;
        case StudyRun::Step::Trial: {
            const int n = run.trialsInRound();
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(run.step(), StudyRun::Step::Trial);
                EXPECT_EQ(run.trialIndex(), i);
                EXPECT_EQ(run.trial().block, run.blockIndex());
                EXPECT_EQ(run.trial().round, run.round());
                run.answered(run.block().kind == study::BlockKind::Test || rightInRound(run.round(), i));
            }
            steps += std::to_string(n) + " ";
            break;
        }
        case StudyRun::Step::RoundEnd: {
            const char *mark[] = {"R+ ", "R? ", "R> "};
            steps += mark[static_cast<int>(run.roundOutcome())];
            run.next();
            break;
        }
        case StudyRun::Step::Break:
            steps += "K" + std::to_string(run.testTrialsDone()) + "/" + std::to_string(run.testTrials()) + " ";
            run.next();
            break;
        case StudyRun::Step::End:
            break;
        }
    }
    return steps + "E";
}

const QByteArray kStudy = R"({"name": "n", "instructions": "i", "blocks": [
    {"kind": "practice", "trials": 4, "passMark": 0.75, "maxRounds": 3},
    {"kind": "test", "trials": 5},
    {"kind": "test", "trials": 6}]})";

TEST(Run, PracticeRepeatsUntilThePassMarkOrTheMostRounds)
{
    const study::Protocol p = StudyOf(kStudy);
    struct Case {
        const char *what;
        int rightInRound[4]; // right answers of the 4 practice trials, by round (the rest: none)
        const char *steps;
    } cases[] = {
        {"passed at once (3 of 4 is the mark)", {3, 0, 0, 0}, "I B1.1 4 R+ B2.1 5 K5/11 B3.1 6 E"},
        {"one short, then passed", {2, 4, 0, 0}, "I B1.1 4 R? B1.2 4 R+ B2.1 5 K5/11 B3.1 6 E"},
        {"never passed: on after the third round", {0, 1, 2, 4},
         "I B1.1 4 R? B1.2 4 R? B1.3 4 R> B2.1 5 K5/11 B3.1 6 E"},
    };
    for (const Case &c : cases) {
        const std::string steps =
            Walk(p, [&](int round, int trial) { return round <= 4 && trial < c.rightInRound[round - 1]; });
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

TEST(Run, ARoundReportsItsRightAnswersAndEveryRoundHasFreshTrials)
{
    const study::Protocol p = StudyOf(kStudy);
    StudyRun run(p, 99);
    run.next();
    run.next();
    std::vector<study::Trial> first;
    for (int i = 0; i < 4; ++i) {
        first.push_back(run.trial());
        run.answered(i == 0);
    }
    ASSERT_EQ(run.step(), StudyRun::Step::RoundEnd);
    EXPECT_EQ(run.rightInRound(), 1);
    EXPECT_EQ(run.roundOutcome(), StudyRun::Round::Again);
    run.next();
    ASSERT_EQ(run.step(), StudyRun::Step::BlockStart);
    EXPECT_EQ(run.round(), 2);
    EXPECT_EQ(run.rightInRound(), 0);
    run.next();
    std::vector<study::Trial> second;
    for (int i = 0; i < 4; ++i) {
        second.push_back(run.trial());
        run.answered(true);
    }
    EXPECT_EQ(first, study::MakeBlockTrials(p, 99, 0, 1));
    EXPECT_EQ(second, study::MakeBlockTrials(p, 99, 0, 2));
    EXPECT_EQ(run.testTrialsDone(), 0) << "practice is not progress";
}

TEST(Run, NoBreakAfterTheLastBlockOrAfterPractice)
{
    const study::Protocol p = StudyOf(R"({"name": "n", "instructions": "i", "blocks": [
        {"kind": "test", "trials": 2}, {"kind": "practice", "trials": 1, "passMark": 0},
        {"kind": "test", "trials": 3}]})");
    EXPECT_EQ(Walk(p, [](int, int) { return false; }), "I B1.1 2 K2/5 B2.1 1 R+ B3.1 3 E");
}

} // namespace
