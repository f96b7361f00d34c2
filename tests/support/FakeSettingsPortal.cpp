/*
 * Plays the desktop portal's Settings interface for tests on a session-bus connection of its own.
 * start() exports this object and claims the portal name through serveOnBus. Read and ReadOne
 * answer from one stored colour scheme via value(), and changeColorScheme() updates that value
 * before broadcasting SettingChanged from the same connection. Every read bumps the counter that
 * reads() returns, refused ones included. forgeDarkColorScheme sends its signal through
 * sendAsAnotherClient, so it comes from a different sender than the portal's connection.
 */
#include "FakeSettingsPortal.h"

#include "SessionBusService.h"

#include <QDBusMessage>

namespace corvandle::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

QDBusMessage settingChanged(const QString& settingNamespace, const QString& key, const QVariant& value)
{
    // The arguments go out as namespace, key and the value wrapped once in a variant, the shape
    // ReadOne answers with.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(value));
    return signal;
}

} // namespace

FakeSettingsPortal::FakeSettingsPortal(uint colorScheme)
    : m_colorScheme(colorScheme)
    , m_connectionName(uniqueConnectionName("settings-portal"))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    // Path and name are released while the named connection still exists. stop() does nothing when
    // start() never succeeded.
    stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeSettingsPortal::start()
{
    // A failed claim leaves m_started false, so a later start() tries again.
    if (!m_started)
        m_started = serveOnBus(m_connection, kPath, this, kService);
    return m_started;
}

void FakeSettingsPortal::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_connection.unregisterObject(kPath);
    m_connection.unregisterService(kService);
}

void FakeSettingsPortal::changeColorScheme(uint colorScheme)
{
    m_colorScheme = colorScheme;
    announce(kAppearance, kColorScheme, colorScheme);
}

void FakeSettingsPortal::announce(const QString& settingNamespace, const QString& key, const QVariant& value)
{
    m_connection.send(settingChanged(settingNamespace, key, value));
}

void FakeSettingsPortal::forgeDarkColorScheme()
{
    sendAsAnotherClient(settingChanged(kAppearance, kColorScheme, 1u));
}

QDBusVariant FakeSettingsPortal::Read(const QString& settingNamespace, const QString& key)
{
    return QDBusVariant(QVariant::fromValue(value(settingNamespace, key)));
}

QDBusVariant FakeSettingsPortal::ReadOne(const QString& settingNamespace, const QString& key)
{
    return value(settingNamespace, key);
}

QDBusVariant FakeSettingsPortal::value(const QString& settingNamespace, const QString& key)
{
    ++m_reads;
    // Any other pair is refused, including the appearance namespace with another key. Once the
    // error reply is sent, QDBusContext ignores the empty value returned below.
    if (settingNamespace != kAppearance || key != kColorScheme) {
        // As the portal does for a setting it does not have.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
    return QDBusVariant(m_colorScheme);
}

} // namespace corvandle::test
