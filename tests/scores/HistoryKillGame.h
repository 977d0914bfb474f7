#pragma once

#include "NumberedGames.h"

// The games the history save helper stores, numbered: the kill test reads
// the number back from the speed text and compares the whole game.
namespace historytest {

inline game::FinishedGame KillTestGame(int i)
{
    return madegames::NumberedGame(i, (i * 37) % 401); // 0 to 400 answers
}

} // namespace historytest
