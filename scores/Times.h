#pragma once

#include <QDateTime>
#include <QString>

// How the player's history writes a time, in its database and its CSV files.
namespace scores {

// "2026-12-16T21:05:07.123+09:00": the wall-clock time the player saw, with
// milliseconds and always a numeric offset (also for UTC, never "Z"), so
// that the database and the CSV files spell every time the same way.
QString IsoTime(const QDateTime &t);
// The time such a text names; invalid for any other text.
QDateTime ParseIsoTime(const QString &text);

} // namespace scores
