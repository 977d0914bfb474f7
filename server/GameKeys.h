#pragma once

#include "common/Evidence.h"
#include "common/GameReplay.h"

#include <QByteArray>

// What makes two registered games one: the ranking stores a game once, for
// the name that registered it first.
//
// The game key is the game itself: the second its questions were drawn from
// and every key with its interval. The timing key is what the game is worth,
// whatever its questions: the right and wrong answers with their intervals,
// in any order. The score depends on nothing else, so a game rebuilt from a
// published one on other questions, or with its answers shuffled, has the
// timing key of the game it was taken from.
namespace server {

struct GameKeys {
    QByteArray game;   // hex SHA-256
    QByteArray timing; // hex SHA-256; empty for a game too short to tell apart
};

// Games with fewer answers than this have no timing key: a handful of
// answers can coincide between two people.
inline constexpr int kTimingKeyMinAnswers = 20;

GameKeys KeysOf(const common::GameEvidence &evidence, const common::ReplayResult &replay);

} // namespace server
