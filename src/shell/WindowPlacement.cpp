#include "shell/WindowPlacement.h"

#include <algorithm>

namespace corvandle::shell {

namespace {

// `start` moved so that [start, start + length) lies within [low, high) less
// the margin; the low side wins when it does not fit.
int clampedInto(int start, int length, int low, int high)
{
    const int lowest = low + kScreenMargin;
    const int highest = high - kScreenMargin - length;
    return std::max(lowest, std::min(start, highest));
}

} // namespace

QPoint popoverPosition(const QRect& anchor, const QSize& popover, const QRect& screen, const QRect& available)
{
    const int centreX = anchor.x() + anchor.width() / 2;
    const bool bottomPanel = anchor.center().y() > screen.center().y();
    const int x = centreX - popover.width() / 2;
    const int y = bottomPanel ? anchor.top() - kPopoverGap - popover.height() : anchor.bottom() + 1 + kPopoverGap;
    return {clampedInto(x, popover.width(), available.left(), available.right() + 1),
            clampedInto(y, popover.height(), available.top(), available.bottom() + 1)};
}

int popoverMaximumHeight(const QRect& available)
{
    return std::max(1, available.height() - 2 * kScreenMargin);
}

QPoint freeStandingPopoverPosition(const QSize& popover, const QRect& available)
{
    return {clampedInto(available.right() + 1 - kScreenMargin - popover.width(), popover.width(), available.left(),
                        available.right() + 1),
            available.top() + kScreenMargin};
}

QPoint notesPanelPosition(const QRect& available)
{
    // 352 = the panel's 332 and 20 to spare at the right.
    return {available.right() + 1 - 352, available.top() + 20};
}

} // namespace corvandle::shell
