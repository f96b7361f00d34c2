#pragma once

#include "common/Expected.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>

namespace corvandle::integration {

// The running instance's end of a quit request: an object with one method,
// Quit(), on the session bus. The instance's bus name, which routes the
// requests here, is taken by the instance itself (the sign-in callback receiver
// takes it on the same connection). Requests from a peer running as another
// user are refused. The handler runs from the event loop, after the caller has
// had its answer.
//
// Main thread: QtDBus delivers the calls on the thread of this object.
class DBusQuitReceiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quenlarvane.Corvandle.Application")

public:
    using Handler = std::function<void()>;

    explicit DBusQuitReceiver(Handler quit, QDBusConnection connection = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    ~DBusQuitReceiver() override;

    // Publishes the object; fails with a readable reason when the bus is
    // unreachable or the path is taken.
    Expected<void, QString> start();

public slots:
    Q_SCRIPTABLE void Quit();

private:
    Handler m_quit;
    QDBusConnection m_connection;
    bool m_started = false;
};

} // namespace corvandle::integration
