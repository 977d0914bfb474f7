#pragma once

#include "common/NameRule.h"

#include <QString>
#include <QValidator>

namespace ranking {

// Refuses any edit that would take the text past maxBytes Shift-JIS bytes,
// as a length-limited edit field does: the keystroke or paste is dropped and
// the text stays as it was. fixup() cuts an over-long text to the limit.
class ByteLimitValidator : public QValidator
{
    Q_OBJECT
public:
    explicit ByteLimitValidator(int maxBytes, QObject *parent = nullptr);

    int maxBytes() const { return m_maxBytes; }

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    int m_maxBytes;
};

} // namespace ranking
