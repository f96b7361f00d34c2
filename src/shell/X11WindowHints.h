#pragma once

// What an X11 window manager is told about the program's windows beyond what
// Qt tells it, and their shape where Qt's falls short. Qt has no API for
// these. They do nothing off X11 (offscreen, Wayland).

class QRegion;
class QWindow;

namespace corvandle::shell {

// Puts a window on every virtual desktop: the window's _NET_WM_DESKTOP becomes
// 0xFFFFFFFF and its _NET_WM_STATE gains _NET_WM_STATE_STICKY, as properties
// (read when the window is mapped) and as requests to a running window manager
// (for a window already mapped).
void showOnAllDesktops(QWindow& window);

// Declares a window a dropdown menu: its _NET_WM_WINDOW_TYPE becomes
// DROPDOWN_MENU, then UTILITY for managers that know no menus (each takes the
// first type it knows). Managers that stack by type keep such a popup above
// floating utility windows. Read when the window is mapped: call it on a
// created window before it is first shown.
void declareDropdownMenu(QWindow& window);

// Cuts the window to `devicePixels` (its own coordinates in the screen's
// pixels): a rounded corner keeps its steps one screen pixel wide at any
// scale, where Qt's mask (logical pixels) makes them as wide as the scale.
// False off X11, or without the shape extension.
bool shapeInDevicePixels(QWindow& window, const QRegion& devicePixels);

} // namespace corvandle::shell
