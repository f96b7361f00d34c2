/*
 * Serves the FileManager1 D-Bus interface from this object on its own session-bus connection,
 * named with a fresh UUID so several instances can coexist. start() hands that connection, the
 * object path, this object and the service name to serveOnBus. Each ShowItems call is then
 * appended to the list the test reads.
 */
#include "FakeFileManager.h"

#include "SessionBusService.h"

#include <QUuid>

namespace corvandle::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

FakeFileManager::FakeFileManager()
    : m_connectionName(QStringLiteral("corvandle-test-file-manager-%1").arg(QUuid::createUuid().toString(QUuid::Id128)))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
}

FakeFileManager::~FakeFileManager()
{
    // Only a started instance has its name and object registered, so only then are they given back
    // before the named connection is closed.
    if (m_started) {
        m_connection.unregisterService(kService);
        m_connection.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeFileManager::start()
{
    if (m_started)
        return true;
    if (!serveOnBus(m_connection, kPath, this, kService))
        return false;
    m_started = true;
    return true;
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& startupId)
{
    m_calls.append({uris, startupId});
}

// ShowFolders is accepted and ignored; nothing is recorded.
void FakeFileManager::ShowFolders(const QStringList&, const QString&) {}

} // namespace corvandle::test
