// Prints the record field ("RECORD.EVIDENCE") of a game made by a program,
// for shell tests that register real-looking games:
//   hvx-made-game START_SECONDS MODE ANSWERS INTERVAL_MS [WRONG_EVERY]
#include "MadeGames.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s START_SECONDS MODE ANSWERS INTERVAL_MS [WRONG_EVERY]\n", argv[0]);
        return 2;
    }
    const qint64 start = std::atoll(argv[1]);
    const int mode = std::atoi(argv[2]);
    const int answers = std::atoi(argv[3]);
    const qint64 interval = std::atoll(argv[4]);
    const int wrongEvery = argc > 5 ? std::atoi(argv[5]) : 0;
    const madegames::MadeGame g = madegames::Make(start, mode, madegames::Steady(answers, interval, wrongEvery));
    std::printf("%s\n", qPrintable(g.field));
    return 0;
}
