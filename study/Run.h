#pragma once

#include "study/Protocol.h"
#include "study/Trials.h"

#include <QtGlobal>

#include <vector>

// The order a session goes through, without widgets: the instructions, then
// each block in turn (a page that opens it, its trials), a practice block
// run again with fresh trials until a round reaches the pass mark or the
// most rounds are done, a break between test blocks, and the end. The study
// window shows each step and hands back every answer.
//
//   study::Run run(protocol, seed);
//   while (run.step() != study::Run::Step::End) {
//       if (run.step() == study::Run::Step::Trial)
//           run.answered(isRight);   // after the participant's key or the deadline
//       else
//           run.next();              // after the participant has read the page
//   }
namespace study {

class Run {
public:
    enum class Step {
        Instructions, // the study's instructions
        BlockStart,   // the page that opens a block (or a practice round)
        Trial,        // one trial of the block
        RoundEnd,     // after a practice round: passed, again, or on anyway
        Break,        // between two blocks, with the progress so far
        End,          // every block is done
    };

    // How a practice round ended.
    enum class Round {
        Passed,    // its right answers reached the pass mark
        Again,     // they did not: the block runs again with new trials
        GoingOn,   // they did not, but that was the last round allowed
    };

    Run(const Protocol &protocol, quint32 seed);

    Step step() const { return m_step; }
    // The block being run (its index into Protocol::blocks) and its round.
    int blockIndex() const { return m_block; }
    const Block &block() const;
    int round() const { return m_round; }
    // The trial shown at Step::Trial, and its place in the round (0-based).
    const Trial &trial() const;
    int trialIndex() const { return m_trial; }
    int trialsInRound() const { return static_cast<int>(m_trials.size()); }

    // At Step::RoundEnd: how the round ended, and its right answers.
    Round roundOutcome() const { return m_outcome; }
    int rightInRound() const { return m_right; }

    // Test trials answered so far (a deadline that passed counts), and the
    // test trials of the whole study: the progress shown at breaks.
    int testTrialsDone() const { return m_testDone; }
    int testTrials() const { return m_testTotal; }

    // Leaves a page (every step but Trial and End).
    void next();
    // Ends the trial shown: right or not (a passed deadline is not right).
    void answered(bool right);

private:
    void startBlock(int block, int round);
    void afterBlock();

    const Protocol &m_protocol;
    quint32 m_seed;
    Step m_step = Step::Instructions;
    int m_block = 0;
    int m_round = 1;
    std::vector<Trial> m_trials;
    int m_trial = 0;
    int m_right = 0;
    Round m_outcome = Round::Passed;
    int m_testDone = 0;
    int m_testTotal = 0;
};

} // namespace study
