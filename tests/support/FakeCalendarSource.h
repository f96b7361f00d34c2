#pragma once

// The calendar door without a calendar store: the access and the events come
// from fields the test sets; every query is recorded. With `holdQueries` set,
// a query waits until the test calls releaseQueries(), so a test can act
// while a refresh is in flight.

#include "integration/CalendarSource.h"

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace corvandle::test {

class FakeCalendarSource final : public integration::CalendarSource {
public:
    using Authorization = integration::CalendarAuthorization;

    struct Query {
        QDateTime start;
        QDateTime end;
    };

    Authorization authorization = Authorization::NotDetermined;
    // The access a request leads to, and whether the request says granted.
    Authorization authorizationAfterRequest = Authorization::FullAccess;
    int accessRequests = 0;
    // Returned by every query, whatever its range (the store's filtering is the adapter's).
    QList<integration::CalendarEvent> storedEvents;
    QList<Query> queries;
    bool holdQueries = false;

    Authorization authorizationStatus() const override { return authorization; }

    QCoro::Task<bool> requestFullAccess() override
    {
        ++accessRequests;
        authorization = authorizationAfterRequest;
        co_return authorization == Authorization::FullAccess;
    }

    QCoro::Task<QList<integration::CalendarEvent>> events(QDateTime start, QDateTime end) override
    {
        queries.append({start, end});
        if (holdQueries) {
            Hold hold{this};
            co_await hold;
        }
        // A copy: QCoro moves from an lvalue handed to co_return.
        co_return QList<integration::CalendarEvent>(storedEvents);
    }

    // Queries waiting now.
    int heldQueries() const { return static_cast<int>(m_held.size()); }
    void releaseQueries()
    {
        for (std::coroutine_handle<> query : std::exchange(m_held, {}))
            query.resume();
    }

private:
    struct Hold {
        FakeCalendarSource* source;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { source->m_held.push_back(handle); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> m_held;
};

} // namespace corvandle::test
