#include "FakeNotificationServer.h"

#include "SessionBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>

namespace corvandle::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString uniqueConnectionName(const char* role)
{
    return QStringLiteral("corvandle-test-%1-%2").arg(QLatin1String(role), QUuid::createUuid().toString(QUuid::Id128));
}

void sendSignal(QDBusConnection connection, const QString& name, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal.setArguments(arguments);
    connection.send(signal);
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
    m_started = false;
    m_connection.unregisterObject(kPath);
    m_connection.unregisterService(kService);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeNotificationServer::emitActionInvoked(uint id, const QString& actionKey)
{
    sendSignal(m_connection, QStringLiteral("ActionInvoked"), {id, actionKey});
}

void FakeNotificationServer::emitNotificationClosed(uint id, uint reason)
{
    sendSignal(m_connection, QStringLiteral("NotificationClosed"), {id, reason});
}

void FakeNotificationServer::forgeActionInvoked(uint id, const QString& actionKey)
{
    const QString name = uniqueConnectionName("forger");
    {
        QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        sendSignal(forger, QStringLiteral("ActionInvoked"), {id, actionKey});
        forger.interface()->call(QStringLiteral("GetId")); // flushes the signal out before leaving
    }
    QDBusConnection::disconnectFromBus(name);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_calls.append(NotifyCall{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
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
