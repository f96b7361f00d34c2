/*
 * Drives the onboarding page's model for the QML tests. Parts holds a manual scheduler and a
 * coordinator rig on fakes. make() asks the rig for a fresh coordinator, runs its start-up tasks,
 * then wraps it in a new MacWelcomeViewModel whose finish callback counts finishes. The other
 * methods script the fakes (sign-in answers, permissions, launch at login) or step the scheduler,
 * so posted main-thread work lands only when a test calls runTasks(). make() must run before
 * setTrayIconShown(), which dereferences the model.
 */
#include "WelcomeRig.h"

#include "onboarding/SignInReplies.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"

namespace corvandle::ui::testing {

// Defined here rather than in the header, so the header needs only the forward declaration behind
// m_parts.
struct WelcomeRig::Parts {
    test::ManualScheduler scheduler;
    test::CoordinatorOnFakes rig;
};

WelcomeRig::WelcomeRig(QObject* parent)
    : QObject(parent)
    , m_parts(std::make_unique<Parts>())
{
}

WelcomeRig::~WelcomeRig()
{
    // The model goes through deleteLater, as it does in make, rather than through the unique_ptr,
    // so a view still bound to it is not left pointing at a deleted object.
    dropModel();
}

void WelcomeRig::dropModel()
{
    // A view may still show the model: it goes on a later turn of the event
    // loop, after the view. Meanwhile it only holds what it last read.
    if (m_model)
        m_model.release()->deleteLater();
}

void WelcomeRig::make(bool signedIn)
{
    // The previous model is let go before the rig hands out a coordinator for the new setup.
    dropModel();
    test::CoordinatorOnFakes::Setup setup;
    setup.signedIn = signedIn;
    setup.scheduler = &m_parts->scheduler;
    // The coordinator's tasks are posted to this rig's scheduler, so they wait for runAll rather
    // than running on their own.
    app::CorvandleMacCoordinator& coordinator = m_parts->rig.make(setup);
    // Only when signed in: the event loop runs until the profile has arrived, so the page starts
    // with the profile present.
    if (signedIn)
        test::waitUntil([&] { return coordinator.authService().profile().has_value(); });
    // The coordinator's start-up job: done before the test begins.
    m_parts->scheduler.runAll();
    // The callback's flag is ignored: each call adds one, so two finishes read as finishes() == 2.
    m_model = std::make_unique<MacWelcomeViewModel>(coordinator, m_parts->scheduler, [this](bool) {
        ++m_finishes;
        emit finishesChanged();
    });
    emit modelChanged();
}

void WelcomeRig::acceptSignIns()
{
    test::scriptAcceptedSignIn(m_parts->rig.server);
}

void WelcomeRig::holdSignIns()
{
    m_parts->rig.holdSignIns();
}

void WelcomeRig::refuseSignIns()
{
    test::scriptRefusedSignIn(m_parts->rig.server);
}

void WelcomeRig::releaseSignIns()
{
    // The request may still be on its way to the server.
    m_parts->rig.server.waitForHeld(1);
    // releaseHeld runs only after waitForHeld(1) has seen one request, so the release is not spent
    // on an empty queue.
    m_parts->rig.server.releaseHeld();
}

void WelcomeRig::denyMicrophone()
{
    m_parts->rig.microphone.setAuthorization(integration::MicrophoneAuthorization::Denied);
    // refreshStatus makes the system service read the fake's new authorization, so the page sees
    // Denied.
    m_parts->rig.coordinator().systemService().refreshStatus();
}

void WelcomeRig::setTrayIconShown(bool shown)
{
    m_model->setTrayIconShown(shown);
}

int WelcomeRig::signInRequests() const
{
    return m_parts->rig.signInRequests();
}

int WelcomeRig::browserOpens() const
{
    return m_parts->rig.browser->opens;
}

int WelcomeRig::runTasks()
{
    return m_parts->scheduler.runAll();
}

int WelcomeRig::pendingTasks() const
{
    return static_cast<int>(m_parts->scheduler.pending());
}

void WelcomeRig::grantEverything()
{
    test::CoordinatorOnFakes& rig = m_parts->rig;
    rig.microphone.setAuthorization(integration::MicrophoneAuthorization::Authorized);
    rig.calendarStore.authorization = integration::CalendarAuthorization::FullAccess;
    integration::MacSystemService& system = rig.coordinator().systemService();
    system.setLaunchAtLogin(true);
    system.refreshStatus();
}

bool WelcomeRig::waitUntilIdle()
{
    const account::MacAccountAuthService& account = m_parts->rig.coordinator().authService();
    // Returns what waitUntil returns for the condition that the account service is no longer busy.
    return test::waitUntil([&] { return !account.isBusy(); });
}

} // namespace corvandle::ui::testing
