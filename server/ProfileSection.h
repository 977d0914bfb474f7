#pragma once

#include "common/StroopProfile.h"

#include <QString>

#include <optional>

// The entry page's section on the game's colour-word profile: the figures
// of 一致 and 不一致, the interference, and the chart of every answer.
namespace server::pages {

// The section; without readable answers it says so.
QString ProfileHtml(const std::optional<common::StroopProfile> &profile);
// Every answer's reaction time over the game as inline SVG, with the names
// of its axes and its legend as HTML around it: no script, no style
// attribute, only presentation attributes and the stylesheet's classes.
QString StroopChart(const common::StroopProfile &profile);

} // namespace server::pages
