/*
 * Reads one kind's entries as ranked boards: how many there are, a page of them, or one entry with
 * its neighbours. Queries return rows in rank order plus a few counts, and WithRanks() turns these
 * into ranks, so no rank is stored. Where several statements must agree, they run inside one read
 * transaction, which each path out must end by commit or rollback. The plain overloads use a
 * single statement instead and open no transaction.
 */
#include "server/StorePrivate.h"

#include <algorithm>

namespace server {

namespace {

// Ranks for consecutive rows of one kind's order: `before` entries come
// ahead of rows[0], `higher` of them with a higher score than rows[0].
// Equal scores share a rank; a new score's rank is its position + 1.
QList<Store::Ranked> WithRanks(const QList<Entry> &rows, qint64 before, qint64 higher)
{
    // With before = 10, higher = 9 and scores 90, 80, 80, 70 the ranks are 10, 12, 12, 14: one
    // entry ahead of the first row ties with it at 90.
    QList<Store::Ranked> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        int rank;
        // The first row has no predecessor here to compare with, as its ties may lie on an earlier
        // page, so its rank comes from `higher`.
        if (i == 0)
            rank = int(higher + 1);
        else if (rows[i].Score == rows[i - 1].Score)
            rank = out.back().rank;
        else
            rank = int(before + i + 1);
        out.append({rows[i], rank});
    }
    return out;
}

} // namespace

int Store::count(int kind)
{
    if (!d->ready())
        return -1;
    QSqlQuery *q = d->statement(Statement::Count);
    if (!q)
        return -1;
    q->bindValue(QStringLiteral(":kind"), kind);
    const auto n = d->numbers<1>(*q);
    // A count is 0 or more, so -1 marks a failure.
    return n ? int((*n)[0]) : -1;
}

QList<Store::Ranked> Store::page(int kind, int offset, int limit)
{
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    QSqlQuery *q = d->statement(Statement::Page);
    if (!q)
        return {};
    // The kind and the offset occur several times in the text, each time under a name of its own,
    // and all of them need binding.
    q->bindValue(QStringLiteral(":kind1"), kind);
    q->bindValue(QStringLiteral(":kind2"), kind);
    q->bindValue(QStringLiteral(":offset1"), offset);
    q->bindValue(QStringLiteral(":kind3"), kind);
    q->bindValue(QStringLiteral(":limit"), limit);
    q->bindValue(QStringLiteral(":offset2"), offset);
    // The count of higher scores comes as an extra column, the same in each row, so the first one
    // is enough.
    QList<qint64> higher;
    const auto rows = d->entries(*q, &higher);
    // A page past the end has no first row to take a count from; it looks like a failure to the
    // caller.
    if (!rows || rows->isEmpty())
        return {};
    return WithRanks(*rows, offset, higher.first());
}

int Store::count(int kind, const Board &board)
{
    if (board.everyEntryOfAllTime())
        return count(kind);
    if (!d->ready())
        return -1;
    QSqlQuery *q = d->boardStatement(BoardStatement::Count, kind, board);
    if (!q)
        return -1;
    const auto n = d->numbers<1>(*q);
    return n ? int((*n)[0]) : -1;
}

QList<Store::Ranked> Store::page(int kind, const Board &board, int offset, int limit)
{
    if (board.everyEntryOfAllTime())
        return page(kind, offset, limit);
    offset = std::max(offset, 0);
    if (!d->ready() || limit <= 0)
        return {};
    // The rows and the rank of the first from the same entries.
    if (!d->begin(sql::Transaction::Read))
        return {};
    // Stays nullopt when the statement fails, which keeps a failure apart from an empty page.
    std::optional<QList<Entry>> rows;
    if (QSqlQuery *q = d->boardStatement(BoardStatement::Page, kind, board)) {
        q->bindValue(QStringLiteral(":limit"), limit);
        q->bindValue(QStringLiteral(":offset"), offset);
        rows = d->entries(*q);
    }
    std::optional<std::array<qint64, 1>> ties;
    if (rows && !rows->isEmpty()) {
        if (QSqlQuery *q = d->boardStatement(BoardStatement::Ties, kind, board)) {
            // At offset 20, with two entries of the first row's score ahead of it, 20 - 2 = 18
            // entries score higher and its rank is 19.
            q->bindValue(QStringLiteral(":score"), rows->first().Score);
            q->bindValue(QStringLiteral(":id"), rows->first().Id);
            ties = d->numbers<1>(*q);
        }
    }
    // The commit is tried only after the reads succeeded; a failed read or a failed commit ends in
    // the rollback.
    if (!rows || (!rows->isEmpty() && !ties) || !d->commit()) {
        d->rollback();
        return {};
    }
    if (rows->isEmpty())
        return {};
    // `offset` rows come first, all but the ties with a higher score.
    return WithRanks(*rows, offset, offset - (*ties)[0]);
}

std::optional<Store::EntryView> Store::entryView(qint64 id, const Board &board, int before, int after)
{
    before = std::max(before, 0);
    after = std::max(after, 0);
    if (!d->ready())
        return std::nullopt;
    // The neighbours and the total in the same read as the entry.
    const auto self = d->beginReadOf(id);
    // beginReadOf() has already ended the transaction here, so there is nothing to roll back.
    if (!self)
        return std::nullopt;
    auto failed = [this]() -> std::optional<EntryView> {
        d->rollback();
        return std::nullopt;
    };
    const int kind = self->Kind;
    QSqlQuery *count = d->boardStatement(BoardStatement::Count, kind, board);
    const auto total = count ? d->numbers<1>(*count) : std::nullopt;
    // Each step runs only if the one before it succeeded, so the check of `shown` covers all of
    // them.
    QSqlQuery *onBoard = total ? d->boardStatement(BoardStatement::OnBoard, kind, board) : nullptr;
    if (onBoard)
        onBoard->bindValue(QStringLiteral(":id"), id);
    const auto shown = onBoard ? d->numbers<1>(*onBoard) : std::nullopt;
    if (!shown)
        return failed();

    EntryView view;
    view.entry.entry = *self;
    view.total = int((*total)[0]);
    // The entry may be held, registered outside the period, or beaten by another of the same name
    // on a board of bests. The view still carries the entry and the board's total.
    if ((*shown)[0] == 0) {
        // Off this board: no rank and no neighbours.
        if (!d->commit()) {
            d->rollback();
            return std::nullopt;
        }
        return view;
    }

    // The nearest `limit` rows on one side of self, nearest first.
    const auto neighbours = [&](BoardStatement s, int limit) -> std::optional<QList<Entry>> {
        // An empty list means no neighbours were asked for; nullopt is kept for errors.
        if (limit == 0)
            return QList<Entry>();
        QSqlQuery *q = d->boardStatement(s, kind, board);
        if (!q)
            return std::nullopt;
        q->bindValue(QStringLiteral(":score1"), self->Score);
        q->bindValue(QStringLiteral(":score2"), self->Score);
        q->bindValue(QStringLiteral(":id"), self->Id);
        q->bindValue(QStringLiteral(":limit"), limit);
        return d->entries(*q);
    };
    const auto up = neighbours(BoardStatement::Above, before);
    // A failure above leaves `down` empty too, so one check serves both sides.
    const auto down = up ? neighbours(BoardStatement::Below, after) : std::nullopt;
    if (!down)
        return failed();
    // The rows above come nearest first and are reversed into rank order.
    QList<Entry> rows(up->crbegin(), up->crend());
    rows.append(*self);
    rows.append(*down);

    // Only the top row's position is queried; WithRanks() derives the others from it.
    const Entry &first = rows.first();
    QSqlQuery *position = d->boardStatement(BoardStatement::Position, kind, board);
    if (position) {
        position->bindValue(QStringLiteral(":score1"), first.Score);
        position->bindValue(QStringLiteral(":score2"), first.Score);
        position->bindValue(QStringLiteral(":score3"), first.Score);
        position->bindValue(QStringLiteral(":id"), first.Id);
    }
    const auto counts = position ? d->numbers<2>(*position) : std::nullopt;
    if (!counts)
        return failed();
    if (!d->commit()) {
        d->rollback();
        return std::nullopt;
    }
    view.around = WithRanks(rows, (*counts)[0], (*counts)[1]);
    // With three rows above, the entry is at index 3, where its rank has been worked out.
    view.entry = view.around.at(up->size());
    return view;
}

} // namespace server
