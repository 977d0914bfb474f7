#pragma once

#include <QByteArray>
#include <QString>

// Conversions between the game's texts and the Japanese Windows code page
// (Shift-JIS), in which the score file stores names and URLs and in which
// input limits are counted.
namespace common::sjis {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

// Bytes the text takes in Shift-JIS: one per ASCII or half-width katakana
// character, two per double-byte character; a character with no Shift-JIS
// form counts as two (it is stored as a replacement).
int byteLength(const QString &text);

// True when b can start a double-byte character.
constexpr bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Cuts bytes to at most maxBytes without splitting a double-byte character.
QByteArray truncate(const QByteArray &bytes, int maxBytes);

} // namespace common::sjis
