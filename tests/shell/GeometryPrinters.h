/*
 * Prints QPoint as "(x, y)", QSize as "WxH" and QRect as its top-left then its size, so kArea
 * reads "(0, 27) 1440x873" in a failure.
 */
#pragma once

// Readable GoogleTest output for Qt's geometry types.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QPoint& point)
{
    return os << '(' << point.x() << ", " << point.y() << ')';
}

inline std::ostream& operator<<(std::ostream& os, const QSize& size)
{
    return os << size.width() << 'x' << size.height();
}

inline std::ostream& operator<<(std::ostream& os, const QRect& rect)
{
    return os << rect.topLeft() << ' ' << rect.size();
}
