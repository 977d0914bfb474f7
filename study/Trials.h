#pragma once

#include "common/GameRules.h"
#include "study/Protocol.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The trials of a study, drawn from its seed. The same protocol and seed give
// the same trials on every machine and with every compiler: the numbers come
// from our own generator (SplitMix64) and our own unbiased draw, never from
// the standard library's distributions, whose results are left to each
// implementation.
//
// Each block is drawn in two steps:
//  1. Which trials are congruent: exactly Block::congruentCount() of them,
//     their places shuffled so that every arrangement is equally likely.
//     The order of conditions, which the sequence measures depend on, is
//     thereby as random as a shuffled deck and owes nothing to step 2.
//  2. The word and ink of each trial, drawn evenly from every pair of the
//     trial's condition that the block allows: with repeatWord or repeatInk
//     off, a trial never shows the word, or the ink, of the trial before it
//     in the block. Such a pair always exists with three or four colours, so
//     nothing is drawn again and the draw cannot loop.
// Under these rules every colour is equally likely as a word and as an ink.
// A block's first trial follows no other: the rules do not reach across the
// break between blocks, and the sequence measures skip it too.
namespace study {

struct Trial {
    int block = 0; // index into Protocol::blocks
    int round = 1; // the practice round; 1 in test blocks
    int trial = 1; // 1-based within the block's round
    common::Question question; // word and ink as colour indices

    bool congruent() const { return question.congruent(); }
    // The answer that is right for this trial.
    Answer correctAnswer() const { return congruent() ? Answer::Agree : Answer::Differ; }
    friend bool operator==(const Trial &, const Trial &) = default;
};

// The trials of one round of one block. A practice block that is not passed
// is run again with the next round's trials; each round is drawn afresh from
// the seed, the block and the round, so that it does not depend on how many
// rounds other blocks took.
std::vector<Trial> MakeBlockTrials(const Protocol &protocol, quint32 seed, int block, int round);

// Every block's trials in order, practice blocks with their first round.
std::vector<Trial> MakeTrials(const Protocol &protocol, quint32 seed);

// The canonical text of a trial list: UTF-8, one tab-separated line per
// trial after a header line, each line ending with a line feed:
//   block  kind  round  trial  word  text  ink  congruent  corrAns
//   1      practice  1  1      red   赤    blue  0          space
// (block 1-based; word and ink as colour names; text the word as shown;
// congruent 1 or 0; corrAns the right key's name). The same protocol and
// seed give the same bytes.
QByteArray TrialListText(const Protocol &protocol, const std::vector<Trial> &trials);

} // namespace study
