#include "scores/HistoryPrivate.h"

#include "scores/Times.h"
#include "sql/Values.h"

#include <algorithm>
#include <numeric>

namespace scores {

namespace {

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

// The columns every read of a game row takes, in this order.
#define HVX_GAME_COLUMNS \
    "id, started, mode, score, right, wrong, speed, interference_ms, sequence_effect_ms, post_error_slowing_ms"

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

QSqlQuery *History::Private::statement(Statement s)
{
    QSqlError e;
    QSqlQuery *q = connection.prepared(StatementText(s), &e);
    if (!q)
        fail(e);
    return q;
}

bool History::Private::saveGame(game::FinishedGame &game)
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

game::GameSummary History::Private::readSummary(const QSqlQuery &q)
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

std::optional<QList<game::GameSummary>> History::Private::readGames(std::optional<int> mode)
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
std::optional<game::FinishedGame> History::Private::readGame(qint64 id)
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
    static_cast<game::GameFacts &>(g) = s;

    if (!readAnswers(id, g.answers))
        return std::nullopt;
    return g;
}

// The answers of one game, in order, appended to out.
bool History::Private::readAnswers(qint64 id, std::vector<game::AnswerRecord> &out)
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
void History::Private::measureOlderGames()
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

} // namespace scores
