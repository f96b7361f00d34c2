#pragma once

// A busy machine for one test, bounded in time and kept to one core: every
// thread of the test's process (and every thread it starts meanwhile) is put
// on one of the cores the process may use, and `threads` niced threads spin
// on that core beside them until `limit` has passed or the object goes away.
// The test's audio threads then wait for the core as they would beside a
// video call and a build, while the rest of the machine (other test runs, the
// sound server) is left alone. Linux only.

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace corvandle::test {

class OneBusyCore {
public:
    OneBusyCore(int threads, std::chrono::milliseconds limit, int niceness = 5)
    {
        if (::sched_getaffinity(0, sizeof(m_formerCores), &m_formerCores) != 0)
            return;
        int core = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_formerCores))
                core = cpu;
        }
        if (core < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        m_pinned = forEveryThread(one);
        const auto until = std::chrono::steady_clock::now() + limit;
        for (int i = 0; i < threads; ++i) {
            m_spinners.emplace_back([this, until, niceness] {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), niceness);
                std::uint64_t work = 0;
                while (!m_stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                    for (int k = 0; k < 10000; ++k)
                        work = work * 6364136223846793005ull + 1442695040888963407ull;
                }
                m_sink.fetch_add(work, std::memory_order_relaxed);
            });
        }
    }

    ~OneBusyCore()
    {
        m_stop = true;
        for (std::thread& spinner : m_spinners)
            spinner.join();
        forEveryThread(m_formerCores);
    }

    OneBusyCore(const OneBusyCore&) = delete;
    OneBusyCore& operator=(const OneBusyCore&) = delete;

    // Whether the process's threads were put on one core.
    bool pinned() const { return m_pinned; }

private:
    static bool forEveryThread(const cpu_set_t& cores)
    {
        bool all = true;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            const auto tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
            // A thread that ended meanwhile is no failure.
            if (::sched_setaffinity(tid, sizeof(cores), &cores) != 0 && errno != ESRCH)
                all = false;
        }
        return all && !ec;
    }

    cpu_set_t m_formerCores{};
    bool m_pinned = false;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_sink{0};
    std::vector<std::thread> m_spinners;
};

} // namespace corvandle::test
