#pragma once

// Runs a coroutine to its end inside a test, spinning the event loop meanwhile.
// QCoro::waitFor needs a default-constructible result; Expected has none. A
// coroutine that never finishes aborts the test binary after the deadline
// instead of hanging until the CTest timeout.

#include "support/WaitUntil.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace corvandle::test {

namespace detail {
template <class T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}
inline QCoro::Task<> markDone(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}
} // namespace detail

template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    std::optional<T> result;
    auto runner = detail::storeResult(std::move(task), &result);
    if (!waitUntil([&] { return result.has_value(); }, deadline))
        qFatal("awaitTask: the coroutine did not finish before the deadline");
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    bool done = false;
    auto runner = detail::markDone(std::move(task), &done);
    if (!waitUntil([&] { return done; }, deadline))
        qFatal("awaitTask: the coroutine did not finish before the deadline");
}

} // namespace corvandle::test
