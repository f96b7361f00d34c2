/*
 * Decides which process is the program's single instance on the session bus. claim() exports
 * Reopen() at the launch path and then starts the callback receiver; only a successful receiver
 * start makes this process the owner. The destructor undoes both, in the opposite order. A second
 * start checks the name's owner, calls Reopen() synchronously and sorts the reply into reopened,
 * quitting, gone or failed. settleProgramInstance() chains these steps: it claims, asks, and
 * claims again after an owner that was quitting or had vanished, on at most two passes.
 */
#include "shell/ProgramInstance.h"

#include "shell/LaunchDecisions.h"
#include "common/InstanceBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace corvandle::shell {

namespace {

QString instanceName()
{
    return QString::fromLatin1(kInstanceBusName);
}

// A failed query counts as not owned, so here an unreachable bus looks the same as a missing
// instance.
bool nameOwned(QDBusConnection& bus)
{
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(instanceName());
    return owned.isValid() && owned.value();
}

} // namespace

ProgramInstance::ProgramInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

ProgramInstance::~ProgramInstance()
{
    m_callbacks.reset(); // gives the name back
    if (m_published)
        m_bus.unregisterObject(QString::fromLatin1(kLaunchObjectPath));
}

ProgramInstance::Claim ProgramInstance::claim()
{
    if (m_owned)
        return Claim::Owned;
    if (!m_bus.isConnected())
        return Claim::NoBus;
    // Published once: after a failed name take the object stays registered, so a later claim skips
    // registering it again.
    if (!m_published) {
        if (!m_bus.registerObject(QString::fromLatin1(kLaunchObjectPath), this, QDBusConnection::ExportScriptableSlots))
            return Claim::NoBus;
        m_published = true;
    }
    m_callbacks = std::make_unique<account::DBusCallbackReceiver>(
        [this](const QUrl& url) {
            if (m_callback)
                m_callback(url);
        },
        m_bus);
    // When the receiver fails, a bus that is still connected means the name is held elsewhere; a
    // dropped connection reports NoBus.
    if (!m_callbacks->start()) {
        m_callbacks.reset();
        return m_bus.isConnected() ? Claim::HeldByAnother : Claim::NoBus;
    }
    m_owned = true;
    return Claim::Owned;
}

void ProgramInstance::Reopen()
{
    // Looks up the Unix user behind the calling peer's bus name; a failed lookup or a different
    // user is refused with AccessDenied.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, QString());
        return;
    }
    if (m_quitting) {
        sendErrorReply(QString::fromLatin1(kQuittingError), QString());
        return;
    }
    // After the caller has its answer: the handler may show windows.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_reopen)
                m_reopen();
        },
        Qt::QueuedConnection);
}

ReopenRequest askRunningInstanceToReopen(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected())
        return ReopenRequest::Failed;
    // Asked first so that a missing instance never triggers bus activation.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(instanceName());
    if (!owned.isValid())
        return ReopenRequest::Failed;
    if (!owned.value())
        return ReopenRequest::NoInstance;
    QDBusMessage call = QDBusMessage::createMethodCall(instanceName(), QString::fromLatin1(kLaunchObjectPath),
                                                       QString::fromLatin1(kLaunchInterface),
                                                       QString::fromLatin1(kReopenMethod));
    call.setAutoStartService(false);
    // The event loop keeps running meanwhile, for an instance that shares this
    // thread (tests); a second start has nothing else to do.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, static_cast<int>(timeout.count()));
    // Any other reply is sorted by its error name. An unknown-service error, or any error once the
    // name is no longer owned, counts as NoInstance because the owner may have ended during the
    // call.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return ReopenRequest::Reopened;
    if (reply.errorName() == QLatin1String(kQuittingError))
        return ReopenRequest::InstanceQuitting;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") || !nameOwned(bus))
        return ReopenRequest::NoInstance;
    return ReopenRequest::Failed;
}

bool waitUntilInstanceEnds(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected())
        return false;
    QEventLoop loop;
    QDBusServiceWatcher watcher(instanceName(), bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Looked at once the watcher runs, so an end in between is not missed.
    if (!nameOwned(bus))
        return true;
    // The result comes from checking the name after the loop, so a timeout that races an
    // unregistration still reports true.
    limit.start(timeout);
    loop.exec();
    return !nameOwned(bus);
}

} // namespace corvandle::shell

namespace corvandle::shell {

std::optional<int> settleProgramInstance(ProgramInstance& instance, bool loginStart, QDBusConnection bus,
                                         std::chrono::milliseconds quitWait)
{
    const auto kind = loginStart ? ProgramStart::Kind::LoginItem : ProgramStart::Kind::Normal;
    // Twice at most: once more after the instance found has ended.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Owned and NoBus both let this process run as the program; only HeldByAnother goes on to
        // deal with the owner.
        switch (instance.claim()) {
        case ProgramInstance::Claim::Owned:
            return std::nullopt;
        case ProgramInstance::Claim::NoBus:
            std::fputs("corvandle: the session bus is unreachable: sign-in callbacks and later starts cannot "
                       "reach this instance.\n",
                       stderr);
            return std::nullopt;
        case ProgramInstance::Claim::HeldByAnother:
            break;
        }
        // For a login start with a running owner, instanceRole() gives ExitQuietly, so the process
        // ends with 0 without any call.
        if (instanceRole(kind, true) == InstanceRole::ExitQuietly)
            return 0;
        switch (askRunningInstanceToReopen(bus)) {
        case ReopenRequest::Reopened:
            return 0;
        case ReopenRequest::InstanceQuitting:
            if (!waitUntilInstanceEnds(bus, quitWait)) {
                std::fputs("corvandle: the running instance is still quitting; try again later.\n", stderr);
                return 1;
            }
            // Once the quitting owner has ended, the next pass claims the name again.
            continue;
        case ReopenRequest::NoInstance:
            continue;
        case ReopenRequest::Failed:
            break;
        }
        std::fputs("corvandle: the running instance did not answer.\n", stderr);
        return 1;
    }
    // Reached when the name was still held on both passes, even though each owner found had ended
    // or vanished.
    std::fputs("corvandle: another instance keeps taking the program's bus name.\n", stderr);
    return 1;
}

} // namespace corvandle::shell
