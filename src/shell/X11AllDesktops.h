#pragma once

// Puts a window on every virtual desktop of an X11 window manager: the
// window's _NET_WM_DESKTOP becomes 0xFFFFFFFF and its _NET_WM_STATE gains
// _NET_WM_STATE_STICKY, as properties (read when the window is mapped) and as
// requests to a running window manager (for a window already mapped). Qt has
// no API for it. Does nothing off X11 (offscreen, Wayland).

class QWindow;

namespace corvandle::app {

void showOnAllDesktops(QWindow& window);

} // namespace corvandle::app
