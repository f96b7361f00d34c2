/*
 * Backs the onboarding page. refresh copies the account and system-service state into cached
 * fields, each published with its own change signal, and it runs at construction, on every
 * coordinator change and on the sign-in model's two signals. Some buttons act at once: opening
 * settings, launch at login and finish. Others post work through the main-thread scheduler, and
 * their results come back only through refresh. appeared guards a single status and device refresh
 * for each view model.
 */
#include "MacWelcomeViewModel.h"

#include "app/CorvandleMacCoordinator.h"
#include "app/MainThreadScheduler.h"
#include "common/Publish.h"
#include "integration/SystemSettingsLinks.h"

#include <QPointer>

namespace corvandle::ui {

namespace {

// Asks for calendar access, then refreshes the flags of the system service,
// unless the service is gone by then.
QCoro::Task<> connectCalendarTask(integration::MacCalendarService& calendar,
                                  QPointer<integration::MacSystemService> system)
{
    co_await calendar.requestAccess();
    // Checked after the await because the system service may have been destroyed while access was
    // being requested.
    if (system)
        system->refreshStatus();
}

} // namespace

MacWelcomeViewModel::MacWelcomeViewModel(app::CorvandleMacCoordinator& coordinator,
                                         app::MainThreadScheduler& scheduler,
                                         std::function<void(bool openMenuBar)> onFinish, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_scheduler(scheduler)
    , m_onFinish(std::move(onFinish))
    , m_signIn(coordinator, scheduler)
{
    connect(&coordinator, &app::CorvandleMacCoordinator::changed, this, &MacWelcomeViewModel::refresh);
    // The sign-in model refreshes on the same announcement; read its state after it.
    connect(&m_signIn, &SignInModel::isSignedInChanged, this, &MacWelcomeViewModel::refresh);
    connect(&m_signIn, &SignInModel::errorTextChanged, this, &MacWelcomeViewModel::refresh);
    refresh();
}

void MacWelcomeViewModel::refresh()
{
    const account::MacAccountAuthService& account = m_coordinator.authService();
    const std::optional<account::MacAccountProfile> profile = account.profile();
    QString signedInText;
    // An email counts only when it is present and non-empty; otherwise the translated generic
    // label shows.
    if (profile && profile->email && !profile->email->isEmpty())
        signedInText = *profile->email;
    else
        //% "Signed in"
        signedInText = qtTrId("welcome.signedIn");
    publish(this, m_signedInText, signedInText, &MacWelcomeViewModel::signedInTextChanged);
    // A signed-in user never sees a leftover error from an earlier sign-in attempt.
    publish(this, m_signInErrorText, m_signIn.isSignedIn() ? QString() : m_signIn.errorText(),
            &MacWelcomeViewModel::signInErrorTextChanged);

    const integration::MacSystemService& system = m_coordinator.systemService();
    publish(this, m_microphoneAuthorized, system.microphoneAuthorized(),
            &MacWelcomeViewModel::microphoneAuthorizedChanged);
    publish(this, m_calendarAuthorized, system.calendarAuthorized(), &MacWelcomeViewModel::calendarAuthorizedChanged);
    publish(this, m_launchAtLoginEnabled, system.launchAtLoginEnabled(),
            &MacWelcomeViewModel::launchAtLoginEnabledChanged);
}

QString MacWelcomeViewModel::versionText() const
{
    // Example: an app version of "1.2" shows as "v1.2".
    return QStringLiteral("v") + integration::MacSystemService::appVersion();
}

void MacWelcomeViewModel::setTrayIconShown(bool shown)
{
    publish(this, m_trayIconShown, shown, &MacWelcomeViewModel::trayIconShownChanged);
}

void MacWelcomeViewModel::appeared()
{
    // Runs once per view model; a new window builds a new model and so refreshes again.
    if (m_appeared)
        return;
    m_appeared = true;
    m_coordinator.systemService().refreshStatus();
    m_coordinator.deviceManager().refreshDevices();
}

void MacWelcomeViewModel::openEmailForm()
{
    publish(this, m_showEmailForm, true, &MacWelcomeViewModel::showEmailFormChanged);
}

void MacWelcomeViewModel::allowMicrophone()
{
    app::CorvandleMacCoordinator& coordinator = m_coordinator;
    // The request runs later as a posted task; the permission it grants shows up only when the
    // system service's state is read again in refresh.
    m_scheduler.post(this, [&coordinator] { coordinator.systemService().requestMicrophoneAccess(); });
}

void MacWelcomeViewModel::openSystemAudioSettings()
{
    const bool opened = m_coordinator.systemService().openSystemSettings(
        QString::fromLatin1(integration::SystemSettingsLinks::kScreenCapturePrivacyLink));
    // The hint is set on failure and cleared on success, so a later successful open removes an
    // earlier hint.
    publish(this, m_systemAudioSettingsHelp, opened ? QString() : qtTrId("perm.noSettings.sound"),
            &MacWelcomeViewModel::systemAudioSettingsHelpChanged);
}

void MacWelcomeViewModel::connectCalendar()
{
    app::CorvandleMacCoordinator& coordinator = m_coordinator;
    m_scheduler.post(this, [&coordinator] {
        // The returned task is not kept; the QPointer lets it notice a system service that was
        // destroyed before access was granted.
        connectCalendarTask(coordinator.calendarService(), QPointer(&coordinator.systemService()));
    });
}

void MacWelcomeViewModel::setLaunchAtLogin(bool enabled)
{
    m_coordinator.systemService().setLaunchAtLogin(enabled);
}

void MacWelcomeViewModel::finish()
{
    // Always asks for the popover afterwards; an empty callback makes finishing do nothing.
    if (m_onFinish)
        m_onFinish(true);
}

} // namespace corvandle::ui
