#pragma once

// What the program's windows hold for drawing while nothing shows them. On a
// desktop whose OpenGL renders in software (Mesa's llvmpipe) a window's scene
// graph, its OpenGL context and that context's render thread and compiled
// shaders are tens of megabytes: a program that waits in the tray keeps none
// of them for a hidden window, and gives what they freed back to the system.
//
// Main thread.

class QQuickWindow;

namespace corvandle::ui {

// Each time `window` hides, it releases its scene graph and its graphics (they
// are built again when it shows, which costs some tens of milliseconds), and
// the freed memory goes back to the system; also once it is destroyed.
void releaseResourcesWhileHidden(QQuickWindow& window);

// Gives the heap's free memory back to the system a moment from now: after a
// window released its graphics or went, once its render thread has ended.
// Calls close together are served once.
void returnFreedMemorySoon();

} // namespace corvandle::ui
