#include "ranking/NameCheck.h"

#include "common/ShiftJis.h"

namespace ranking {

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
