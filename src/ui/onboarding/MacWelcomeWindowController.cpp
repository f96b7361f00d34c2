/*
 * Owns at most one onboarding window in m_window, built by the environment's makeWindow around a
 * fresh MacWelcomeViewModel. The view's finish callback and the window's closed callback reach the
 * controller through a QPointer, so calls that come after its destruction do nothing. Forgetting a
 * closed window is posted through the scheduler and matched by serial, so only the newest window
 * is dropped; the coordinator's destruction also drops it. Finishing writes the settings flag,
 * closes the window and, when asked, schedules the popover through `after`.
 */
#include "MacWelcomeWindowController.h"

#include "MacWelcomeViewModel.h"

#include "app/CorvandleMacCoordinator.h"
#include "app/MainThreadScheduler.h"
#include "integration/StatusItemOpener.h"

#include <QSettings>
#include <QTimer>

namespace corvandle::ui {

MacWelcomeWindowController::MacWelcomeWindowController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // Missing hooks get defaults: the event loop's scheduler, and a QTimer single shot with this
    // as context, so a pending delay does not run once the controller is gone.
    if (!m_environment.scheduler)
        m_environment.scheduler = &app::MainThreadScheduler::eventLoop();
    if (!m_environment.after)
        m_environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
}

MacWelcomeWindowController::~MacWelcomeWindowController() = default;

MacWelcomeViewModel* MacWelcomeWindowController::view() const
{
    return m_window ? &m_window->view() : nullptr;
}

bool MacWelcomeWindowController::hasCompletedOnboarding()
{
    return QSettings().value(QString::fromLatin1(kHasCompletedOnboardingKey), false).toBool();
}

void MacWelcomeWindowController::setTrayPresence(std::function<bool()> trayIconShown)
{
    m_trayIconShown = std::move(trayIconShown);
    trayPresenceChanged();
}

void MacWelcomeWindowController::trayPresenceChanged()
{
    // With no tray-presence function set, the icon counts as shown.
    if (m_window)
        m_window->view().setTrayIconShown(!m_trayIconShown || m_trayIconShown());
}

void MacWelcomeWindowController::show(app::CorvandleMacCoordinator& coordinator)
{
    // An open window is reused: its view keeps its state, and the coordinator passed in is
    // ignored.
    if (m_window) {
        trayPresenceChanged();
        m_window->front();
        return;
    }
    // The view holds the controller weakly: a finish after the controller is
    // gone does nothing.
    QPointer<MacWelcomeWindowController> self(this);
    auto view = std::make_unique<MacWelcomeViewModel>(coordinator, *m_environment.scheduler, [self](bool openMenuBar) {
        if (self)
            self->finishOnboarding(openMenuBar);
    });
    MacWelcomeViewModel* shownView = view.get();
    // Each window forgets only itself: the close of an earlier window, heard
    // late, must not drop the one shown since.
    const quint64 serial = ++m_windowSerial;
    m_window = m_environment.makeWindow(std::move(view), [self, serial] {
        if (!self)
            return;
        // Posted rather than done inside the closed callback, so the window is not destroyed while
        // its close is still being handled.
        self->m_environment.scheduler->post(self, [self, serial] {
            if (self)
                self->forget(serial);
        });
    });

    // The view reads the coordinator's services: it must not outlive them.
    m_coordinator = &coordinator;
    // Only the latest coordinator's destruction is watched; the earlier connection is dropped
    // first.
    disconnect(m_coordinatorGone);
    m_coordinatorGone = connect(&coordinator, &QObject::destroyed, this, [this] { m_window.reset(); });

    trayPresenceChanged();
    m_window->front();
    // The view's one-time refresh runs only after the window is fronted.
    shownView->appeared();
}

void MacWelcomeWindowController::forget(quint64 serial)
{
    if (serial == m_windowSerial)
        m_window.reset();
}

void MacWelcomeWindowController::finishOnboarding(bool openMenuBar)
{
    {
        QSettings settings;
        settings.setValue(QString::fromLatin1(kHasCompletedOnboardingKey), true);
    }
    if (m_window) {
        // Moved out first, so m_window is already empty while close runs; the window is destroyed
        // when this block ends.
        std::unique_ptr<WelcomeWindow> window = std::move(m_window);
        window->close();
    }
    if (!openMenuBar)
        return;
    QPointer<MacWelcomeWindowController> self(this);
    // Runs after the delay only if the controller still exists and has an opener; without
    // openMenuBar nothing is scheduled.
    m_environment.after(kOpenMenuBarDelay, [self] {
        if (self && self->m_opener)
            self->m_opener->openStatusItemPopover();
    });
}

} // namespace corvandle::ui
