/*
 * Draws the tray icon's images from the symbol SVGs. The idle mark gets a dark rim: a dark copy of
 * the mark is stamped at the eight one-pixel offsets around its place, then the light mark goes on
 * top. The recording and paused states are coloured discs with a white inner mark. trayIcon
 * gathers one image per common tray size into a single QIcon, from which the tray takes the size
 * it needs.
 */
#include "shell/TrayIconArtwork.h"

#include "ui/SymbolImages.h"

#include <QPainter>

namespace corvandle::shell {

namespace {

const QColor kRecordingRed(255, 59, 48);
const QColor kPausedOrange(255, 149, 0);
const QColor kIdleMark(236, 236, 236);
const QColor kIdleRim(0, 0, 0, 150);

QImage idleMark(int side)
{
    // The mark one pixel smaller on each side, leaving room for its rim.
    const QSize inner(side - 2, side - 2);
    const QImage rim = ui::SymbolImages::render(QStringLiteral("MenuBarIcon"), inner, kIdleRim);
    const QImage mark = ui::SymbolImages::render(QStringLiteral("MenuBarIcon"), inner, kIdleMark);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Offsets 0 to 2 around the mark's own place at (1, 1) spread the rim one pixel past the mark
    // on every side and corner. At side 16, the 14-pixel copies cover pixels 0 to 15. The centre
    // is skipped because the light mark covers it.
    for (int dx = 0; dx <= 2; ++dx)
        for (int dy = 0; dy <= 2; ++dy)
            if (dx != 1 || dy != 1)
                painter.drawImage(dx, dy, rim);
    painter.drawImage(1, 1, mark);
    return image;
}

} // namespace

QImage trayIconImage(MenuBarLabel::Icon icon, int side)
{
    switch (icon) {
    case MenuBarLabel::Icon::Idle:
        return idleMark(side);
    case MenuBarLabel::Icon::Recording:
        return ui::SymbolImages::render(QStringLiteral("record.circle.fill"), {side, side}, kRecordingRed, Qt::white);
    case MenuBarLabel::Icon::Paused:
        return ui::SymbolImages::render(QStringLiteral("pause.circle.fill"), {side, side}, kPausedOrange, Qt::white);
    }
    // Reached only for a value outside the three enumerators, giving a null image.
    return {};
}

QIcon trayIcon(MenuBarLabel::Icon icon)
{
    QIcon result;
    for (const int side : {16, 22, 24, 32, 48, 64})
        result.addPixmap(QPixmap::fromImage(trayIconImage(icon, side)));
    return result;
}

} // namespace corvandle::shell
