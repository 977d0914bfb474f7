// Fills a ranking database with made-up games for scripts/bench.sh:
//
//   hvx_ranking_fill --db TARGET --per-mode N [--seed S]
//
// TARGET is what huevex-ranking takes (an SQLite file or a postgresql://
// address). The Store creates the schema, as the service would; the entries
// then go in through one prepared INSERT in a single transaction, since
// Store::add (a transaction and a rank count per entry) would take minutes
// for a hundred thousand; on PostgreSQL the table is then vacuumed and
// analysed. Every entry is a record the game could have sent:
// its score fits its counts, its speed is the one the game shows for them.
// Names are "F" and a number, so they never collide with names the
// benchmark registers later. The first entry of each mode (ids 1 and 2)
// carries a verified game's answers. Prints the number of entries per mode.
#include "common/Evidence.h"
#include "common/Formats.h"
#include "common/ScoreRecord.h"
#include "server/Store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

int Fail(const QString &message)
{
    std::fprintf(stderr, "hvx_ranking_fill: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite file or postgresql:// address."), QStringLiteral("TARGET"));
    const QCommandLineOption perMode(QStringLiteral("per-mode"), QStringLiteral("Entries to add to each mode."), QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the made-up games."), QStringLiteral("S"), QStringLiteral("1"));
    parser.addOptions({db, perMode, seed});
    parser.process(app);

    bool ok = false;
    const int n = parser.value(perMode).toInt(&ok);
    if (!parser.isSet(db) || !ok || n < 0)
        return Fail(QStringLiteral("usage: hvx_ranking_fill --db TARGET --per-mode N [--seed S]"));

    server::Store store;
    if (!store.open(parser.value(db)))
        return Fail(QStringLiteral("cannot open the database: %1").arg(store.lastError()));
    {
        QSqlDatabase sql = store.database();
        if (!sql.transaction())
            return Fail(sql.lastError().text());
        QSqlQuery insert(sql);
        if (!insert.prepare(QStringLiteral(
                "INSERT INTO entries"
                " (kind, name, url, record, score, speed, success, failer, record_time, registered)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
            return Fail(insert.lastError().text());

        QRandomGenerator random(parser.value(seed).toUInt());
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-365);
        for (int i = 0; i < 2 * n; ++i) {
            const int kind = i % 2 ? 3 : 4;
            // Counts of a plausible game, and a score its answers can give:
            // mostly positive, now and then below zero.
            const int right = 40 + int(random.bounded(360));
            const int wrong = int(random.bounded(25));
            const int score = random.bounded(20) == 0 ? -int(random.bounded(500 * wrong + 1))
                                                      : int(random.bounded(250 * right + 1));
            const QString speed = common::FormatSpeed(double(right + wrong) / 299.0);
            const QTime at = QTime(0, 0).addSecs(int(random.bounded(86400)));
            const QString name = QStringLiteral("F%1").arg(i);
            // One entry in four links a page, as the ranking shows those names as links.
            const QString url = i % 4 == 0 ? QStringLiteral("http://localhost/~f%1/").arg(i) : QStringLiteral("");
            insert.addBindValue(kind);
            insert.addBindValue(name);
            insert.addBindValue(url);
            insert.addBindValue(common::BuildScoreRecord(QString::number(score), speed, QString::number(right),
                                                          QString::number(wrong), at));
            insert.addBindValue(score);
            insert.addBindValue(speed);
            insert.addBindValue(right);
            insert.addBindValue(wrong);
            insert.addBindValue(at.toString(QStringLiteral("HH:mm:ss")));
            insert.addBindValue(start.addSecs(i).toString(Qt::ISODateWithMs));
            if (!insert.exec())
                return Fail(insert.lastError().text());
        }
        insert.finish();
        // The first entry of each mode comes with a whole game's answers
        // (900, about three a second), verified, for the entry page's chart.
        common::GameEvidence game;
        game.startSeconds = start.toSecsSinceEpoch();
        for (int a = 0; a < 900; ++a)
            game.answers.push_back({random.bounded(2) == 1, 220 + qint64(random.bounded(260))});
        QSqlQuery answers(sql);
        if (!answers.prepare(QStringLiteral("UPDATE entries SET answers = ?, verified = 1, interference = 85 WHERE id <= 2")))
            return Fail(answers.lastError().text());
        answers.addBindValue(QString::fromLatin1(common::EncodeEvidence(game)));
        if (!answers.exec())
            return Fail(answers.lastError().text());
        if (!sql.commit())
            return Fail(sql.lastError().text());
        // A PostgreSQL table that grew over months has been vacuumed and
        // analysed by autovacuum; without that, right after a bulk load, the
        // planner knows neither its size nor which pages are all-visible.
        if (store.isPostgres()) {
            QSqlQuery vacuum(sql);
            if (!vacuum.exec(QStringLiteral("VACUUM ANALYZE entries")))
                return Fail(vacuum.lastError().text());
        }
    }
    std::printf("mode 4: %d, mode 3: %d entries\n", store.count(4), store.count(3));
    return 0;
}
