#pragma once

#include "server/Pages.h"

#include <QByteArray>
#include <QStringView>

#include <optional>

// The service's JSON: ranking.json and entry.json.
namespace server::pages {

// ranking.json, written straight to its bytes in the compact form of
// QJsonDocument: keys in sorted order, no blanks, strings in UTF-8.
// One mode: {"entries":[...],"entry":ID (when highlighted),"mode","page","total"}.
QByteArray SectionJson(const Section &section);
// Both modes: {"modes":[section,...]}.
QByteArray ModesJson(const QList<Section> &sections);
// A JSON string: '"', '\\' and control characters escaped, the rest UTF-8
// (a lone surrogate as \uXXXX).
void AppendJsonString(QByteArray &out, QStringView text);

// entry.json: {"answers":[...],"entry":{...},"profile":{...}}, the same
// compact form as ranking.json; "answers" and "profile" are missing
// without readable answers.
QByteArray EntryJson(const server::Entry &entry, const std::optional<common::StroopProfile> &profile);

} // namespace server::pages
