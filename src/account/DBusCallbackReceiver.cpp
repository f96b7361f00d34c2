#include "account/DBusCallbackReceiver.h"

#include "account/SignInCallbackBus.h"

#include <QDBusConnectionInterface>

#include <unistd.h>

namespace corvandle::account {

DBusCallbackReceiver::DBusCallbackReceiver(Handler handler, QDBusConnection connection,
                                           QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_connection(std::move(connection))
{
}

DBusCallbackReceiver::~DBusCallbackReceiver()
{
    if (m_started) {
        m_connection.unregisterObject(QString::fromLatin1(kCallbackObjectPath));
        m_connection.unregisterService(QString::fromLatin1(kCallbackBusName));
    }
}

Expected<void, QString> DBusCallbackReceiver::start()
{
    if (m_started)
        return {};
    if (!m_connection.isConnected())
        return unexpected(QStringLiteral("The session bus is not reachable."));
    if (!m_connection.registerObject(QString::fromLatin1(kCallbackObjectPath), this,
                                     QDBusConnection::ExportScriptableSlots))
        return unexpected(QStringLiteral("The sign-in callback object could not be published."));
    if (!m_connection.registerService(QString::fromLatin1(kCallbackBusName))) {
        m_connection.unregisterObject(QString::fromLatin1(kCallbackObjectPath));
        return unexpected(QStringLiteral("Another Corvandle instance already receives sign-in callbacks."));
    }
    m_started = true;
    return {};
}

void DBusCallbackReceiver::Deliver(const QString& url)
{
    // A sign-in callback carries the provider's answer; only a program of the same
    // user (the one the browser starts) may hand one in.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid())
        return;
    // As tolerant as the program that forwards it: the sign-in judges the parameters.
    const QUrl callback(url, QUrl::TolerantMode);
    if (!callback.isValid() || callback.scheme().isEmpty())
        return;
    m_handler(callback);
}

} // namespace corvandle::account
