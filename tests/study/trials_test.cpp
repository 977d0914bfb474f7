// Trial lists drawn from a seed: the same bytes for the same protocol and
// seed, exact proportions, the no-repeat rule, and draws that favour no
// colour and no arrangement of the conditions.
#include "study/Trials.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

using study::Protocol;
using study::Trial;

Protocol Parse(const QByteArray &json)
{
    const study::ProtocolResult r = study::ParseProtocol(json);
    EXPECT_TRUE(r.protocol.has_value()) << r.error.text().toStdString();
    return r.protocol.value_or(Protocol{});
}

Protocol OneBlock(int trials, double proportion, bool repeats, int colours)
{
    return Parse(QStringLiteral(R"({"name": "n", "instructions": "i", "colours": %1, "blocks": [
        {"kind": "test", "trials": %2, "congruentProportion": %3, "repeatWord": %4, "repeatInk": %4}]})")
                     .arg(colours).arg(trials).arg(proportion).arg(repeats ? "true" : "false").toUtf8());
}

int Congruent(const std::vector<Trial> &trials)
{
    int n = 0;
    for (const Trial &t : trials)
        n += t.congruent();
    return n;
}

TEST(Trials, TheSameProtocolAndSeedGiveTheSameBytes)
{
    // The golden list was drawn once and checked by the tests below; any
    // change to the draw shows here, on every machine alike.
    QFile protocolFile(QStringLiteral(HVX_STUDY_TEST_DATA "/golden-protocol.json"));
    ASSERT_TRUE(protocolFile.open(QIODevice::ReadOnly));
    const Protocol p = Parse(protocolFile.readAll());
    QFile golden(QStringLiteral(HVX_STUDY_TEST_DATA "/golden-trials-20260301.tsv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray text = study::TrialListText(p, study::MakeTrials(p, 20260301u));
    EXPECT_EQ(text.toStdString(), golden.readAll().toStdString());
    EXPECT_EQ(study::TrialListText(p, study::MakeTrials(p, 20260301u)), text);
    EXPECT_NE(study::TrialListText(p, study::MakeTrials(p, 20260302u)), text);
}

TEST(Trials, APracticeRoundIsDrawnFromTheSeedBlockAndRound)
{
    const Protocol p = Parse(R"({"name": "n", "instructions": "i", "blocks": [
        {"kind": "practice", "trials": 12}, {"kind": "test", "trials": 12}]})");
    const auto round1 = study::MakeBlockTrials(p, 7, 0, 1);
    const auto round2 = study::MakeBlockTrials(p, 7, 0, 2);
    EXPECT_NE(round1, round2);
    EXPECT_EQ(study::MakeBlockTrials(p, 7, 0, 2), round2);
    for (const Trial &t : round2) {
        EXPECT_EQ(t.block, 0);
        EXPECT_EQ(t.round, 2);
    }
    // A block's trials owe nothing to the blocks before it.
    const Protocol longerPractice = Parse(R"({"name": "n", "instructions": "i", "blocks": [
        {"kind": "practice", "trials": 30}, {"kind": "test", "trials": 12}]})");
    EXPECT_EQ(study::MakeBlockTrials(longerPractice, 7, 1, 1), study::MakeBlockTrials(p, 7, 1, 1));
}

TEST(Trials, ProportionsPerBlockAreExact)
{
    struct Case {
        int trials;
        double proportion;
        int congruent;
    };
    const Case cases[] = {
        {28, 0.5, 14}, {7, 0.5, 4}, {10, 0.25, 3}, {20, 0.35, 7}, {3, 0.0, 0},
        {5, 1.0, 5},   {1, 0.5, 1}, {9, 1.0 / 3, 3}, {100, 0.7, 70}, {1000, 0.5, 500},
    };
    for (const Case &c : cases) {
        for (const bool repeats : {true, false}) {
            for (const int colours : {3, 4}) {
                const Protocol p = OneBlock(c.trials, c.proportion, repeats, colours);
                EXPECT_EQ(p.blocks[0].congruentCount(), c.congruent);
                for (quint32 seed = 0; seed < 20; ++seed) {
                    const auto trials = study::MakeBlockTrials(p, seed, 0, 1);
                    ASSERT_EQ(int(trials.size()), c.trials);
                    EXPECT_EQ(Congruent(trials), c.congruent)
                        << c.trials << " at " << c.proportion << ", seed " << seed;
                }
            }
        }
    }
}

TEST(Trials, WithoutRepeatsNoTrialShowsTheWordOrInkBeforeIt)
{
    for (const int colours : {3, 4}) {
        for (const double proportion : {0.0, 0.5, 1.0}) {
            const Protocol p = OneBlock(200, proportion, false, colours);
            for (quint32 seed = 0; seed < 50; ++seed) {
                const auto trials = study::MakeBlockTrials(p, seed, 0, 1);
                for (std::size_t i = 0; i < trials.size(); ++i) {
                    const common::Question q = trials[i].question;
                    EXPECT_TRUE(q.word >= 0 && q.word < colours && q.ink >= 0 && q.ink < colours);
                    if (i == 0)
                        continue;
                    EXPECT_NE(q.word, trials[i - 1].question.word) << "seed " << seed << " trial " << i;
                    EXPECT_NE(q.ink, trials[i - 1].question.ink) << "seed " << seed << " trial " << i;
                }
            }
        }
    }
}

TEST(Trials, TheDrawFavoursNoColourAndNoArrangement)
{
    // 4000 blocks of 12 trials without repeats: every colour is a word and
    // an ink a quarter of the time (a sixth of a percent of spread expected
    // over 48,000 trials; 1 % allowed).
    const Protocol p = OneBlock(12, 0.5, false, 4);
    std::map<int, int> words;
    std::map<int, int> inks;
    int congruentAfterCongruent = 0;
    int afterCongruent = 0;
    for (quint32 seed = 0; seed < 4000; ++seed) {
        const auto trials = study::MakeBlockTrials(p, seed, 0, 1);
        for (std::size_t i = 0; i < trials.size(); ++i) {
            ++words[trials[i].question.word];
            ++inks[trials[i].question.ink];
            if (i > 0 && trials[i - 1].congruent()) {
                ++afterCongruent;
                congruentAfterCongruent += trials[i].congruent();
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(words[c] / 48000.0, 0.25, 0.01) << "word " << c;
        EXPECT_NEAR(inks[c] / 48000.0, 0.25, 0.01) << "ink " << c;
    }
    // In a shuffled block of 6 congruent and 6 incongruent trials, the trial
    // after a congruent one is congruent 5 times in 11.
    EXPECT_NEAR(double(congruentAfterCongruent) / afterCongruent, 5.0 / 11.0, 0.01);

    // Every arrangement of 2 congruent trials among 4 comes up a sixth of
    // the time.
    const Protocol small = OneBlock(4, 0.5, false, 3);
    std::map<QString, int> arrangements;
    for (quint32 seed = 0; seed < 6000; ++seed) {
        QString pattern;
        for (const Trial &t : study::MakeBlockTrials(small, seed, 0, 1))
            pattern += t.congruent() ? u'C' : u'I';
        ++arrangements[pattern];
    }
    EXPECT_EQ(arrangements.size(), 6u);
    for (const auto &[pattern, count] : arrangements)
        EXPECT_NEAR(count / 6000.0, 1.0 / 6, 0.02) << pattern.toStdString();
}

} // namespace
