#pragma once

// A stand-in for the desktop portal's settings on the session bus, for tests:
// it owns org.freedesktop.portal.Desktop on a connection of its own, answers
// Read and ReadOne for the appearance namespace's "color-scheme" (Read with
// the value wrapped twice, as portals before version 2 of the interface do),
// and sends SettingChanged when the test changes the scheme.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace corvandle::test {

class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // `colorScheme`: 0 no preference, 1 dark, 2 light.
    explicit FakeSettingsPortal(uint colorScheme);
    ~FakeSettingsPortal() override;

    // Takes the name on the session bus; false when that failed (another owner).
    bool start();
    void stop();

    int reads() const { return m_reads; }
    // The new scheme, answered from now on and announced by SettingChanged.
    void changeColorScheme(uint colorScheme);
    // SettingChanged for another setting, as the portal sends it for every one.
    void announce(const QString& settingNamespace, const QString& key, const QVariant& value);
    // The same signal with a dark scheme, sent by a client that does not own the portal's name.
    static void forgeDarkColorScheme();

public slots:
    Q_SCRIPTABLE QDBusVariant Read(const QString& settingNamespace, const QString& key);
    Q_SCRIPTABLE QDBusVariant ReadOne(const QString& settingNamespace, const QString& key);

private:
    QDBusVariant value(const QString& settingNamespace, const QString& key);

    uint m_colorScheme;
    int m_reads = 0;
    bool m_started = false;
    QString m_connectionName;
    QDBusConnection m_connection;
};

} // namespace corvandle::test
