#pragma once

// The desktop's colour scheme through the freedesktop portal: the setting
// "color-scheme" of the namespace "org.freedesktop.appearance" of
// org.freedesktop.portal.Settings on the session bus (1 dark, 2 light, 0 no
// preference), read once at start without blocking, and followed through the
// portal's SettingChanged signal. GNOME, KDE and (with the gtk backend) other
// desktops serve it; without a portal it says NoPreference.
//
// Only the portal's owner is listened to: a client that merely sends the same
// signal changes nothing. A portal that starts later (D-Bus activation at
// login) is read when it appears.
//
// Main thread.

#include "ColorSchemeSource.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariant>

namespace corvandle::ui {

class XdgPortalColorScheme final : public ColorSchemeSource {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    explicit XdgPortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return m_scheme; }
    // The first read has come back, or failed (no portal).
    bool settled() const { return m_settled; }

    // The setting's value as the portal sends it (a number, possibly wrapped
    // in variants) as a scheme; anything else is no preference.
    static ColorScheme fromPortalValue(const QVariant& value);

private slots:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void read();
    void take(ColorScheme scheme);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_portalStarts;
    ColorScheme m_scheme = ColorScheme::NoPreference;
    bool m_settled = false;
    // Counts the changes heard, so that a read sent before one does not undo it.
    quint64 m_changesHeard = 0;
};

} // namespace corvandle::ui
