#pragma once

#include <QString>
#include <QTime>

#include <array>
#include <optional>

// The score record that carries a finished game to the web ranking, and the
// submission address that hands it to the browser. The ranking service
// decodes records with the same RecordBase and ScrambleTable, so both live
// here beside the encoder and its inverse.
namespace common {

// Score, right answers and wrong answers travel as RecordBase minus the value.
inline constexpr int RecordBase = 50000;

struct ScramblePair {
    char16_t Plain;  // "0".."9", "." or "/"
    char16_t Letter; // the upper-case letter that stands for it
};

// One letter per character of a plain record; every other character (only
// the "-" of a negative difference, in practice) passes unchanged.
inline constexpr std::array<ScramblePair, 12> ScrambleTable{{
    {u'0', u'K'}, {u'1', u'T'}, {u'2', u'A'}, {u'3', u'W'},
    {u'4', u'N'}, {u'5', u'E'}, {u'6', u'Q'}, {u'7', u'H'},
    {u'8', u'U'}, {u'9', u'C'}, {u'.', u'P'}, {u'/', u'X'},
}};

namespace detail {
constexpr bool ScrambleTableIsOneToOne()
{
    for (std::size_t i = 0; i < ScrambleTable.size(); ++i) {
        const char16_t letter = ScrambleTable[i].Letter;
        if (letter < u'A' || letter > u'Z')
            return false;
        for (std::size_t j = i + 1; j < ScrambleTable.size(); ++j) {
            if (ScrambleTable[j].Letter == letter || ScrambleTable[j].Plain == ScrambleTable[i].Plain)
                return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::ScrambleTableIsOneToOne(),
              "each record character needs its own upper-case letter");

// True for the twelve letters of ScrambleTable.
bool IsScrambledLetter(QChar c);

// Reads one decoded difference field strictly (an optional "-", then 1 to 12
// digits) and returns RecordBase minus it; nothing unless that fits an int.
std::optional<int> ValueFromDifference(const QString &field);

// Replaces every table character by its letter; other characters stay.
QString ScrambleRecord(const QString &text);
// The inverse: every table letter back to its character; others stay.
QString UnscrambleRecord(const QString &text);

// Reads a label text as a whole number: leading blanks, an optional "+" or
// "-", then decimal digits; reading stops at the first other character.
// No digits gives 0; values beyond the int range are clamped to it.
int ReadLabelInt(const QString &text);

// The plain record: RecordBase minus score, the speed text unchanged,
// RecordBase minus rights, RecordBase minus wrongs and the time "hhmmss",
// joined with "/". An invalid time is written as midnight.
QString BuildRecordText(const QString &scoreLabel, const QString &speedLabel,
                        const QString &successLabel, const QString &failerLabel, QTime at);

// ScrambleRecord of BuildRecordText: the record value of the submission.
QString BuildScoreRecord(const QString &scoreLabel, const QString &speedLabel,
                         const QString &successLabel, const QString &failerLabel, QTime at);

struct DecodedRecord {
    int Score = 0;
    QString Speed;   // the speed label's text as it was sent
    int Success = 0; // right answers
    int Failer = 0;  // wrong answers
    QTime Time;
};

// Reads a scrambled record back. Returns nothing unless the text holds only
// table letters and "-", splits into five fields, the three differences are
// whole numbers whose values fit an int, the speed is non-empty and the time
// stamp is a valid "hhmmss".
std::optional<DecodedRecord> DecodeScoreRecord(const QString &scrambled);

// Removes every character with a code of 32 or less at both ends.
QString TrimControl(const QString &text);

// recordUrl + "?" + record + "&" + kind + "&" + name + "&" + url, with
// "." and the game's evidence after the record when there is evidence (its
// characters are URL-safe, and no record letter is "."). Name and URL
// are trimmed and then percent-encoded as UTF-8 (everything except letters,
// digits and "-._~"), so that "&", "#", "%", blanks and the like inside them
// can neither split the query nor cut it short. An empty URL leaves the
// address ending in "&". A signature (common/SignedRegistration.h, as
// EncodeSignature writes it) follows the evidence after another ".".
QString BuildSubmissionAddress(const QString &recordUrl, const QString &scrambledRecord,
                               int gameKind, const QString &name, const QString &url,
                               const QByteArray &evidence = QByteArray(),
                               const QByteArray &signature = QByteArray());

} // namespace common
