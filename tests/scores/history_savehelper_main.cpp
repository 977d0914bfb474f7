// Saves numbered games (HistoryKillGame.h) to the history in FOLDER over and
// over until it is killed. The history tests kill it at varied moments to
// check that an interrupted save never leaves half a game in the database.
//
// Usage: history_savehelper FOLDER FIRST
// Prints one line after the first save has completed.

#include "HistoryKillGame.h"
#include "scores/History.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    // The SQL driver is a plugin, found through the application's paths.
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER FIRST\n", argv[0]);
        return 2;
    }
    scores::History history(QString::fromLocal8Bit(argv[1]));
    const int first = std::atoi(argv[2]);
    for (int i = first; i < first + 10000000; ++i) {
        game::FinishedGame game = historytest::KillTestGame(i);
        if (!history.save(game)) {
            std::fprintf(stderr, "save failed: %s\n", history.errorText().toLocal8Bit().constData());
            return 1;
        }
        if (i == first) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
    return 0;
}
