// The program's own service set, on the test environment's real desktop
// pieces (sound server, keyring, calendar store, session bus), with the
// service addresses on a loopback server: the coordinator comes up signed out,
// sees the sound server's microphones, and a recording runs from the real
// microphone into the library.

#include "shell/ProgramServices.h"
#include "support/AccountServer.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::shell {
namespace {

using namespace corvandle::test;

struct CountingPanel final : app::NotesPanel {
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool shown = false;
};

TEST(ProgramServices, TheCoordinatorRecordsOnTheRealServices)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnvironment data("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("settings")));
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

} // namespace
} // namespace corvandle::shell
