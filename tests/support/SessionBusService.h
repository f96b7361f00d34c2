#pragma once

// Serves an object of a test's fake desktop service on a bus connection of its own.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace corvandle::test {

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
