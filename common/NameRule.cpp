/*
 * Judges names, derives comparison keys from them and cuts text to a byte length. CheckName and
 * IsValidRankingName share one character test, but only the latter applies the length limit.
 * NameKey drops differences of case, compatibility form and spacing, so its result serves for
 * comparing names.
 */
#include "common/NameRule.h"

#include "common/ScoreRecord.h"
#include "common/ShiftJis.h"

namespace common {

bool IsNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
           || u == u'%' || u == u'-';
}

NameCheckResult CheckName(const QString &text)
{
    NameCheckResult result;
    result.sendEnabled = !TrimControl(text).isEmpty();
    for (QChar c : text) {
        if (!IsNameCharacter(c)) {
            result.colour = NameCheckResult::Colour::Red;
            result.sendEnabled = false;
            // Stopping at the first bad character keeps a later good one from setting the colour
            // back.
            break;
        }
        result.colour = NameCheckResult::Colour::WindowText;
    }
    return result;
}

bool IsValidRankingName(const QString &trimmedName)
{
    // size() counts UTF-16 units, which equals bytes for any name that passes the loop below, as
    // its characters are all ASCII.
    if (trimmedName.isEmpty() || trimmedName.size() > NameByteLimit)
        return false;
    for (QChar c : trimmedName) {
        if (!IsNameCharacter(c))
            return false;
    }
    return true;
}

QString NameKey(const QString &name)
{
    // Case folding can leave text that compatibility composition changes
    // again (a folded ligature, a combining mark after a folded capital),
    // so the text is composed on both sides of it.
    const QString folded =
        name.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
    QString key;
    key.reserve(folded.size());
    // Whole code points are needed here, as half a surrogate pair would not show the character's
    // category.
    for (const char32_t c : folded.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            if (QChar::isSpace(c))
                continue;
            key += QChar::fromUcs4(c);
        }
    }
    return key;
}

QString ClampToByteLimit(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int used = 0;
    qsizetype keep = 0;
    while (keep < text.size()) {
        qsizetype units = 1;
        // A surrogate pair is measured and kept as one, so the cut never splits it.
        if (text.at(keep).isHighSurrogate() && keep + 1 < text.size()
            && text.at(keep + 1).isLowSurrogate())
            units = 2;
        const int bytes = common::sjis::byteLength(text.mid(keep, units));
        // With a limit of 3 and two characters of two bytes each, the second would make 4, so one
        // is kept. Nothing after it is tried, even if shorter, so the result is always a prefix.
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        keep += units;
    }
    return text.left(keep);
}

} // namespace common
