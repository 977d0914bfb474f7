#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Texts of the main window's figures. The results dialog and the score
// record read these texts back, so their shapes are fixed.
namespace common {

// Score, no decimals, at least three characters padded with blanks ("  0").
QString FormatScore(double score);
// Speeds with two decimals ("1.27").
QString FormatSpeed(double speed);
// Accuracy as a whole percentage rounded down, "---%" before any answer.
QString FormatPercent(int successCount, int failerCount);
// Remaining game time ("残り: 299秒").
QString FormatLimitTime(int secondsLeft);

// A time in whole milliseconds, half away from zero; none for a missing
// figure and for one that is not finite or too large to be a time.
std::optional<qint64> WholeMs(const std::optional<double> &ms);
// "412 ms": a time in whole milliseconds; "—" where WholeMs has none.
QString FormatMs(const std::optional<double> &ms);
// A difference in whole milliseconds with its sign: "+85", "-12", "0" (never
// "-0"); "—" where WholeMs has none.
QString SignedMsText(const std::optional<double> &ms);

} // namespace common
