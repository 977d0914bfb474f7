#pragma once

#include "common/GameReplay.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// A finished game's evidence: the calendar second its questions were seeded
// with and every answer's key and interval. The game sends it with its score
// record, so that the ranking service can play the game again.
//
// Written form (URL-safe, no padding): the version letter "A", then the
// base64url text of a bit stream, most significant bit first:
//   40 bits   the start's calendar second (seconds since 1970, UTC)
//   gamma     the number of answers + 1 (Elias gamma code)
//   per answer: 1 bit key (1 Enter, 0 Space), then the interval in whole ms
//             as a Rice code with 8 low bits: the high part in unary
//             (that many 1 bits, then a 0), then the low 8 bits.
// A 900-answer game of 333 ms answers takes about 1.7 KB. Unused bits of the
// last character are 0.
namespace common {

struct GameEvidence {
    qint64 startSeconds = 0;
    std::vector<KeyAnswer> answers;
};

// The separator between the score record and its evidence in the record
// field of the submission address; no record letter uses it.
inline constexpr char16_t kEvidenceSeparator = u'.';
inline constexpr char kEvidenceVersion = 'A';
// No game has more answers than this (one per 30 ms for five minutes and
// more): a longer stream is refused before it is decoded.
inline constexpr std::size_t kMaxEvidenceAnswers = 12000;
// The longest written evidence the decoder reads: the most answers at the
// longest intervals a five-minute game can hold.
inline constexpr qsizetype kMaxEvidenceChars = 32 * 1024;

QByteArray EncodeEvidence(const GameEvidence &evidence);

struct EvidenceReading {
    std::optional<GameEvidence> evidence;
    QString fault; // why it could not be read, for the refusal page and the log
};
EvidenceReading DecodeEvidence(QByteArrayView text);

// The seed of the game's question sequence.
std::uint32_t SeedOf(const GameEvidence &evidence);

} // namespace common
