#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <random>

namespace game {

// Colour index: 0 red, 1 blue, 2 yellow, 3 green. It codes both the word
// shown and the ink it is drawn in.
constexpr int kColourCount = 4;
QString ColourWord(int index);  // "赤", "青", "黄", "緑"
QColor ColourInk(int index);    // #FF0000, #0000FF, #FFFF00, #008000

// Seeded source of non-negative 31-bit numbers; one seed always yields the
// same sequence.
class Random31 {
public:
    void Seed(std::uint32_t seed) { m_engine.seed(seed); }
    std::uint32_t Next() { return static_cast<std::uint32_t>(m_engine() >> 1); }

private:
    std::mt19937 m_engine{0u};
};

struct Question {
    int charKind = 0;
    int colorKind = 0;
};

// Draws the word, then the ink, each independently from the gameKind
// colours in play (4: all four, 3: green left out).
Question DrawQuestion(Random31 &random, int gameKind);

} // namespace game
