/*
 * Builds the popover's child view models over one coordinator and keeps the panel choice and the
 * account menu current. refresh() recomputes both on each coordinator change and whenever the
 * preferences flag is set. Menu clicks arrive as MenuAction values and are dispatched to the
 * coordinator, its services or the injected options. The hovered-button id is plain view state
 * shared by the popover's buttons.
 */
#include "PopoverModel.h"

#include "CoordinatorChanges.h"

#include "app/CorvandleMacCoordinator.h"
#include "app/MainThreadScheduler.h"
#include "common/Publish.h"

#include <QDateTime>
#include <QVariantMap>

namespace corvandle::ui {

PopoverModel::Panel PopoverModel::choosePanel(bool showingPreferences, bool isSignedIn)
{
    // Preferences need a session: asking for them while signed out still gives SignIn.
    if (showingPreferences && isSignedIn)
        return Panel::Preferences;
    return isSignedIn ? Panel::Recorder : Panel::SignIn;
}

QList<PopoverModel::MenuEntry> PopoverModel::accountMenu(bool isSignedIn,
                                                         const std::optional<account::MacAccountProfile>& profile)
{
    const auto action = [](QString title, MenuAction action, bool destructive = false) {
        return MenuEntry{MenuEntryKind::Action, std::move(title), action, destructive};
    };
    const MenuEntry divider{MenuEntryKind::Divider, QString(), MenuAction::None, false};
    QList<MenuEntry> entries;
    // An email row appears only for a present, non-empty email. Signed in with one, the menu has
    // ten entries: email, divider, preferences, refresh, divider, sign out, divider, setup guide,
    // divider, quit.
    if (profile && profile->email && !profile->email->isEmpty()) {
        entries.append({MenuEntryKind::Email, *profile->email, MenuAction::None, false});
        entries.append(divider);
    }
    if (isSignedIn) {
        entries.append(action(qtTrId("menu.preferences"), MenuAction::OpenPreferences));
        entries.append(action(qtTrId("menu.refreshStatus"), MenuAction::RefreshStatus));
        entries.append(divider);
        entries.append(action(qtTrId("menu.signOut"), MenuAction::SignOut, true));
        entries.append(divider);
    }
    // Signed out without an email, only these three remain: setup guide, divider, quit.
    entries.append(action(qtTrId("menu.setupGuide"), MenuAction::SetupGuide));
    entries.append(divider);
    entries.append(action(qtTrId("menu.quit"), MenuAction::Quit));
    return entries;
}

PopoverModel::PopoverModel(app::CorvandleMacCoordinator& coordinator, QObject* parent)
    : PopoverModel(coordinator, Options(), parent)
{
}

PopoverModel::PopoverModel(app::CorvandleMacCoordinator& coordinator, Options options, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_options(std::move(options))
{
    // With no scheduler given, the event loop's is used. It is also handed to the sign-in model
    // and carries the refresh-status work.
    if (!m_options.scheduler)
        m_options.scheduler = &app::MainThreadScheduler::eventLoop();
    m_signIn = new SignInModel(coordinator, *m_options.scheduler, this);
    m_recorder = new RecorderPanelModel(coordinator, this);
    // Captures the coordinator by reference, so the coordinator must outlive both cards that call
    // this.
    const RecordingStarter startRecording = [&coordinator](const QString& title) {
        coordinator.requestStartRecording(title);
    };
    m_callBanner =
        new DetectedCallBannerModel(coordinator.meetingDetector(), coordinator.audioEngine(), startRecording, this);
    m_nextMeeting = new NextMeetingCardModel(coordinator.calendarService(), coordinator.systemService(),
                                             coordinator.audioEngine(), startRecording,
                                             [] { return QDateTime::currentDateTimeUtc(); }, this);
    m_recentRecordings = new RecentRecordingsModel(coordinator.syncCoordinator(), DelayScheduler::timers(), this);
    m_preferences = new PreferencesModel(coordinator.systemService(), coordinator.meetingDetector(),
                                         coordinator.calendarService(), coordinator.deviceManager(), this);
    // Observes first and then reads once, so the initial panel and menu do not wait for a change.
    observeCoordinator(coordinator, this, [this] { refresh(); });
    refresh();
}

PopoverModel::~PopoverModel() = default;

void PopoverModel::refresh()
{
    const account::MacAccountAuthService& account = m_coordinator.authService();
    publish(this, m_panel, choosePanel(m_showingPreferences, account.isSignedIn()), &PopoverModel::panelChanged);
    publish(this, m_menu, accountMenu(account.isSignedIn(), account.profile()), &PopoverModel::menuEntriesChanged);
}

QVariantList PopoverModel::menuEntries() const
{
    QVariantList list;
    for (const MenuEntry& entry : m_menu)
        list.append(QVariantMap{{QStringLiteral("title"), entry.title},
                                {QStringLiteral("divider"), entry.kind == MenuEntryKind::Divider},
                                {QStringLiteral("inert"), entry.kind == MenuEntryKind::Email},
                                {QStringLiteral("destructive"), entry.destructive},
                                {QStringLiteral("action"), QVariant::fromValue(entry.action)}});
    return list;
}

void PopoverModel::appeared()
{
    m_coordinator.systemService().refreshStatus();
    m_coordinator.deviceManager().refreshDevices();
}

void PopoverModel::triggerMenuAction(MenuAction action)
{
    switch (action) {
    case MenuAction::None:
        return;
    case MenuAction::OpenPreferences:
        // Ignored when signed out; otherwise status and devices are refreshed before the page
        // shows.
        if (!m_coordinator.authService().isSignedIn())
            return;
        m_coordinator.systemService().refreshStatus();
        m_coordinator.deviceManager().refreshDevices();
        setShowingPreferences(true);
        return;
    case MenuAction::RefreshStatus: {
        app::CorvandleMacCoordinator& coordinator = m_coordinator;
        // The work captures the coordinator reference rather than the model; the model is passed
        // as the post's context.
        m_options.scheduler->post(this, [&coordinator] { coordinator.authService().refreshAccountStatus(); });
        return;
    }
    case MenuAction::SignOut:
        // The preferences flag is dropped before signing out, so a later sign-in starts on the
        // recorder.
        setShowingPreferences(false);
        m_coordinator.signOut();
        return;
    case MenuAction::SetupGuide:
        if (m_options.showSetupGuide)
            m_options.showSetupGuide();
        return;
    case MenuAction::Quit:
        // An injected quit replaces the coordinator's own.
        if (m_options.quit)
            m_options.quit();
        else
            m_coordinator.quit();
        return;
    }
}

void PopoverModel::closePreferences()
{
    setShowingPreferences(false);
}

void PopoverModel::setShowingPreferences(bool value)
{
    publish(this, m_showingPreferences, value, &PopoverModel::showingPreferencesChanged);
    // The panel depends on the flag, so it is recomputed even when the flag did not change.
    refresh();
}

void PopoverModel::trackHoveredButton(const QString& id)
{
    setHoveredButtonID(id);
}

void PopoverModel::clearHoveredButton(const QString& id)
{
    // Only the button that set the hover can clear it, so a late leave from one button does not
    // wipe the hover of the next one.
    if (m_hoveredButtonID == id)
        setHoveredButtonID(QString());
}

void PopoverModel::setHoveredButtonID(const QString& id)
{
    publish(this, m_hoveredButtonID, id, &PopoverModel::hoveredButtonIDChanged);
}

} // namespace corvandle::ui
