#include "common/Lifetime.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::test;

namespace {

// Counts its live copies: a copy destroyed twice shows as a count below zero.
struct Counted {
    static inline int live = 0;
    int id = 0;
    explicit Counted(int value) : id(value) { ++live; }
    Counted(const Counted& other) : id(other.id) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};

QCoro::Task<int> awaitId(PendingResult<Counted> pending)
{
    const Counted result = co_await pending;
    co_return result.id;
}

TEST(PendingResultTest, WaitersGetTheFirstResultFromTheEventLoop)
{
    {
        const PendingResult<Counted> pending;
        auto first = awaitId(pending);
        auto second = awaitId(pending);

        pending.set(Counted(7));
        // The side that sets the result carries on before any waiter runs.
        EXPECT_FALSE(first.isReady());
        EXPECT_FALSE(second.isReady());
        pending.set(Counted(8));

        EXPECT_EQ(awaitTask(std::move(first)), 7);
        EXPECT_EQ(awaitTask(std::move(second)), 7);
        auto late = awaitId(pending);
        EXPECT_TRUE(late.isReady()); // a set result does not suspend
        EXPECT_EQ(awaitTask(std::move(late)), 7);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(PendingResultTest, AWaiterOutlivesEveryOtherHolder)
{
    auto waiting = [] {
        const PendingResult<Counted> pending;
        auto task = awaitId(pending);
        pending.set(Counted(3));
        return task;
    }();
    EXPECT_EQ(awaitTask(std::move(waiting)), 3);
    EXPECT_EQ(Counted::live, 0);
}

} // namespace
