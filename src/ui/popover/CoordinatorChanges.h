#pragma once

// The popover observes only the coordinator: one call wires a view model to
// every change it announces (any service's change, and each of the
// coordinator's own published properties).

#include <QObject>

#include <functional>

namespace corvandle::app {
class CorvandleMacCoordinator;
}

namespace corvandle::ui {

// Runs `onChange` (in `context`) on every published change of `coordinator`.
void observeCoordinator(app::CorvandleMacCoordinator& coordinator, QObject* context, std::function<void()> onChange);

} // namespace corvandle::ui
