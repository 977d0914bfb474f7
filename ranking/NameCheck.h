#pragma once

#include <QString>
#include <QValidator>

// The check of the ranking name as it is typed, and the byte limits of the
// name and URL fields of the registration dialog.
namespace ranking {

struct NameCheckResult {
    enum class Colour {
        Unchanged,  // empty field: the warning keeps the colour it had
        WindowText, // every character accepted
        Red,        // a refused character is present
    };
    bool sendEnabled = false;
    Colour colour = Colour::Unchanged;
};

// Send is enabled when the trimmed name is non-empty and every character is
// one of A-Z a-z 0-9 "%" "-". The untrimmed text is scanned from the first
// character: each accepted one sets the window-text colour, the first refused
// one (a blank, other punctuation, anything outside ASCII) sets red, disables
// send and ends the scan. An empty text leaves the colour unchanged.
NameCheckResult CheckName(const QString &text);

// Limits of the two fields, counted in Shift-JIS bytes (a double-byte
// character counts two, ASCII and half-width katakana one).
inline constexpr int NameByteLimit = 15;
inline constexpr int UrlByteLimit = 100;

// The longest prefix of text that fits in maxBytes Shift-JIS bytes; a
// surrogate pair is kept or dropped whole.
QString ClampToByteLimit(const QString &text, int maxBytes);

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
