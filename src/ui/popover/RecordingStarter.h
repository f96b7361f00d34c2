#pragma once

#include <QString>

#include <functional>

namespace corvandle::ui {

// Asks for a recording titled `customTitle`, as a task on the main thread that
// runs after the caller has returned and that nobody waits for: the popover
// gives one that runs the coordinator's startRecording. How the start went
// shows only through published state (the engine, the recorder error line).
using RecordingStarter = std::function<void(const QString& customTitle)>;

} // namespace corvandle::ui
