#pragma once

// What the program's windows hold for drawing. On a desktop whose OpenGL
// renders in software (Mesa's llvmpipe) OpenGL alone is about 75 MB of the
// program (its driver, the compiler it loads, a render thread per window),
// kept for the rest of the run once a window has been drawn: a program that
// waits in the tray draws its few small views without it, and keeps nothing
// for drawing a hidden window.
//
// Main thread.

class QQuickWindow;

namespace corvandle::ui {

// Every window from now on draws with Qt Quick's software renderer, unless
// QT_QUICK_BACKEND names another. Before the first window is made.
void drawWithSoftwareRenderer();

// Each time `window` hides, it releases its scene graph and its graphics (they
// are built again when it shows, which costs some tens of milliseconds), and
// the freed memory goes back to the system; also once it is destroyed.
void releaseResourcesWhileHidden(QQuickWindow& window);

// Gives the heap's free memory back to the system a moment from now: after a
// window released its graphics or went, once its render thread has ended.
// Calls close together are served once.
void returnFreedMemorySoon();

} // namespace corvandle::ui
