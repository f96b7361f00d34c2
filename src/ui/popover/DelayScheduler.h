#pragma once

// Work that runs once, some time from now, on the main thread. The recent
// list's copied mark goes through it; tests give a scheduler they run by hand,
// so nothing in them waits for a clock.

#include <QObject>

#include <chrono>
#include <functional>

namespace corvandle::ui {

class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;
    // Runs `work` on the main thread after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) = 0;

    // The event loop's timers.
    static DelayScheduler& timers();
};

} // namespace corvandle::ui
