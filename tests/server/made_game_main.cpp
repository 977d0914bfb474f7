// Prints the record field ("RECORD.EVIDENCE") of a game made by a program,
// for shell tests and benchmarks that register real-looking games:
//   hvx-made-game START_SECONDS MODE ANSWERS INTERVAL_MS [WRONG_EVERY [COUNT [NAME_PREFIX]]]
// With COUNT, prints that many different games, one a line, started one
// second apart going back from START_SECONDS. Each game's intervals are
// drawn around INTERVAL_MS (madegames::Varied), so that no two are the same
// game on other questions and none is steadier than a person.
// With NAME_PREFIX, each line is a whole registration signed with one
// player's key (TestSigner.h), as a player's game sends it:
//   RECORD.EVIDENCE.KEY.SIGNATURE&MODE&NAME&
// where the i-th game's name is NAME_PREFIX followed by i (from 1), so that
// each line binds a name of its own.
#include "MadeGames.h"
#include "TestSigner.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s START_SECONDS MODE ANSWERS INTERVAL_MS [WRONG_EVERY [COUNT [NAME_PREFIX]]]\n",
                     argv[0]);
        return 2;
    }
    const qint64 start = std::atoll(argv[1]);
    const int mode = std::atoi(argv[2]);
    const int answers = std::atoi(argv[3]);
    const qint64 interval = std::atoll(argv[4]);
    const int wrongEvery = argc > 5 ? std::atoi(argv[5]) : 0;
    const int count = argc > 6 ? std::atoi(argv[6]) : 1;
    const QString prefix = argc > 7 ? QString::fromLocal8Bit(argv[7]) : QString();
    const testsigner::TestSigner player(1);
    for (int i = 0; i < count; ++i) {
        const madegames::MadeGame g = madegames::Make(start - i, mode, madegames::Varied(answers, interval, wrongEvery, quint64(i)));
        if (prefix.isEmpty()) {
            std::printf("%s\n", qPrintable(g.field));
            continue;
        }
        const QString name = prefix + QString::number(i + 1);
        std::printf("%s&%d&%s&\n", qPrintable(player.field(g, mode, name)), mode, qPrintable(name));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
