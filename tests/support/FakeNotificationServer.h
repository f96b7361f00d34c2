#pragma once

// A desktop notification server on the session bus for tests: it owns
// org.freedesktop.Notifications on a connection of its own, records every
// Notify call with its exact arguments, hands out ids from 1 on, and emits the
// server's signals when the test plays the user.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvandle::test {

struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    // The id the server answered with.
    uint id = 0;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Takes the name on the session bus; false when that failed (another owner).
    bool start();
    // Gives the name up and leaves the bus, as a server that exits.
    void stop();

    const QList<NotifyCall>& calls() const { return m_calls; }
    QDBusConnection connection() const { return m_connection; }

    void emitActionInvoked(uint id, const QString& actionKey);
    void emitNotificationClosed(uint id, uint reason = 2);

    // The same signal sent by a client that does not own the server's name.
    static void forgeActionInvoked(uint id, const QString& actionKey);

public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    QList<NotifyCall> m_calls;
    uint m_nextId = 1;
    bool m_started = false;
};

} // namespace corvandle::test
