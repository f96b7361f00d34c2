#pragma once

// Opens the tray popover as if the user had clicked the program's tray icon.
// The application shell implements it with its tray icon and popover; the
// launch work and the onboarding window's finish call it, and show the
// onboarding window instead when it answers false.

namespace corvandle::integration {

class StatusItemOpener {
public:
    virtual ~StatusItemOpener() = default;

    // Main thread. Brings the program forward and opens the popover: at the
    // tray icon, or free-standing at the top right of the screen where there
    // is no icon to open it from (before the icon exists, a desktop without a
    // tray). False (showing nothing) only when there is no screen to show it on.
    virtual bool openStatusItemPopover() = 0;
};

} // namespace corvandle::integration
