#pragma once

// Decides, at launch and when the running program is opened again, whether to
// open the popover or the onboarding window, and offers the move into the
// Applications folder first.
//
// Launch: note whether this is a login start; offer the move (accepted: the
// installed copy starts and this launch ends); 0.25 s later show the initial
// window: for an onboarded, signed-in user the popover (nothing on a login
// start), for anyone else the onboarding window; the onboarding window also
// when the popover cannot open. Reopen: the popover for an onboarded,
// signed-in user, else (or when it cannot open) the onboarding window. Both
// read the sign-in state only once the stored session has been read: a
// keyring slow to answer delays the window, it never shows a signed-in user
// the onboarding window.
//
// Main thread.

#include "integration/StatusItemOpener.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace corvandle::shell {

class CorvandleMacAppDelegate : public QObject {
    Q_OBJECT

public:
    // The settings key the onboarding window's finish writes.
    static constexpr const char* kHasCompletedOnboardingKey = "corvandle.mac.hasCompletedOnboarding";
    static constexpr std::chrono::milliseconds kInitialWindowDelay{250};

    struct Environment {
        // The account's sign-in state; none once the coordinator is gone.
        std::function<std::optional<bool>()> signedIn;
        // Runs `then` once the stored session has been read (at once when it
        // has); none: the state is known from the start.
        std::function<void(std::function<void()> then)> afterSessionRestore;
        // The flag under kHasCompletedOnboardingKey (missing: false).
        std::function<bool()> onboardingComplete;
        // The move offer; true when the program is being relaunched from its
        // installed place and this launch must end.
        std::function<bool()> offerMoveToApplications;
        integration::StatusItemOpener* opener = nullptr;
        std::function<void()> showOnboarding;
        // Runs `work` after `delay` on the main thread (the event loop's timer
        // by default), unless the delegate is gone by then.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> after;
    };

    explicit CorvandleMacAppDelegate(Environment environment, QObject* parent = nullptr);
    ~CorvandleMacAppDelegate() override;

    // The user settings' onboarding flag.
    static bool onboardingCompleteInSettings();

    // The launch (scheduleInitialWindow).
    void applicationDidFinishLaunching(bool launchedAsLoginItem);
    // The running program was started again.
    void handleReopen();

    bool launchedAsLoginItem() const { return m_launchedAsLoginItem; }

private:
    // Runs `work` once the sign-in state is known, unless the delegate is gone by then.
    void whenSignInStateKnown(void (CorvandleMacAppDelegate::*work)());
    void showInitialWindow();
    void showReopenWindow();
    void openPopoverElseOnboarding();

    Environment m_environment;
    bool m_launchedAsLoginItem = false;
};

} // namespace corvandle::shell
