/*
 * Runs in the process the browser starts. It checks whether a running instance owns the callback
 * bus name, then calls that instance's Deliver method with the URL. The outcome is mapped to
 * Delivered, NoInstance or Failed.
 */
#include "account/DBusCallbackForwarder.h"

#include "account/SignInCallbackBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace corvandle::account {

CallbackForwarding forwardSignInCallback(const QUrl& callbackUrl, QDBusConnection connection,
                                         std::chrono::milliseconds timeout)
{
    if (!connection.isConnected())
        return CallbackForwarding::Failed;
    const QString busName = QString::fromLatin1(kCallbackBusName);
    // Asked first so that a missing instance never triggers bus activation or a
    // long wait: the URL is simply dropped.
    const QDBusReply<bool> owned = connection.interface()->isServiceRegistered(busName);
    if (!owned.isValid())
        return CallbackForwarding::Failed;
    if (!owned.value())
        return CallbackForwarding::NoInstance;

    QDBusMessage call = QDBusMessage::createMethodCall(busName, QString::fromLatin1(kCallbackObjectPath),
                                                       QString::fromLatin1(kCallbackInterface),
                                                       QString::fromLatin1(kCallbackMethod));
    call << callbackUrl.toString(QUrl::FullyEncoded);
    // Keeps the bus from activating a service for the name. If the name is released after the
    // check, the call fails, and the ServiceUnknown test below reads that as NoInstance.
    call.setAutoStartService(false);
    // Blocks until the reply arrives or the timeout ends; a timeout comes back as an error message
    // and so ends as Failed.
    const QDBusMessage reply = connection.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return CallbackForwarding::Delivered;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return CallbackForwarding::NoInstance;
    return CallbackForwarding::Failed;
}

} // namespace corvandle::account
