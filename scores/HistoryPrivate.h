#pragma once

#include "scores/History.h"
#include "sql/Connection.h"
#include "sql/Migrator.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>
#include <vector>

// The history's database as the parts of History share it: the connection,
// its opening and repair (HistoryOpen.cpp), and the saving, reading and
// measuring of games (HistoryGames.cpp).
namespace scores {

inline constexpr int DefaultBusyTimeoutMs = 2000;

// The statements kept prepared.
enum class Statement { InsertGame, InsertAnswer, SetMeasures };

struct History::Private {
    QString folder;
    QString file;
    sql::Migrator migrator;
    sql::SqliteSettings settings{DefaultBusyTimeoutMs, sql::Synchronous::Full};
    sql::Connection connection{QStringLiteral("hvx-history")};

    bool opened = false;
    // Whether the file could not be written when it was opened: SQLite then
    // opens it for reading only, and such a connection is not kept for a save.
    bool readOnly = false;

    QString error;   // for the player: what, where, why
    QString reason;  // why the last step failed (the driver's text as a rule)

    explicit Private(QList<Migration> migrations) : migrator(std::move(migrations)) {}

    bool fail(const QString &why)
    {
        reason = why;
        return false;
    }
    bool fail(const QSqlError &e);

    // Prepares a read, binds its values in order and runs it; on failure
    // the reason is kept.
    bool select(QSqlQuery &q, const QString &sql, const QVariantList &values);

    // Runs a statement that is not kept prepared.
    bool exec(const QString &text);

    bool begin(sql::Transaction kind);

    // Runs a statement that returns one value, and gives it.
    std::optional<QVariant> value(const QString &text);

    QSqlQuery *statement(Statement s);

    bool refuseNewer(int found);

    // The reason of a look at the version or a migration that did not go well.
    bool failMigration(const sql::Migrator::Outcome &outcome);

    // SQLite gives the log and index files it makes beside the database the
    // database file's permissions. Made while the database was read-only,
    // they stay read-only after it is writable again, and every save would
    // fail: they get the database's permissions back. Nothing is deleted
    // (the log may hold saved games).
    void healSideFiles();

    // Opens the connection and brings the database up to date; reason on failure.
    bool open();

    // Drops the connection: prepared statements first, then the driver. A
    // call after a failure opens afresh, so a fault that has gone away (a
    // file made writable again, a lock released) is no longer seen.
    void close();

    void setError(const QString &what);

    // The common end of a failed call: the message, and the connection closed.
    void failed(const QString &what);

    void readFailed() { failed(QStringLiteral("成績の履歴を読み込めませんでした。")); }

    // For reads: opens the database if there is one. A missing database is
    // an empty history; reading does not create it.
    enum class ReadOpen { Open, Missing, Failed };
    ReadOpen openForReading();

    bool saveGame(game::FinishedGame &game);

    static game::GameSummary readSummary(const QSqlQuery &q);

    std::optional<QList<game::GameSummary>> readGames(std::optional<int> mode);

    // One game with its answers; nullopt with an empty reason when unknown.
    std::optional<game::FinishedGame> readGame(qint64 id);

    // The answers of one game, in order, appended to out.
    bool readAnswers(qint64 id, std::vector<game::AnswerRecord> &out);

    // Games stored before their sequence measures were kept get them from
    // their answers, read in one pass and written in one transaction. Done
    // once after an upgrade, on the first read of the list (not in a save,
    // which the results dialog waits for). Nothing is done for a file that
    // cannot be written; a failure leaves them for the next time.
    void measureOlderGames();

    // Runs read inside one read transaction, so that a game and its answers
    // come from the same state of the database.
    template <typename Read>
    auto inReadTransaction(Read read) -> decltype(read())
    {
        if (!begin(sql::Transaction::Read))
            return std::nullopt;
        auto result = read();
        const QString keep = reason;
        if (!exec(QStringLiteral("COMMIT"))) {
            connection.rollback();
            return std::nullopt;
        }
        reason = keep;
        return result;
    }
};

} // namespace scores
