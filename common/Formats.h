#pragma once

#include <QString>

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

} // namespace common
