/*
 * Presents the system side of the program as bindable properties. Three flags mirror the login
 * item, microphone permission and full calendar access, and refreshStatus re-reads them and
 * signals only those that changed. The update checker's change signals are forwarded unchanged.
 * Two global hotkeys are registered with a static callback that finds the service through
 * s_currentInstance and calls the matching callback, if one is set. The hotkey switch is stored in
 * the settings and applied on every assignment.
 */
#include "integration/MacSystemService.h"

#include "common/AppVersion.h"

#include <QSettings>

namespace corvandle::integration {

namespace {

// The R and M keys (Linux input key codes), with Super and Shift.
constexpr int kKeyR = 19;
constexpr int kKeyM = 50;

} // namespace

// A QPointer becomes null when the service is destroyed, so dispatchHotkey then does nothing. The
// most recently constructed service is the one reached.
QPointer<MacSystemService> MacSystemService::s_currentInstance;

MacSystemService::MacSystemService(LoginItem& loginItem, MicrophoneAccess& microphone,
                                   const CalendarSource& calendar, HotKeys& hotKeys, UpdateCheck& updates,
                                   SystemSettingsLinks settingsLinks, QObject* parent)
    : QObject(parent)
    , m_loginItem(loginItem)
    , m_microphone(microphone)
    , m_calendar(calendar)
    , m_hotKeys(hotKeys)
    , m_updates(updates)
    , m_settingsLinks(std::move(settingsLinks))
{
    connect(&m_updates, &UpdateCheck::isCheckingUpdatesChanged, this, &MacSystemService::isCheckingUpdatesChanged);
    connect(&m_updates, &UpdateCheck::availableUpdateVersionChanged, this,
            &MacSystemService::availableUpdateVersionChanged);
    connect(&m_updates, &UpdateCheck::availableUpdateURLChanged, this, &MacSystemService::availableUpdateURLChanged);
    connect(&m_updates, &UpdateCheck::updateStatusMessageChanged, this, &MacSystemService::updateStatusMessageChanged);
    m_globalHotkeysEnabled = QSettings().value(QLatin1String(kGlobalHotkeysEnabledKey), true).toBool();
    // Set before the hotkeys are registered, so a key press can already find this service.
    s_currentInstance = this;
    refreshStatus();
    if (m_globalHotkeysEnabled)
        registerGlobalHotkeys();
}

MacSystemService::~MacSystemService()
{
    // The lifetime ends first, so a microphone request still waiting returns without calling
    // refreshStatus.
    m_lifetime.end();
    unregisterGlobalHotkeys();
}

MacSystemService* MacSystemService::currentInstance()
{
    return s_currentInstance.data();
}

// Assigns and calls the change signal through the member pointer, only when the value differs.
void MacSystemService::setFlag(bool& field, bool value, void (MacSystemService::*changed)())
{
    if (field == value)
        return;
    field = value;
    (this->*changed)();
}

void MacSystemService::refreshStatus()
{
    setFlag(m_launchAtLoginEnabled, m_loginItem.status() == LoginItemStatus::Enabled,
            &MacSystemService::launchAtLoginEnabledChanged);
    setFlag(m_microphoneAuthorized, m_microphone.authorization() == MicrophoneAuthorization::Authorized,
            &MacSystemService::microphoneAuthorizedChanged);
    // Full access only: write-only access cannot read the meetings.
    setFlag(m_calendarAuthorized, m_calendar.authorizationStatus() == CalendarAuthorization::FullAccess,
            &MacSystemService::calendarAuthorizedChanged);
}

void MacSystemService::setLaunchAtLogin(bool enabled)
{
    // The outcome is read back below; a failed write simply leaves the switch off.
    if (enabled)
        (void)m_loginItem.registerItem();
    else
        (void)m_loginItem.unregisterItem();
    // The flag follows the item's status as read back, not the requested value.
    setFlag(m_launchAtLoginEnabled, m_loginItem.status() == LoginItemStatus::Enabled,
            &MacSystemService::launchAtLoginEnabledChanged);
}

QCoro::Task<void> MacSystemService::requestMicrophoneAccess()
{
    // Authorized only refreshes the flags. NotDetermined shows the request and refreshes unless
    // the service is gone. Restricted and Denied fall through to opening the microphone privacy
    // page.
    switch (m_microphone.authorization()) {
    case MicrophoneAuthorization::Authorized:
        refreshStatus();
        co_return;
    case MicrophoneAuthorization::NotDetermined: {
        const Lifetime::Watch watch = m_lifetime.watch();
        co_await m_microphone.requestAccess();
        if (watch.ended())
            co_return;
        refreshStatus();
        co_return;
    }
    case MicrophoneAuthorization::Restricted:
    case MicrophoneAuthorization::Denied:
        break;
    }
    // As the platform's own request: what the settings link achieved is not reported.
    (void)openSystemSettings(QLatin1String(SystemSettingsLinks::kMicrophonePrivacyLink));
}

bool MacSystemService::openSystemSettings(const QString& linkText)
{
    return m_settingsLinks.open(linkText);
}

QString MacSystemService::appVersion()
{
    return applicationVersion();
}

void MacSystemService::setGlobalHotkeysEnabled(bool enabled)
{
    const bool changed = m_globalHotkeysEnabled != enabled;
    m_globalHotkeysEnabled = enabled;
    // Applied before the signal and on every assignment, so the setting is written and the keys
    // are registered or released again even when the value did not change.
    applyGlobalHotkeysSetting();
    if (changed)
        emit globalHotkeysEnabledChanged();
}

void MacSystemService::applyGlobalHotkeysSetting()
{
    QSettings().setValue(QLatin1String(kGlobalHotkeysEnabledKey), m_globalHotkeysEnabled);
    if (m_globalHotkeysEnabled)
        registerGlobalHotkeys();
    else
        unregisterGlobalHotkeys();
}

void MacSystemService::registerGlobalHotkeys()
{
    // The adapter drops an earlier registration first, so registering twice
    // still leaves one grab per key.
    m_hotKeys.registerHotKeys(
        {
            {{kHotKeySignature, kToggleRecordingHotKey}, kKeyR, kHotKeyCommand | kHotKeyShift},
            {{kHotKeySignature, kBookmarkHotKey}, kKeyM, kHotKeyCommand | kHotKeyShift},
        },
        &MacSystemService::dispatchHotkey);
}

void MacSystemService::unregisterGlobalHotkeys()
{
    m_hotKeys.unregisterHotKeys();
}

// Static, so it is registered as a plain function and reaches the service through
// currentInstance(). A foreign signature, an unknown number or an unset callback does nothing.
void MacSystemService::dispatchHotkey(HotKeyIdentifier identifier)
{
    MacSystemService* service = currentInstance();
    if (!service || identifier.signature != kHotKeySignature)
        return;
    // Copied: the callback may replace itself.
    std::function<void()> callback;
    if (identifier.number == kToggleRecordingHotKey)
        callback = service->m_onToggleRecordingHotkey;
    else if (identifier.number == kBookmarkHotKey)
        callback = service->m_onBookmarkHotkey;
    if (callback)
        callback();
}

} // namespace corvandle::integration
