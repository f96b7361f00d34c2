/*
 * Tracks the portal's colour-scheme setting along two paths that both end in take: an asynchronous
 * Read, sent at construction and each time the service registers, and the SettingChanged signal
 * from the portal's owner. fromPortalValue turns either value into a scheme, and take emits
 * colorSchemeChanged only when the scheme differs. Both paths share m_changesHeard, so a Read
 * answer that comes back after a change was heard is dropped. m_settled turns true as soon as any
 * Read answer returns, whether it is an error or a discarded answer.
 */
#include "XdgPortalColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvandle::ui {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

XdgPortalColorScheme::XdgPortalColorScheme(QDBusConnection bus, QObject* parent)
    : ColorSchemeSource(parent)
    , m_bus(std::move(bus))
    , m_portalStarts(latin1(kService), m_bus, QDBusServiceWatcher::WatchForRegistration)
{
    // QtDBus finds the slot by its argument types, which must be known by then.
    qRegisterMetaType<QDBusVariant>();
    // With the service's name, QtDBus delivers only the signals of its owner.
    m_bus.connect(latin1(kService), latin1(kPath), latin1(kInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Each registration of the service starts another Read, so a portal that comes up after the
    // program is still picked up.
    connect(&m_portalStarts, &QDBusServiceWatcher::serviceRegistered, this, &XdgPortalColorScheme::read);
    read();
}

ColorScheme XdgPortalColorScheme::fromPortalValue(const QVariant& value)
{
    QVariant unwrapped = value;
    // Portals before version 2 of the interface answer Read with the value in a second variant.
    while (unwrapped.metaType() == QMetaType::fromType<QDBusVariant>())
        unwrapped = unwrapped.value<QDBusVariant>().variant();
    // Only integer types count: a string or a boolean gives NoPreference, even when it holds 1.
    if (unwrapped.metaType() != QMetaType::fromType<uint>() && unwrapped.metaType() != QMetaType::fromType<int>())
        return ColorScheme::NoPreference;
    // Example: 1 gives Dark, 2 gives Light, and 0 or 3 falls to NoPreference.
    switch (unwrapped.toUInt()) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::NoPreference;
    }
}

void XdgPortalColorScheme::read()
{
    QDBusMessage call = QDBusMessage::createMethodCall(latin1(kService), latin1(kPath), latin1(kInterface),
                                                       QStringLiteral("Read"));
    call << latin1(kNamespace) << latin1(kKey);
    // The watcher is parented to this object, so it goes with it if no answer ever comes; once the
    // answer arrives it deletes itself later.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Example: changesBefore is 0, a change heard before the reply makes the counter 1, and the
    // reply then sees 1 != 0 and is discarded.
    const quint64 changesBefore = m_changesHeard;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, changesBefore] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // Set even on an error or a discarded answer, so settled() only tells that a Read has
        // returned.
        m_settled = true;
        // A change heard meanwhile is newer than this answer.
        if (reply.isError() || m_changesHeard != changesBefore)
            return;
        take(fromPortalValue(QVariant::fromValue(reply.value())));
    });
}

void XdgPortalColorScheme::onSettingChanged(const QString& settingNamespace, const QString& key,
                                            const QDBusVariant& value)
{
    // The other settings of the portal arrive through the same signal; they are ignored and do not
    // move the counter.
    if (settingNamespace != latin1(kNamespace) || key != latin1(kKey))
        return;
    ++m_changesHeard;
    take(fromPortalValue(QVariant::fromValue(value)));
}

void XdgPortalColorScheme::take(ColorScheme scheme)
{
    // A repeated value emits nothing, so listeners react only to a real change.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged();
}

} // namespace corvandle::ui
