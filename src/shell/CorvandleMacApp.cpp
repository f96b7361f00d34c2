#include "shell/CorvandleMacApp.h"

#include "account/CallbackSchemeRegistration.h"
#include "integration/XdgAutostartLoginItem.h"

#include "shell/MacFloatingNotesHUDController.h"
#include "shell/MenuBarLabel.h"
#include "shell/PopoverWindow.h"
#include "shell/ProgramInstance.h"
#include "shell/QuickNotesPanel.h"
#include "shell/StatusTrayIcon.h"
#include "integration/DBusQuitReceiver.h"
#include "ui/onboarding/MacWelcomeWindowController.h"
#include "ui/popover/PopoverModel.h"
#include "ui/ViewEngine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

#include <cstdio>
#include <memory>

namespace corvandle::shell {

CorvandleMacApp::CorvandleMacApp(QQmlEngine& engine, app::CorvandleMacCoordinator& coordinator, ProgramInstance& instance,
                                 Options options, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_instance(instance)
    , m_options(std::move(options))
{
    // The popover's model lives as long as its window, so what the user typed
    // survives closing and opening it again.
    ui::PopoverModel::Options popoverOptions;
    popoverOptions.showSetupGuide = [this] { ui::MacWelcomeWindowController::shared().show(m_coordinator); };
    popoverOptions.quit = [this] { quit(); };
    m_popoverModel = std::make_unique<ui::PopoverModel>(m_coordinator, std::move(popoverOptions));
    auto window = std::make_unique<PopoverWindow>(
        engine, PopoverWindow::kPopoverView,
        QVariantMap{{QStringLiteral("model"), QVariant::fromValue(m_popoverModel.get())}});
    PopoverWindow& popoverWindow = *window;
    StatusItemPopover::Environment environment;
    environment.trayIconGeometry = [this] { return m_tray && m_tray->isInTray() ? m_tray->geometry() : QRect(); };
    m_popover = std::make_unique<StatusItemPopover>(std::move(window), std::move(environment));
    popoverWindow.setHandlers([this] { m_popover->closedByUser(); }, [this] { m_popover->windowResized(); });
    // The icon's tooltip, under the pointer resting on the icon, would cover the open popover.
    connect(m_popover.get(), &StatusItemPopover::shownChanged, this, [this](bool shown) {
        if (m_tray)
            m_tray->setToolTipShown(!shown);
    });

    CorvandleMacAppDelegate::Environment delegate;
    delegate.signedIn = [this]() -> std::optional<bool> { return m_coordinator.authService().isSignedIn(); };
    delegate.afterSessionRestore = [this](std::function<void()> then) {
        account::MacAccountAuthService& account = m_coordinator.authService();
        if (!account.isRestoringSession()) {
            then();
            return;
        }
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&account, &account::MacAccountAuthService::sessionRestoreFinished, this,
                        [once, then = std::move(then)] {
                            QObject::disconnect(*once);
                            then();
                        });
    };
    delegate.opener = m_popover.get();
    // The welcome window outlives every shell: it opens this popover only
    // while this shell exists.
    ui::MacWelcomeWindowController::shared().setOpener(m_popover.get());
    // Without a tray the welcome window tells how else to open the program.
    ui::MacWelcomeWindowController::shared().setTrayPresence([this] { return m_tray && m_tray->isInTray(); });
    delegate.showOnboarding = [this] { ui::MacWelcomeWindowController::shared().show(m_coordinator); };
    m_delegate = std::make_unique<CorvandleMacAppDelegate>(std::move(delegate));

    m_instance.setReopenHandler([this] { m_delegate->handleReopen(); });
    m_instance.setCallbackHandler([this](const QUrl& url) { m_coordinator.authService().handleSignInCallback(url); });
    if (m_instance.owned()) {
        m_quitReceiver = std::make_unique<integration::DBusQuitReceiver>([this] { quit(); });
        if (const auto started = m_quitReceiver->start(); !started)
            std::fprintf(stderr, "corvandle: quit requests cannot reach this instance: %s\n",
                         qPrintable(started.error()));
        if (const auto registered = account::installCallbackSchemeHandler(
                integration::XdgAutostartLoginItem::runningExecutable(),
                account::signInCallbackSchemes(m_coordinator.authService().settings()));
            !registered)
            std::fprintf(stderr, "corvandle: browser sign-ins cannot reach this program: %s\n",
                         qPrintable(registered.error()));
    }
    if (m_options.notesPanels)
        m_options.notesPanels->setPanelFronted([this] { m_popover->floatingWindowFronted(); });

    // Whatever asks Qt to quit (the desktop's session manager at a logout, through
    // the platform) gets the same orderly end as the menu's Quit.
    QCoreApplication::instance()->installEventFilter(this);

    connect(&m_coordinator, &app::CorvandleMacCoordinator::changed, this, &CorvandleMacApp::showLabel);
    m_trayWait = std::make_unique<TrayHostWait>(m_options.launchedAsLoginItem, [this] { createTrayIcon(); },
                                                m_options.trayWait);
}

CorvandleMacApp::~CorvandleMacApp()
{
    if (m_options.notesPanels)
        m_options.notesPanels->setPanelFronted({});
    m_instance.setReopenHandler({});
    m_instance.setCallbackHandler({});
    m_quitReceiver.reset();
    m_delegate.reset();
    m_trayWait.reset();
    m_tray.reset();
    ui::MacWelcomeWindowController::shared().setOpener(nullptr);
    ui::MacWelcomeWindowController::shared().setTrayPresence({});
    // The view before its model.
    m_popover.reset();
    m_popoverModel.reset();
}

void CorvandleMacApp::launch()
{
    m_delegate->applicationDidFinishLaunching(m_options.launchedAsLoginItem);
}

void CorvandleMacApp::quit()
{
    m_instance.setQuitting();
    m_coordinator.quit();
}

bool CorvandleMacApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
        return QObject::eventFilter(watched, event);
    // Refused for now: the coordinator ends the application once a running recording
    // is handed on (QCoreApplication::exit, which asks no one).
    event->ignore();
    quit();
    return true;
}

void CorvandleMacApp::createTrayIcon()
{
    m_tray = std::make_unique<StatusTrayIcon>();
    connect(m_tray.get(), &StatusTrayIcon::clicked, this, [this](const QRect& anchor) { m_popover->trayClicked(anchor); });
    connect(m_tray.get(), &StatusTrayIcon::quitRequested, this, &CorvandleMacApp::quit);
    m_tray->setToolTipShown(!m_popover->isShown());
    showLabel();
    ui::MacWelcomeWindowController::shared().trayPresenceChanged();
    emit trayIconCreated();
}

void CorvandleMacApp::showLabel()
{
    if (!m_tray)
        return;
    const auto& engine = m_coordinator.audioEngine();
    m_tray->showLabel(menuBarLabel(engine.isRecording(), engine.isPaused(), engine.elapsedSeconds()));
}

CorvandleMacProgram::CorvandleMacProgram(app::CoordinatorServices services, ProgramInstance& instance,
                                         CorvandleMacApp::Options options)
{
    m_engine = std::make_unique<QQmlEngine>();
    ui::prepareEngine(*m_engine);
    // The panel's controller is the first of the coordinator's parts; its
    // panels show the coordinator, which exists only after that.
    m_notesPanels = std::make_unique<QuickNotesPanelFactory>(*m_engine);
    services.notesPanel = [factory = m_notesPanels.get()] {
        return std::make_unique<MacFloatingNotesHUDController>(*factory);
    };
    app::CorvandleMacCoordinator::Options coordinatorOptions;
    // Not quit(): that is a request, which the shell turns into the orderly end this concludes.
    coordinatorOptions.quitApplication = [] { QCoreApplication::exit(0); };
    m_coordinator = std::make_unique<app::CorvandleMacCoordinator>(std::move(services), coordinatorOptions);
    m_notesPanels->setCoordinator(m_coordinator.get());
    options.notesPanels = m_notesPanels.get();
    m_shell = std::make_unique<CorvandleMacApp>(*m_engine, *m_coordinator, instance, std::move(options));
}

CorvandleMacProgram::~CorvandleMacProgram()
{
    m_coordinator->notesPanel().hide();
    m_shell.reset();
    m_engine.reset();
    m_coordinator.reset();
}

} // namespace corvandle::shell
