#pragma once

// A screen as the window placement sees it.

#include <QPoint>
#include <QRect>

#include <optional>

namespace corvandle::shell {

struct ScreenArea {
    QRect geometry;  // the whole screen
    QRect available; // less the desktop's panels

    // The screen that holds `point`, else the primary screen; none without a screen.
    static std::optional<ScreenArea> at(const QPoint& point);
    static std::optional<ScreenArea> primary();
};

} // namespace corvandle::shell
