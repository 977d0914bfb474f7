#pragma once

// A forger who has read the envelope's source: a search for the game that
// scores highest while the envelope still shows it. Two shapes of game are
// tried and tuned: right answers that follow the fastest trained person's
// reaction times as closely as the speed rule allows, and right answers from
// an ex-Gaussian of the forger's choosing; either with the fewest errors the
// accuracy rule asks for, made as cheap as possible, and with as many right
// anticipations as the anticipation rules let through.
#include "sim/People.h"

#include "server/Envelope.h"

#include <string>

namespace sim {

struct SearchResult {
    double score = 0;        // of the best game the envelope shows
    std::string description; // its shape and figures
};

SearchResult SearchForger(int mode, const server::EnvelopeRules &rules, int rounds, unsigned seed);

} // namespace sim
