#pragma once

// Opens the tray popover as if the user had clicked the program's tray icon.
// The application shell implements it with its tray icon and popover; the
// launch work and the onboarding window's finish call it, and show the
// onboarding window instead when it answers false.

namespace corvandle::integration {

class StatusItemOpener {
public:
    virtual ~StatusItemOpener() = default;

    // Main thread. Brings the program forward and opens the popover; false
    // (showing nothing) when there is no tray icon to open it from, for example
    // before the icon exists or on a desktop without a tray.
    virtual bool openStatusItemPopover() = 0;
};

} // namespace corvandle::integration
