#include "game/Questions.h"

namespace game {

QString ColourWord(int index)
{
    static const char16_t words[kColourCount] = {u'赤', u'青', u'黄', u'緑'};
    if (index < 0 || index >= kColourCount)
        return {};
    return QString(QChar(words[index]));
}

QColor ColourInk(int index)
{
    switch (index) {
    case 0:
        return QColor(255, 0, 0);
    case 1:
        return QColor(0, 0, 255);
    case 2:
        return QColor(255, 255, 0);
    case 3:
        return QColor(0, 128, 0);
    }
    return QColor(0, 0, 0);
}

Question DrawQuestion(Random31 &random, int gameKind)
{
    // A kind outside 1..4 would index past the colour table; treat it as
    // the full set rather than divide by zero.
    const std::uint32_t kinds = (gameKind >= 1 && gameKind <= kColourCount) ? gameKind : kColourCount;
    Question q;
    q.charKind = static_cast<int>(random.Next() % kinds);
    q.colorKind = static_cast<int>(random.Next() % kinds);
    return q;
}

} // namespace game
