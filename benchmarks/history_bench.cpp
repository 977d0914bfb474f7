// Timing figures of the player's history (scores/History): the save of one
// game of 400 answers (median of 20, each a transaction synced to the disk),
// the list of 10,000 stored games, and the one-time measuring of older games
// after an upgrade. A measurement, not a test.
//
// Usage: hvx_history_bench [FOLDER]
// FOLDER is where the scratch database goes (a new temporary folder under
// it); it should lie on the disk the game's score file would, since the
// save time is mostly the sync. Default: the system's temporary folder.

#include "NumberedGames.h"
#include "scores/History.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void Print(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.2f ms   min %8.2f   max %8.2f   (n=%zu)\n", what, Median(ms), ms.front(),
                ms.back(), ms.size());
}

// A new history in folder holding one game of that many answers.
bool SaveFirstGame(const QString &folder, int answers)
{
    scores::History history(folder);
    game::FinishedGame g = madegames::NumberedGame(0, answers);
    if (history.save(g))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(history.errorText()));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/hvx-history-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(base));
        return 1;
    }
    const QStorageInfo storage(dir.path());
    std::printf("history benchmark in %s (%s on %s)\n", qPrintable(dir.path()),
                storage.fileSystemType().constData(), storage.device().constData());

    // The save of one game of 400 answers, into a history that already holds
    // a few games, as the game does after each game.
    {
        scores::History history(dir.filePath(QStringLiteral("save")));
        for (int i = 0; i < 5; ++i) {
            game::FinishedGame g = madegames::NumberedGame(i, 400);
            if (!history.save(g)) {
                std::fprintf(stderr, "%s\n", qPrintable(history.errorText()));
                return 1;
            }
        }
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            game::FinishedGame g = madegames::NumberedGame(100 + i, 400);
            QElapsedTimer t;
            t.start();
            const bool ok = history.save(g);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!ok) {
                std::fprintf(stderr, "%s\n", qPrintable(history.errorText()));
                return 1;
            }
        }
        Print("save(), one game of 400 answers", ms);

        // The first save of a run opens the database too.
        std::vector<double> first;
        for (int i = 0; i < 5; ++i) {
            scores::History fresh(dir.filePath(QStringLiteral("save")));
            game::FinishedGame g = madegames::NumberedGame(200 + i, 400);
            QElapsedTimer t;
            t.start();
            fresh.save(g);
            first.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        Print("first save() of a run (opens the database)", first);
    }

    // games() over 10,000 stored games. The games go in through SQL in one
    // transaction (saving them one by one would take minutes of syncs), each
    // with its summary row only: games() never reads the answers.
    {
        const QString folder = dir.filePath(QStringLiteral("list"));
        if (!SaveFirstGame(folder, 10))
            return 1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(folder + QStringLiteral("/history.sqlite"));
            if (!db.open()) {
                std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
                return 1;
            }
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN"));
            q.prepare(QStringLiteral("INSERT INTO games (started, mode, score, right, wrong, answers, speed,"
                                     " congruent_median_ms, incongruent_median_ms, interference_ms,"
                                     " sequence_effect_ms, post_error_slowing_ms, measured)"
                                     " VALUES (?, ?, ?, 380, 20, 400, '1.33 回/秒', 512.5, 580.0, ?, 25.0, 90.0, 1)"));
            for (int i = 1; i < 10000; ++i) {
                const game::FinishedGame g = madegames::NumberedGame(i, 0);
                q.addBindValue(g.started.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
                               QStringLiteral("+09:00"));
                q.addBindValue(g.mode);
                q.addBindValue(1000.0 + i / 7.0);
                q.addBindValue(i % 5 == 0 ? QVariant() : QVariant(60.0 + i % 40));
                if (!q.exec()) {
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                    return 1;
                }
            }
            q.exec(QStringLiteral("COMMIT"));
            q.finish();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));

        std::vector<double> all, one, cold;
        for (int i = 0; i < 20; ++i) {
            scores::History history(folder);
            QElapsedTimer t;
            t.start();
            const qsizetype n = history.games().size();
            cold.push_back(double(t.nsecsElapsed()) / 1e6);
            if (n != 10000) {
                std::fprintf(stderr, "games() gave %lld games: %s\n", qlonglong(n), qPrintable(history.errorText()));
                return 1;
            }
            t.restart();
            history.games();
            all.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            history.games(4);
            one.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        Print("games(), 10,000 games, first call (opens)", cold);
        Print("games(), 10,000 games", all);
        Print("games(4), 6,666 of 10,000 games", one);
    }

    // The one-time work after an upgrade: 1,000 stored games of 400 answers
    // whose sequence measures are not in the database yet are measured from
    // their answers on the first read of the game list.
    {
        const QString folder = dir.filePath(QStringLiteral("upgrade"));
        if (!SaveFirstGame(folder, 400))
            return 1;
        const QString connection = QStringLiteral("copies");
        std::vector<double> ms;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(folder + QStringLiteral("/history.sqlite"));
            if (!db.open()) {
                std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
                return 1;
            }
            QSqlQuery q(db);
            const char *copies[] = {
                "WITH RECURSIVE k(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM k WHERE i < 1000)"
                " INSERT INTO games (id, started, mode, score, right, wrong, answers, speed)"
                " SELECT k.i, g.started, g.mode, g.score, g.right, g.wrong, g.answers, g.speed FROM k, games g"
                " WHERE g.id = 1",
                "WITH RECURSIVE k(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM k WHERE i < 1000)"
                " INSERT INTO answers SELECT k.i, a.n, a.since_start_ms, a.word, a.ink, a.enter_key, a.right,"
                " a.interval_ms, a.value FROM k, answers a WHERE a.game_id = 1",
            };
            for (const char *sql : copies) {
                if (!q.exec(QString::fromUtf8(sql))) {
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                    return 1;
                }
            }
            for (int i = 0; i < 3; ++i) {
                q.exec(QStringLiteral("UPDATE games SET measured = 0, sequence_effect_ms = NULL,"
                                      " post_error_slowing_ms = NULL"));
                scores::History history(folder);
                QElapsedTimer t;
                t.start();
                const qsizetype n = history.games().size();
                ms.push_back(double(t.nsecsElapsed()) / 1e6);
                if (n != 1000 || !history.games().constLast().postErrorSlowingMs) {
                    std::fprintf(stderr, "games() after the upgrade: %lld games, %s\n", qlonglong(n),
                                 qPrintable(history.errorText()));
                    return 1;
                }
            }
        }
        QSqlDatabase::removeDatabase(connection);
        Print("first games() measuring 1,000 older games", ms);
    }
    return 0;
}
