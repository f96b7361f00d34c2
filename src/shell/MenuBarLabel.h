#pragma once

// What the tray shows for the program: an icon, and the text a tray cannot
// show beside it (the elapsed time) in the tooltip.

#include <QString>

namespace corvandle::shell {

struct MenuBarLabel {
    enum class Icon {
        Idle,      // the program's own mark
        Recording, // the red record symbol
        Paused,    // the orange pause symbol
    };
    Icon icon = Icon::Idle;
    // "Corvandle" while idle; with the elapsed time ("Corvandle 00:07") while
    // a recording runs or is paused.
    QString toolTip;

    friend bool operator==(const MenuBarLabel&, const MenuBarLabel&) = default;
};

// The label for the engine's state. The tooltip changes once a second while
// recording, not with every tick of the engine.
MenuBarLabel menuBarLabel(bool isRecording, bool isPaused, double elapsedSeconds);

} // namespace corvandle::shell
