#pragma once

// The program's shell around its coordinator: the tray icon, the popover
// window, the delegate and the instance's bus requests, wired together.
// CorvandleMacProgram (below) makes one after this process became the
// program's instance (ProgramInstance).
//
// - The tray icon is made once a tray can show it (TrayHostWait: at once,
//   except on a start at login); its label follows the engine on every change
//   the coordinator announces, handed to the tray only when it changes.
// - A tray click toggles the popover at the icon; the tray's menu, a quit
//   request on the bus and any quit asked of Qt (the session manager's at a
//   logout) end the program through the coordinator, which hands a running
//   recording on first. main() sends the termination signals here too.
// - A second start makes the delegate reopen; a sign-in callback goes to the
//   account service's waiting sign-in. The instance registers the program for
//   the callback addresses with the desktop (account/CallbackSchemeRegistration.h),
//   so a copy that was not installed hears from the browser too.
// - An open popover goes in front of each notes panel that comes to the front:
//   both stay in front of other windows, and the panel shows at the popover's
//   corner.
// - The delegate's onboarding window is the program's one welcome window
//   (MacWelcomeWindowController::shared()), whose finish opens this popover.
//
// Main thread.

#include "shell/CorvandleMacAppDelegate.h"
#include "app/CorvandleMacCoordinator.h"
#include "shell/StatusItemPopover.h"
#include "shell/TrayHostWait.h"

#include <QObject>

#include <functional>
#include <memory>

class QQmlEngine;

namespace corvandle::integration {
class DBusQuitReceiver;
}

namespace corvandle::ui {
class PopoverModel;
}

namespace corvandle::shell {

class ProgramInstance;
class QuickNotesPanelFactory;
class StatusTrayIcon;

class CorvandleMacApp : public QObject {
    Q_OBJECT

public:
    struct Options {
        bool launchedAsLoginItem = false;
        TrayHostWait::Options trayWait;
        // The maker of the notes panels; none: no panel of its making shows.
        // Must outlive the shell.
        QuickNotesPanelFactory* notesPanels = nullptr;
    };

    // `engine`, `coordinator` and `instance` must outlive the shell.
    CorvandleMacApp(QQmlEngine& engine, app::CorvandleMacCoordinator& coordinator, ProgramInstance& instance,
                    Options options, QObject* parent = nullptr);
    ~CorvandleMacApp() override;

    // The launch: the delegate's start-up decisions.
    void launch();

    StatusItemPopover& popover() const { return *m_popover; }
    ui::PopoverModel& popoverModel() const { return *m_popoverModel; }
    CorvandleMacAppDelegate& delegate() const { return *m_delegate; }
    // None until a tray can show it.
    StatusTrayIcon* trayIcon() const { return m_tray.get(); }

    // Ends the program: a running recording is handed on first, and from now
    // on a second start waits for this one to end.
    void quit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void trayIconCreated();

private:
    void createTrayIcon();
    void showLabel();

    app::CorvandleMacCoordinator& m_coordinator;
    ProgramInstance& m_instance;
    Options m_options;
    std::unique_ptr<ui::PopoverModel> m_popoverModel;
    std::unique_ptr<StatusItemPopover> m_popover;
    std::unique_ptr<StatusTrayIcon> m_tray;
    std::unique_ptr<TrayHostWait> m_trayWait;
    std::unique_ptr<CorvandleMacAppDelegate> m_delegate;
    std::unique_ptr<integration::DBusQuitReceiver> m_quitReceiver;
};

// The whole running program: the views' engine, the coordinator with its
// services (the real floating notes panel among them) and the shell. The
// views go before the services: the notes panel, the shell and the popover
// window are destroyed first, then the views' engine, then the coordinator.
class CorvandleMacProgram {
public:
    // `services.notesPanel` is replaced by the real notes panel; `instance`
    // must outlive the program.
    CorvandleMacProgram(app::CoordinatorServices services, ProgramInstance& instance, CorvandleMacApp::Options options);
    ~CorvandleMacProgram();

    app::CorvandleMacCoordinator& coordinator() const { return *m_coordinator; }
    CorvandleMacApp& shell() const { return *m_shell; }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QuickNotesPanelFactory> m_notesPanels;
    std::unique_ptr<app::CorvandleMacCoordinator> m_coordinator;
    std::unique_ptr<CorvandleMacApp> m_shell;
};

} // namespace corvandle::shell
