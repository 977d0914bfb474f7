#pragma once

#include <QChar>
#include <QString>

// The general number format used for the full score in the results dialog.
namespace common {

// Up to 15 significant digits, trailing zeros dropped, "-" when negative.
// Fixed notation for zero and for magnitudes of at least 0.0001 with at most
// 15 digits before the separator (no separator when nothing follows it);
// otherwise scientific: "d", separator and further digits if any, "E", "-"
// for a negative exponent and the exponent without leading zeros
// ("5E-5", "1E15", "1.23456789012346E17"). Negative zero prints "0";
// NaN and infinities print "NAN", "INF" and "-INF".
QString FormatGeneral(double value, QChar decimalSeparator);

// The same with the system locale's decimal separator.
QString FormatGeneral(double value);

} // namespace common
