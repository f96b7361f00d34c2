#pragma once

// The tray icon's images, drawn from the views' own symbols at the sizes trays
// ask for. A tray's background may be light or dark and the program cannot
// tell which: the idle mark is light with a dark rim, and the recording and
// paused symbols are coloured discs with a white mark, so each reads on both.

#include "shell/MenuBarLabel.h"

#include <QIcon>
#include <QImage>

namespace corvandle::shell {

QIcon trayIcon(MenuBarLabel::Icon icon);
// One size of it, `side` device pixels square.
QImage trayIconImage(MenuBarLabel::Icon icon, int side);

} // namespace corvandle::shell
