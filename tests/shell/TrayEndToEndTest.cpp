// The shell on a real X server with a real XEmbed tray host (trayer): the
// icon appears in the tray, clicks on it (xdotool at its geometry) open and
// close the popover under it, a first start shows the welcome window, a start
// at login waits for a tray, and without a tray the popover opens
// free-standing. The coordinator runs on its real
// services over fakes of their doors (CoordinatorOnFakes).

#include "shell/CorvandleMacApp.h"
#include "shell/MacFloatingNotesHUDController.h"
#include "shell/MenuBarLabel.h"
#include "shell/PopoverWindow.h"
#include "shell/ProgramInstance.h"
#include "shell/QuickNotesPanel.h"
#include "shell/StatusTrayIcon.h"
#include "shell/TrayHostWait.h"
#include "shell/WindowPlacement.h"
#include "integration/DBusQuitRequest.h"
#include "ShellOnX.h"
#include "support/AwaitTask.h"
#include "support/CoordinatorOnFakes.h"
#include "support/WaitUntil.h"
#include "ui/ViewEngine.h"
#include "ui/popover/PopoverModel.h"
#include "ui/onboarding/MacWelcomeViewModel.h"
#include "ui/onboarding/MacWelcomeWindowController.h"

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace corvandle::shell {
namespace {

using test::clickAt;
using test::pause;
using test::saveScreenshot;
using test::Trayer;
using test::waitUntil;

QWindow* popoverWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && qobject_cast<PopoverWindow*>(window))
            return window;
    return nullptr;
}

QWindow* notesPanelWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && qobject_cast<QuickNotesPanel*>(window))
            return window;
    return nullptr;
}

// Titled like the popover, but a normal window with a close button.
QWindow* welcomeWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->title() == qtTrId("welcome.windowTitle")
            && window->flags().testFlag(Qt::WindowCloseButtonHint))
            return window;
    return nullptr;
}

class TrayEndToEnd : public testing::Test {
protected:
    void TearDown() override
    {
        endShell();
        m_rig.destroy();
        m_notesPanels.reset();
    }

    // The program ends (its coordinator stays until the next makeShell). The
    // notes panel goes first, before the views' engine.
    void endShell()
    {
        if (m_rig.made())
            m_rig.coordinator().notesPanel().hide();
        m_shell.reset();
        m_instance.reset();
        m_engine.reset();
    }

    // A signed-in user; onboarded unless `onboarded` is false, when the
    // settings stay as they are. With `realNotesPanel` the coordinator shows
    // the program's notes panel window, made as the program makes it.
    CorvandleMacApp& makeShell(CorvandleMacApp::Options options = {}, bool onboarded = true, bool realNotesPanel = false)
    {
        m_engine = std::make_unique<QQmlEngine>();
        ui::prepareEngine(*m_engine);
        test::CoordinatorOnFakes::Setup setup;
        setup.quitApplication = [this] { ++m_quits; };
        if (realNotesPanel) {
            m_rig.destroy();
            m_notesPanels = std::make_unique<QuickNotesPanelFactory>(*m_engine);
            setup.notesPanel = [factory = m_notesPanels.get()] {
                return std::make_unique<MacFloatingNotesHUDController>(*factory);
            };
        }
        auto& coordinator = m_rig.make(setup);
        if (realNotesPanel) {
            m_notesPanels->setCoordinator(&coordinator);
            options.notesPanels = m_notesPanels.get();
        }
        if (onboarded)
            QSettings().setValue(QString::fromLatin1(CorvandleMacAppDelegate::kHasCompletedOnboardingKey), true);
        m_instance = std::make_unique<ProgramInstance>();
        EXPECT_EQ(m_instance->claim(), ProgramInstance::Claim::Owned);
        options.trayWait.xembedCheckInterval = std::chrono::milliseconds(50);
        m_shell = std::make_unique<CorvandleMacApp>(*m_engine, coordinator, *m_instance, std::move(options));
        return *m_shell;
    }

    // The icon's place once the tray has embedded it: the tray (at the top
    // right) moves it away from the origin where it is made.
    QRect iconInTray() const
    {
        QRect geometry;
        waitUntil([&] {
            StatusTrayIcon* icon = m_shell->trayIcon();
            geometry = icon && icon->isInTray() ? icon->geometry() : QRect();
            return geometry.isValid() && geometry.width() > 1 && geometry.x() > 0;
        });
        return geometry;
    }

    test::CoordinatorOnFakes m_rig;
    std::unique_ptr<QuickNotesPanelFactory> m_notesPanels;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ProgramInstance> m_instance;
    std::unique_ptr<CorvandleMacApp> m_shell;
    int m_quits = 0;
};

TEST_F(TrayEndToEnd, AClickOnTheIconOpensThePopoverUnderItAndASecondClickClosesIt)
{
    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    CorvandleMacApp& shell = makeShell();
    ASSERT_TRUE(iconInTray().isValid()) << "the icon never appeared in the tray";

    // The tray may still move the icon after its first placement; a click
    // that comes before lands on the tray itself, so the first click is
    // repeated, each at the icon's latest place, until one reaches the icon.
    QRect icon;
    const bool opened = waitUntil([&] {
        icon = iconInTray();
        EXPECT_TRUE(clickAt(icon.center()));
        return waitUntil([&] { return shell.popover().isShown(); }, std::chrono::seconds(5));
    });
    ASSERT_TRUE(opened) << "no click on the icon opened the popover; the icon is at " << icon.x() << "," << icon.y();
    ASSERT_TRUE(waitUntil([&] { return popoverWindow() != nullptr; }));
    QWindow* window = popoverWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    // The popover's own view, for the signed-in user the record card, at the
    // popover's width.
    auto* view = qobject_cast<QQuickWindow*>(window);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->contentItem()->findChild<QQuickItem*>(QStringLiteral("startButton")), nullptr);
    EXPECT_EQ(window->width(), 348);
    const QRect placed = window->geometry();
    // Under the icon (the tray is at the top edge), reaching over its middle
    // unless the screen's edge pushed it aside.
    EXPECT_EQ(placed.top(), icon.bottom() + 1 + kPopoverGap);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(placed.right(), screen.right() - kScreenMargin + 1);
    EXPECT_GE(placed.right(), std::min(icon.center().x(), screen.right() - kScreenMargin));
    saveScreenshot(QStringLiteral("popover-under-icon"), placed.united(icon).adjusted(-40, -4, 4, 20));
    // The pointer rests on the icon: no tooltip over the popover.
    EXPECT_EQ(shell.trayIcon()->toolTip(), QString());

    ASSERT_TRUE(clickAt(icon.center()));
    EXPECT_TRUE(waitUntil([&] { return !shell.popover().isShown(); }));
    EXPECT_EQ(shell.trayIcon()->toolTip(), QStringLiteral("Corvandle"));

    // A click just after a close is taken as part of that close; a later one opens it again.
    pause(StatusItemPopover::kReopenGuard * 2);
    ASSERT_TRUE(clickAt(icon.center()));
    EXPECT_TRUE(waitUntil([&] { return shell.popover().isShown(); })) << "a later click opens it again";

    // Each click of a quick pair counts (the second arrives as a double click):
    // the pair closes and opens it again.
    QSignalSpy clicks(shell.trayIcon(), &StatusTrayIcon::clicked);
    ASSERT_TRUE(clickAt(icon.center(), 2));
    EXPECT_TRUE(waitUntil([&] { return clicks.count() == 2; })) << clicks.count() << " clicks reached the popover";
    EXPECT_TRUE(shell.popover().isShown());
}

// Mended: the popover, closed most of the time, kept its scene graph, its
// OpenGL context and that context's render thread for the whole run (tens of
// megabytes with OpenGL in software). Closed, it keeps none of them; opened, it
// draws again.
TEST_F(TrayEndToEnd, AClosedPopoverKeepsNothingForDrawingAndDrawsAgainWhenOpened)
{
    CorvandleMacApp& shell = makeShell();
    for (const char* round : {"the first open", "opened again"}) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(shell.popover().openStatusItemPopover());
        QQuickWindow* window = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            window = qobject_cast<QQuickWindow*>(popoverWindow());
            return window && window->isExposed();
        }));
        // Counted on this thread: the render thread announces each frame.
        QObject frames;
        int swapped = 0;
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &frames, [&] { ++swapped; }, Qt::QueuedConnection);
        window->update();
        EXPECT_TRUE(waitUntil([&] { return swapped > 0; })) << "it draws";
        EXPECT_TRUE(window->isSceneGraphInitialized());

        shell.popover().close();
        EXPECT_TRUE(waitUntil([&] { return !window->isSceneGraphInitialized(); }))
            << "it keeps its scene graph";
    }
}

// Mended: once it had drawn a window the program kept OpenGL for the rest of
// its run; on llvmpipe its driver, the compiler that driver loads and a render
// thread per window were about 75 MB of a program waiting in the tray. The real
// program draws its windows in software and loads no OpenGL driver.
TEST_F(TrayEndToEnd, TheProgramDrawsItsWindowsWithoutLoadingOpenGL)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.filePath(QString::fromLatin1(folder).toLower()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CORVANDLE_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted());
    const auto stop = qScopeGuard([&] {
        test::awaitTask(integration::askRunningInstanceToQuit());
        if (!waitUntil([&] { return program.state() == QProcess::NotRunning; })) {
            program.kill();
            program.waitForFinished();
        }
    });

    // A first start shows the welcome window: wait until it is on the screen
    // with its texts and images, not as the blank face of a window not yet drawn.
    std::optional<QRect> area;
    EXPECT_TRUE(waitUntil([&] {
        area = test::windowOnScreen(QStringLiteral("Corvandle"));
        if (!area || area->isEmpty())
            return false;
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, area->x(), area->y(), area->width(), area->height())
                                .toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height() && colours.size() < 16; y += 3)
            for (int x = 0; x < shot.width() && colours.size() < 16; x += 3)
                colours.insert(shot.pixel(x, y));
        return colours.size() >= 16;
    })) << "the welcome window was not drawn";
    if (area)
        saveScreenshot(QStringLiteral("welcome-drawn-in-software"), *area);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("_dri.so")) << "an OpenGL driver is loaded";
    EXPECT_FALSE(mapped.contains("libLLVM")) << "a shader compiler is loaded";
}

TEST_F(TrayEndToEnd, TheIconFollowsTheRecording)
{
    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    CorvandleMacApp& shell = makeShell();
    ASSERT_TRUE(iconInTray().isValid());
    EXPECT_EQ(shell.trayIcon()->shownLabel(), menuBarLabel(false, false, 0));
    saveScreenshot(QStringLiteral("tray-icon-idle"), iconInTray().adjusted(-4, -2, 4, 2), 4);

    m_rig.startRecording(QStringLiteral("Standup"));
    m_rig.tick(7.2, 0.1f, 0.1f);
    EXPECT_EQ(shell.trayIcon()->shownLabel(),
              (MenuBarLabel{MenuBarLabel::Icon::Recording, QStringLiteral("Corvandle 00:07")}));
    saveScreenshot(QStringLiteral("tray-icon-recording"), iconInTray().adjusted(-4, -2, 4, 2), 4);

    m_rig.coordinator().togglePause();
    EXPECT_TRUE(waitUntil([&] { return shell.trayIcon()->shownLabel()->icon == MenuBarLabel::Icon::Paused; }));
}

TEST_F(TrayEndToEnd, WithoutATrayTheLaunchOpensThePopoverFreeStandingAtTheTopRight)
{
    ASSERT_FALSE(xembedTrayPresent());
    CorvandleMacApp& shell = makeShell();
    shell.launch();
    ASSERT_TRUE(waitUntil([&] { return shell.popover().isShown() && popoverWindow(); }));
    QWindow* window = popoverWindow();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_EQ(window->position(), freeStandingPopoverPosition(window->size(), available));

    // Esc closes it; the opener shows it again.
    shell.popover().closedByUser();
    EXPECT_FALSE(shell.popover().isShown());
    EXPECT_TRUE(shell.popover().openStatusItemPopover());
    EXPECT_TRUE(shell.popover().isShown());
}

TEST_F(TrayEndToEnd, AFirstStartShowsTheWelcomeWindowAndAStartAfterItsFinishThePopover)
{
    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    CorvandleMacApp& first = makeShell({}, false);
    first.launch();
    ASSERT_TRUE(waitUntil([] { return welcomeWindow() != nullptr; })) << "the first start showed no welcome window";
    EXPECT_FALSE(first.popover().isShown());
    auto& welcome = ui::MacWelcomeWindowController::shared();
    EXPECT_TRUE(waitUntil([&] { return welcome.view() && welcome.view()->trayIconShown(); }))
        << "the page points at the tray icon";

    // Its finish (without opening the popover) writes the flag; a reopen of
    // the onboarded user then opens the popover under the icon.
    welcome.finishOnboarding(false);
    EXPECT_TRUE(waitUntil([] { return welcomeWindow() == nullptr; }));
    ASSERT_TRUE(iconInTray().isValid());
    first.delegate().handleReopen();
    EXPECT_TRUE(first.popover().isShown());
    EXPECT_EQ(welcomeWindow(), nullptr);

    // A later start of the same user opens the popover and no welcome window.
    endShell();
    CorvandleMacApp& later = makeShell({}, false);
    later.launch();
    ASSERT_TRUE(waitUntil([&] { return later.popover().isShown(); }));
    EXPECT_EQ(welcomeWindow(), nullptr);
    EXPECT_FALSE(welcome.hasWindow());
}

TEST_F(TrayEndToEnd, WithoutATrayTheWelcomeWindowSaysHowElseToOpenTheProgram)
{
    ASSERT_FALSE(xembedTrayPresent());
    makeShell({}, false).launch();
    ASSERT_TRUE(waitUntil([] { return welcomeWindow() != nullptr; }));
    const ui::MacWelcomeViewModel* page = ui::MacWelcomeWindowController::shared().view();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->trayIconShown());
}

TEST_F(TrayEndToEnd, ALoginStartMakesTheIconOnlyOnceATrayAppearsAndOpensNothing)
{
    ASSERT_FALSE(xembedTrayPresent());
    CorvandleMacApp::Options options;
    options.launchedAsLoginItem = true;
    CorvandleMacApp& shell = makeShell(std::move(options));
    shell.launch();
    // Past the launch's delay: a signed-in user's login start opens nothing,
    // and without a tray there is no icon yet.
    pause(CorvandleMacAppDelegate::kInitialWindowDelay * 2);
    EXPECT_EQ(shell.trayIcon(), nullptr);
    EXPECT_FALSE(shell.popover().isShown());

    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    EXPECT_TRUE(iconInTray().isValid()) << "the icon was not made when the tray appeared";
    EXPECT_FALSE(shell.popover().isShown());
}

TEST_F(TrayEndToEnd, ASecondStartMakesTheRunningOneOpenItsPopoverAndAQuitRequestEndsIt)
{
    CorvandleMacApp& shell = makeShell();
    QProcess second;
    second.setProgram(QStringLiteral(CORVANDLE_PROGRAM));
    second.start();
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shell.popover().isShown(); }));

    // The installed copy's request: the coordinator ends the program, and a
    // start from now on waits for that instead of asking for the popover.
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        EXPECT_EQ(test::awaitTask(integration::askRunningInstanceToQuit(other)),
                  integration::QuitRequestOutcome::Received);
        EXPECT_TRUE(waitUntil([&] { return m_quits == 1; }));
        EXPECT_EQ(askRunningInstanceToReopen(other), ReopenRequest::InstanceQuitting);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// Mended: the popover menu's Quit ended the program through the coordinator
// alone, so a start during that end asked a dying instance for its popover.
TEST_F(TrayEndToEnd, QuitFromThePopoverMenuMakesALaterStartWaitForTheEnd)
{
    CorvandleMacApp& shell = makeShell();
    shell.popoverModel().triggerMenuAction(ui::PopoverModel::MenuAction::Quit);
    ASSERT_TRUE(waitUntil([&] { return m_quits == 1; }));
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        EXPECT_EQ(askRunningInstanceToReopen(other), ReopenRequest::InstanceQuitting);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// Mended: a quit asked of Qt (the desktop's session manager at a logout) ended
// the event loop at once, so a running recording was never handed on.
TEST_F(TrayEndToEnd, AQuitAskedOfQtEndsInOrderLikeTheMenusQuit)
{
    makeShell();
    m_rig.startRecording(QStringLiteral("Standup"));
    m_rig.coordinator().addBookmark();
    m_rig.tick(3.0, 0.1f, 0.1f);

    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_FALSE(quit.isAccepted()) << "the event loop goes on until the recording is handed on";
    ASSERT_TRUE(waitUntil([&] { return m_quits == 1; }));
    const auto& items = m_rig.coordinator().syncCoordinator().recordings();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, QStringLiteral("Standup"));
    EXPECT_EQ(items.first().liveNotes.size(), 1);
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        EXPECT_EQ(askRunningInstanceToReopen(other), ReopenRequest::InstanceQuitting);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// Mended: the notes panel, kept in front of other windows like the popover and
// shown after it at the same corner, covered the popover's header: a click on
// the popover's menu button landed on the panel's Stop pill and ended the
// recording (and, without a tray, closed the popover).
TEST_F(TrayEndToEnd, APopoverClickNeverLandsOnTheNotesPanelShownAfterIt)
{
    for (const bool withTray : {true, false}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        std::optional<Trayer> trayer;
        if (withTray) {
            trayer.emplace();
            ASSERT_TRUE(trayer->start());
        }
        CorvandleMacApp& shell = makeShell({}, true, true);
        if (withTray) {
            ASSERT_TRUE(waitUntil([&] {
                EXPECT_TRUE(clickAt(iconInTray().center()));
                return waitUntil([&] { return shell.popover().isShown(); }, std::chrono::seconds(5));
            }));
        } else {
            ASSERT_TRUE(shell.popover().openStatusItemPopover());
        }
        auto* popover = qobject_cast<QQuickWindow*>(popoverWindow());
        ASSERT_NE(popover, nullptr);
        ASSERT_TRUE(waitUntil([&] { return popover->isExposed(); }));

        // Start from the popover: the panel shows at the top right, over the popover's header.
        auto* start = popover->contentItem()->findChild<QQuickItem*>(QStringLiteral("startButton"));
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(clickAt(test::centreOnScreen(*start)));
        ASSERT_TRUE(waitUntil([&] { return m_rig.coordinator().audioEngine().isRecording(); }));
        ASSERT_TRUE(waitUntil([] { return notesPanelWindow() && notesPanelWindow()->isExposed(); }));
        // The recording's card has changed the popover's layout.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(popover));
        auto* menuButton = popover->contentItem()->findChild<QQuickItem*>(QStringLiteral("menuButton"));
        ASSERT_NE(menuButton, nullptr);
        const QPoint menuButtonAt = test::centreOnScreen(*menuButton);
        ASSERT_TRUE(notesPanelWindow()->geometry().contains(menuButtonAt)) << "the panel no longer overlaps the button";
        saveScreenshot(withTray ? QStringLiteral("popover-over-notes-panel") : QStringLiteral("popover-over-notes-panel-no-tray"),
                       popover->geometry().united(notesPanelWindow()->geometry()).adjusted(-8, -8, 8, 8));

        ASSERT_TRUE(clickAt(menuButtonAt));

        QObject* menu = popover->contentItem()->findChild<QObject*>(QStringLiteral("accountMenu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << "the menu did not open";
        EXPECT_TRUE(m_rig.coordinator().audioEngine().isRecording()) << "the click stopped the recording";
        EXPECT_TRUE(shell.popover().isShown());

        endShell();
        m_rig.destroy();
    }
}

} // namespace
} // namespace corvandle::shell
