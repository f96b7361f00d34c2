/*
 * Holds off until a tray host can take the icon, then calls the ready callback once. A tray counts
 * as present when a StatusNotifierWatcher is registered on the bus and reports a registered host,
 * or when the options' XEmbed check says so. When the program was not started at login, or a tray
 * is already there, readiness is queued to the event loop. Otherwise the watcher's registration
 * and its host-registered signal each trigger a new look, a repeating timer polls the XEmbed
 * check, and a single-shot limit ends the wait in any case. finish runs at most once and stops all
 * of these.
 */
#include "shell/TrayHostWait.h"

#include "integration/QtXcbConnection.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace corvandle::shell {

namespace {

// The screen number of $DISPLAY (":1.0" is screen 0 of display 1).
int defaultScreenNumber()
{
    // An unset DISPLAY gives an empty string, which falls through to screen 0.
    const QString display = QString::fromLocal8Bit(std::getenv("DISPLAY"));
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    // The dot is searched for only after the last colon: "host.lan:1" finds no dot and gives 0,
    // and "host:1.2" gives 2.
    const int dot = display.indexOf(QLatin1Char('.'), colon);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    // A suffix that is not a number, or is negative, falls back to screen 0.
    return ok && screen >= 0 ? screen : 0;
}

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The watcher is up and a tray (its host) has registered with it: what Qt asks
// before it makes a StatusNotifier icon.
bool statusNotifierHostReady(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    const QString watcher = QString::fromLatin1(kStatusNotifierWatcherName);
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(watcher);
    // An invalid reply, such as a bus error, counts as no watcher.
    if (!registered.isValid() || !registered.value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcher, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // With auto-start off, this query does not start a watcher that is not running.
    get.setAutoStartService(false);
    // Blocks for at most 2000 ms; a timeout or an error reply counts as no host.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    // The property arrives wrapped in a D-Bus variant; a reply with no arguments counts as no
    // host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

} // namespace

bool xembedTrayPresent()
{
    xcb_connection_t* connection = integration::qtXcbConnection();
    if (!connection)
        return false;
    // The XEmbed tray selection is per screen: for example _NET_SYSTEM_TRAY_S0 for ":1.0".
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(defaultScreenNumber());
    // only_if_exists is set, so the atom is only looked up and never created; the malloc'ed
    // replies are freed with std::free.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // nobody ever named the selection: no tray
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    // A failed request (null reply) and an unowned selection both mean no tray.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

TrayHostWait::TrayHostWait(bool atLogin, std::function<void()> ready, QObject* parent)
    : TrayHostWait(atLogin, std::move(ready), Options(), parent)
{
}

TrayHostWait::TrayHostWait(bool atLogin, std::function<void()> ready, Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_ready(std::move(ready))
{
    // Queued even here, so ready runs from the event loop and never inside the constructor.
    if (!atLogin || trayPresent()) {
        QMetaObject::invokeMethod(this, &TrayHostWait::finish, Qt::QueuedConnection);
        return;
    }
    if (m_options.bus.isConnected()) {
        const QString watcher = QString::fromLatin1(kStatusNotifierWatcherName);
        m_watcher = new QDBusServiceWatcher(watcher, m_options.bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWait::lookAgain);
        // A watcher may come before the tray that registers with it as host.
        m_options.bus.connect(watcher, kWatcherPath, watcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                              SLOT(lookAgain()));
        // A tray that came between the first look and the watcher's start.
        if (trayPresent()) {
            QMetaObject::invokeMethod(this, &TrayHostWait::finish, Qt::QueuedConnection);
            return;
        }
    }
    // Also reached without a bus; then only the limit and the XEmbed polling can end the wait.
    m_limit.setSingleShot(true);
    m_limit.setInterval(m_options.timeLimit);
    connect(&m_limit, &QTimer::timeout, this, &TrayHostWait::finish);
    m_limit.start();
    m_xembedCheck.setInterval(m_options.xembedCheckInterval);
    connect(&m_xembedCheck, &QTimer::timeout, this, [this] {
        // Options without an XEmbed check make this poll do nothing, and the wait lasts until the
        // limit.
        if (m_options.xembedTrayPresent && m_options.xembedTrayPresent())
            finish();
    });
    m_xembedCheck.start();
}

TrayHostWait::~TrayHostWait() = default;

bool TrayHostWait::trayPresent() const
{
    return statusNotifierHostReady(m_options.bus) || (m_options.xembedTrayPresent && m_options.xembedTrayPresent());
}

void TrayHostWait::lookAgain()
{
    if (!m_done && trayPresent())
        finish();
}

void TrayHostWait::finish()
{
    // The limit, the poll, the bus callbacks and queued calls can all arrive here; only the first
    // goes on.
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    m_xembedCheck.stop();
    if (m_watcher) {
        // Both bus hooks are dropped; lookAgain would ignore later events anyway, since m_done is
        // set.
        m_watcher->disconnect(this);
        const QString watcher = QString::fromLatin1(kStatusNotifierWatcherName);
        m_options.bus.disconnect(watcher, kWatcherPath, watcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                                 SLOT(lookAgain()));
    }
    if (m_ready)
        m_ready();
}

} // namespace corvandle::shell
