/*
 * Measures and cuts an edit field's text in Shift-JIS bytes instead of characters.
 */
#include "ranking/NameCheck.h"

#include "common/ShiftJis.h"

namespace ranking {

ByteLimitValidator::ByteLimitValidator(int maxBytes, QObject *parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
}

QValidator::State ByteLimitValidator::validate(QString &input, int &) const
{
    // Never Intermediate, because QLineEdit drops an edit only when the answer is Invalid.
    return common::sjis::byteLength(input) <= m_maxBytes ? Acceptable : Invalid;
}

void ByteLimitValidator::fixup(QString &input) const
{
    input = common::ClampToByteLimit(input, m_maxBytes);
}

} // namespace ranking
