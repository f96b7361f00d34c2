#pragma once

// A StatusNotifier watcher on the test session bus, standing in for the one a
// desktop's tray starts (Plasma, GNOME's AppIndicator extension): it owns
// "org.kde.StatusNotifierWatcher" and records the tray icons that register
// with it. Its host (the tray itself) is absent until setHostRegistered().
//
// Main thread; serves calls from other processes and from this one.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace corvandle::test {

class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeStatusNotifierWatcher(QDBusConnection bus = QDBusConnection::sessionBus());
    ~FakeStatusNotifierWatcher() override;

    // Publishes the object and takes the name; false when either fails.
    bool start();
    void setHostRegistered();

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return m_hostRegistered; }
    int protocolVersion() const { return 0; }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    QDBusConnection m_bus;
    QStringList m_items;
    bool m_hostRegistered = false;
    bool m_started = false;
};

} // namespace corvandle::test
