#include "common/ProcessEnd.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace corvandle::processEnd {

namespace {

// One word, so that the signal handler and a release on another thread never
// both miss the end: the number of holds above the lowest byte, the deferred
// status (0: none) in it.
constexpr std::uint32_t kOneHold = 1u << 8;
constexpr std::uint32_t kStatusBits = 0xFFu;
std::atomic<std::uint32_t> s_state{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the signal handler needs a lock-free word");

struct Registry {
    std::mutex mutex; // held while exit() runs the work, so no owner leaves under it
    std::vector<const std::function<void()>*> works;
};

void onExit(int status, void*);

// Never destroyed: exit() may run the work after the static objects of this
// library are gone.
Registry& registry()
{
    static Registry* const instance = [] {
        auto* made = new Registry;
        // on_exit (not atexit): the end after the work needs exit()'s status.
        ::on_exit(onExit, nullptr);
        return made;
    }();
    return *instance;
}

// Returns only when nothing is registered: an orderly end goes on as usual.
void onExit(int status, void*)
{
    {
        Registry& works = registry();
        const std::lock_guard lock(works.mutex);
        if (works.works.empty())
            return;
    }
    endAfterWork(status);
}

} // namespace

void endAfterWork(int status)
{
    {
        Registry& works = registry();
        const std::lock_guard lock(works.mutex);
        for (auto work = works.works.rbegin(); work != works.works.rend(); ++work)
            (**work)();
    }
    std::fflush(nullptr);
    ::_exit(status);
}

void hold() noexcept
{
    s_state.fetch_add(kOneHold);
}

void release() noexcept
{
    std::uint32_t state = s_state.load();
    std::uint32_t released = 0;
    do {
        released = state - kOneHold;
    } while (!s_state.compare_exchange_weak(state, released));
    if (released < kOneHold && (released & kStatusBits) != 0)
        ::_exit(static_cast<int>(released & kStatusBits));
}

bool deferEnd(int status) noexcept
{
    std::uint32_t state = s_state.load();
    do {
        if (state < kOneHold)
            return false;
    } while (!s_state.compare_exchange_weak(state, (state & ~kStatusBits) |
                                                       (static_cast<std::uint32_t>(status) & kStatusBits)));
    return true;
}

WorkAtExit::WorkAtExit(std::function<void()> work)
    : m_work(std::move(work))
{
    Registry& works = registry();
    const std::lock_guard lock(works.mutex);
    works.works.push_back(&m_work);
}

WorkAtExit::~WorkAtExit()
{
    Registry& works = registry();
    const std::lock_guard lock(works.mutex);
    std::erase(works.works, &m_work);
}

} // namespace corvandle::processEnd
