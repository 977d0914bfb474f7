// libFuzzer entry for the score file reader: any bytes on disk must load
// without a crash, undefined behaviour or a value outside what the game
// can hold.

#include "scores/ScoreFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ScoreData d = scores::scorefile::decode(bytes);

    // Five bytes at most per high score.
    check(d.hiScore4 >= -9999 && d.hiScore4 <= 99999);
    check(d.hiScore3 >= -9999 && d.hiScore3 <= 99999);
    // No more characters than bytes kept, and no separators inside a field.
    check(d.playerName.size() <= scores::scorefile::kNameWidth - 1);
    check(d.playerUrl.size() <= scores::scorefile::kUrlWidth - 1);
    for (const QString *text : {&d.playerName, &d.playerUrl}) {
        check(!text->contains(QLatin1Char('\f')));
        check(!text->contains(QLatin1Char('\n')));
    }
    // Only the first bytes count: whatever follows them changes nothing.
    if (size > static_cast<size_t>(scores::scorefile::kMaxRead))
        check(scores::scorefile::decode(bytes.left(scores::scorefile::kMaxRead)) == d);

    // What was read saves and reads back with the same high scores.
    const ScoreData again = scores::scorefile::decode(scores::scorefile::encode(d));
    check(again.hiScore4 == d.hiScore4 && again.hiScore3 == d.hiScore3);

    scores::scorefile::parseLenientInt(bytes);
    return 0;
}
