// Fills the player's history (history.sqlite) with made-up finished games,
// for the statistics window's benchmark and its real-X test:
//
//   hvx_history_fill --folder DIR --games N [--answers K] [--seed S]
//
// DIR is the folder of the score file (the program's folder), where the game
// looks for history.sqlite; existing games stay. Each game goes in through
// scores::History::save, as the game stores one at time-up, with K answers
// (default 400) whose reaction times, mistakes and score look like a
// player's: incongruent answers are slower, the player improves over the
// first few hundred games, now and then an answer is slow. The games are
// half an hour apart and end an hour before now, so a game played
// afterwards is the newest. Prints the number of games and the file's size.
#include "scores/History.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

int Fail(const QString &message)
{
    std::fprintf(stderr, "hvx_history_fill: %s\n", qPrintable(message));
    return 1;
}

game::FinishedGame MadeUpGame(QRandomGenerator &rng, const QDateTime &started, int index, int answers)
{
    game::FinishedGame g;
    g.started = started;
    g.mode = rng.bounded(4) == 0 ? 3 : 4;
    // 0 for a beginner, 1 after some 300 games.
    const double practice = std::min(1.0, index / 300.0);
    qint64 at = 0;
    g.answers.reserve(std::size_t(answers));
    for (int n = 0; n < answers; ++n) {
        game::AnswerRecord a;
        a.word = qint32(rng.bounded(g.mode));
        // About two questions in five show the word in its own ink.
        a.ink = rng.bounded(5) < 2 ? a.word : qint32(rng.bounded(g.mode));
        const bool congruent = a.word == a.ink;
        qint64 ms = (congruent ? 560 : 680) - qint64(110 * practice) + rng.bounded(220);
        if (rng.bounded(25) == 0)
            ms += 300 + rng.bounded(900); // a moment's hesitation
        a.intervalMs = ms;
        at += ms;
        a.sinceStartMs = std::min<qint64>(at, 299999);
        a.right = rng.bounded(100) >= 5;
        a.enterKey = congruent == a.right;
        a.value = (a.right ? 1000.0 : -5000.0) / double(ms);
        g.score += a.value;
        ++(a.right ? g.right : g.wrong);
        g.answers.push_back(a);
    }
    g.speedText = QString::number(double(answers) / 299.0, 'f', 2);
    return g;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Folder of history.sqlite."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption games(QStringLiteral("games"), QStringLiteral("Games to add."), QStringLiteral("N"));
    const QCommandLineOption answers(QStringLiteral("answers"), QStringLiteral("Answers of each game."),
                                     QStringLiteral("K"), QStringLiteral("400"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the made-up games."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    parser.addOptions({folder, games, answers, seed});
    parser.process(app);

    bool okGames = false, okAnswers = false, okSeed = false;
    const int n = parser.value(games).toInt(&okGames);
    const int k = parser.value(answers).toInt(&okAnswers);
    const quint32 s = parser.value(seed).toUInt(&okSeed);
    if (!parser.isSet(folder) || !okGames || n < 0 || !okAnswers || k < 0 || !okSeed)
        return Fail(QStringLiteral("usage: hvx_history_fill --folder DIR --games N [--answers K] [--seed S]"));

    scores::History history(parser.value(folder));
    QRandomGenerator rng(s);
    const QDateTime last = QDateTime::currentDateTime().addSecs(-3600);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        game::FinishedGame g = MadeUpGame(rng, last.addSecs(-qint64(n - 1 - i) * 1800), i, k);
        if (!history.save(g))
            return Fail(history.errorText());
    }
    std::printf("%d games of %d answers added in %.1f s; %s is %.1f MiB\n", n, k, timer.elapsed() / 1000.0,
                qPrintable(history.path()), QFileInfo(history.path()).size() / 1048576.0);
    return 0;
}
