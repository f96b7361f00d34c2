#pragma once

// Spins the event loop until a condition holds, for tests that wait on
// asynchronous work. Deadlines are generous limits, never expectations.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <functional>

namespace corvandle::test {

inline bool waitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    QDeadlineTimer timer(deadline);
    while (!pred()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace corvandle::test
