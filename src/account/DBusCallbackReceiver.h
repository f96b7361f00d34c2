#pragma once

#include "common/Expected.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace corvandle::account {

// The running instance's end of the sign-in callback hand-over: owns the bus name
// and an object with one method, Deliver(url), on the session bus. Calls from a
// peer running as another user are refused; the URL goes to the handler, which
// decides whether a waiting sign-in takes it. URLs are never logged.
//
// Main thread: QtDBus delivers the calls on the thread of this object.
class DBusCallbackReceiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quenlarvane.Corvandle.SignInCallback")

public:
    using Handler = std::function<void(const QUrl&)>;

    explicit DBusCallbackReceiver(Handler handler,
                                  QDBusConnection connection = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);
    ~DBusCallbackReceiver() override;

    // Takes the bus name and publishes the object. Fails with a readable reason
    // when the bus is unreachable or another instance holds the name.
    Expected<void, QString> start();

public slots:
    Q_SCRIPTABLE void Deliver(const QString& url);

private:
    Handler m_handler;
    QDBusConnection m_connection;
    bool m_started = false;
};

} // namespace corvandle::account
