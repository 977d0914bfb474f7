/*
 * Maps a colour index to its drawing colour; an index outside 0 to 3 gives black.
 */
#include "game/ColourInk.h"

namespace game {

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

} // namespace game
