#pragma once

// Coroutines that outlive their object: the one way this program handles them.
//
// A coroutine member function keeps `this` in its frame. When the object is
// destroyed while the coroutine waits (a reply in flight at shut-down, a caller
// that drops the object), the awaited operation still completes later and
// resumes the coroutine. So:
//
// 1. The object holds a Lifetime and ends it first thing in its destructor,
//    before any member goes away.
// 2. Each coroutine takes a Watch before its first suspension and, after every
//    co_await, asks it before touching any member; once the lifetime has ended it
//    returns at once without reading `this`.
// 3. A coroutine suspended on something the object resolves (PendingResult) is
//    resumed from the event loop through the application, never from inside the
//    call that resolves it and never through the object, which may be gone by
//    then: the coroutine, which checks its Watch, must still run to its end, or it
//    and everything awaiting it would wait forever.
//
// Not QPointer: it clears only in ~QObject, after the members of the derived
// class are gone, so a coroutine resumed while they are destroyed (a reply that
// finishes as its owner tears down) would read freed members.
//
// Awaiters: GCC 12 destroys the members of an awaiter written as a braced
// aggregate temporary inside a co_await expression twice (`co_await
// Awaiter{sharedPtr}` releases the pointer twice), whether or not the coroutine
// suspends. An awaiter here therefore has a user-declared constructor (then it is
// no aggregate and is destroyed once), as PendingResult's has; a named awaiter
// variable is safe too.
//
// One thread: the owner and its coroutines run on the same thread, so nothing
// can end the lifetime between a check and the code that follows it.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvandle {

class Lifetime {
public:
    class Watch {
    public:
        // The owner's destructor has begun: none of its members may be used.
        bool ended() const { return m_token.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const char> token) : m_token(std::move(token)) {}
        std::weak_ptr<const char> m_token;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Watch watch() const { return Watch(m_token); }
    void end() { m_token.reset(); }

    // Runs `resume` (which resumes a suspended coroutine) from the event loop,
    // through the application rather than the object that schedules it.
    template <class Resume>
    static void resumeLater(Resume resume)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(resume), Qt::QueuedConnection);
    }

private:
    std::shared_ptr<const char> m_token = std::make_shared<const char>('\0');
};

// A result that one side sets once and any number of coroutines await. Copies
// share the same result. Awaiting a set result does not suspend; a coroutine that
// did suspend is resumed from the event loop (Lifetime::resumeLater), so the side
// that sets the result carries on first, and a waiter whose object has gone
// meanwhile still ends.
template <class T>
class PendingResult {
public:
    PendingResult() : m_state(std::make_shared<State>()) {}

    bool isSet() const { return m_state->value.has_value(); }
    // Ignored once a result is set.
    void set(T value) const
    {
        if (isSet())
            return;
        m_state->value.emplace(std::move(value));
        for (std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {}))
            Lifetime::resumeLater([waiter] { waiter.resume(); });
    }

    // `co_await pending` gives a copy of the result.
    auto operator co_await() const { return Awaiter(m_state); }

    friend bool operator==(const PendingResult& a, const PendingResult& b) { return a.m_state == b.m_state; }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { m_state->waiters.push_back(handle); }
        T await_resume() const { return *m_state->value; }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};

} // namespace corvandle
