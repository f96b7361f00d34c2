#pragma once

// SessionVault on the freedesktop Secret Service (gnome-keyring, KWallet...)
// through libsecret, in the default collection. It is the current store; the
// legacy store reads as empty, refuses writes and ignores erases.
//
// Every Secret Service call runs on one worker thread owned by this object, in
// the order of the calls, so the main thread never waits on D-Bus. A read
// queues its call and answers on the main thread's event loop; when the
// Secret Service has not answered within `readDeadline` it answers none (the
// call still runs later, in order, and its late answer is dropped). Writes and
// erases only queue their call: whether a Secret Service answers at all is
// found out on the worker. Nothing here unlocks or prompts: a locked
// collection reads as none, writes nothing and erases nothing. Without a
// Secret Service a write is dropped, so the session lives in memory only;
// there is no fallback file.
//
// The destructor lets queued writes and erases finish, for at most
// `shutdownDeadline`, but waits for no read: nobody needs its answer any more.
// Then it cancels the call in progress and drops the rest (reads still waiting
// answer none), so a hung Secret Service cannot hold the program's exit.

#include "account/SessionVault.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvandle::account {

class SecretServiceVault final : public SessionVault {
public:
    explicit SecretServiceVault(std::chrono::milliseconds readDeadline = std::chrono::seconds(5),
                                std::chrono::milliseconds shutdownDeadline = std::chrono::seconds(5));
    ~SecretServiceVault() override;

    QCoro::Task<std::optional<QByteArray>> read(Store store) override;
    WriteStatus write(Store store, const QByteArray& data) override;
    void erase(Store store) override;

    // False when no Secret Service answered within the read deadline. Waits.
    bool isAvailable();
    // Waits until every call made so far has run; false when the deadline passed.
    bool waitForIdle(std::chrono::milliseconds deadline);

private:
    struct Backend;
    struct Job {
        std::function<void()> run;
        // A write or an erase: the destructor lets it finish.
        bool mustFinish = false;
    };

    void post(Job job);
    void run();
    void runJobs();

    std::chrono::milliseconds m_readDeadline;
    std::chrono::milliseconds m_shutdownDeadline;
    std::unique_ptr<Backend> m_backend; // touched on the worker thread only, except its cancellation

    std::mutex m_mutex;
    std::condition_variable m_wake;    // a job was queued, or stopping
    std::condition_variable m_drained; // a job has run
    std::deque<Job> m_jobs;            // guarded by m_mutex
    bool m_running = false;            // a job runs; guarded by m_mutex
    int m_unfinishedWrites = 0;        // writes and erases queued or running; guarded by m_mutex
    bool m_stopping = false;           // guarded by m_mutex
    std::thread m_worker;
};

} // namespace corvandle::account
