#include "scores/ScoreFile.h"

#include "common/AtomicFile.h"
#include "common/ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <climits>

namespace scores::scorefile {

namespace {

QByteArray textField(const QString &text)
{
    return text.isEmpty() ? QByteArray(" ") : common::sjis::encode(text);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

QByteArray encode(const ScoreData &d)
{
    QByteArray out;
    out += QByteArray::number(d.hiScore4);
    out += kSeparator;
    out += QByteArray::number(d.hiScore3);
    out += kSeparator;
    out += textField(d.playerName);
    out += kSeparator;
    out += textField(d.playerUrl);
    out += kSeparator;
    return out;
}

int parseLenientInt(const QByteArray &field)
{
    const qsizetype n = field.size();
    qsizetype i = 0;
    while (i < n && isSpace(field.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (field.at(i) == '+' || field.at(i) == '-')) {
        negative = field.at(i) == '-';
        ++i;
    }
    // Accumulate as a magnitude that stops growing once it is past the int
    // range, so that any run of digits is safe.
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; i < n && field.at(i) >= '0' && field.at(i) <= '9'; ++i) {
        value = value * 10 + (field.at(i) - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int>(-value); // -kLimit is INT_MIN
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

ScoreData decode(const QByteArray &bytes)
{
    // The part that is read: at most kMaxRead bytes, up to the first line
    // feed (a line ends there) or zero byte (a text ends there).
    qsizetype size = std::min<qsizetype>(bytes.size(), kMaxRead);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c == '\n' || c == '\0') {
            size = i;
            break;
        }
    }

    // Split at form feeds. Splitting happens on the raw bytes, before any
    // decoding: 0x0C never occurs inside a double-byte character.
    QByteArray fields[4];
    int count = 0;
    qsizetype pos = 0;
    while (count < 4) {
        while (pos < size && bytes.at(pos) == kSeparator)
            ++pos;
        if (pos >= size)
            break;
        qsizetype end = pos;
        while (end < size && bytes.at(end) != kSeparator)
            ++end;
        fields[count++] = bytes.mid(pos, end - pos);
        pos = end;
    }

    ScoreData d;
    d.hiScore4 = parseLenientInt(fields[0].left(kScoreWidth - 1));
    d.hiScore3 = parseLenientInt(fields[1].left(kScoreWidth - 1));
    d.playerName = common::sjis::decode(common::sjis::truncate(fields[2], kNameWidth - 1));
    d.playerUrl = common::sjis::decode(common::sjis::truncate(fields[3], kUrlWidth - 1));
    return d;
}

std::optional<ScoreData> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxRead);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decode(bytes);
}

ScoreData loadOver(const QString &path, const ScoreData &current)
{
    if (const std::optional<ScoreData> loaded = load(path))
        return *loaded;
    ScoreData d = current;
    d.hiScore4 = 0;
    d.hiScore3 = 0;
    return d;
}

bool save(const QString &path, const ScoreData &d, QString *errorText)
{
    return saveBytes(path, encode(d), errorText);
}

bool saveBytes(const QString &path, const QByteArray &bytes, QString *errorText,
               const WriteFunction &write)
{
    common::AtomicFile file(path);
    file.setCreateFolder(true);
    file.setWriteFunction(write);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (errorText)
        *errorText = file.reason();
    return false;
}

QString defaultPath(const QString &programFolder)
{
    const QString besideProgram = QDir(programFolder).filePath(QLatin1String(kFileName));
    const QFileInfo folder(programFolder);
    if (!programFolder.isEmpty() && folder.isDir() && folder.isWritable())
        return besideProgram;
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataFolder.isEmpty())
        return besideProgram; // no user data folder known: beside the program is all there is
    return dataFolder + QLatin1Char('/') + QLatin1String(kFileName);
}

} // namespace scores::scorefile
