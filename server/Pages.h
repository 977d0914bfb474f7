#pragma once

#include "server/Store.h"
#include "server/Submission.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
};
// Both modes' first pages, or one mode's page N with links to its neighbours.
QByteArray Ranking(const QList<Section> &sections, bool singleMode);
// The page a registration leads to: the entry's rank and its neighbours.
QByteArray Entry(const Store::Ranked &entry, int total, bool created, const Section &around);
QByteArray Site();
QByteArray Message(int status, const QString &title, const QString &text);
// The page of a registration refused for coming too often from one client
// (429); nginx answers its own limit with the same page.
QByteArray TooManyRegistrations();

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
