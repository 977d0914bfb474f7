/*
 * Writes a double in general notation by taking its rounded decimal digits and exponent apart and
 * laying them out again. The exponent alone chooses between fixed and scientific form, and both
 * forms work from the same digit string. The overload without a separator takes it from the system
 * locale and passes the value on.
 */
#include "common/GeneralFloat.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace common {

namespace {
constexpr int SignificantDigits = 15;
}

QString FormatGeneral(double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0.0) // also -0.0
        return QStringLiteral("0");

    // Round to 15 significant digits first: the choice of notation depends on
    // the rounded value (9.999999999999999 becomes "10"). to_chars ignores
    // the C locale, so the digits always come as "d.ddddddddddddddde+XX".
    char buf[64];
    // The precision counts digits after the point, hence one less than the significant digits. The
    // sign is left out here and put back from value below.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, SignificantDigits - 1);
    const std::string_view text(buf, res.ptr - buf);
    const std::size_t ePos = text.find('e');

    QString digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (text[i] != '.')
            digits += QLatin1Char(text[i]);
    }
    // One digit has to stay, since the scientific form reads digits.at(0).
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());

    QString out;
    if (value < 0)
        out += u'-';

    if (exponent >= -4 && exponent < SignificantDigits) {
        if (exponent >= 0) {
            const qsizetype intDigits = exponent + 1;
            // 1500 gives digits "15" and exponent 3: four integer digits, so two zeros are
            // appended.
            if (digits.size() <= intDigits) {
                out += digits;
                out += QString(intDigits - digits.size(), u'0');
            } else {
                out += digits.left(intDigits);
                out += decimalSeparator;
                out += digits.mid(intDigits);
            }
        } else {
            out += u'0';
            out += decimalSeparator;
            // 0.00123 has exponent -3, so two zeros stand between the separator and "123".
            out += QString(-exponent - 1, u'0');
            out += digits;
        }
        return out;
    }

    out += digits.at(0);
    if (digits.size() > 1) {
        out += decimalSeparator;
        out += digits.mid(1);
    }
    out += u'E';
    if (exponent < 0)
        out += u'-';
    out += QString::number(std::abs(exponent));
    return out;
}

QString FormatGeneral(double value)
{
    const QString point = QLocale::system().decimalPoint();
    // Only the first UTF-16 unit of the locale's separator is used.
    return FormatGeneral(value, point.isEmpty() ? QChar(u'.') : point.at(0));
}

} // namespace common
