#pragma once

// Where the program's windows appear, as pure functions of the screen's
// geometry. Qt's coordinates: the origin at the top left, y growing downwards.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvandle::shell {

// Space kept between the popover and the tray icon, and between a window and
// the edge of the usable screen area.
inline constexpr int kPopoverGap = 4;
inline constexpr int kScreenMargin = 8;

// The popover's top-left corner at the tray icon `anchor` (the icon's
// geometry, or a 1 x 1 rectangle at the pointer where the tray gives none):
// centred under the icon, or above it when the icon lies in the lower half of
// the screen (a bottom panel); then moved into `available` (the screen less
// its panels), the top left winning when the popover is larger.
QPoint popoverPosition(const QRect& anchor, const QSize& popover, const QRect& screen, const QRect& available);

// The most the popover may be tall: the usable area's height less the
// margins above and below, so that it fits wherever it is placed.
int popoverMaximumHeight(const QRect& available);

// The popover's top-left corner when there is no tray icon to open it from:
// at the top right of the usable area.
QPoint freeStandingPopoverPosition(const QSize& popover, const QRect& available);

// The floating notes panel's top-left corner: its right edge 20 from the right
// of the usable area and its top 20 below the usable area's top.
QPoint notesPanelPosition(const QRect& available);
inline constexpr int kNotesPanelWidth = 332;

} // namespace corvandle::shell
