#pragma once

// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus).
//
// The protocol carries no data of the caller's, so the identifier, category
// and user info of each notification live here, keyed by the server's id, until
// the server reports it closed or another server takes the name over. Every
// notification offers the "default" action, so a click on its body comes back
// as a response too.
//
// Responses are broadcast signals that any client on the bus can emit. Only
// signals from the current owner of the server's name reach this object, and
// only for ids this object posted and actions it offered: a forged signal must
// not start a recording.
//
// There is no permission to ask the desktop for, and posting needs no consent:
// notifications are authorized exactly while a server owns the name or can be
// started for it (whatever else the desktop lacks, a calendar server included),
// and denied otherwise. Asking for authorization only reads that state.
//
// Threading: main thread only; no call blocks on the bus.

#include "common/Lifetime.h"
#include "integration/Notifier.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QSet>

namespace corvandle::integration {

class DBusNotifier final : public Notifier, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "org.freedesktop.Notifications";
    static constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kApplicationName = "Corvandle";
    // The desktop entry the server may take the icon and the settings from.
    static constexpr const char* kDesktopEntry = "corvandle";
    // The freedesktop sound theme's name for a notification that wants attention.
    static constexpr const char* kSoundName = "message-new-instant";

    explicit DBusNotifier(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusNotifier() override;

    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<NotificationAuthorization> requestAuthorization() override;
    void setCategories(const QList<NotificationCategory>& categories) override;
    void post(const NotificationContent& content) override;

private slots:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Posted {
        // The unique bus name of the server that gave the id.
        QString server;
        QString identifier;
        QString categoryIdentifier;
        QVariantMap userInfo;
    };

    QCoro::Task<bool> serverReachable();
    QCoro::Task<> send(NotificationContent content);
    QStringList actionsOf(const QString& categoryIdentifier) const;
    bool offers(const Posted& posted, const QString& actionKey) const;
    void forget(uint serverId);
    // Drops what other servers than `server` (the name's owner now) were given.
    void forgetAllBut(const QString& server);

    QDBusConnection m_connection;
    QList<NotificationCategory> m_categories;
    QHash<uint, Posted> m_posted;
    QHash<QString, uint> m_serverIdByIdentifier;
    // Identifiers whose Notify call has not been answered yet, and the newest
    // content waiting behind each: it is sent once the server's id is known,
    // so that it replaces the earlier notification instead of adding one.
    QSet<QString> m_sending;
    QHash<QString, NotificationContent> m_waiting;
    Lifetime m_lifetime;
};

} // namespace corvandle::integration
