#pragma once

// "A task on the main thread": work that runs later, after the caller has
// returned, in the order posted. QCoro tasks start at once inside their
// caller, so work that must run later is posted here first. Tests inject a
// scheduler they run by hand.

#include <QObject>
#include <QPointer>

#include <functional>

namespace corvandle::app {

class MainThreadScheduler {
public:
    virtual ~MainThreadScheduler() = default;
    // Runs `work` later on the main thread, unless `context` is gone by then.
    virtual void post(QObject* context, std::function<void()> work) = 0;

    // The event loop's: a queued call on the main thread.
    static MainThreadScheduler& eventLoop();
};

} // namespace corvandle::app
