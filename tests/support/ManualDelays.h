#pragma once

// A DelayScheduler the test runs by hand: nothing waits for a clock.

#include "ui/popover/DelayScheduler.h"

#include <QPointer>

#include <deque>

namespace corvandle::test {

class ManualDelays final : public ui::DelayScheduler {
public:
    struct Delayed {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override
    {
        m_pending.push_back({delay, context, std::move(work)});
    }

    // Runs the oldest delayed work, as its time comes; false when none waits.
    bool runNext()
    {
        if (m_pending.empty())
            return false;
        Delayed next = std::move(m_pending.front());
        m_pending.pop_front();
        if (next.context)
            next.work();
        return true;
    }

    const std::deque<Delayed>& pending() const { return m_pending; }

private:
    std::deque<Delayed> m_pending;
};

} // namespace corvandle::test
