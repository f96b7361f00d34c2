#pragma once

// The application in front on X11: the root window's _NET_ACTIVE_WINDOW, told
// apart by that window's WM_CLASS (not by _NET_WM_PID: a sandboxed program's
// process id is another namespace's). Read on Qt's own xcb connection.
//
// Needs X11 or XWayland: on any other Qt platform, and for Wayland-native
// windows (invisible to X11 clients), the answer is "none".

#include "integration/RunningApplications.h"

#include <cstdint>

struct xcb_connection_t;

namespace corvandle::integration {

class X11FrontApplication : public FrontApplication {
public:
    X11FrontApplication();

    bool isAvailable() const { return m_connection != nullptr; }
    FrontApplicationInfo frontApplication() override;

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_activeWindowAtom = 0;
};

} // namespace corvandle::integration
