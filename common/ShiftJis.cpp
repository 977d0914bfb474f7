/*
 * Converts text to and from Shift-JIS through Qt's converters, and counts or cuts by byte width
 * without them. The counting works on the UTF-16 text, the cutting on bytes already encoded.
 */
#include "common/ShiftJis.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace common::sjis {

QByteArray encode(const QString &text)
{
    QStringEncoder enc("Shift_JIS");
    // A converter made by name is invalid when Qt does not provide that encoding. Both directions
    // then use Latin-1, so they still match each other.
    if (!enc.isValid())
        return text.toLatin1();
    return enc.encode(text);
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder dec("Shift_JIS");
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

int byteLength(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is one character and counts two, not four. A lone surrogate falls through and
        // also counts two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            n += 2;
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F))
            n += 1;
        else
            n += 2;
    }
    return n;
}

QByteArray truncate(const QByteArray &bytes, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (bytes.size() <= maxBytes)
        return bytes;
    int i = 0;
    int keep = 0;
    // The scan has to start at the front, because a second byte can have a value that isLeadByte
    // accepts. With 82 A0 82 A2 and a limit of 3, the second character would end at 4, so 2 bytes
    // are kept.
    while (i < maxBytes) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        const int width = isLeadByte(b) ? 2 : 1;
        if (i + width > maxBytes)
            break;
        i += width;
        keep = i;
    }
    return bytes.left(keep);
}

} // namespace common::sjis
