#pragma once

// What the program keeps when its X11 display goes away: a logout that ends the
// X server before the program, a server that crashed.
//
// Qt 6.4's xcb connection ends the process with exit(1) then: on the main
// thread once its event reader sees the broken connection, or through Xlib's
// fatal I/O error handler on whichever thread touched the display first (most
// often the views' render thread). The orderly end cannot run after that: the
// event loop it needs runs no more, and every window call would fail. What the
// process can still keep without one (the library's pending write) is the work
// registered with common/ProcessEnd.h, which exit() runs before the end. A
// running recording's raw capture is left for the next launch's recovery, as a
// crash leaves it.
//
// Qt's Xlib handler is replaced by one that does the same on the thread that
// noticed, ending the process itself (processEnd::endAfterWork) rather than
// calling exit() beside a main thread that may be calling it too.

namespace corvandle::shell {

// On the xcb platform, once the application object exists; elsewhere nothing.
// Main thread.
void keepWorkWhenTheDisplayIsLost();

} // namespace corvandle::shell
