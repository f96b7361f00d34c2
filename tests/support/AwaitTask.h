#pragma once

// Runs a coroutine to its end inside a test, spinning the event loop meanwhile.
// QCoro::waitFor needs a default-constructible result; Expected has none.

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace corvandle::test {

template <class T>
T awaitTask(QCoro::Task<T> task)
{
    auto wrapped = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return std::optional<T>(co_await inner);
    };
    return std::move(*QCoro::waitFor(wrapped(std::move(task))));
}

} // namespace corvandle::test
