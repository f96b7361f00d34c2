/*
 * Posts notifications to the desktop's notification server over D-Bus and turns its ActionInvoked
 * signals into responded. send records, for each reply, the server's id with the bus name that
 * answered, and maps the caller's identifier to that id so a later post with the same identifier
 * replaces the shown notification. A post whose identifier still has a Notify call awaiting its
 * reply is held in m_waiting and sent once that reply arrives. Signals count only when they come
 * from the bus name that issued the id, and a change of the name's owner drops every id from other
 * servers.
 */
#include "integration/DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

#include <QCoro/QCoroDBusPendingCall>

namespace corvandle::integration {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection connection, QObject* parent)
    : Notifier(parent), m_connection(std::move(connection))
{
    // Without a connection no signal is subscribed and post does nothing.
    if (!m_connection.isConnected())
        return;
    // Connected through the well-known name, QtDBus lets only the signals of the
    // name's current owner through.
    m_connection.connect(latin1(kServiceName), latin1(kObjectPath), latin1(kInterface),
                         QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(latin1(kServiceName), latin1(kObjectPath), latin1(kInterface),
                         QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    // Watches the name's owner so that ids issued by a server that has gone away are dropped.
    auto* serverWatcher = new QDBusServiceWatcher(latin1(kServiceName), m_connection,
                                                  QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // While nobody owns the name, nothing can answer for the old ids anyway.
                if (!newOwner.isEmpty())
                    forgetAllBut(newOwner);
            });
}

DBusNotifier::~DBusNotifier()
{
    // Coroutines still awaiting a reply hold a watch on this lifetime and return after their await
    // without touching members once it has ended.
    m_lifetime.end();
}

QCoro::Task<NotificationAuthorization> DBusNotifier::authorizationStatus()
{
    // No permission prompt exists on D-Bus: access is granted exactly when a server answers or can
    // be started.
    const bool reachable = co_await serverReachable();
    co_return reachable ? NotificationAuthorization::Authorized : NotificationAuthorization::Denied;
}

QCoro::Task<NotificationAuthorization> DBusNotifier::requestAuthorization()
{
    co_return co_await authorizationStatus();
}

QCoro::Task<bool> DBusNotifier::serverReachable()
{
    if (!m_connection.isConnected())
        co_return false;
    // Asked of the bus itself, which always answers; the server is not started for it.
    QDBusConnection connection = m_connection;
    // The copied connection above lets the second query be sent without touching this object; the
    // watch stops it from being sent after destruction.
    const Lifetime::Watch alive = m_lifetime.watch();
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, QStringLiteral("NameHasOwner"));
    hasOwner << latin1(kServiceName);
    const QDBusPendingCall ownerCall = connection.asyncCall(hasOwner);
    const QDBusMessage ownerReply = co_await ownerCall;
    // An owned name is enough; otherwise a server the bus can start on demand also counts as
    // reachable.
    if (ownerReply.type() == QDBusMessage::ReplyMessage && ownerReply.arguments().value(0).toBool())
        co_return true;
    if (alive.ended())
        co_return false;
    const QDBusMessage listActivatable = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                                        QStringLiteral("ListActivatableNames"));
    const QDBusPendingCall activatableCall = connection.asyncCall(listActivatable);
    const QDBusMessage activatableReply = co_await activatableCall;
    co_return activatableReply.type() == QDBusMessage::ReplyMessage
        && activatableReply.arguments().value(0).toStringList().contains(latin1(kServiceName));
}

void DBusNotifier::setCategories(const QList<NotificationCategory>& categories)
{
    m_categories = categories;
}

void DBusNotifier::post(const NotificationContent& content)
{
    if (!m_connection.isConnected())
        return;
    // Its server id is not known yet, so sending now would show a second notification instead of
    // replacing the first; the content waits for the reply.
    if (m_sending.contains(content.identifier)) {
        m_waiting.insert(content.identifier, content);
        return;
    }
    // The coroutine's task is dropped: it runs up to its first await here and finishes when the
    // reply arrives.
    send(content);
}

QStringList DBusNotifier::actionsOf(const QString& categoryIdentifier) const
{
    // A flat list of key and title pairs: the default key with an empty title, then the category's
    // actions; an empty or unknown category gives the default alone.
    QStringList actions{latin1(kDefaultActionIdentifier), QString()};
    if (categoryIdentifier.isEmpty())
        return actions;
    for (const NotificationCategory& category : m_categories) {
        if (category.identifier != categoryIdentifier)
            continue;
        for (const NotificationAction& action : category.actions)
            actions << action.identifier << action.title;
        break;
    }
    return actions;
}

bool DBusNotifier::offers(const Posted& posted, const QString& actionKey) const
{
    const QStringList actions = actionsOf(posted.categoryIdentifier);
    // Steps by two so that only keys, not titles, are compared.
    for (qsizetype i = 0; i < actions.size(); i += 2) {
        if (actions.at(i) == actionKey)
            return true;
    }
    return false;
}

QCoro::Task<> DBusNotifier::send(NotificationContent content)
{
    const Lifetime::Watch alive = m_lifetime.watch();
    // Zero asks the server for a new notification; a known id asks it to replace that one.
    const uint replaces = m_serverIdByIdentifier.value(content.identifier, 0);
    m_sending.insert(content.identifier);

    QVariantMap hints{{QStringLiteral("desktop-entry"), latin1(kDesktopEntry)}};
    if (content.playsSound)
        hints.insert(QStringLiteral("sound-name"), latin1(kSoundName));
    QDBusMessage notify = QDBusMessage::createMethodCall(latin1(kServiceName), latin1(kObjectPath),
                                                         latin1(kInterface), QStringLiteral("Notify"));
    // Arguments in order: application name, id to replace, no icon, summary, body, actions, hints,
    // and -1 to leave expiry to the server.
    notify << latin1(kApplicationName) << replaces << QString() << content.title << content.body
           << actionsOf(content.categoryIdentifier) << hints << qint32(-1);
    const QDBusPendingCall call = m_connection.asyncCall(notify);
    const QDBusMessage reply = co_await call;
    if (alive.ended())
        co_return;

    // Cleared on failure too, so later posts for this identifier are not stuck waiting.
    m_sending.remove(content.identifier);
    const QVariant serverId = reply.arguments().value(0);
    // The reply's sender is the server's unique bus name, stored so later signals can be matched
    // against it.
    if (reply.type() == QDBusMessage::ReplyMessage && serverId.metaType() == QMetaType::fromType<uint>()
        && !reply.service().isEmpty()) {
        const uint id = serverId.toUInt();
        // The server gave a new id instead of replacing, so the entry under the old id is dropped.
        if (replaces != 0 && replaces != id)
            forget(replaces);
        m_posted.insert(id, Posted{reply.service(), content.identifier, content.categoryIdentifier, content.userInfo});
        m_serverIdByIdentifier.insert(content.identifier, id);
    }
    // The held post now goes out with the id recorded just above as the one to replace.
    if (const auto next = m_waiting.constFind(content.identifier); next != m_waiting.cend()) {
        NotificationContent waiting = *next;
        m_waiting.erase(next);
        send(std::move(waiting));
    }
}

void DBusNotifier::onActionInvoked(uint serverId, const QString& actionKey)
{
    // The server's ids are its own: the same number from another server (one
    // that took the name over since) is not our notification.
    const auto posted = m_posted.constFind(serverId);
    // A direct call, an id from another server, or a key the notification's category never offered
    // is ignored.
    if (posted == m_posted.cend() || !calledFromDBus() || message().service() != posted->server
        || !offers(*posted, actionKey))
        return;
    emit responded(NotificationResponse{posted->identifier, actionKey, posted->userInfo});
}

void DBusNotifier::onNotificationClosed(uint serverId, uint /*reason*/)
{
    const auto posted = m_posted.constFind(serverId);
    if (posted != m_posted.cend() && calledFromDBus() && message().service() == posted->server)
        forget(serverId);
}

void DBusNotifier::forget(uint serverId)
{
    const auto posted = m_posted.constFind(serverId);
    if (posted == m_posted.cend())
        return;
    // The identifier may already map to a newer notification's id, which must stay.
    if (m_serverIdByIdentifier.value(posted->identifier) == serverId)
        m_serverIdByIdentifier.remove(posted->identifier);
    m_posted.erase(posted);
}

void DBusNotifier::forgetAllBut(const QString& server)
{
    for (auto it = m_posted.begin(); it != m_posted.end();) {
        if (it->server == server) {
            ++it;
            continue;
        }
        // Same rule as forget: keep the identifier's mapping when it points to another id.
        if (m_serverIdByIdentifier.value(it->identifier) == it.key())
            m_serverIdByIdentifier.remove(it->identifier);
        it = m_posted.erase(it);
    }
}

} // namespace corvandle::integration
