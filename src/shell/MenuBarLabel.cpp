/*
 * Maps the engine's state to a tray label: the idle icon with the bare name, or the recording or
 * paused icon with the elapsed time.
 */
#include "shell/MenuBarLabel.h"

#include "library/SharedTexts.h"

#include <cmath>

namespace corvandle::shell {

MenuBarLabel menuBarLabel(bool isRecording, bool isPaused, double elapsedSeconds)
{
    const QString name = qtTrId("Corvandle");
    if (!isRecording)
        return {MenuBarLabel::Icon::Idle, name};
    // A NaN or infinite elapsed time is shown as zero.
    return {isPaused ? MenuBarLabel::Icon::Paused : MenuBarLabel::Icon::Recording,
            name + QLatin1Char(' ') + library::formatDuration(std::isfinite(elapsedSeconds) ? elapsedSeconds : 0.0)};
}

} // namespace corvandle::shell
