#pragma once

#include <QString>

// The rule for ranking names, shared by the registration dialog (which checks
// the name as it is typed) and the ranking service (which checks what
// arrives), and the byte limits of the name and URL.
namespace common {

struct NameCheckResult {
    enum class Colour {
        Unchanged,  // empty field: the warning keeps the colour it had
        WindowText, // every character accepted
        Red,        // a refused character is present
    };
    bool sendEnabled = false;
    Colour colour = Colour::Unchanged;
};

// A character a ranking name may hold: A-Z a-z 0-9 "%" "-".
bool IsNameCharacter(QChar c);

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

// True when an already trimmed name could have been sent by the game: 1 to
// NameByteLimit characters, each one accepted by IsNameCharacter.
bool IsValidRankingName(const QString &trimmedName);

// The form in which two names are one name, for their owner: the name
// in Unicode's compatibility form (NFKC: full-width letters are the
// half-width ones), case-folded ("Alice" is "alice") and composed again,
// without blanks, control characters and invisible format characters
// (zero-width spaces and joiners, the byte-order mark, soft hyphens).
// " alice", "alice\t", "ALICE" and "ＡＬＩＣＥ" are all "alice". Percent
// signs stay: a name is compared as the service decoded it from the
// address, once, and "%61lice" after that decoding is written with a
// percent sign on the board too.
//
// Names that only look alike across letters ("aIice", "a1ice", "rn" and
// "m") stay different names. Which letters look alike depends on the font,
// and folding them together would give whoever comes first a whole family
// of honest names (I, l, 1 and |; O and 0; rn and m) while missing the
// look-alikes of other fonts. What a name's owner is promised is that no
// one else's game ever goes into that name's row, with that name's URL; a
// look-alike has a row, a page and an owner of its own.
QString NameKey(const QString &name);

// The longest prefix of text that fits in maxBytes Shift-JIS bytes; a
// surrogate pair is kept or dropped whole.
QString ClampToByteLimit(const QString &text, int maxBytes);

} // namespace common
