#pragma once

// Whether an object whose coroutines are still suspended has been destroyed.
//
// A coroutine member function keeps `this` in its frame; when the object is
// destroyed while the coroutine waits (a reply in flight at shut-down, a caller
// that drops the object), the awaited operation still completes later and
// resumes the coroutine. So a coroutine takes a Watch before its first
// suspension and, after every resume, asks it before touching any member; once
// the lifetime has ended it returns at once without reading `this`.
//
// The owner holds a Lifetime and ends it first thing in its destructor, before
// any member goes away (a QPointer would only clear in ~QObject, after them).
// One thread: the owner and its coroutines run on the same thread, so nothing
// can end the lifetime between a check and the code that follows it.

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <utility>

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
    // through the application rather than the object that schedules it: that
    // object may be gone by then, and the coroutine, which checks its Watch,
    // must still run to its end, or it and all that await it would wait forever.
    template <class Resume>
    static void resumeLater(Resume resume)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(resume), Qt::QueuedConnection);
    }

private:
    std::shared_ptr<const char> m_token = std::make_shared<const char>('\0');
};

} // namespace corvandle
