#pragma once

// Serves an object of a test's fake desktop service on a bus connection of its own.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvandle::test {

// A name for a bus connection of the test's own, `role` telling whose.
inline QString uniqueConnectionName(const char* role)
{
    return QStringLiteral("corvandle-test-%1-%2").arg(QLatin1String(role), QUuid::createUuid().toString(QUuid::Id128));
}

// Sends `message` (a service's signal, say) from a client that owns no name,
// as any program on the bus could, and returns once the bus has it.
inline void sendAsAnotherClient(const QDBusMessage& message)
{
    const QString name = uniqueConnectionName("forger");
    {
        QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        forger.send(message);
        forger.interface()->call(QStringLiteral("GetId")); // flushes the message out before leaving
    }
    QDBusConnection::disconnectFromBus(name);
}

// Exports the object's scriptable slots at `path` and takes the name `service`; false,
// with nothing left registered, when either fails (another owner of the name).
inline bool serveOnBus(QDBusConnection& connection, const QString& path, QObject* object, const QString& service)
{
    if (!connection.registerObject(path, object, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!connection.registerService(service)) {
        connection.unregisterObject(path);
        return false;
    }
    return true;
}

} // namespace corvandle::test
