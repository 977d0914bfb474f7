/*
 * Steps the idle display once per tick; one counter picks the phase, below 5 the prompt and from 5
 * the hint and rules.
 */
#include "game/Attract.h"

namespace game {

void AttractCycle::Tick(AttractDisplay &d)
{
    d.periodMs = kShortPeriodMs;
    if (m_blinkCount < 5) {
        if (d.promptVisible) {
            d.promptVisible = false;
        } else {
            d.promptVisible = true;
            ++m_blinkCount;
        }
    } else {
        if (d.hintVisible) {
            d.hintVisible = false;
            d.rulesVisible = true;
        } else {
            d.hintVisible = true;
            d.rulesVisible = false;
            ++m_blinkCount;
        }
    }
    // The tenth count comes as the hint reappears, so showing the rules again leaves everything
    // visible.
    if (m_blinkCount >= 10) {
        d.periodMs = kPausePeriodMs;
        m_blinkCount = 0;
        d.rulesVisible = true;
    }
}

} // namespace game
