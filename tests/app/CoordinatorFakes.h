/*
 * Provides a scheduler, a notes panel and a call detection that the coordinator's tests drive and
 * inspect by hand. ManualScheduler queues each post and runs nothing until the test calls
 * runAll(). FakeNotesPanel counts shows and hides and keeps the last state. FakeCallDetection
 * exposes the detected application and the coordinator's callbacks as public fields, so a test
 * sets the one and calls the others itself.
 */
#pragma once

// Fakes of the coordinator's ports (call detector, notes panel) and a
// scheduler the test runs by hand.

#include "app/CoordinatorPorts.h"
#include "app/MainThreadScheduler.h"

#include <QPointer>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace corvandle::test {

class ManualScheduler final : public app::MainThreadScheduler {
public:
    void post(QObject* context, std::function<void()> work) override
    {
        // The context is held as a QPointer, which turns null once that object is destroyed;
        // runAll() checks it, so work posted for an object that is gone by then never runs.
        m_queue.emplace_back(QPointer<QObject>(context), std::move(work));
    }
    // Runs what was posted, also what that posts, in order; returns how many ran.
    int runAll()
    {
        int ran = 0;
        while (!m_queue.empty()) {
            // The entry is moved out and popped before work() runs, so work that posts again
            // appends behind without touching this entry; the loop also runs those new posts.
            auto [context, work] = std::move(m_queue.front());
            m_queue.pop_front();
            // A null context (none given, or destroyed since the post) skips the work and is not
            // counted. Example: three posts with the second's context deleted returns 2.
            if (context) {
                work();
                ++ran;
            }
        }
        return ran;
    }
    std::size_t pending() const { return m_queue.size(); }

private:
    std::deque<std::pair<QPointer<QObject>, std::function<void()>>> m_queue;
};

class FakeNotesPanel final : public app::NotesPanel {
public:
    void show() override
    {
        ++shows;
        shown = true;
    }
    void hide() override
    {
        ++hides;
        shown = false;
    }
    // Counts of show() and hide() calls; shown keeps the state of the last call.
    int shows = 0;
    int hides = 0;
    bool shown = false;
};

class FakeCallDetection final : public app::CallDetection {
    Q_OBJECT
    Q_PROPERTY(QString detectedAppName READ detectedAppName NOTIFY detectedCallChanged)

public:
    std::optional<QString> detectedCallAppName() const override { return appName; }
    QString detectedAppName() const { return appName.value_or(QString()); }
    // The coordinator's callbacks are only stored, so the test decides when to call
    // suppressionTest or startHandler.
    void setShouldSuppressDetection(std::function<bool()> test) override { suppressionTest = std::move(test); }
    void setOnStartRecordingFromNotification(std::function<void(QString)> handler) override
    {
        startHandler = std::move(handler);
    }

    std::optional<QString> appName;
    std::function<bool()> suppressionTest;
    std::function<void(QString)> startHandler;

signals:
    void detectedCallChanged();
};

} // namespace corvandle::test
