#pragma once

namespace game {

// The idle animation: the start prompt blinks five times, then the rules
// banner and the information icon take turns five times, then all three
// stand still for 2.5 s. The count lives for the whole run and is touched
// only by the tick.
struct AttractDisplay {
    bool promptVisible = true;  // PanelMsg
    bool hintVisible = true;    // ImageHint
    bool rulesVisible = true;   // PanelRules
    int periodMs = 250;         // Timer2's period
};

class AttractCycle {
public:
    static constexpr int kShortPeriodMs = 250;
    static constexpr int kPausePeriodMs = 2500;

    void Tick(AttractDisplay &display);
    int BlinkCount() const { return m_blinkCount; }

private:
    int m_blinkCount = 0;
};

} // namespace game
