/*
 * Connects one callback to eight coordinator signals with `context` as the receiver, so every
 * connection ends when `context` is destroyed.
 */
#include "CoordinatorChanges.h"

#include "app/CorvandleMacCoordinator.h"

namespace corvandle::ui {

void observeCoordinator(app::CorvandleMacCoordinator& coordinator, QObject* context, std::function<void()> onChange)
{
    using Coordinator = app::CorvandleMacCoordinator;
    // The braced list holds a single pointer type, so every signal listed must share one
    // signature.
    for (const auto signal : {&Coordinator::changed, &Coordinator::selectedDestinationChanged,
                              &Coordinator::selectedTeamFolderIDChanged, &Coordinator::captureSystemAudioChanged,
                              &Coordinator::captureMicrophoneChanged, &Coordinator::activeMeetingTitleChanged,
                              &Coordinator::liveNotesChanged, &Coordinator::recorderErrorMessageChanged})
        QObject::connect(&coordinator, signal, context, onChange);
}

} // namespace corvandle::ui
