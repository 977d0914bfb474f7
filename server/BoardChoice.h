#pragma once

#include <QString>

namespace server::pages {

// Which board a page shows: the entries of all time, of this month or of
// today (in the service's time zone), each name's best or every entry.
enum class Period { AllTime, Month, Today };
struct BoardChoice {
    Period period = Period::AllTime;
    bool bestPerPlayer = true;
    friend bool operator==(const BoardChoice &, const BoardChoice &) = default;
};
// From the query items "period" (all, month, today) and "view" (best,
// every); anything else keeps the default.
BoardChoice BoardOf(const QString &period, const QString &view);
// The query items that select the board, "" for the default, else
// "period=month&amp;view=every" and the like (escaped for HTML).
QString BoardQuery(const BoardChoice &board);
QString BoardName(const BoardChoice &board);

} // namespace server::pages
