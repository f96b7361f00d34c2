// The program's own service set, on the test environment's real desktop
// pieces (sound server, keyring, calendar store, session bus), with the
// service addresses on a loopback server: the coordinator comes up signed out,
// sees the sound server's microphones, and a recording runs from the real
// microphone into the library.

#include "shell/ProgramServices.h"
#include "support/AccountServer.h"
#include "support/AwaitTask.h"
#include "support/FakeBrowserLauncher.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace corvandle::shell {
namespace {

using namespace corvandle::test;

struct CountingPanel final : app::NotesPanel {
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool shown = false;
};

// A home of the test's own: the library's data, the configuration and the settings.
class ProgramServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("settings")));
    }

private:
    QTemporaryDir m_home;
    ScopedEnvironment m_data{"XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data")))};
    ScopedEnvironment m_config{"XDG_CONFIG_HOME",
                               QFile::encodeName(m_home.filePath(QStringLiteral("config")))};
};

TEST_F(ProgramServicesTest, TheCoordinatorRecordsOnTheRealServices)
{
    FakeHttpServer server;
    BuildSettings settings = settingsFor(server);
    settings.updateSiteBaseURL = server.baseUrl();

    ProgramServices platform(settings);
    CountingPanel* panel = nullptr;
    app::CoordinatorServices services = platform.services();
    services.notesPanel = [&] {
        auto made = std::make_unique<CountingPanel>();
        panel = made.get();
        return made;
    };
    app::CorvandleMacCoordinator coordinator(std::move(services));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(coordinator.authService().isSignedIn());

    coordinator.deviceManager().refreshDevices();
    QStringList microphones;
    for (const audio::MacAudioInputDevice& device : coordinator.deviceManager().inputDevices())
        microphones.append(device.name());
    EXPECT_TRUE(microphones.contains(QStringLiteral("Test Microphone"))) << microphones.join(", ").toStdString();

    coordinator.setCaptureSystemAudio(false);
    awaitTask(coordinator.startRecording(QStringLiteral("Real services")));
    ASSERT_TRUE(coordinator.audioEngine().isRecording())
        << coordinator.recorderErrorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(panel->shown);
    ASSERT_TRUE(waitUntil([&] {
        coordinator.audioEngine().levelTimerFired();
        return coordinator.audioEngine().elapsedSeconds() >= 1.2;
    }));
    awaitTask(coordinator.stopRecording());
    const auto& recordings = coordinator.syncCoordinator().recordings();
    ASSERT_EQ(recordings.size(), 1);
    EXPECT_EQ(recordings.first().title, QStringLiteral("Real services"));
    EXPECT_TRUE(recordings.first().capturedMicrophone);
}

// The account service's browser and random source are the program's doors:
// the sign-in page goes to the desktop's xdg-open (here a stand-in first on
// PATH that finds no browser), each time with a state and a nonce of its own.
TEST_F(ProgramServicesTest, TheSignInPagesGoToTheDesktopsBrowserWithFreshSecrets)
{
    FakeBrowserLauncher noBrowser(3);
    ASSERT_TRUE(noBrowser.isValid());
    const ScopedEnvironment path("PATH",
                                 QFile::encodeName(noBrowser.folder() + u':' + qEnvironmentVariable("PATH")));
    FakeHttpServer server;
    ProgramServices platform(settingsFor(server));
    app::CoordinatorServices services = platform.services();
    services.notesPanel = [] { return std::make_unique<CountingPanel>(); };
    app::CorvandleMacCoordinator coordinator(std::move(services));

    for (int attempt = 0; attempt < 2; ++attempt) {
        awaitTask(coordinator.authService().signInWithApple());
        EXPECT_FALSE(coordinator.authService().isAwaitingBrowser());
    }

    const QList<QStringList> runs = noBrowser.runs();
    ASSERT_EQ(runs.size(), 2);
    QStringList states;
    for (const QStringList& run : runs) {
        ASSERT_EQ(run.size(), 1);
        const QUrl page(run.first());
        EXPECT_EQ(page.adjusted(QUrl::RemoveQuery),
                  BuildSettings::fromBuild().appleAuthorizationEndpoint.adjusted(QUrl::RemoveQuery));
        const QUrlQuery query(page);
        EXPECT_FALSE(query.queryItemValue(QStringLiteral("nonce")).isEmpty());
        states.append(query.queryItemValue(QStringLiteral("state")));
    }
    EXPECT_FALSE(states.first().isEmpty());
    EXPECT_NE(states.first(), states.last());
}

} // namespace
} // namespace corvandle::shell
