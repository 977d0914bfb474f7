#pragma once

#include "common/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The four values the game keeps between runs.
struct ScoreData {
    int hiScore4 = 0;    // high score of the four-word mode
    int hiScore3 = 0;    // high score of the three-word mode
    QString playerName;  // name last entered for the web ranking
    QString playerUrl;   // URL last entered for the web ranking

    friend bool operator==(const ScoreData &, const ScoreData &) = default;
};

// The score file HVX.dat: four fields, each followed by a form feed (0x0C):
// the two high scores in decimal, then the name and the URL as Shift-JIS
// bytes (a single space stands for an empty text). No header, no line break.
//
// Example: 123, 45, "abc" and an empty URL are the 13 bytes
//   31 32 33 0C 34 35 0C 61 62 63 0C 20 0C
namespace scores::scorefile {

inline constexpr char kFileName[] = "HVX.dat";
inline constexpr char kSeparator = '\x0C';

// Widths of the load buffers, each including its terminating zero: a field
// keeps at most width - 1 bytes.
inline constexpr int kScoreWidth = 6;
inline constexpr int kNameWidth = 16;
inline constexpr int kUrlWidth = 101;

// Only this many bytes at the start of the file are ever read: the four
// widths plus the four separators. A file with every field at its limit
// holds 129 bytes.
inline constexpr int kMaxRead = 2 * kScoreWidth + kNameWidth + kUrlWidth + 4; // 133

// The exact bytes a save writes for d. The name and URL go out as their
// Shift-JIS bytes without being cut or filtered; an empty one is written
// as a single space so that no field is ever empty.
QByteArray encode(const ScoreData &d);

// Reads the values from the start of a score file (bytes as read from disk;
// anything past kMaxRead bytes is ignored, so callers may pass more).
//  - The text ends at the first line feed (not part of any field) or zero
//    byte, whichever comes first, or after kMaxRead bytes.
//  - It splits at form feeds; leading form feeds are skipped and a run of
//    them counts as one separator. The first four pieces are the fields in
//    file order; anything after the fourth is ignored.
//  - Each field is cut to its buffer (5, 5, 15, 100 bytes); the name and URL
//    are cut without splitting a double-byte character, then decoded from
//    Shift-JIS on their own, so a broken byte in one field cannot spill into
//    another.
//  - High scores go through parseLenientInt; the texts are kept exactly as
//    stored (a stored single space comes back as a single space).
//  - Fields that are missing (a file with fewer than four fields, an empty
//    file) load as 0 for a high score and as an empty text.
ScoreData decode(const QByteArray &bytes);

// Reads an integer the lenient way: skips leading white space (space, tab,
// LF, VT, FF, CR), takes one optional sign and the decimal digits up to the
// first other byte. No digits give 0 ("x1" -> 0, "12ab" -> 12, " 42" -> 42,
// "+8" -> 8, "-7" -> -7). Values beyond the int range are clamped to it.
int parseLenientInt(const QByteArray &field);

// Loads the file at path. std::nullopt when it cannot be opened or read
// (as a rule: it does not exist yet); see loadOver for what the game does then.
std::optional<ScoreData> load(const QString &path);

// What loading does to the values in use: the file's values when it could
// be read; otherwise both high scores 0 while the name and URL stay as they
// are in current.
ScoreData loadOver(const QString &path, const ScoreData &current);

// Saves d to path without ever leaving a half-written file: the bytes go to
// a temporary file beside it, which is synced and then renamed over the old
// one. Creates the folder if it is missing. On any failure (no folder, no
// permission, full disk, I/O error) the old file stays as it was, the
// function returns false and *errorText (when given) says why.
bool save(const QString &path, const ScoreData &d, QString *errorText = nullptr);

// The same for ready-made bytes. write performs the one write of bytes into
// the open temporary file and returns the number of bytes written or -1, as
// QIODevice::write does; it is a seam for tests, and the default writes
// through to the file.
using WriteFunction = common::AtomicFile::WriteFunction;
bool saveBytes(const QString &path, const QByteArray &bytes, QString *errorText,
               const WriteFunction &write = {});

// Where the score file lives: beside the program (programFolder + HVX.dat)
// when that folder is writable, as in a build tree or an unpacked copy;
// otherwise in the user's data folder for the application
// (QStandardPaths::AppDataLocation), which save creates when needed.
// Loading and saving both use this path.
QString defaultPath(const QString &programFolder);

} // namespace scores::scorefile
