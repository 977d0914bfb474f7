#pragma once

// Simulated people playing whole games by the game's own rules: every
// reaction time drawn from the shape people's choice reaction times have
// (an ex-Gaussian: a normal part plus an exponential tail), with its own
// parameters for agreeing (一致) and differing (不一致) questions, so that
// the differing ones are slower as in colour-word studies; errors more
// likely on fast answers (the speed-accuracy trade-off); now and then a key
// pressed before the question was read, two keys pressed together, and a
// pause. Seeded: one seed always gives the same game.
//
// Where the figures come from: the reaction times, spreads, interference and
// error rates of people in a manual colour-word task (Hedge, Powell & Sumner,
// Behavior Research Methods 50 (2018), 107 people in two sessions of 720
// trials each, their published trial data), fitted per person and session
// with an ex-Gaussian; the kinds below span that range and go beyond it on
// the fast side, for players trained by many games.
#include "MadeGames.h"

#include <QString>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace sim {

using Rng = std::mt19937_64;
using Plan = std::vector<madegames::Planned>;

enum class Kind {
    Typical,     // a person's first games: medians about 550-700 ms
    FastTrained, // faster than anyone in the study, by practice: medians about 370-470 ms
    Slow,        // medians about 750-1000 ms
    ErrorProne,  // a typical pace, one answer in eight to six wrong
    Pauses,      // a typical player interrupted again and again for seconds
};
std::span<const Kind> Kinds();
const char *NameOf(Kind kind);

// One player for one game. Index 0 is for agreeing questions, 1 for
// differing ones.
struct Person {
    double mu[2];     // ms, the normal part's mean
    double sigma[2];  // ms, its spread
    double tau[2];    // ms, the mean of the exponential tail
    double errors[2]; // the share of wrong answers
    // The share of answers pressed before the question could be read,
    // 50-150 ms after the previous one (a second finger, already moving)...
    double anticipations = 0;
    // ...and of answers pressed together with the previous one (5-50 ms),
    // both keys at once.
    double chords = 0;
    double pauses = 0;        // answers after a pause
    double pauseMinMs = 0;
    double pauseMaxMs = 0;
    double postErrorMs = 0;   // slower after a wrong answer
};
Person DrawPerson(Kind kind, Rng &rng);

// A whole game: answers until the five minutes are over.
Plan Play(const Person &person, qint64 startSeconds, int mode, Rng &rng);

// One ex-Gaussian reaction time in ms.
double ExGaussian(double mu, double sigma, double tau, Rng &rng);
// True with probability p.
bool Chance(Rng &rng, double p);

// A game of the kind, made and replayed: the evidence, replay and record
// field the game would send. Games of a negative score are played again
// (the game does not let one be registered).
madegames::MadeGame PlayGame(Kind kind, int mode, qint64 startSeconds, Rng &rng);

} // namespace sim
