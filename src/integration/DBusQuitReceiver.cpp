/*
 * Publishes the quit object on the bus and answers its Quit() calls. start() registers the object
 * once, and the destructor unregisters it only if start() succeeded. Quit() checks the caller's
 * user id before it queues the handler.
 */
#include "integration/DBusQuitReceiver.h"

#include "integration/QuitRequestBus.h"

#include <QDBusConnectionInterface>

#include <unistd.h>

namespace corvandle::integration {

DBusQuitReceiver::DBusQuitReceiver(Handler quit, QDBusConnection connection, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)), m_connection(std::move(connection))
{
}

DBusQuitReceiver::~DBusQuitReceiver()
{
    if (m_started)
        m_connection.unregisterObject(QString::fromLatin1(kQuitObjectPath));
}

Expected<void, QString> DBusQuitReceiver::start()
{
    if (m_started)
        return {};
    if (!m_connection.isConnected())
        return unexpected(QStringLiteral("The session bus is not reachable."));
    if (!m_connection.registerObject(QString::fromLatin1(kQuitObjectPath), this,
                                     QDBusConnection::ExportScriptableSlots))
        return unexpected(QStringLiteral("The quit request object could not be published."));
    m_started = true;
    return {};
}

void DBusQuitReceiver::Quit()
{
    // The sender's unique name is resolved to a user id by the bus daemon. A failed lookup is
    // treated like another user, so the request is dropped.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid())
        return;
    // Queued, not called: Quit() returns and QtDBus sends its empty reply before the handler can
    // start tearing the program down.
    QMetaObject::invokeMethod(
        this, [this] { m_quit(); }, Qt::QueuedConnection);
}

} // namespace corvandle::integration
