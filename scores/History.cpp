#include "scores/History.h"

#include "common/CsvWriter.h"
#include "sql/Connection.h"
#include "sql/Migrator.h"
#include "sql/Values.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace scores {

namespace {

const QString FileName = QStringLiteral("history.sqlite");
constexpr int DefaultBusyTimeoutMs = 2000;

// Seconds ahead of UTC as "+09:00" / "-03:30" / "+00:00".
QString OffsetText(int seconds)
{
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(sign)
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// "2026-12-16T21:05:07.123+09:00": the wall-clock time the player saw, with
// milliseconds and always a numeric offset (also for UTC, never "Z"), so
// that the database and the CSV files spell every time the same way.
QString IsoTime(const QDateTime &t)
{
    if (!t.isValid())
        return QString();
    const int offset = t.offsetFromUtc();
    const QDateTime wall = t.toOffsetFromUtc(offset);
    return wall.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + OffsetText(offset);
}

QDateTime ParseIsoTime(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QVariant Optional(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

std::optional<double> OptionalDouble(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

QString Reason(const QSqlError &e)
{
    return sql::Reason(e, QStringLiteral("不明なデータベースのエラー"));
}

// The columns every read of a game row takes, in this order.
#define HVX_GAME_COLUMNS \
    "id, started, mode, score, right, wrong, speed, interference_ms, sequence_effect_ms, post_error_slowing_ms"

enum class Statement { InsertGame, InsertAnswer, SetMeasures };

QString StatementText(Statement s)
{
    switch (s) {
    case Statement::InsertGame:
        return QStringLiteral(
            "INSERT INTO games (started, mode, score, right, wrong, answers, speed,"
            " congruent_median_ms, incongruent_median_ms, interference_ms,"
            " sequence_effect_ms, post_error_slowing_ms, measured)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
    case Statement::InsertAnswer:
        return QStringLiteral(
            "INSERT INTO answers (game_id, n, since_start_ms, word, ink, enter_key, right,"
            " interval_ms, value) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    case Statement::SetMeasures:
        return QStringLiteral(
            "UPDATE games SET interference_ms = ?, sequence_effect_ms = ?, post_error_slowing_ms = ?, measured = 1"
            " WHERE id = ?");
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------

const QList<History::Migration> &History::Migrations()
{
    // Append version 2 and later here; a released step never changes.
    static const QList<Migration> steps = {
        {1,
         {// The summary figures of a game are kept beside it, computed when it
          // is saved, so that the list and the charts never read the answers.
          QStringLiteral("CREATE TABLE games ("
                         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " started TEXT NOT NULL," // ISO 8601 with ms and offset
                         " mode INTEGER NOT NULL,"
                         " score REAL NOT NULL,"
                         " right INTEGER NOT NULL,"
                         " wrong INTEGER NOT NULL,"
                         " answers INTEGER NOT NULL," // rows in answers for this game
                         " speed TEXT NOT NULL,"
                         " congruent_median_ms REAL,"
                         " incongruent_median_ms REAL,"
                         " interference_ms REAL)"),
          QStringLiteral("CREATE TABLE answers ("
                         " game_id INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,"
                         " n INTEGER NOT NULL," // 1 for a game's first answer
                         " since_start_ms INTEGER,"
                         " word INTEGER,"
                         " ink INTEGER,"
                         " enter_key INTEGER,"
                         " right INTEGER,"
                         " interval_ms INTEGER,"
                         " value REAL,"
                         " PRIMARY KEY (game_id, n)) WITHOUT ROWID"),
          QStringLiteral("CREATE INDEX games_mode_started ON games (mode, started)")}},
        {2,
         {// How one answer shapes the next (common::SequenceFigures and
          // PostErrorFigures). measured is 1 once a game's figures are in;
          // games stored before are measured from their answers when the
          // list is next read from a writable history.
          QStringLiteral("ALTER TABLE games ADD COLUMN sequence_effect_ms REAL"),
          QStringLiteral("ALTER TABLE games ADD COLUMN post_error_slowing_ms REAL"),
          QStringLiteral("ALTER TABLE games ADD COLUMN measured INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("CREATE INDEX games_unmeasured ON games (id) WHERE measured = 0")}},
        {3,
         {// The interference now needs 5 right answers in each condition, as
          // the sequence measures do: the games whose interference was kept
          // from fewer are measured again from their answers.
          QStringLiteral("UPDATE games SET measured = 0 WHERE interference_ms IS NOT NULL AND id IN ("
                         " SELECT game_id FROM answers GROUP BY game_id"
                         " HAVING SUM(right = 1 AND word = ink) < 5 OR SUM(right = 1 AND word <> ink) < 5)")}},
    };
    Q_ASSERT(!steps.isEmpty() && steps.last().version == SchemaVersion);
    return steps;
}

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
    bool fail(const QSqlError &e) { return fail(Reason(e)); }

    // Prepares a read, binds its values in order and runs it; on failure
    // the reason is kept.
    bool select(QSqlQuery &q, const QString &sql, const QVariantList &values)
    {
        if (!q.prepare(sql))
            return fail(q.lastError());
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec() || fail(q.lastError());
    }

    // Runs a statement that is not kept prepared.
    bool exec(const QString &text)
    {
        QSqlError e;
        return connection.exec(text, &e) || fail(e);
    }

    bool begin(sql::Transaction kind)
    {
        QSqlError e;
        return connection.begin(kind, &e) || fail(e);
    }

    // Runs a statement that returns one value, and gives it.
    std::optional<QVariant> value(const QString &text)
    {
        QSqlQuery q(connection.database());
        q.setForwardOnly(true);
        if (!q.exec(text)) {
            fail(q.lastError());
            return std::nullopt;
        }
        if (!q.next()) {
            fail(q.lastError().isValid() ? Reason(q.lastError())
                                         : QStringLiteral("データベースから値が返りませんでした"));
            return std::nullopt;
        }
        return q.value(0);
    }

    QSqlQuery *statement(Statement s)
    {
        QSqlError e;
        QSqlQuery *q = connection.prepared(StatementText(s), &e);
        if (!q)
            fail(e);
        return q;
    }

    bool refuseNewer(int found)
    {
        return fail(QStringLiteral("このデータベースは新しい版のプログラムで作られたものです"
                                   "（データベースの版 %1、このプログラムが扱えるのは版 %2 まで）。"
                                   "新しい版のプログラムで開いてください。")
                        .arg(found)
                        .arg(migrator.target()));
    }

    // The reason of a look at the version or a migration that did not go well.
    bool failMigration(const sql::Migrator::Outcome &outcome)
    {
        if (outcome.status == sql::Migrator::Outcome::Status::Newer)
            return refuseNewer(outcome.found);
        return fail(outcome.error);
    }

    // SQLite gives the log and index files it makes beside the database the
    // database file's permissions. Made while the database was read-only,
    // they stay read-only after it is writable again, and every save would
    // fail: they get the database's permissions back. Nothing is deleted
    // (the log may hold saved games).
    void healSideFiles()
    {
        const QFileInfo database(file);
        if (!database.exists() || !database.isWritable())
            return;
        for (const char *suffix : {"-wal", "-shm"}) {
            const QFileInfo side(file + QLatin1String(suffix));
            if (side.exists() && !side.isWritable())
                QFile::setPermissions(side.filePath(), side.permissions() | database.permissions());
        }
    }

    // Opens the connection and brings the database up to date; reason on failure.
    bool open()
    {
        if (opened)
            return true;
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("フォルダを作成できません"));
        healSideFiles();
        QSqlDatabase db = connection.addSqlite(file, settings);
        if (!db.isValid())
            return fail(QStringLiteral("SQLite のドライバ（QSQLITE）が見つかりません"));
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        QSqlError e;
        if (!connection.open(&e))
            return fail(e);
        if (!exec(QStringLiteral("PRAGMA foreign_keys = ON")))
            return false;

        // The version first, before anything is written: a database of a
        // later program is left exactly as it is. This is also the first
        // read of the file, where a file that is no database shows.
        const sql::Migrator::Outcome found = migrator.inspect(connection);
        if (found.status == sql::Migrator::Outcome::Status::Failed
            || found.status == sql::Migrator::Outcome::Status::Newer)
            return failMigration(found);

        // Write-ahead log: a save appends to the log and a reader never
        // blocks it. FULL syncs the log at every commit, so a game the player
        // has just seen stays saved through a power cut too.
        QString mode;
        if (!connection.useWal(&e, &mode))
            return e.isValid() ? fail(e) : fail(QStringLiteral("データベースを WAL モードにできません（%1）").arg(mode));
        if (found.status != sql::Migrator::Outcome::Status::Current) {
            const sql::Migrator::Outcome migrated = migrator.migrate(connection);
            if (!migrated.ok())
                return failMigration(migrated);
        }
        readOnly = !QFileInfo(file).isWritable();
        opened = true;
        return true;
    }

    // Drops the connection: prepared statements first, then the driver. A
    // call after a failure opens afresh, so a fault that has gone away (a
    // file made writable again, a lock released) is no longer seen.
    void close()
    {
        connection.close();
        opened = false;
    }

    void setError(const QString &what)
    {
        error = QStringLiteral("%1\n場所: %2\n理由: %3").arg(what, QDir::toNativeSeparators(file), reason);
    }

    // The common end of a failed call: the message, and the connection closed.
    void failed(const QString &what)
    {
        setError(what);
        close();
    }

    void readFailed() { failed(QStringLiteral("成績の履歴を読み込めませんでした。")); }

    // For reads: opens the database if there is one. A missing database is
    // an empty history; reading does not create it.
    enum class ReadOpen { Open, Missing, Failed };
    ReadOpen openForReading()
    {
        if (opened)
            return ReadOpen::Open;
        if (!QFileInfo::exists(file))
            return ReadOpen::Missing;
        if (open())
            return ReadOpen::Open;
        readFailed();
        return ReadOpen::Failed;
    }

    bool saveGame(game::FinishedGame &game)
    {
        const common::StroopFigures figures = game::FiguresOf(game.answers);

        QSqlQuery *insertGame = statement(Statement::InsertGame);
        QSqlQuery *insertAnswer = statement(Statement::InsertAnswer);
        if (!insertGame || !insertAnswer)
            return false;

        if (!begin(sql::Transaction::Write))
            return false;
        auto abort = [&](const QSqlError &e) {
            fail(e);
            connection.rollback();
            return false;
        };

        insertGame->bindValue(0, sql::Text(IsoTime(game.started)));
        insertGame->bindValue(1, game.mode);
        insertGame->bindValue(2, game.score);
        insertGame->bindValue(3, game.right);
        insertGame->bindValue(4, game.wrong);
        insertGame->bindValue(5, qint64(game.answers.size()));
        insertGame->bindValue(6, sql::Text(game.speedText));
        insertGame->bindValue(7, Optional(figures.congruent.medianMs));
        insertGame->bindValue(8, Optional(figures.incongruent.medianMs));
        insertGame->bindValue(9, Optional(figures.interference.medianMs));
        insertGame->bindValue(10, Optional(figures.sequence.effect.medianMs));
        insertGame->bindValue(11, Optional(figures.postError.afterErrorMinusAfterCorrect.medianMs));
        if (!insertGame->exec())
            return abort(insertGame->lastError());
        const qint64 id = insertGame->lastInsertId().toLongLong();
        insertGame->finish();

        // One prepared statement for every answer; only the values change.
        qint64 n = 0;
        for (const game::AnswerRecord &a : game.answers) {
            insertAnswer->bindValue(0, id);
            insertAnswer->bindValue(1, ++n);
            insertAnswer->bindValue(2, a.sinceStartMs);
            insertAnswer->bindValue(3, a.word);
            insertAnswer->bindValue(4, a.ink);
            insertAnswer->bindValue(5, a.enterKey ? 1 : 0);
            insertAnswer->bindValue(6, a.right ? 1 : 0);
            insertAnswer->bindValue(7, a.intervalMs);
            insertAnswer->bindValue(8, a.value);
            if (!insertAnswer->exec())
                return abort(insertAnswer->lastError());
        }
        insertAnswer->finish();

        if (!exec(QStringLiteral("COMMIT"))) {
            connection.rollback();
            return false;
        }
        game.id = id;
        return true;
    }

    static game::GameSummary readSummary(const QSqlQuery &q)
    {
        game::GameSummary g;
        g.id = q.value(0).toLongLong();
        g.started = ParseIsoTime(q.value(1).toString());
        g.mode = q.value(2).toInt();
        g.score = q.value(3).toDouble();
        g.right = q.value(4).toInt();
        g.wrong = q.value(5).toInt();
        g.speedText = q.value(6).toString();
        g.interferenceMs = OptionalDouble(q.value(7));
        g.sequenceEffectMs = OptionalDouble(q.value(8));
        g.postErrorSlowingMs = OptionalDouble(q.value(9));
        return g;
    }

    std::optional<QList<game::GameSummary>> readGames(std::optional<int> mode)
    {
        QSqlQuery q(connection.database());
        q.setForwardOnly(true);
        const QString where = mode ? QStringLiteral(" WHERE mode = ?") : QString();
        const QVariantList values = mode ? QVariantList{*mode} : QVariantList{};
        // The count first (in the same read), so that the list grows once.
        if (!select(q, QStringLiteral("SELECT COUNT(*) FROM games") + where, values))
            return std::nullopt;
        if (!q.next()) {
            fail(q.lastError());
            return std::nullopt;
        }
        const qsizetype count = q.value(0).toLongLong();
        q.finish();

        if (!select(q, QStringLiteral("SELECT " HVX_GAME_COLUMNS " FROM games") + where + QStringLiteral(" ORDER BY id"),
                    values))
            return std::nullopt;
        QList<game::GameSummary> out;
        out.reserve(count);
        std::vector<qint64> moments;
        moments.reserve(size_t(count));
        while (q.next()) {
            out.append(readSummary(q));
            moments.push_back(out.constLast().started.toMSecsSinceEpoch());
        }
        if (q.lastError().isValid()) {
            fail(q.lastError());
            return std::nullopt;
        }
        // Oldest first by the moment each game started. The text of the
        // times does not sort by moment when the offset changed between games
        // (summer time, travel), so they are compared as moments; games that
        // started at the same moment stay in the order they were saved. As a
        // rule the games were saved in the order they started: nothing to do.
        if (!std::is_sorted(moments.begin(), moments.end())) {
            std::vector<qsizetype> order(out.size());
            std::iota(order.begin(), order.end(), qsizetype(0));
            std::stable_sort(order.begin(), order.end(),
                             [&](qsizetype a, qsizetype b) { return moments[size_t(a)] < moments[size_t(b)]; });
            QList<game::GameSummary> sorted;
            sorted.reserve(out.size());
            for (qsizetype i : order)
                sorted.append(std::move(out[i]));
            out = std::move(sorted);
        }
        return out;
    }

    // One game with its answers; nullopt with an empty reason when unknown.
    std::optional<game::FinishedGame> readGame(qint64 id)
    {
        reason.clear();
        QSqlQuery q(connection.database());
        q.setForwardOnly(true);
        if (!select(q, QStringLiteral("SELECT " HVX_GAME_COLUMNS " FROM games WHERE id = ?"), {id}))
            return std::nullopt;
        if (!q.next()) {
            if (q.lastError().isValid())
                fail(q.lastError());
            return std::nullopt;
        }
        const game::GameSummary s = readSummary(q);
        q.finish();

        game::FinishedGame g;
        g.id = s.id;
        g.started = s.started;
        g.mode = s.mode;
        g.score = s.score;
        g.right = s.right;
        g.wrong = s.wrong;
        g.speedText = s.speedText;

        if (!readAnswers(id, g.answers))
            return std::nullopt;
        return g;
    }

    // The answers of one game, in order, appended to out.
    bool readAnswers(qint64 id, std::vector<game::AnswerRecord> &out)
    {
        QSqlQuery q(connection.database());
        q.setForwardOnly(true);
        if (!select(q,
                    QStringLiteral("SELECT since_start_ms, word, ink, enter_key, right, interval_ms, value"
                                   " FROM answers WHERE game_id = ? ORDER BY n"),
                    {id}))
            return false;
        while (q.next()) {
            game::AnswerRecord a;
            a.sinceStartMs = q.value(0).toLongLong();
            a.word = q.value(1).toInt();
            a.ink = q.value(2).toInt();
            a.enterKey = q.value(3).toInt() != 0;
            a.right = q.value(4).toInt() != 0;
            a.intervalMs = q.value(5).toLongLong();
            a.value = q.value(6).toDouble();
            out.push_back(a);
        }
        return !q.lastError().isValid() || fail(q.lastError());
    }

    // Games stored before their sequence measures were kept get them from
    // their answers, read in one pass and written in one transaction. Done
    // once after an upgrade, on the first read of the list (not in a save,
    // which the results dialog waits for). Nothing is done for a file that
    // cannot be written; a failure leaves them for the next time.
    void measureOlderGames()
    {
        if (readOnly)
            return;
        const QString keep = reason; // a failed measuring is no failure to read
        const auto waiting = value(QStringLiteral("SELECT EXISTS (SELECT 1 FROM games WHERE measured = 0)"));
        if (!waiting || waiting->toInt() == 0) {
            reason = keep;
            return;
        }
        QSqlQuery *update = statement(Statement::SetMeasures);
        if (!update || !begin(sql::Transaction::Write)) {
            reason = keep;
            return;
        }
        bool ok = true;
        {
            QSqlQuery q(connection.database());
            q.setForwardOnly(true);
            ok = select(q,
                        QStringLiteral("SELECT game_id, word, ink, right, interval_ms FROM answers"
                                       " WHERE game_id IN (SELECT id FROM games WHERE measured = 0)"
                                       " ORDER BY game_id, n"),
                        {});
            std::vector<game::AnswerRecord> answers;
            qint64 current = -1;
            auto store = [&]() {
                if (current < 0)
                    return true;
                const common::StroopFigures figures = game::FiguresOf(answers);
                update->bindValue(0, Optional(figures.interference.medianMs));
                update->bindValue(1, Optional(figures.sequence.effect.medianMs));
                update->bindValue(2, Optional(figures.postError.afterErrorMinusAfterCorrect.medianMs));
                update->bindValue(3, current);
                return update->exec() || fail(update->lastError());
            };
            while (ok && q.next()) {
                const qint64 id = q.value(0).toLongLong();
                if (id != current) {
                    ok = store();
                    answers.clear();
                    current = id;
                }
                game::AnswerRecord a;
                a.word = q.value(1).toInt();
                a.ink = q.value(2).toInt();
                a.right = q.value(3).toInt() != 0;
                a.intervalMs = q.value(4).toLongLong();
                answers.push_back(a);
            }
            ok = ok && !q.lastError().isValid() && store();
        }
        // Games without answers have nothing to measure.
        ok = ok && exec(QStringLiteral("UPDATE games SET measured = 1 WHERE measured = 0"));
        update->finish();
        if (!ok || !exec(QStringLiteral("COMMIT")))
            connection.rollback();
        reason = keep;
    }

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

History::History(QString folder)
    : History(std::move(folder), Migrations())
{
}

History::History(QString folder, QList<Migration> migrations)
    : d(std::make_unique<Private>(std::move(migrations)))
{
    d->folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    d->file = QDir(d->folder).filePath(FileName);
}

History::~History()
{
    d->close();
}

QString History::path() const
{
    return d->file;
}

void History::setBusyTimeoutMs(int ms)
{
    d->settings.busyTimeoutMs = std::max(0, ms);
    d->connection.setBusyTimeoutMs(d->settings.busyTimeoutMs);
}

bool History::open()
{
    return d->open();
}

bool History::save(game::FinishedGame &game)
{
    d->error.clear();
    // A connection a read opened while the file was read-only stays so
    // even when the file is writable again: open afresh.
    if (d->opened && d->readOnly)
        d->close();
    if (!open() || !d->saveGame(game)) {
        d->failed(QStringLiteral("成績の履歴を保存できませんでした。"));
        return false;
    }
    return true;
}

QList<game::GameSummary> History::games(std::optional<int> mode)
{
    d->error.clear();
    if (d->openForReading() != Private::ReadOpen::Open)
        return {};
    d->measureOlderGames();
    const auto games = d->inReadTransaction([&] { return d->readGames(mode); });
    if (!games) {
        d->readFailed();
        return {};
    }
    return *games;
}

std::optional<game::FinishedGame> History::load(qint64 id)
{
    d->error.clear();
    if (d->openForReading() != Private::ReadOpen::Open)
        return std::nullopt;
    d->reason.clear();
    auto game = d->inReadTransaction([&] { return d->readGame(id); });
    if (!game && !d->reason.isEmpty())
        d->readFailed();
    return game;
}

std::optional<game::FinishedGame> History::latest()
{
    d->error.clear();
    if (d->openForReading() != Private::ReadOpen::Open)
        return std::nullopt;
    d->reason.clear();
    // The game saved last: the highest id, in the same read as its answers.
    auto game = d->inReadTransaction([&]() -> std::optional<game::FinishedGame> {
        const auto id = d->value(QStringLiteral("SELECT MAX(id) FROM games"));
        if (!id || id->isNull())
            return std::nullopt;
        return d->readGame(id->toLongLong());
    });
    if (!game && !d->reason.isEmpty())
        d->readFailed();
    return game;
}

QString History::errorText() const
{
    return d->error;
}

// ---------------------------------------------------------------------------
// CSV

namespace {

const char *const ColourNames[] = {"赤", "青", "黄", "緑"};

// A field's bytes, held on the stack: numbers and colour names.
struct Bytes {
    char data[32];
    int size = 0;
    operator QByteArrayView() const { return QByteArrayView(data, size); }
};

Bytes Colour(qint32 index)
{
    Bytes b;
    if (index >= 0 && index < 4) {
        b.size = int(std::strlen(ColourNames[index]));
        std::memcpy(b.data, ColourNames[index], std::size_t(b.size));
        return b;
    }
    b.size = int(std::to_chars(b.data, b.data + sizeof b.data, index).ptr - b.data);
    return b;
}

Bytes Whole(qint64 v)
{
    Bytes b;
    b.size = int(std::to_chars(b.data, b.data + sizeof b.data, v).ptr - b.data);
    return b;
}

// The shortest decimal text that reads back to the same double; empty for
// a value that is not finite (spreadsheets know no "nan").
Bytes Number(double v)
{
    Bytes b;
    if (std::isfinite(v))
        b.size = int(std::to_chars(b.data, b.data + sizeof b.data, v).ptr - b.data);
    return b;
}

Bytes Number(const std::optional<double> &v)
{
    return v ? Number(*v) : Bytes();
}

} // namespace

void WriteAnswersCsvHeader(common::CsvWriter &csv)
{
    csv.row({"game_id", "started", "mode", "answer", "since_start_ms", "word", "ink", "congruent", "key", "right",
             "interval_ms", "value"});
}

void WriteAnswersCsvRows(common::CsvWriter &csv, const game::FinishedGame &g)
{
    const Bytes id = Whole(g.id);
    const QByteArray started = IsoTime(g.started).toUtf8();
    const Bytes mode = Whole(g.mode);
    qint64 n = 0;
    for (const game::AnswerRecord &a : g.answers) {
        csv.row({id, started, mode, Whole(++n), Whole(a.sinceStartMs), Colour(a.word), Colour(a.ink),
                 a.congruent() ? "1" : "0", a.enterKey ? "Enter" : "Space", a.right ? "1" : "0",
                 Whole(a.intervalMs), Number(a.value)});
    }
}

void WriteGamesCsvHeader(common::CsvWriter &csv)
{
    csv.row({"game_id", "started", "mode", "score", "right", "wrong", "answers", "speed", "interference_ms",
             "sequence_effect_ms", "post_error_slowing_ms"});
}

void WriteGamesCsvRow(common::CsvWriter &csv, const game::GameSummary &g)
{
    csv.row({Whole(g.id), IsoTime(g.started).toUtf8(), Whole(g.mode), Number(g.score), Whole(g.right),
             Whole(g.wrong), Whole(qint64(g.right) + g.wrong), g.speedText.toUtf8(), Number(g.interferenceMs),
             Number(g.sequenceEffectMs), Number(g.postErrorSlowingMs)});
}

namespace {

// A CSV file built in memory by writeRows.
template <typename WriteRows>
QByteArray CsvBytes(WriteRows writeRows)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    common::CsvWriter csv(buffer);
    writeRows(csv);
    csv.flush();
    return out;
}

} // namespace

QByteArray AnswersCsv(const QList<game::FinishedGame> &games)
{
    return CsvBytes([&](common::CsvWriter &csv) {
        WriteAnswersCsvHeader(csv);
        for (const game::FinishedGame &g : games)
            WriteAnswersCsvRows(csv, g);
    });
}

QByteArray GamesCsv(const QList<game::GameSummary> &games)
{
    return CsvBytes([&](common::CsvWriter &csv) {
        WriteGamesCsvHeader(csv);
        for (const game::GameSummary &g : games)
            WriteGamesCsvRow(csv, g);
    });
}

} // namespace scores
