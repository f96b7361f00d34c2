// Browser sign-ins as a user meets them, on an X server of the suite's own:
// - the welcome window clicked with xdotool, over the coordinator on fakes
//   whose account service opens pages through the real xdg-open door, here
//   running a stand-in for xdg-open;
// - the real corvandle program started on a fresh home, as the README's run
//   command starts it (not installed), driven from the keyboard: it registers
//   itself for the callback addresses, and the callbacks that the desktop's
//   launchers hand on reach it.

#include "account/SecretServiceVault.h"
#include "account/XdgOpenBrowserOpener.h"
#include "common/BuildSettings.h"
#include "integration/DBusQuitRequest.h"
#include "ShellOnX.h"
#include "support/AwaitTask.h"
#include "support/CoordinatorOnFakes.h"
#include "support/FakeBrowserLauncher.h"
#include "support/WaitUntil.h"
#include "ui/onboarding/MacWelcomeWindowController.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace corvandle::shell {
namespace {

using test::FakeBrowserLauncher;
using test::waitUntil;

const QString kNoBrowserText = QStringLiteral("网络请求失败：无法启动 Google 登录窗口。");

QQuickWindow* shownWelcomeWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->title() == qtTrId("welcome.windowTitle")
            && window->flags().testFlag(Qt::WindowCloseButtonHint))
            return qobject_cast<QQuickWindow*>(window);
    return nullptr;
}

// The welcome window of the process over a signed-out coordinator whose
// account service opens pages through `launcher`.
class WelcomeWindowSignIn : public testing::Test {
protected:
    void TearDown() override
    {
        // The window goes with its coordinator.
        m_rig.destroy();
        EXPECT_TRUE(waitUntil([] { return shownWelcomeWindow() == nullptr; }));
    }

    QQuickWindow& show(const FakeBrowserLauncher& launcher)
    {
        test::CoordinatorOnFakes::Setup setup;
        setup.signedIn = false;
        setup.browserOpener = std::make_shared<account::XdgOpenBrowserOpener>(launcher.program());
        ui::MacWelcomeWindowController::shared().show(m_rig.make(setup));
        QQuickWindow* window = nullptr;
        waitUntil([&] {
            window = shownWelcomeWindow();
            return window && window->isExposed();
        });
        if (!window)
            qFatal("the welcome window did not show");
        return *window;
    }

    static QQuickItem& item(QQuickWindow& window, const char* name)
    {
        auto* found = window.contentItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no item %s in the welcome window", name);
        return *found;
    }

    test::CoordinatorOnFakes m_rig;
};

TEST_F(WelcomeWindowSignIn, ABrowserThatCannotBeOpenedEndsTheSignInAtOnceWithTheWindowText)
{
    FakeBrowserLauncher noBrowser(3);
    ASSERT_TRUE(noBrowser.isValid());
    QQuickWindow& window = show(noBrowser);

    ASSERT_TRUE(test::clickAt(test::centreOnScreen(item(window, "appleButton"))));

    QQuickItem& error = item(window, "signInError");
    EXPECT_TRUE(waitUntil([&] { return error.isVisible(); })) << "the sign-in still waits";
    EXPECT_EQ(error.property("text").toString(), kNoBrowserText);
    EXPECT_FALSE(item(window, "browserWaitRow").isVisible());
    EXPECT_TRUE(item(window, "appleButton").property("actionEnabled").toBool());
    EXPECT_EQ(noBrowser.runs().size(), 1);
    test::saveScreenshot(QStringLiteral("welcome-no-browser"), window.geometry());
}

TEST_F(WelcomeWindowSignIn, WhileThePageIsOpenTheWindowWaitsWithACancel)
{
    FakeBrowserLauncher browser(0);
    ASSERT_TRUE(browser.isValid());
    QQuickWindow& window = show(browser);

    ASSERT_TRUE(test::clickAt(test::centreOnScreen(item(window, "googleButton"))));
    QQuickItem& waiting = item(window, "browserWaitRow");
    ASSERT_TRUE(waitUntil([&] { return waiting.isVisible(); }));
    // The row takes its place in the window's layout only when that is polished.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&window));
    EXPECT_FALSE(item(window, "appleButton").property("actionEnabled").toBool());
    test::saveScreenshot(QStringLiteral("welcome-browser-wait"), window.geometry());

    ASSERT_TRUE(test::clickAt(test::centreOnScreen(item(window, "cancelBrowserButton"))));
    EXPECT_TRUE(waitUntil([&] { return !waiting.isVisible(); }));
    EXPECT_TRUE(item(window, "appleButton").property("actionEnabled").toBool());
    EXPECT_FALSE(item(window, "signInError").isVisible()) << "a cancel says nothing";
    EXPECT_EQ(browser.runs().size(), 1);
}

// The corvandle program, built and not installed, on a home of its own: its
// own data, configuration and cache folders, no installed desktop entries,
// no desktop detected (as under a bare window manager), and `launcher` as its
// xdg-open. It shares the suite's X server and the test environment's bus.
class RealProgram {
public:
    explicit RealProgram(const FakeBrowserLauncher& launcher)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString path = m_home.filePath(QString::fromLatin1(folder).toLower());
            QDir().mkpath(path);
            m_environment.insert(QString::fromLatin1(folder), path);
        }
        const QString noInstalledEntries = m_home.filePath(QStringLiteral("system-data"));
        QDir().mkpath(noInstalledEntries);
        m_environment.insert(QStringLiteral("XDG_DATA_DIRS"), noInstalledEntries);
        m_environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_pathWithLauncher = launcher.folder() + u':' + m_environment.value(QStringLiteral("PATH"));
    }

    ~RealProgram() { stop(); }

    bool start()
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("PATH"), m_pathWithLauncher);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(CORVANDLE_PROGRAM), QStringList());
        return m_process.waitForStarted();
    }

    // Asks it to quit over the bus, as an installed copy would; kills it only
    // when it does not end.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        test::awaitTask(integration::askRunningInstanceToQuit());
        if (!waitUntil([&] { return m_process.state() == QProcess::NotRunning; })) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

    // Runs a desktop tool in the program's environment (its folders, no desktop
    // detected); the tool's exit code and output.
    std::pair<int, QString> runTool(const QString& program, const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(program, arguments);
        if (!tool.waitForFinished(60000)) {
            tool.kill();
            tool.waitForFinished();
            return {-1, QStringLiteral("did not end")};
        }
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAll())};
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QString m_pathWithLauncher;
    QProcess m_process;
    QByteArray m_output;
};

// The visible window of another process titled `title`, on the screen.
std::optional<QRect> windowOnScreen(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), u'^' + title + u'$'});
    search.waitForFinished();
    const QString window = QString::fromLatin1(search.readAll()).split(u'\n', Qt::SkipEmptyParts).value(0);
    if (window.isEmpty())
        return std::nullopt;
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    geometry.waitForFinished();
    QHash<QString, int> values;
    for (const QString& line : QString::fromLatin1(geometry.readAll()).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

// Clicks the real program's Continue with Apple: in the light appearance the
// one wide face of the welcome window's strong fill above its footer, found on
// the screen (the program's items cannot be asked for their place), and moves
// the pointer off it again (a hovered face is drawn lighter). A click while a
// sign-in runs does nothing: the button is locked.
bool clickContinueWithApple()
{
    const std::optional<QRect> window = windowOnScreen(QStringLiteral("Corvandle"));
    if (!window)
        return false;
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, window->x(), window->y(), window->width(), window->height() / 2)
                            .toImage();
    const QColor strongFill = QColor::fromRgbF(0.043f, 0.059f, 0.098f);
    const auto isStrongFill = [&](QColor c) {
        return std::abs(c.red() - strongFill.red()) <= 3 && std::abs(c.green() - strongFill.green()) <= 3
            && std::abs(c.blue() - strongFill.blue()) <= 3;
    };
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0;
        for (int x = 0; x < shot.width(); ++x) {
            run = isStrongFill(shot.pixelColor(x, y)) ? run + 1 : 0;
            if (run >= 120) {
                const bool clicked = test::clickAt(window->topLeft() + QPoint(x - run / 2, y + 10));
                test::xdotool({QStringLiteral("mousemove"), QString::number(window->x() + 2),
                               QString::number(window->y() + 2)});
                return clicked;
            }
        }
    }
    return false;
}

// Clicks Continue with Apple until the launcher has been asked for `pages`
// pages in all, or gives up.
bool clickUntilPages(const FakeBrowserLauncher& launcher, int pages)
{
    return waitUntil([&] {
        clickContinueWithApple();
        return waitUntil([&] { return launcher.runs().size() >= pages; }, std::chrono::seconds(2));
    });
}

class ProgramSignIn : public testing::Test {
protected:
    void SetUp() override
    {
        // A session left in the test keyring would sign the program in.
        account::SecretServiceVault vault;
        vault.erase(account::SessionVault::Store::DataProtection);
        ASSERT_TRUE(vault.waitForIdle(std::chrono::seconds(30)));
    }
};

// Mended: nothing registered the program for the callback addresses, so a
// program that was not installed never heard from the browser. The Exec line
// stands bare, so xdg-open without a detected desktop can run it too.
TEST_F(ProgramSignIn, AStartedProgramTakesTheCallbacksThatTheDesktopHandsOn)
{
    FakeBrowserLauncher browser(0);
    ASSERT_TRUE(browser.isValid());
    RealProgram program(browser);
    ASSERT_TRUE(program.start());

    const QStringList schemes{QStringLiteral("corvandlemac"), BuildSettings::fromBuild().googleCallbackScheme};
    for (const QString& scheme : schemes) {
        std::pair<int, QString> handler;
        EXPECT_TRUE(waitUntil([&] {
            handler = program.runTool(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("x-scheme-handler/") + scheme});
            return handler.first == 0 && handler.second.contains(QStringLiteral(": corvandle.desktop"));
        })) << scheme.toStdString() << ": " << handler.second.toStdString();
    }

    // Each callback ends the waiting sign-in (the user cancelled on Apple's
    // page), so the next press opens a page again; a callback that never
    // arrived would leave the sign-in waiting and the buttons locked.
    const QString cancelled = QStringLiteral("corvandlemac://auth#error=user_cancelled_authorize");
    const struct {
        const char* name;
        QString launcher;
    } handOvers[] = {
        {"gio open, as desktops and browsers hand it on", QStringLiteral("gio")},
        {"xdg-open without a detected desktop", QStringLiteral("/usr/bin/xdg-open")},
    };
    int pages = 0;
    for (const auto& handOver : handOvers) {
        SCOPED_TRACE(handOver.name);
        ASSERT_TRUE(clickUntilPages(browser, ++pages)) << "the callback before did not reach the program";
        const QStringList arguments = handOver.launcher == u"gio" ? QStringList{QStringLiteral("open"), cancelled}
                                                                 : QStringList{cancelled};
        const auto [exitCode, output] = program.runTool(handOver.launcher, arguments);
        EXPECT_EQ(exitCode, 0) << output.toStdString();
    }
    EXPECT_TRUE(clickUntilPages(browser, pages + 1)) << "the last callback did not reach the program";

    // The launcher printed each page's address; none of it reached the program's output.
    program.stop();
    EXPECT_FALSE(program.output().contains("nonce")) << program.output().toStdString();
}

// Mended: the launcher's exit status was not read, so a desktop without a
// browser left the sign-in waiting for its full ten minutes, and the address it
// printed reached the program's output.
TEST_F(ProgramSignIn, WithoutABrowserTheSignInEndsAtOnce)
{
    FakeBrowserLauncher noBrowser(3);
    ASSERT_TRUE(noBrowser.isValid());
    RealProgram program(noBrowser);
    ASSERT_TRUE(program.start());

    ASSERT_TRUE(clickUntilPages(noBrowser, 1));
    // Ended already: the button takes the next click.
    EXPECT_TRUE(clickUntilPages(noBrowser, 2)) << "the first sign-in still waits";

    program.stop();
    EXPECT_FALSE(program.output().contains("nonce")) << program.output().toStdString();
}

} // namespace
} // namespace corvandle::shell
