/*
 * Serves the Notifications D-Bus interface from this object on a named session-bus connection of
 * its own. start() publishes the object and claims the service, first reconnecting when stop() had
 * closed the connection, so a server can be stopped and started again. Notify records each call
 * and answers with an id. The emit methods send ActionInvoked and NotificationClosed from that
 * connection, while forgeActionInvoked hands the same signal to sendAsAnotherClient.
 */
#include "FakeNotificationServer.h"

#include "SessionBusService.h"

#include <QDBusMessage>

namespace corvandle::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage signal(const QString& name, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, name);
    message.setArguments(arguments);
    return message;
}

} // namespace

FakeNotificationServer::FakeNotificationServer()
    : m_connectionName(uniqueConnectionName("notification-server"))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    stop();
}

bool FakeNotificationServer::start()
{
    if (m_started)
        return true;
    // stop() disconnects the named connection, so it is opened again under the same name before
    // serving.
    if (!m_connection.isConnected())
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!serveOnBus(m_connection, kPath, this, kService))
        return false;
    m_started = true;
    return true;
}

void FakeNotificationServer::stop()
{
    if (!m_started)
        return;
    // Cleared first, so the destructor's call after an explicit stop() returns at once.
    m_started = false;
    m_connection.unregisterObject(kPath);
    m_connection.unregisterService(kService);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeNotificationServer::emitActionInvoked(uint id, const QString& actionKey)
{
    m_connection.send(signal(QStringLiteral("ActionInvoked"), {id, actionKey}));
}

void FakeNotificationServer::emitNotificationClosed(uint id, uint reason)
{
    m_connection.send(signal(QStringLiteral("NotificationClosed"), {id, reason}));
}

void FakeNotificationServer::forgeActionInvoked(uint id, const QString& actionKey)
{
    sendAsAnotherClient(signal(QStringLiteral("ActionInvoked"), {id, actionKey}));
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    // A nonzero replacesId is answered with itself and leaves the counter alone, e.g. three fresh
    // calls get 1, 2 and 3, a call replacing 2 gets 2, and the next fresh call gets 4.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_calls.append(NotifyCall{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    // A close the client asks for is reported with reason 3, unlike the default 2 of
    // emitNotificationClosed.
    emitNotificationClosed(id, 3);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Corvandle tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

} // namespace corvandle::test
