/*
 * Implements the default DelayScheduler as single-shot Qt timers bound to the given context
 * object.
 */
#include "ui/popover/DelayScheduler.h"

#include <QTimer>

namespace corvandle::ui {

namespace {

class TimerScheduler final : public DelayScheduler {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override
    {
        QTimer::singleShot(delay, context, std::move(work));
    }
};

} // namespace

DelayScheduler& DelayScheduler::timers()
{
    // One instance, created on the first call and shared after that.
    static TimerScheduler scheduler;
    return scheduler;
}

} // namespace corvandle::ui
