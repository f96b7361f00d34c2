/*
 * Finds who owns the instance's bus name through the bus daemon's GetNameOwner, then sends Quit()
 * straight to that owner's unique name. Each step is awaited without blocking and is bounded by
 * the same timeout. The outcome separates "nobody else to ask" (no owner, or the owner is this
 * very connection) from any bus or call failure.
 */
#include "integration/DBusQuitRequest.h"

#include "common/InstanceBus.h"
#include "integration/QuitRequestBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

#include <QCoro/QCoroDBusPendingCall>

namespace corvandle::integration {

namespace {

// The bus daemon's own address: it answers the owner query.
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");

} // namespace

QCoro::Task<QuitRequestOutcome> askRunningInstanceToQuit(QDBusConnection connection,
                                                         std::chrono::milliseconds timeout)
{
    if (!connection.isConnected())
        co_return QuitRequestOutcome::Failed;

    QDBusMessage ownerQuery = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                             QStringLiteral("GetNameOwner"));
    ownerQuery << QString::fromLatin1(kInstanceBusName);
    const QDBusPendingCall ownerCall = connection.asyncCall(ownerQuery, static_cast<int>(timeout.count()));
    const QDBusMessage ownerReply = co_await ownerCall;
    // An error reply and a timeout both land here. Only NameHasNoOwner means no instance runs; any
    // other error is Failed.
    if (ownerReply.type() != QDBusMessage::ReplyMessage) {
        if (ownerReply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return QuitRequestOutcome::NoOtherInstance;
        co_return QuitRequestOutcome::Failed;
    }
    const QString owner = ownerReply.arguments().value(0).toString();
    if (owner.isEmpty())
        co_return QuitRequestOutcome::Failed;
    // baseService() is this connection's unique name (such as ":1.42"). If that name owns the
    // instance name, the asker is the running instance itself.
    if (owner == connection.baseService())
        co_return QuitRequestOutcome::NoOtherInstance;

    // Addressed to the owner found above, so the request cannot reach an
    // instance that takes the name in the meantime.
    QDBusMessage quit = QDBusMessage::createMethodCall(owner, QString::fromLatin1(kQuitObjectPath),
                                                       QString::fromLatin1(kQuitInterface),
                                                       QString::fromLatin1(kQuitMethod));
    // No activation: if the owner has gone meanwhile, the call fails instead of starting anything.
    quit.setAutoStartService(false);
    const QDBusPendingCall quitCall = connection.asyncCall(quit, static_cast<int>(timeout.count()));
    const QDBusMessage quitReply = co_await quitCall;
    // Received only means the other instance answered the call. It may still be running when this
    // returns.
    co_return quitReply.type() == QDBusMessage::ReplyMessage ? QuitRequestOutcome::Received
                                                             : QuitRequestOutcome::Failed;
}

} // namespace corvandle::integration
