#pragma once

#include "study/Protocol.h"
#include "study/Run.h"

#include <QString>

#include <optional>

namespace common {
struct SplitHalf;
struct StroopFigures;
}

// What the study window says to the participant, in Japanese: the page of
// each step of a session, the feedback after a practice answer and the end
// page with the session's figures. Plain functions of the session's state.
namespace studywindow {

// The line at the foot of every page.
QString ContinueLine();

// The text of the page the run shows (every step but Trial and End).
QString PageText(const study::Protocol &protocol, const study::Run &run);

// After a practice answer: right, wrong, or the deadline passed (none).
QString FeedbackText(std::optional<bool> right);

// The end page: thanks (or that the session was stopped), then the
// session's figures for the researcher: its test trials by condition, the
// interference, the sequence measures, and the split-half reliability of
// the interference across the study's complete sessions.
QString EndText(const common::StroopFigures &figures, const common::SplitHalf &reliability, int testTrials,
                int unanswered, bool stopped);

} // namespace studywindow
