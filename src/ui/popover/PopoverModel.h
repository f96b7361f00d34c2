#pragma once

// The menu-bar popover's view state and frame: which panel shows, the account
// menu, the hovered button, and the panels' view models (whose own view
// state, such as the recent list's expanded row, lives as long as they do). The application makes
// one with its coordinator and keeps it as long as the popover window, so
// what the user typed survives closing and reopening the popover; nothing of
// it is stored.
//
// Main thread only. An asynchronous action of any panel (a sign-in, a start,
// a stop, an account refresh) runs as a main-thread task that nobody keeps or
// awaits: it starts after the click has been handled, and its outcome reaches
// the views only through the services' published state.

#include "DetectedCallBannerModel.h"
#include "NextMeetingCardModel.h"
#include "PreferencesModel.h"
#include "RecentRecordingsModel.h"
#include "RecorderPanelModel.h"

#include "account/AccountRecords.h"
#include "ui/signin/SignInModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace corvandle::app {
class CorvandleMacCoordinator;
class MainThreadScheduler;
} // namespace corvandle::app

namespace corvandle::ui {

class PopoverModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Panel panel READ panel NOTIFY panelChanged)
    Q_PROPERTY(bool showingPreferences READ showingPreferences NOTIFY showingPreferencesChanged)
    // The hover id of the hover-tracked button under the pointer; empty: none.
    Q_PROPERTY(QString hoveredButtonID READ hoveredButtonID NOTIFY hoveredButtonIDChanged)
    // The account menu, in order: maps with `title`, `divider`, `inert` (the
    // address), `destructive` and `action` (MenuAction).
    Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY menuEntriesChanged)
    Q_PROPERTY(corvandle::ui::SignInModel* signIn READ signIn CONSTANT)
    Q_PROPERTY(corvandle::ui::RecorderPanelModel* recorder READ recorder CONSTANT)
    Q_PROPERTY(corvandle::ui::DetectedCallBannerModel* callBanner READ callBanner CONSTANT)
    Q_PROPERTY(corvandle::ui::NextMeetingCardModel* nextMeeting READ nextMeeting CONSTANT)
    Q_PROPERTY(corvandle::ui::RecentRecordingsModel* recentRecordings READ recentRecordings CONSTANT)
    Q_PROPERTY(corvandle::ui::PreferencesModel* preferences READ preferences CONSTANT)

public:
    enum class Panel {
        SignIn,
        Recorder,
        Preferences,
    };
    Q_ENUM(Panel)

    enum class MenuEntryKind {
        Email,   // the signed-in address, inert
        Divider,
        Action,
    };

    enum class MenuAction {
        None,
        OpenPreferences,
        RefreshStatus,
        SignOut,
        SetupGuide,
        Quit,
    };
    Q_ENUM(MenuAction)

    struct MenuEntry {
        MenuEntryKind kind = MenuEntryKind::Divider;
        QString title;
        MenuAction action = MenuAction::None;
        bool destructive = false;
        friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
    };

    struct Options {
        // Where the panels' asynchronous actions run; none: the event loop's.
        app::MainThreadScheduler* scheduler = nullptr;
        // Shows the onboarding window (the setup guide entry).
        std::function<void()> showSetupGuide;
        // Ends the program (the Quit entry); none: the coordinator's quit.
        // The shell's own quit also tells a later start to wait for the end.
        std::function<void()> quit;
    };

    // The panel for the account state: the preferences only while signed in.
    static Panel choosePanel(bool showingPreferences, bool isSignedIn);
    // The account menu's entries.
    static QList<MenuEntry> accountMenu(bool isSignedIn, const std::optional<account::MacAccountProfile>& profile);

    // `coordinator` must outlive the model.
    explicit PopoverModel(app::CorvandleMacCoordinator& coordinator, QObject* parent = nullptr);
    PopoverModel(app::CorvandleMacCoordinator& coordinator, Options options, QObject* parent = nullptr);
    ~PopoverModel() override;

    app::CorvandleMacCoordinator& coordinator() const { return m_coordinator; }
    app::MainThreadScheduler& scheduler() const { return *m_options.scheduler; }

    Panel panel() const { return m_panel; }
    bool showingPreferences() const { return m_showingPreferences; }
    const QString& hoveredButtonID() const { return m_hoveredButtonID; }
    QVariantList menuEntries() const;
    const QList<MenuEntry>& menu() const { return m_menu; }
    SignInModel* signIn() const { return m_signIn; }
    RecorderPanelModel* recorder() const { return m_recorder; }
    DetectedCallBannerModel* callBanner() const { return m_callBanner; }
    NextMeetingCardModel* nextMeeting() const { return m_nextMeeting; }
    RecentRecordingsModel* recentRecordings() const { return m_recentRecordings; }
    PreferencesModel* preferences() const { return m_preferences; }

    // The popover came on screen: the permission status, then the input devices.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void triggerMenuAction(corvandle::ui::PopoverModel::MenuAction action);
    // The header's back button.
    Q_INVOKABLE void closePreferences();

    // Hover tracking: the pointer entered the button with `id`, or left it (or
    // the button went away). Leaving clears only the button's own id, so a
    // pointer that moved straight onto another button keeps that one.
    Q_INVOKABLE void trackHoveredButton(const QString& id);
    Q_INVOKABLE void clearHoveredButton(const QString& id);

signals:
    void panelChanged();
    void showingPreferencesChanged();
    void hoveredButtonIDChanged();
    void menuEntriesChanged();

private:
    void refresh();
    void setShowingPreferences(bool value);
    void setHoveredButtonID(const QString& id);

    app::CorvandleMacCoordinator& m_coordinator;
    Options m_options;
    Panel m_panel = Panel::SignIn;
    bool m_showingPreferences = false;
    QString m_hoveredButtonID;
    QList<MenuEntry> m_menu;
    SignInModel* m_signIn = nullptr;
    RecorderPanelModel* m_recorder = nullptr;
    DetectedCallBannerModel* m_callBanner = nullptr;
    NextMeetingCardModel* m_nextMeeting = nullptr;
    RecentRecordingsModel* m_recentRecordings = nullptr;
    PreferencesModel* m_preferences = nullptr;
};

} // namespace corvandle::ui
