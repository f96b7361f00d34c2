#pragma once

// Qt's own connection to the X server, shared by the pieces that talk to it
// directly (grabs, window properties) so their events arrive through Qt's event
// loop.

struct xcb_connection_t;

namespace corvandle::integration {

// Null unless a QGuiApplication runs on the xcb platform (X11 or XWayland).
xcb_connection_t* qtXcbConnection();

} // namespace corvandle::integration
