/*
 * Carries out the delegate's launch and reopen decisions. Both paths go through
 * whenSignInStateKnown, which waits for the session restore the environment reports, then reads
 * the sign-in state and picks a window with initialWindow or reopenWindow. Environment members
 * left unset get defaults: the onboarding flag comes from QSettings, and delays come from a QTimer
 * owned by the delegate. Deferred work holds the delegate through a QPointer, so work that fires
 * after the delegate is destroyed does nothing.
 */
#include "shell/CorvandleMacAppDelegate.h"

#include "shell/LaunchDecisions.h"

#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace corvandle::shell {

CorvandleMacAppDelegate::CorvandleMacAppDelegate(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // Without a reader, the flag comes from the default QSettings, and a missing key counts as
    // false.
    if (!m_environment.onboardingComplete)
        m_environment.onboardingComplete = &CorvandleMacAppDelegate::onboardingCompleteInSettings;
    if (!m_environment.after)
        m_environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            // The delegate is the timer's context, so destroying the delegate drops any pending
            // work.
            QTimer::singleShot(delay, this, std::move(work));
        };
}

CorvandleMacAppDelegate::~CorvandleMacAppDelegate() = default;

bool CorvandleMacAppDelegate::onboardingCompleteInSettings()
{
    return QSettings().value(QString::fromLatin1(kHasCompletedOnboardingKey), false).toBool();
}

void CorvandleMacAppDelegate::applicationDidFinishLaunching(bool launchedAsLoginItem)
{
    m_launchedAsLoginItem = launchedAsLoginItem;
    // An accepted move ends this launch before any window is scheduled.
    if (m_environment.offerMoveToApplications && m_environment.offerMoveToApplications())
        return;
    // The work holds the delegate weakly: gone by then, nothing happens.
    QPointer<CorvandleMacAppDelegate> self(this);
    m_environment.after(kInitialWindowDelay, [self] {
        if (self)
            self->whenSignInStateKnown(&CorvandleMacAppDelegate::showInitialWindow);
    });
}

void CorvandleMacAppDelegate::whenSignInStateKnown(void (CorvandleMacAppDelegate::*work)())
{
    // Without a session-restore hook, the state counts as known already and the work runs at once,
    // synchronously.
    if (!m_environment.afterSessionRestore) {
        (this->*work)();
        return;
    }
    QPointer<CorvandleMacAppDelegate> self(this);
    m_environment.afterSessionRestore([self, work] {
        if (self)
            (self.data()->*work)();
    });
}

void CorvandleMacAppDelegate::showInitialWindow()
{
    const std::optional<bool> signedIn = m_environment.signedIn ? m_environment.signedIn() : std::nullopt;
    // No state (no reader set, or the coordinator is gone) means no window.
    if (!signedIn)
        return;
    switch (initialWindow(m_environment.onboardingComplete(), *signedIn, m_launchedAsLoginItem)) {
    case WindowChoice::Nothing:
        return;
    case WindowChoice::PopoverElseOnboarding:
        openPopoverElseOnboarding();
        return;
    case WindowChoice::Onboarding:
        if (m_environment.showOnboarding)
            m_environment.showOnboarding();
        return;
    }
}

void CorvandleMacAppDelegate::handleReopen()
{
    whenSignInStateKnown(&CorvandleMacAppDelegate::showReopenWindow);
}

void CorvandleMacAppDelegate::showReopenWindow()
{
    const std::optional<bool> signedIn = m_environment.signedIn ? m_environment.signedIn() : std::nullopt;
    if (!signedIn)
        return;
    // Every other choice, Nothing included, falls to the onboarding window.
    if (reopenWindow(m_environment.onboardingComplete(), *signedIn) == WindowChoice::PopoverElseOnboarding)
        openPopoverElseOnboarding();
    else if (m_environment.showOnboarding)
        m_environment.showOnboarding();
}

void CorvandleMacAppDelegate::openPopoverElseOnboarding()
{
    // A missing opener counts the same as a popover that did not open: both fall back to
    // onboarding.
    const bool opened = m_environment.opener && m_environment.opener->openStatusItemPopover();
    if (!opened && m_environment.showOnboarding)
        m_environment.showOnboarding();
}

} // namespace corvandle::shell
