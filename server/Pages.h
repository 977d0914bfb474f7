#pragma once

#include "common/StroopProfile.h"
#include "server/BoardChoice.h"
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

// The site's header: its name and the links to the ranking and the help.
QString SiteHeader();
// A help page as the site serves it: the site's header above it, its
// content in a column of readable width.
QByteArray HelpPage(const QByteArray &html);
QByteArray Site();
// The short page of an answer that has no page of its own: a request
// refused before it was read (400, 408, 413, 414, 431, 501, 505), an
// unknown address (404), a method the address does not take (405), too
// many registrations (429), the database away (503). Another status gets
// the page of 400.
QByteArray StatusPage(int status);
// The page of a registration refused for coming too often from one client
// (429); nginx answers its own limit on registrations with the same page.
QByteArray TooManyRegistrations();
// nginx's own pages in front of the instances: too many requests for pages
// from one client (429), and no instance answering (502, 503, 504).
QByteArray TooManyRequests();
QByteArray NoInstanceAnswers();

// The stylesheet that every page links.
QByteArray Stylesheet();

} // namespace server::pages
