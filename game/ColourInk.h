#pragma once

#include <QColor>

namespace game {

// The ink of a colour index (common::ColourWord gives its word):
// #FF0000, #0000FF, #FFFF00, #008000.
QColor ColourInk(int index);

} // namespace game
