/*
 * Moves a session's state machine one step at a time: next() leaves a page, answered() leaves a
 * trial, and each does nothing in the other's steps. Both end a block through afterBlock(), which
 * picks the end, a break or the next block. startBlock() resets the round's counters, while
 * m_testDone runs on across blocks.
 */
#include "study/Run.h"

namespace study {

// The protocol is held by reference, so it has to outlive the run.
Run::Run(const Protocol &protocol, quint32 seed) : m_protocol(protocol), m_seed(seed)
{
    for (const Block &b : protocol.blocks) {
        if (b.kind == BlockKind::Test)
            m_testTotal += b.trials;
    }
    if (protocol.blocks.empty())
        m_step = Step::End;
}

const Block &Run::block() const
{
    return m_protocol.blocks.at(static_cast<std::size_t>(m_block));
}

const Trial &Run::trial() const
{
    return m_trials.at(static_cast<std::size_t>(m_trial));
}

void Run::startBlock(int block, int round)
{
    m_block = block;
    m_round = round;
    m_trials = MakeBlockTrials(m_protocol, m_seed, block, round);
    m_trial = 0;
    m_right = 0;
    m_step = Step::BlockStart;
}

void Run::next()
{
    switch (m_step) {
    case Step::Instructions:
        startBlock(0, 1);
        break;
    case Step::BlockStart:
        // A block without trials is passed over, with no Trial or RoundEnd step.
        if (m_trials.empty())
            afterBlock();
        else
            m_step = Step::Trial;
        break;
    case Step::RoundEnd:
        if (m_outcome == Round::Again)
            startBlock(m_block, m_round + 1);
        else
            afterBlock();
        break;
    case Step::Break:
        startBlock(m_block + 1, 1);
        break;
    case Step::Trial:
    case Step::End:
        break;
    }
}

void Run::answered(bool right)
{
    if (m_step != Step::Trial)
        return;
    if (right)
        ++m_right;
    if (block().kind == BlockKind::Test)
        ++m_testDone;
    // After the last answer m_trial equals the round's size, so trial() would throw until
    // startBlock() sets it back to 0.
    if (++m_trial < trialsInRound())
        return;
    if (block().kind == BlockKind::Practice) {
        if (block().passes(m_right))
            m_outcome = Round::Passed;
        else if (m_round < block().maxRounds)
            m_outcome = Round::Again;
        else
            m_outcome = Round::GoingOn;
        m_step = Step::RoundEnd;
        return;
    }
    afterBlock();
}

void Run::afterBlock()
{
    const bool last = m_block + 1 >= static_cast<int>(m_protocol.blocks.size());
    if (last)
        m_step = Step::End;
    else if (block().kind == BlockKind::Test)
        m_step = Step::Break;
    else
        startBlock(m_block + 1, 1);
}

} // namespace study
