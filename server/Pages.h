#pragma once

#include "common/StroopProfile.h"
#include "server/Store.h"
#include "server/Submission.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The service's pages: Japanese, UTF-8, valid HTML with no scripts. Every
// text a player sent goes through Escape() wherever it is shown, and a name
// links to its URL only when that URL is http or https. The addresses they
// link come from common/RankingContract.h.
namespace server::pages {

inline constexpr int kPageSize = 50;

QString Escape(const QString &text);
// The URL to link a name to, or an empty text when it must not be linked.
QString SafeLink(const QString &url);
QString ModeName(int kind);
// Whole percentage rounded down, "---%" before any answer, as the game shows it.
QString Accuracy(int success, int failer);

QByteArray Confirm(const Submission &s, const QByteArray &rawQuery);
QByteArray Refused(const Verdict &v);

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

struct Section {
    int kind = 4;
    int total = 0;
    int page = 1; // 1-based
    QList<Store::Ranked> rows;
    qint64 highlight = 0; // entry id shown marked
    BoardChoice board;
    QTimeZone zone = QTimeZone::systemTimeZone(); // the times shown
};
// Both modes' first pages, or one mode's page N with links to its neighbours.
QByteArray Ranking(const QList<Section> &sections, bool singleMode);

// The page a registration leads to.
struct EntryPage {
    Store::Ranked entry;  // rank 0: not on the board shown
    int total = 0;        // entries on the board
    bool created = false; // just registered
    Section around;       // the board's rows around the entry, or just its own
    std::optional<common::StroopProfile> profile; // none: no readable answers came
};
QByteArray Entry(const EntryPage &page);
// Every answer's reaction time over the game as inline SVG: no script, no
// style attribute, only presentation attributes.
QString StroopChart(const common::StroopProfile &profile);
// entry.json: {"answers":[...],"entry":{...},"profile":{...}}, the same
// compact form as ranking.json; "answers" and "profile" are missing
// without readable answers.
QByteArray EntryJson(const server::Entry &entry, const std::optional<common::StroopProfile> &profile);

// The site's header: its name and the links to the ranking and the help.
QString SiteHeader();
// A help page as the site serves it: the site's header above it, its
// content in a column of readable width.
QByteArray HelpPage(const QByteArray &html);
QByteArray Site();
QByteArray Message(int status, const QString &title, const QString &text);
// The page of a registration refused for coming too often from one client
// (429); nginx answers its own limit on registrations with the same page.
QByteArray TooManyRegistrations();
// nginx's own pages in front of the instances: too many requests for pages
// from one client (429), and no instance answering (502, 503, 504).
QByteArray TooManyRequests();
QByteArray NoInstanceAnswers();

// ranking.json, written straight to its bytes in the compact form of
// QJsonDocument: keys in sorted order, no blanks, strings in UTF-8.
// One mode: {"entries":[...],"entry":ID (when highlighted),"mode","page","total"}.
QByteArray SectionJson(const Section &section);
// Both modes: {"modes":[section,...]}.
QByteArray ModesJson(const QList<Section> &sections);
// A JSON string: '"', '\\' and control characters escaped, the rest UTF-8
// (a lone surrogate as \uXXXX).
void AppendJsonString(QByteArray &out, QStringView text);

// The stylesheet that every page links.
QByteArray Stylesheet();

} // namespace server::pages
