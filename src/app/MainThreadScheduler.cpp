/*
 * Supplies the production scheduler. It is a single static instance that queues each piece of work
 * onto the event loop of its context object.
 */
#include "app/MainThreadScheduler.h"

#include <QMetaObject>

namespace corvandle::app {

namespace {

class EventLoopScheduler : public MainThreadScheduler {
public:
    void post(QObject* context, std::function<void()> work) override
    {
        // The queued connection defers the call to the context's event loop, and Qt drops it if
        // the context is deleted first.
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
};

} // namespace

MainThreadScheduler& MainThreadScheduler::eventLoop()
{
    static EventLoopScheduler scheduler;
    return scheduler;
}

} // namespace corvandle::app
