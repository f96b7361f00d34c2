#pragma once

// The program's ties to the desktop that the popover and the onboarding window
// show and change: launch at login, microphone and calendar access, the
// microphone request, the settings links, the version text, the two global
// hot keys (⌘⇧R toggles the recording, ⌘⇧M sets a bookmark; ⌘ is the Super key)
// and the update check (UpdateCheck.h), whose state it publishes.
//
// Main thread only, for the life of the process. The platform pieces are
// handed in and must outlive the service.

#include "common/Lifetime.h"
#include "integration/CalendarSource.h"
#include "integration/HotKeys.h"
#include "integration/LoginItem.h"
#include "integration/MicrophoneAccess.h"
#include "integration/SystemSettingsLinks.h"
#include "integration/UpdateCheck.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace corvandle::integration {

class MacSystemService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
    Q_PROPERTY(bool globalHotkeysEnabled READ globalHotkeysEnabled WRITE setGlobalHotkeysEnabled NOTIFY
                   globalHotkeysEnabledChanged)
    Q_PROPERTY(bool microphoneAuthorized READ microphoneAuthorized NOTIFY microphoneAuthorizedChanged)
    Q_PROPERTY(bool calendarAuthorized READ calendarAuthorized NOTIFY calendarAuthorizedChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    // The update check's state; an empty text or address means none.
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY isCheckingUpdatesChanged)
    Q_PROPERTY(QString availableUpdateVersion READ availableUpdateVersion NOTIFY availableUpdateVersionChanged)
    Q_PROPERTY(QUrl availableUpdateURL READ availableUpdateURL NOTIFY availableUpdateURLChanged)
    Q_PROPERTY(QString updateStatusMessage READ updateStatusMessage NOTIFY updateStatusMessageChanged)

public:
    static constexpr const char* kGlobalHotkeysEnabledKey = "corvandle.mac.globalHotkeysEnabled";
    // "CVHK": whose hot keys they are; 1 toggles the recording, 2 sets a bookmark.
    static constexpr quint32 kHotKeySignature = fourCharCode("CVHK");
    static constexpr quint32 kToggleRecordingHotKey = 1;
    static constexpr quint32 kBookmarkHotKey = 2;

    // Reads the hot-key switch (absent: on), becomes the current instance,
    // refreshes the three flags and, with the switch on, registers the keys.
    MacSystemService(LoginItem& loginItem, MicrophoneAccess& microphone, const CalendarSource& calendar,
                     HotKeys& hotKeys, UpdateCheck& updates, SystemSettingsLinks settingsLinks = SystemSettingsLinks(),
                     QObject* parent = nullptr);
    // Releases the hot keys.
    ~MacSystemService() override;

    // The live service, or null; the hot keys reach their callbacks through it.
    static MacSystemService* currentInstance();

    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    bool globalHotkeysEnabled() const { return m_globalHotkeysEnabled; }
    // Stores the value and registers or releases the keys on every assignment,
    // also of an equal value; announces only a change.
    void setGlobalHotkeysEnabled(bool enabled);
    bool microphoneAuthorized() const { return m_microphoneAuthorized; }
    bool calendarAuthorized() const { return m_calendarAuthorized; }

    // The coordinator's hot-key actions; a press with none set does nothing.
    void setOnToggleRecordingHotkey(std::function<void()> callback) { m_onToggleRecordingHotkey = std::move(callback); }
    void setOnBookmarkHotkey(std::function<void()> callback) { m_onBookmarkHotkey = std::move(callback); }

    // Re-reads launch at login, microphone access and calendar access.
    Q_INVOKABLE void refreshStatus();
    // Registers or removes the login entry; failures are dropped and the switch
    // then shows what is really there.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    // Authorized: refresh. Not determined: ask, then refresh. Otherwise: open
    // the microphone's settings page; the flags are not refreshed then.
    QCoro::Task<void> requestMicrophoneAccess();
    // One of SystemSettingsLinks' link texts, or any URL; false when nothing
    // opened (for a settings link: none of its settings programs is installed).
    Q_INVOKABLE bool openSystemSettings(const QString& linkText);
    static QString appVersion();

    bool isCheckingUpdates() const { return m_updates.isCheckingUpdates(); }
    QString availableUpdateVersion() const { return m_updates.availableUpdateVersion(); }
    QUrl availableUpdateURL() const { return m_updates.availableUpdateURL(); }
    QString updateStatusMessage() const { return m_updates.updateStatusMessage(); }
    // Starts an update check unless one runs; a silent one shows only a newer version.
    Q_INVOKABLE void checkForUpdates(bool silent) { m_updates.checkForUpdates(silent); }
    // Opens the update's download, else the download page.
    Q_INVOKABLE void openDownloadPage() { m_updates.openDownloadPage(); }

    // The hot-key handler: runs the callback the identifier names through the
    // current instance; other signatures and numbers are ignored.
    static void dispatchHotkey(HotKeyIdentifier identifier);

signals:
    void launchAtLoginEnabledChanged();
    void globalHotkeysEnabledChanged();
    void microphoneAuthorizedChanged();
    void calendarAuthorizedChanged();
    void isCheckingUpdatesChanged();
    void availableUpdateVersionChanged();
    void availableUpdateURLChanged();
    void updateStatusMessageChanged();

private:
    void applyGlobalHotkeysSetting();
    void registerGlobalHotkeys();
    void unregisterGlobalHotkeys();
    void setFlag(bool& field, bool value, void (MacSystemService::*changed)());

    Lifetime m_lifetime;
    LoginItem& m_loginItem;
    MicrophoneAccess& m_microphone;
    const CalendarSource& m_calendar;
    HotKeys& m_hotKeys;
    UpdateCheck& m_updates;
    SystemSettingsLinks m_settingsLinks;

    bool m_launchAtLoginEnabled = false;
    bool m_globalHotkeysEnabled = true;
    bool m_microphoneAuthorized = false;
    bool m_calendarAuthorized = false;
    std::function<void()> m_onToggleRecordingHotkey;
    std::function<void()> m_onBookmarkHotkey;

    static QPointer<MacSystemService> s_currentInstance;
};

} // namespace corvandle::integration
