// Browser sign-ins as a user meets them, on an X server of the suite's own:
// - the welcome window clicked with xdotool, over the coordinator on fakes
//   whose account service opens pages through the real xdg-open door, here
//   running a stand-in for xdg-open;
// - the real corvandle program started on a fresh home, as the README's run
//   command starts it (not installed), and as `cmake --install` installs it
//   with a prefix, driven by clicks: it registers itself for the callback
//   addresses (or leaves them to the installed copy), and the callbacks that
//   the desktop's launchers hand on reach it.

#include "account/SecretServiceVault.h"
#include "account/XdgOpenBrowserOpener.h"
#include "common/BuildSettings.h"
#include "common/DesktopEntry.h"
#include "integration/DBusQuitRequest.h"
#include "ShellOnX.h"
#include "support/AwaitTask.h"
#include "support/CoordinatorOnFakes.h"
#include "support/DesktopEntryValidator.h"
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

// The corvandle program on a home of its own: its own data, configuration and
// cache folders, no installed desktop entries but those of the data folders
// added, no desktop detected (as under a bare window manager), and `launcher`
// as its xdg-open. It shares the suite's X server and the test environment's
// bus. It starts the built program unless told another.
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

    bool start(const QString& program = QStringLiteral(CORVANDLE_PROGRAM))
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("PATH"), m_pathWithLauncher);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, QStringList());
        return m_process.waitForStarted();
    }

    // A path in its home.
    QString homePath(const QString& name) const { return m_home.filePath(name); }
    // The folder where the program and the desktop look for the user's entries.
    QString userEntries() const
    {
        return m_environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/applications");
    }
    // Another folder of installed data, read before the others.
    void addDataFolder(const QString& folder)
    {
        m_environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                             folder + u':' + m_environment.value(QStringLiteral("XDG_DATA_DIRS")));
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

// Clicks the real program's Continue with Apple: in the light appearance the
// one wide face of the welcome window's strong fill above its footer, found on
// the screen (the program's items cannot be asked for their place), and moves
// the pointer off it again (a hovered face is drawn lighter). A click while a
// sign-in runs does nothing: the button is locked.
bool clickContinueWithApple()
{
    const std::optional<QRect> window = test::windowOnScreen(QStringLiteral("Corvandle"));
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

// Which entry `gio mime` names as the handler of each scheme, once all name
// `entry`; else what it said last.
QString waitForHandler(const RealProgram& program, const QString& entry)
{
    const QStringList schemes{QStringLiteral("corvandlemac"),
                              BuildSettings::fromBuild().googleCallbackScheme};
    QString said;
    const bool named = waitUntil([&] {
        for (const QString& scheme : schemes) {
            const auto [exitCode, output] =
                program.runTool(QStringLiteral("gio"),
                                {QStringLiteral("mime"), QStringLiteral("x-scheme-handler/") + scheme});
            if (exitCode != 0 || !output.contains(QStringLiteral(": ") + entry + u'\n')) {
                said = output;
                return false;
            }
        }
        return true;
    });
    return named ? entry : said;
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

    const QString ownEntry = QStringLiteral("corvandle-callback.desktop");
    EXPECT_EQ(waitForHandler(program, ownEntry), ownEntry);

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

// Installs this build tree into `prefix` as a user does (`cmake --install
// BUILD --prefix PREFIX`) in the program's environment: the arguments of the
// installed entry's Exec line, once the entry passes the validator; none when
// the installation fails.
std::optional<QStringList> installInto(const RealProgram& program, const QString& prefix)
{
    const auto [exitCode, output] = program.runTool(
        QStringLiteral(CORVANDLE_CMAKE), {QStringLiteral("--install"), QStringLiteral(CORVANDLE_BUILD_TREE),
                                          QStringLiteral("--prefix"), prefix});
    if (exitCode != 0) {
        ADD_FAILURE() << output.toStdString();
        return std::nullopt;
    }
    const QString entry = prefix + QStringLiteral("/share/applications/corvandle.desktop");
    const QString problems = test::desktopEntryProblems(entry);
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no installed entry";
        return std::nullopt;
    }
    const auto exec =
        splitExecValue(desktopEntryValues(QString::fromUtf8(file.readAll())).value(QStringLiteral("Exec")));
    if (!exec) {
        ADD_FAILURE() << exec.error().toStdString();
        return std::nullopt;
    }
    return *exec;
}

// The install step names the program by the rule of the program's own entry
// (common/DesktopEntry.h), also under a prefix that holds what the Exec rules
// reserve.
TEST_F(ProgramSignIn, TheInstalledEntryNamesTheProgramUnderAnyPrefix)
{
    FakeBrowserLauncher browser(0);
    ASSERT_TRUE(browser.isValid());
    const RealProgram program(browser);
    const QString prefix = program.homePath(QStringLiteral("Ada's \"apps\" $HOME `id` 50%"));
    EXPECT_EQ(installInto(program, prefix),
              (QStringList{prefix + QStringLiteral("/bin/corvandle"), QStringLiteral("%u")}));
}

// Mended: installed with a prefix (`cmake --install build --prefix ~/.local`),
// the entry named the program where the build was configured to go
// (/usr/local/bin/corvandle), the handler index of that folder was rebuilt
// instead of the prefix's, and the program, seeing an installed entry of its
// own entry's name, removed its own: no sign-in ever heard back. Now the
// installed copy takes the callbacks; once its program is deleted, the build's
// own entry takes over.
TEST_F(ProgramSignIn, InstalledWithAPrefixTheInstalledCopyTakesTheCallbacksWhileItsProgramIsThere)
{
    FakeBrowserLauncher browser(0);
    ASSERT_TRUE(browser.isValid());
    RealProgram program(browser);
    const QString prefix = program.homePath(QStringLiteral("prefix"));
    program.addDataFolder(prefix + QStringLiteral("/share"));
    const QString installedProgram = prefix + QStringLiteral("/bin/corvandle");
    ASSERT_EQ(installInto(program, prefix), (QStringList{installedProgram, QStringLiteral("%u")}));

    // Each callback ends the waiting sign-in (the user cancelled on Apple's
    // page), so the next press opens a page again.
    const QString cancelled = QStringLiteral("corvandlemac://auth#error=user_cancelled_authorize");
    const QString ownEntry = program.userEntries() + QStringLiteral("/corvandle-callback.desktop");
    const struct {
        const char* name;
        QString program;
        QString handler;
    } copies[] = {
        {"the installed copy", installedProgram, QStringLiteral("corvandle.desktop")},
        {"the build, once the installed program is deleted", QStringLiteral(CORVANDLE_PROGRAM),
         QStringLiteral("corvandle-callback.desktop")},
    };
    int pages = 0;
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        if (copy.program != installedProgram) {
            ASSERT_TRUE(QFile::remove(installedProgram));
        }
        ASSERT_TRUE(program.start(copy.program));
        // Its entries are settled before it shows its window.
        ASSERT_TRUE(clickUntilPages(browser, ++pages)) << program.output().toStdString();
        EXPECT_EQ(waitForHandler(program, copy.handler), copy.handler);
        EXPECT_EQ(QFile::exists(ownEntry), copy.program != installedProgram);

        const auto [exitCode, output] = program.runTool(QStringLiteral("/usr/bin/xdg-open"), {cancelled});
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        EXPECT_TRUE(clickUntilPages(browser, ++pages)) << "the callback did not reach the program";
        program.stop();
    }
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
