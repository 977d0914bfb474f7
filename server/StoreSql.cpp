#include "server/StoreSql.h"

#include <QSqlQuery>
#include <QVariant>

namespace server::store {

// Every statement reads the columns of an entry in this order.
#define HVX_ENTRY_COLUMNS \
    "id, kind, name, url, record, score, speed, success, failer, record_time, registered," \
    " answers, verified, held, held_reason, interference"

QString StatementText(Statement s, bool postgres)
{
    switch (s) {
    case Statement::DataVersion:
        return QStringLiteral("PRAGMA data_version");
    case Statement::Ping:
        return QStringLiteral("SELECT 1");
    case Statement::Insert:
        return QStringLiteral(
            "INSERT INTO entries"
            " (kind, name, url, record, score, speed, success, failer, record_time, registered,"
            " answers, verified, held, held_reason, interference, game_key, timing_key)"
            " VALUES (:kind, :name, :url, :record, :score, :speed, :success, :failer,"
            " :record_time, :registered, :answers, :verified, :held, :held_reason, :interference,"
            " :game_key, :timing_key)"
            " ON CONFLICT DO NOTHING RETURNING id");
    case Statement::FindByKey:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries"
                              " WHERE kind = :kind AND name = :name AND record = :record");
    case Statement::FindByGame:
        // The owner alone: a confirmation page asks this of every game.
        return QStringLiteral("SELECT id, name FROM entries"
                              " WHERE game_key = :game_key OR timing_key = :timing_key ORDER BY id LIMIT 1");
    case Statement::Standing:
        // Walks entries_board from the top of the kind to its first entry
        // that was approved or stood for a day.
        return QStringLiteral("SELECT id, score, registered, approved FROM entries"
                              " WHERE kind = :kind AND held = 0 AND (approved IS NOT NULL OR registered <= :stood)"
                              " ORDER BY score DESC, id LIMIT 1");
    case Statement::PlayerBest:
        // The first row of the name in entries_name_best.
        return QStringLiteral("SELECT id, score, registered, approved FROM entries"
                              " WHERE kind = :kind AND name = :name AND held = 0"
                              " ORDER BY score DESC, id LIMIT 1");
    case Statement::Count:
        return QStringLiteral("SELECT COUNT(*) FROM entries WHERE kind = :kind AND held = 0");
    case Statement::Find:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries WHERE id = :id");
    case Statement::Page:
        // The page walks the ranking index. The rank of its first row comes
        // from one count of the higher scores, in the same statement so that
        // both see the same entries; the others are worked out in C++. (A
        // WITH ... MATERIALIZED page would cost SQLite a temporary table.)
        return QStringLiteral(
            "SELECT " HVX_ENTRY_COLUMNS ","
            " (SELECT COUNT(*) FROM entries h WHERE h.kind = :kind1 AND h.held = 0 AND h.score >"
            "   (SELECT f.score FROM entries f WHERE f.kind = :kind2 AND f.held = 0"
            "    ORDER BY f.score DESC, f.id ASC LIMIT 1 OFFSET :offset1))"
            " FROM entries WHERE kind = :kind3 AND held = 0"
            " ORDER BY score DESC, id ASC LIMIT :limit OFFSET :offset2");
    case Statement::ListAll:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries"
                              " ORDER BY id LIMIT :limit OFFSET :offset");
    case Statement::ListKind:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries WHERE kind = :kind"
                              " ORDER BY id LIMIT :limit OFFSET :offset");
    case Statement::ListHeld:
        return QStringLiteral("SELECT " HVX_ENTRY_COLUMNS " FROM entries WHERE held = 1"
                              " ORDER BY id LIMIT :limit OFFSET :offset");
    case Statement::Remove:
        return QStringLiteral("DELETE FROM entries WHERE id = :id");
    case Statement::Approve:
        return QStringLiteral("UPDATE entries SET held = 0, approved = :at WHERE id = :id AND held = 1");
    case Statement::ListUnkeyed:
        return QStringLiteral("SELECT id, kind, answers FROM entries"
                              " WHERE game_key IS NULL AND verified = 1 AND answers <> '' AND id > :after"
                              " ORDER BY id LIMIT :limit");
    case Statement::GiveGameKey:
        return QStringLiteral("UPDATE entries SET game_key = :key WHERE id = :id AND game_key IS NULL"
                              " AND NOT EXISTS (SELECT 1 FROM entries o WHERE o.game_key = :other)");
    case Statement::GiveTimingKey:
        return QStringLiteral("UPDATE entries SET timing_key = :key WHERE id = :id AND timing_key IS NULL"
                              " AND NOT EXISTS (SELECT 1 FROM entries o WHERE o.timing_key = :other)");
    case Statement::RecordLock:
        // A transaction-level advisory lock under a number the
        // registrations keep for themselves.
        return postgres ? QStringLiteral("SELECT pg_advisory_xact_lock(6846072)") : QString();
    case Statement::Notify:
        return postgres ? QStringLiteral("SELECT pg_notify('hvx_entries', '')") : QString();
    }
    return QString();
}

Entry ReadEntry(const QSqlQuery &q)
{
    Entry e;
    e.Id = q.value(0).toLongLong();
    e.Kind = q.value(1).toInt();
    e.Name = q.value(2).toString();
    e.Url = q.value(3).toString();
    e.Record = q.value(4).toString();
    e.Score = q.value(5).toInt();
    e.Speed = q.value(6).toString();
    e.Success = q.value(7).toInt();
    e.Failer = q.value(8).toInt();
    e.RecordTime = q.value(9).toString();
    e.Registered = QDateTime::fromString(q.value(10).toString(), Qt::ISODateWithMs).toUTC();
    e.Answers = q.value(11).toString();
    e.Verified = q.value(12).toInt() != 0;
    e.Held = q.value(13).toInt() != 0;
    e.HeldReason = q.value(14).toString();
    if (!q.value(15).isNull())
        e.Interference = q.value(15).toDouble();
    return e;
}

namespace {

// The entries `alias` that the board draws from: of the kind, not held,
// registered in [from, to).
QString InPool(const char *alias, int n)
{
    return QStringLiteral("%1.kind = :kind%2 AND %1.held = 0"
                          " AND %1.registered >= :from%2 AND %1.registered < :to%2")
        .arg(QLatin1String(alias))
        .arg(n);
}

} // namespace

BoardSql BoardText(BoardStatement s, bool bestPerPlayer, bool postgres)
{
    // Entry e is its name's best in the pool: no entry of the same name
    // ranks before it (a higher score, or the same one registered earlier).
    // The probe's lower bound on the score lets both databases seek it in
    // entries_name_best.
    const QString best = bestPerPlayer
        ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM entries b WHERE b.name = e.name AND %1"
                         " AND b.score >= e.score AND (b.score > e.score OR b.id < e.id))")
              .arg(InPool("b", 2))
        : QString();
    const int pools = bestPerPlayer ? 2 : 1;
    const QString from = QStringLiteral(" FROM entries e WHERE ") + InPool("e", 1);
    const QString columns = QStringLiteral("SELECT " HVX_ENTRY_COLUMNS);
    switch (s) {
    case BoardStatement::Count:
        // A name is on the board once, with its best. SQLite groups the
        // names in the order of entries_name_best as it reads them;
        // PostgreSQL counts them fastest through a hash of its own.
        if (!bestPerPlayer)
            return {QStringLiteral("SELECT COUNT(*)") + from};
        return {postgres ? QStringLiteral("SELECT COUNT(DISTINCT e.name)") + from
                         : QStringLiteral("SELECT COUNT(*) FROM (SELECT e.name") + from
                               + QStringLiteral(" GROUP BY e.name) g")};
    case BoardStatement::Page:
        return {columns + from + best + QStringLiteral(" ORDER BY e.score DESC, e.id ASC LIMIT :limit OFFSET :offset"),
                pools};
    case BoardStatement::Ties:
        // The rows with this score that rank before the given one.
        return {QStringLiteral("SELECT COUNT(*)") + from + QStringLiteral(" AND e.score = :score AND e.id < :id")
                    + best,
                pools};
    case BoardStatement::OnBoard:
        return {QStringLiteral("SELECT COUNT(*)") + from + QStringLiteral(" AND e.id = :id") + best, pools};
    case BoardStatement::Above:
        // Nearest first; the caller turns the list round.
        return {columns + from
                    + QStringLiteral(" AND e.score >= :score1 AND (e.score > :score2 OR e.id < :id)") + best
                    + QStringLiteral(" ORDER BY e.score ASC, e.id DESC LIMIT :limit"),
                pools};
    case BoardStatement::Below:
        return {columns + from
                    + QStringLiteral(" AND e.score <= :score1 AND (e.score < :score2 OR e.id > :id)") + best
                    + QStringLiteral(" ORDER BY e.score DESC, e.id ASC LIMIT :limit"),
                pools};
    case BoardStatement::Position:
        // The rows ranked before the given entry, and those of them with a
        // higher score. On a board of names' bests these are the names with
        // some entry in the pool ranked before (or scoring above) it.
        return {(bestPerPlayer ? QStringLiteral("SELECT COUNT(DISTINCT e.name),"
                                                " COUNT(DISTINCT CASE WHEN e.score > :score1 THEN e.name END)")
                               : QStringLiteral("SELECT COUNT(*),"
                                                " COALESCE(SUM(CASE WHEN e.score > :score1 THEN 1 ELSE 0 END), 0)"))
                    + from + QStringLiteral(" AND e.score >= :score2 AND (e.score > :score3 OR e.id < :id)"),
                1};
    }
    return {};
}

} // namespace server::store
