/*
 * Checks how FormatGeneral turns a double into text: at most 15 significant digits, no trailing
 * zeros, and either fixed notation or an E form. Each table row becomes one parameterised case
 * comparing the whole string, while a separate test omits the separator and expects the system
 * locale's.
 */
#include "common/GeneralFloat.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

struct GeneralCase {
    double value;
    QChar separator;
    const char *expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of GeneralCase;
// otherwise a failing row prints as raw bytes. The stream shows six digits by default, so
// 9.999999999999999 appears as 10.
void PrintTo(const GeneralCase &c, std::ostream *os)
{
    *os << "value " << c.value << " -> " << c.expected;
}

class FormatGeneralTest : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(FormatGeneralTest, WritesTheGeneralFormat)
{
    const GeneralCase &c = GetParam();
    EXPECT_EQ(common::FormatGeneral(c.value, c.separator).toStdString(), c.expected);
}

constexpr double Inf = std::numeric_limits<double>::infinity();

// Notation is chosen after rounding. The double just below 1e15 is 999999999999999.875, which
// rounds to 16 digits' worth and becomes 1E15, while 999999999999999 fits in 15 digits and stays
// fixed. Likewise the double just below 0.0001 rounds up to it and avoids the E form.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatGeneralTest,
    ::testing::Values(
        // Fixed notation.
        GeneralCase{72.25, u'.', "72.25"}, GeneralCase{0.0, u'.', "0"},
        GeneralCase{-0.0, u'.', "0"}, GeneralCase{-0.5, u'.', "-0.5"},
        GeneralCase{1.0, u'.', "1"}, GeneralCase{-12.0, u'.', "-12"},
        GeneralCase{1.0 / 3.0, u'.', "0.333333333333333"},
        GeneralCase{-2.0 / 3.0, u'.', "-0.666666666666667"},
        GeneralCase{0.1, u'.', "0.1"}, GeneralCase{0.0001, u'.', "0.0001"},
        GeneralCase{0.00012345, u'.', "0.00012345"},
        GeneralCase{-0.0001, u'.', "-0.0001"},
        GeneralCase{1000000.0, u'.', "1000000"},
        GeneralCase{999999999999999.0, u'.', "999999999999999"},
        GeneralCase{123456789.125, u'.', "123456789.125"},
        // Rounding to 15 digits can carry into a new leading digit.
        GeneralCase{9.999999999999999, u'.', "10"},
        GeneralCase{std::nextafter(1.0, 0.0), u'.', "1"},
        GeneralCase{-std::nextafter(1.0, 0.0), u'.', "-1"},
        GeneralCase{std::nextafter(0.0001, 0.0), u'.', "0.0001"},
        GeneralCase{std::nextafter(1e15, 0.0), u'.', "1E15"},
        // Scientific notation.
        GeneralCase{0.00005, u'.', "5E-5"}, GeneralCase{-0.00005, u'.', "-5E-5"},
        GeneralCase{0.000012345, u'.', "1.2345E-5"},
        GeneralCase{1e15, u'.', "1E15"}, GeneralCase{-1e20, u'.', "-1E20"},
        GeneralCase{123456789012345678.0, u'.', "1.23456789012346E17"},
        GeneralCase{1e100, u'.', "1E100"}, GeneralCase{1e-300, u'.', "1E-300"},
        GeneralCase{std::numeric_limits<double>::max(), u'.', "1.79769313486232E308"},
        GeneralCase{std::numeric_limits<double>::denorm_min(), u'.', "4.94065645841247E-324"},
        // Another decimal separator, in both notations.
        GeneralCase{72.25, u',', "72,25"}, GeneralCase{-0.0001, u',', "-0,0001"},
        GeneralCase{72.0, u',', "72"}, GeneralCase{0.000012345, u',', "1,2345E-5"},
        // Not a number and the infinities.
        GeneralCase{std::numeric_limits<double>::quiet_NaN(), u'.', "NAN"},
        GeneralCase{Inf, u'.', "INF"}, GeneralCase{-Inf, u'.', "-INF"}));

TEST(FormatGeneralSystemLocale, UsesTheLocaleSeparator)
{
    const QString point = QLocale::system().decimalPoint();
    // Calling at(0) on an empty string is out of range, hence the fallback to a point.
    const QChar sep = point.isEmpty() ? QChar(u'.') : point.at(0);
    EXPECT_EQ(common::FormatGeneral(72.25), QStringLiteral("72") + sep + QStringLiteral("25"));
}

} // namespace
