#pragma once

// The onboarding window of the process: at most one at a time, fronted when
// shown again, forgotten once it closes (a later show builds a new window with
// a new view), and the finish action.
//
// Finishing, in this order: the flag "corvandle.mac.hasCompletedOnboarding"
// is written as true (whatever was done before), the window is closed and
// forgotten at once, and 150 ms later the popover is opened through the
// status-item opener; its answer is ignored. Closing the window any other way
// leaves the flag as it was.
//
// The window itself is reached through WelcomeWindow (a Quick window in the
// program, a stand-in in tests), the delay through `after`.
//
// Main thread only.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvandle::app {
class CorvandleMacCoordinator;
class MainThreadScheduler;
} // namespace corvandle::app

namespace corvandle::integration {
class StatusItemOpener;
}

namespace corvandle::ui {

class MacWelcomeViewModel;

// One built onboarding window, holding its view for its whole life.
class WelcomeWindow {
public:
    virtual ~WelcomeWindow() = default;
    virtual MacWelcomeViewModel& view() = 0;
    // Centers the window on the screen, raises it and gives it the focus.
    virtual void front() = 0;
    // Closes the window; its `closed` callback follows, as for any close.
    virtual void close() = 0;
};

class MacWelcomeWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kHasCompletedOnboardingKey = "corvandle.mac.hasCompletedOnboarding";
    static constexpr std::chrono::milliseconds kOpenMenuBarDelay{150};

    struct Environment {
        // Builds and shows a window holding `view`; calls `closed` each time the
        // window closes, however it was closed. The program's: a Quick window.
        std::function<std::unique_ptr<WelcomeWindow>(std::unique_ptr<MacWelcomeViewModel> view,
                                                     std::function<void()> closed)>
            makeWindow;
        // Runs `work` after `delay` on the main thread (the event loop's timer
        // by default); nothing cancels it.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> after;
        // Main-thread tasks: the views' actions, and forgetting a closed window.
        app::MainThreadScheduler* scheduler = nullptr;
    };

    // The one controller of the program, with its Quick window; created on
    // first use and never destroyed.
    static MacWelcomeWindowController& shared();

    explicit MacWelcomeWindowController(Environment environment, QObject* parent = nullptr);
    ~MacWelcomeWindowController() override;

    // The popover's opener, used by the finish action; none: nothing opens.
    void setOpener(integration::StatusItemOpener* opener) { m_opener = opener; }
    // Whether the program's icon shows in a tray, asked whenever a window is
    // shown; none: taken as shown.
    void setTrayPresence(std::function<bool()> trayIconShown);
    // The answer of the tray presence may have changed (a tray icon came).
    void trayPresenceChanged();

    // Fronts the open window (its view keeps its state; `coordinator` is then
    // not used), or builds and shows a new one over `coordinator`.
    void show(app::CorvandleMacCoordinator& coordinator);
    void finishOnboarding(bool openMenuBar);

    bool hasWindow() const { return m_window != nullptr; }
    // The open window's view; null without a window.
    MacWelcomeViewModel* view() const;

    // The flag under kHasCompletedOnboardingKey (missing: false).
    static bool hasCompletedOnboarding();

private:
    void forget(quint64 serial);

    Environment m_environment;
    integration::StatusItemOpener* m_opener = nullptr;
    std::function<bool()> m_trayIconShown;
    std::unique_ptr<WelcomeWindow> m_window;
    quint64 m_windowSerial = 0; // of the last window built
    QPointer<app::CorvandleMacCoordinator> m_coordinator;
    QMetaObject::Connection m_coordinatorGone;
};

} // namespace corvandle::ui
