#pragma once

// SessionVault on the freedesktop Secret Service (gnome-keyring, KWallet...)
// through libsecret, in the default collection. Linux has one store: the
// legacy store reads as empty, refuses writes and ignores erases.
//
// Every Secret Service call runs on one worker thread owned by this object, in
// the order of the calls, so the main thread never waits on D-Bus except for a
// read, which waits at most `readDeadline` and then reads as none (the call
// still runs later, in order). Nothing here unlocks or prompts: a locked
// collection reads as none, writes nothing and erases nothing. Without a
// Secret Service every write is refused, so the session lives in memory only;
// there is no fallback file.
//
// The destructor lets queued writes and erases finish before it returns.

#include "account/SessionVault.h"

#include <atomic>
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
    explicit SecretServiceVault(std::chrono::milliseconds readDeadline = std::chrono::seconds(5));
    ~SecretServiceVault() override;

    std::optional<QByteArray> read(Store store) override;
    WriteStatus write(Store store, const QByteArray& data) override;
    void erase(Store store) override;

    // False when no Secret Service answered (waits for the first connection).
    bool isAvailable();
    // Waits until every call made so far has run; false when the deadline passed.
    bool waitForIdle(std::chrono::milliseconds deadline);

private:
    struct Backend;

    void post(std::function<void()> job);
    void run();
    void runJobs();

    std::chrono::milliseconds m_readDeadline;
    std::unique_ptr<Backend> m_backend; // touched on the worker thread only
    std::atomic<bool> m_connected{false}; // set once a Secret Service has answered

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // guarded by m_mutex
    bool m_stopping = false;                  // guarded by m_mutex
    std::thread m_worker;
};

} // namespace corvandle::account
