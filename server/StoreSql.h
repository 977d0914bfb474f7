#pragma once

#include "server/Store.h"

#include <QString>

class QSqlQuery;

// The SQL of the ranking's store: the statements it keeps prepared, those
// of the boards, and how a row reads as an entry.
namespace server::store {

// The statements kept prepared for the life of a connection.
enum class Statement {
    DataVersion,
    Ping,
    Insert,
    FindByKey,
    FindByGame,
    Standing,
    PlayerBest,
    Count,
    Find,
    Page,
    ListAll,
    ListKind,
    ListHeld,
    Remove,
    Approve,
    RecordLock,
    ListUnkeyed,
    GiveGameKey,
    GiveTimingKey,
    Notify,
};

QString StatementText(Statement s, bool postgres);

// A row whose first columns are an entry's, in the order every statement
// reads them.
Entry ReadEntry(const QSqlQuery &q);
inline constexpr int EntryColumnCount = 16;

// The lowest and highest registration texts, for a board without a bound.
inline const QString kEarliest = QStringLiteral("0000");
inline const QString kLatest = QStringLiteral("9999");

// The statements of a board (the board of every entry of all time counts
// and pages with the shorter Statement::Count and Page). Each walks
// the covering indexes in ranking order (entries_board; for a name's best,
// entries_name_best probes whether another entry of the name ranks before),
// so a page costs its offset in index steps and nothing is sorted. Every
// statement has the pool's placeholders (:kindN, :fromN, :toN) once per
// use of the pool, numbered from 1.
enum class BoardStatement { Count, Page, Ties, OnBoard, Above, Below, Position };

struct BoardSql {
    QString text;
    int pools = 1;
};

BoardSql BoardText(BoardStatement s, bool bestPerPlayer, bool postgres);

} // namespace server::store
