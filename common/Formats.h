#pragma once

#include <QString>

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
// A difference in whole milliseconds with its sign, rounded half away from
// zero: "+85", "-12", "0"; "—" for none, or for a figure that is not finite
// or too large to be a time.
QString FormatSignedMs(const std::optional<double> &ms);

} // namespace common
