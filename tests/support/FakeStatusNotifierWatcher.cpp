/*
 * Exports this watcher on the given connection with its scriptable slots, signals and properties,
 * then owns the watcher name. Items that call RegisterStatusNotifierItem are recorded in call
 * order, duplicates included. The host flag only ever turns on, from a test call or a remote
 * RegisterStatusNotifierHost, and each call emits the host signal again.
 */
#include "FakeStatusNotifierWatcher.h"

namespace corvandle::test {

namespace {

const QString kName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    if (m_started) {
        m_bus.unregisterService(kName);
        m_bus.unregisterObject(kPath);
    }
}

bool FakeStatusNotifierWatcher::start()
{
    if (!m_bus.registerObject(kPath, this,
                              QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
                                  | QDBusConnection::ExportAllProperties))
        return false;
    if (!m_bus.registerService(kName)) {
        // Withdraws the object so a failed start leaves nothing published, and the destructor,
        // with m_started false, has nothing to undo.
        m_bus.unregisterObject(kPath);
        return false;
    }
    m_started = true;
    return true;
}

void FakeStatusNotifierWatcher::setHostRegistered()
{
    m_hostRegistered = true;
    emit StatusNotifierHostRegistered();
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    m_items.append(service);
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&)
{
    setHostRegistered();
}

} // namespace corvandle::test
