#include "ranking/NameCheck.h"

#include "platform/ShiftJis.h"
#include "ranking/ScoreRecord.h"

namespace ranking {

namespace {

bool IsNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
           || u == u'%' || u == u'-';
}

} // namespace

NameCheckResult CheckName(const QString &text)
{
    NameCheckResult result;
    result.sendEnabled = !TrimControl(text).isEmpty();
    for (QChar c : text) {
        if (!IsNameCharacter(c)) {
            result.colour = NameCheckResult::Colour::Red;
            result.sendEnabled = false;
            break;
        }
        result.colour = NameCheckResult::Colour::WindowText;
    }
    return result;
}

QString ClampToByteLimit(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int used = 0;
    qsizetype keep = 0;
    while (keep < text.size()) {
        qsizetype units = 1;
        if (text.at(keep).isHighSurrogate() && keep + 1 < text.size()
            && text.at(keep + 1).isLowSurrogate())
            units = 2;
        const int bytes = sjis::byteLength(text.mid(keep, units));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        keep += units;
    }
    return text.left(keep);
}

ByteLimitValidator::ByteLimitValidator(int maxBytes, QObject *parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
}

QValidator::State ByteLimitValidator::validate(QString &input, int &) const
{
    return sjis::byteLength(input) <= m_maxBytes ? Acceptable : Invalid;
}

void ByteLimitValidator::fixup(QString &input) const
{
    input = ClampToByteLimit(input, m_maxBytes);
}

} // namespace ranking
