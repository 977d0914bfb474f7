#pragma once

// Games made by programs that know the game's rules and the ranking's
// checks: each answers the seed's questions as it plans, so the replay
// always agrees with its record. Among them are the six forged games that
// stood on the public board before the ranking judged a person's envelope.
#include "sim/People.h"

#include <functional>
#include <vector>

namespace sim {

struct Forgery {
    const char *name;
    int mode;
    // Makes the plan for a game that starts at the given second (some plans
    // depend on the questions).
    std::function<Plan(qint64 startSeconds, Rng &rng)> plan;
};

std::vector<Forgery> Forgeries();

// A plan whose answers are right or wrong as wanted on the seed's
// questions, with a reaction time for each from a function of the question.
Plan PlanByQuestion(qint64 startSeconds, int mode,
                    const std::function<madegames::Planned(const common::Question &, Rng &)> &answer, Rng &rng,
                    qint64 untilMs = 300'000 - 1);

} // namespace sim
