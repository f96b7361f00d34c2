#pragma once

// Keeps every worker of Qt's global thread pool busy until release(), as a
// loaded machine would: work started meanwhile (the engine's export at a stop,
// its start-up steps, a recovery) waits in the pool's queue. A test can then
// act while a stop still awaits its export, however fast the export would run.
// Nothing the test waits for while it holds the pool may need the pool.
//
//     auto stopping = coordinator.stopRecording();   // made while held: it waits
//     ... change what the stop hands on ...
//     pool.release();
//     awaitTask(std::move(stopping));

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace corvandle::test {

class BusyThreadPool {
public:
    BusyThreadPool()
        : m_workers(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Shared with the workers: one that starts only after a failed hold
        // must not reach into a test that has ended.
        for (int i = 0; i < m_workers; ++i) {
            QThreadPool::globalInstance()->start([gates = m_gates] {
                gates->running.release();
                gates->open.acquire();
            });
        }
        // Every worker runs one of ours once work started before has ended; the
        // deadline is a limit for a pool that never frees up, not an expectation.
        m_held = m_gates->running.tryAcquire(m_workers, 60'000);
        EXPECT_TRUE(m_held) << "the global thread pool did not free up";
    }
    ~BusyThreadPool() { release(); }
    BusyThreadPool(const BusyThreadPool&) = delete;
    BusyThreadPool& operator=(const BusyThreadPool&) = delete;

    bool held() const { return m_held && !m_released; }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gates->open.release(m_workers);
    }

private:
    struct Gates {
        QSemaphore running;
        QSemaphore open;
    };
    const int m_workers;
    const std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    bool m_held = false;
    bool m_released = false;
};

} // namespace corvandle::test
