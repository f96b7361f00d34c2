#pragma once

// One running program per user session. The running instance owns the
// program's session-bus name (common/InstanceBus.h) and answers two requests
// there: a sign-in callback address (account/DBusCallbackReceiver) and
// Reopen(), which a second start sends so the first opens its popover (or its
// onboarding window) instead of a second program starting.
//
// Reopen() and the callbacks are taken only from peers of the same user. While
// the instance is quitting it refuses Reopen() with kQuittingError, and the
// second start waits for it to end and then runs as the instance itself (a
// freshly installed copy asks the old one to quit and starts at once).
//
// Main thread.

#include "account/DBusCallbackReceiver.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvandle::shell {

inline constexpr const char* kLaunchObjectPath = "/Launch";
inline constexpr const char* kLaunchInterface = "com.quenlarvane.Corvandle.Launch";
inline constexpr const char* kReopenMethod = "Reopen";
inline constexpr const char* kQuittingError = "com.quenlarvane.Corvandle.Error.Quitting";

// The running instance's end.
class ProgramInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quenlarvane.Corvandle.Launch")

public:
    enum class Claim {
        Owned,         // this process is the instance now
        HeldByAnother, // another process owns the name
        NoBus,         // the session bus is unreachable
    };

    explicit ProgramInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~ProgramInstance() override;

    // Publishes Reopen() and takes the name (with the callback receiver).
    Claim claim();
    bool owned() const { return m_owned; }

    // Where the requests go; until set they are accepted and dropped.
    void setReopenHandler(std::function<void()> handler) { m_reopen = std::move(handler); }
    void setCallbackHandler(std::function<void(const QUrl&)> handler) { m_callback = std::move(handler); }
    // From now on Reopen() is refused with kQuittingError.
    void setQuitting() { m_quitting = true; }

public slots:
    Q_SCRIPTABLE void Reopen();

private:
    QDBusConnection m_bus;
    std::unique_ptr<account::DBusCallbackReceiver> m_callbacks;
    std::function<void()> m_reopen;
    std::function<void(const QUrl&)> m_callback;
    bool m_published = false;
    bool m_owned = false;
    bool m_quitting = false;
};

// The second start's end.
enum class ReopenRequest {
    Reopened,         // the instance took it
    NoInstance,       // nobody owns the name (any more)
    InstanceQuitting, // the instance is ending
    Failed,           // the bus or the call failed
};

// Asks the instance to reopen and waits for its answer, at most `timeout`,
// in a local event loop: for a short-lived second start with nothing else to do.
ReopenRequest askRunningInstanceToReopen(QDBusConnection bus = QDBusConnection::sessionBus(),
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until nobody owns the program's bus name; false when `timeout` passed
// first or the bus is unreachable. Runs a local event loop.
bool waitUntilInstanceEnds(QDBusConnection bus, std::chrono::milliseconds timeout);

} // namespace corvandle::shell

namespace corvandle::shell {

// Settles this start against a running instance: nullopt when this process
// runs as the program (it owns the name, or there is no session bus at all),
// else the exit code after the running one was asked to reopen (a login start
// just ends). A second start that finds the instance quitting waits for it to
// end, at most `quitWait`, and then runs as the instance.
std::optional<int> settleProgramInstance(ProgramInstance& instance, bool loginStart,
                                         QDBusConnection bus = QDBusConnection::sessionBus(),
                                         std::chrono::milliseconds quitWait = std::chrono::minutes(2));

} // namespace corvandle::shell
