#pragma once

// How long a test waits for what should happen: an answer, a close, a
// process starting or ending, a line in a log, a notification, a window.
// Only a hang runs out of it, however busy the machine is; shorter waits
// are for showing that something does not happen.
inline constexpr int kPatienceMs = 60000;
