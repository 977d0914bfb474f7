/*
 * Turns the query items "period" and "view" into a board, and a board back into its query items
 * and its Japanese title. BoardQuery leaves defaults out, and BoardOf fills them in again.
 */
#include "server/BoardChoice.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace server::pages {

BoardChoice BoardOf(const QString &period, const QString &view)
{
    BoardChoice b;
    if (period == u"month")
        b.period = Period::Month;
    else if (period == u"today")
        b.period = Period::Today;
    // Just the exact text "every" turns this off; an empty or misspelt view still shows each
    // name's best.
    b.bestPerPlayer = view != u"every";
    return b;
}

QString BoardQuery(const BoardChoice &board)
{
    QStringList items;
    if (board.period == Period::Month)
        items << QStringLiteral("period=month");
    else if (board.period == Period::Today)
        items << QStringLiteral("period=today");
    if (!board.bestPerPlayer)
        items << QStringLiteral("view=every");
    return items.join(u"&amp;"_s);
}

QString BoardName(const BoardChoice &board)
{
    const QString period = board.period == Period::Month   ? QStringLiteral("今月")
                           : board.period == Period::Today ? QStringLiteral("今日")
                                                           : QStringLiteral("全期間");
    return period + (board.bestPerPlayer ? QStringLiteral("・名前ごとのベスト") : QStringLiteral("・すべての記録"));
}

} // namespace server::pages
