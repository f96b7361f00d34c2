// The device list and the in-use test against the private test PulseAudio
// daemon, with devices plugged and recorders started from outside.

#include "audio/MacAudioDeviceManager.h"
#include "audio/PulseInputDeviceCatalog.h"

#include "support/PactlTool.h"
#include "support/PrivatePulseDaemon.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace corvandle::audio {
namespace {

using namespace std::chrono_literals;
using test::LoadedModule;
using test::sourceIndex;
using test::waitUntil;

const QString kSystemDefault = QString::fromLatin1(MacAudioDeviceManager::kSystemDefaultDeviceUID);
// The manager's own constants as QStrings, used to compare with the stored selection.
const QString kKey = QString::fromLatin1(MacAudioDeviceManager::kSelectedInputDeviceUIDKey);

// A recorder from outside the application, like a call program using the microphone.
class Recorder {
public:
    explicit Recorder(const QString& device, const std::string& server = {})
    {
        // Without a server argument parec uses its usual server; the private daemons pass theirs.
        QStringList arguments{QStringLiteral("--device=") + device};
        if (!server.empty())
            arguments << QStringLiteral("--server=") + QString::fromStdString(server);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // parec's audio output is thrown away. Only its presence as a recording stream matters.
        m_process.start(QStringLiteral("parec"), arguments);
        m_process.waitForStarted();
    }
    // Stopping in the destructor ends the process even when an ASSERT leaves the test early.
    ~Recorder() { stop(); }
    void stop()
    {
        // Makes an explicit stop followed by the destructor's stop harmless.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// An extra microphone for one test.
LoadedModule plugHeadset(const QString& description)
{
    // Returns the LoadedModule so a test can unload it later to unplug the device.
    return test::plugMicrophone(QStringLiteral("test_headset"), description, QStringLiteral("spk.monitor"));
}

class PulseInputDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        ASSERT_TRUE(m_scratch.isValid());
        // Each test reads and writes settings in its own temporary directory, so the stored
        // selection starts empty and stays out of the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_scratch.path());
    }

    static QVariant storedSelection() { return QSettings().value(kKey); }

    QTemporaryDir m_scratch;
    // Default-constructed, so it talks to the shared test daemon.
    PulseInputDeviceCatalog m_catalog;
};

TEST_F(PulseInputDevicesTest, ListsMicrophonesByNameAndLeavesMonitorsOut)
{
    LoadedModule headset = plugHeadset(QStringLiteral("headset"));
    ASSERT_TRUE(headset.loaded());
    const auto mic = sourceIndex(QStringLiteral("mic"));
    const auto mic2 = sourceIndex(QStringLiteral("mic2"));
    const auto plugged = sourceIndex(QStringLiteral("test_headset"));
    ASSERT_TRUE(mic && mic2 && plugged);

    MacAudioDeviceManager manager(m_catalog);
    // Only real microphones appear, in exactly this order; the monitor of spk and of the other
    // sinks are absent.
    EXPECT_EQ(manager.inputDevices(), (QList<MacAudioInputDevice>{
                                          {*plugged, QStringLiteral("test_headset"), QStringLiteral("headset")},
                                          {*mic2, QStringLiteral("mic2"), QStringLiteral("Second Test Microphone")},
                                          {*mic, QStringLiteral("mic"), QStringLiteral("Test Microphone")},
                                      }));
}

TEST_F(PulseInputDevicesTest, UnpluggingTheChosenDeviceFallsBackToTheSystemDefault)
{
    LoadedModule headset = plugHeadset(QStringLiteral("Headset"));
    ASSERT_TRUE(headset.loaded());
    MacAudioDeviceManager manager(m_catalog);
    manager.setSelectedDeviceUID(QStringLiteral("test_headset"));
    // Selecting by UID resolves to the plugged source's index.
    EXPECT_EQ(manager.selectedDeviceID(), sourceIndex(QStringLiteral("test_headset")));

    ASSERT_TRUE(headset.unload());
    // The unplug is seen only once the devices are refreshed.
    manager.refreshDevices();

    EXPECT_EQ(manager.selectedDeviceUID(), kSystemDefault);
    EXPECT_EQ(storedSelection(), kSystemDefault);
    EXPECT_EQ(manager.selectedDeviceID(), std::nullopt);
    // Only mic and mic2 remain.
    EXPECT_EQ(manager.inputDevices().size(), 2);
}

TEST_F(PulseInputDevicesTest, AnUnreachableServerKeepsTheChoice)
{
    // Stored before the managers are created, so they load it at construction.
    QSettings().setValue(kKey, QStringLiteral("mic2"));

    // No daemon at all, and one that accepts the connection but never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(m_scratch.filePath(QStringLiteral("silent"))));
    // A server that refuses the connection and one that accepts but never answers. The catalog's
    // 500 ms limit keeps the second case short.
    for (const QString& server : {QString::fromStdString(test::unreachablePulseServer()),
                                  QStringLiteral("unix:") + silent.fullServerName()}) {
        SCOPED_TRACE(server.toStdString());
        PulseInputDeviceCatalog unreachable(server, 500ms);
        MacAudioDeviceManager manager(unreachable);
        EXPECT_TRUE(manager.inputDevices().isEmpty());
        // Unlike an unplug, an unanswered server is not taken as the device being gone, so the
        // choice and its stored value stay.
        EXPECT_EQ(manager.selectedDeviceUID(), QStringLiteral("mic2"));
        EXPECT_EQ(storedSelection(), QStringLiteral("mic2"));
        EXPECT_FALSE(isDefaultInputDeviceRunningSomewhere(unreachable));
    }
}

TEST_F(PulseInputDevicesTest, TheDefaultMicrophoneIsInUseWhileSomethingRecordsFromIt)
{
    // Starts only once nothing records from the default source, so the true reading below comes
    // from this recorder.
    ASSERT_TRUE(waitUntil([] { return !isDefaultInputDeviceRunningSomewhere(); }));

    Recorder recorder(QStringLiteral("@DEFAULT_SOURCE@"));
    EXPECT_TRUE(waitUntil([] { return isDefaultInputDeviceRunningSomewhere(); }));

    recorder.stop();
    EXPECT_TRUE(waitUntil([] { return !isDefaultInputDeviceRunningSomewhere(); }));
}

// Servers the shared test daemon must not become, each in a daemon of its own.
TEST_F(PulseInputDevicesTest, NoMicrophoneAsDefaultSourceIsNeverInUse)
{
    // A machine without a microphone: the default source is a sink's monitor,
    // and something records what the machine plays.
    test::PrivatePulseDaemon monitorOnly({QStringLiteral("load-module module-null-sink sink_name=out"),
                                          QStringLiteral("set-default-source out.monitor")});
    ASSERT_TRUE(monitorOnly.isRunning());
    Recorder recorder(QStringLiteral("out.monitor"), monitorOnly.server());
    // Waits for the monitor to show RUNNING, so the recorder is really attached before the catalog
    // is asked.
    ASSERT_TRUE(waitUntil([&] {
        return monitorOnly.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
            .contains(QStringLiteral("RUNNING"));
    }));
    PulseInputDeviceCatalog monitorCatalog(QString::fromStdString(monitorOnly.server()));
    // An answer, not a failure read as "not in use".
    const auto monitorInUse = monitorCatalog.isDefaultInputRunningSomewhere();
    // hasValue separates a real answer from a query that failed.
    ASSERT_TRUE(monitorInUse.hasValue()) << monitorInUse.error().message.toStdString();
    // A recorded monitor is not a microphone in use.
    EXPECT_FALSE(*monitorInUse);
    recorder.stop();

    // A server with no source at all.
    test::PrivatePulseDaemon empty({});
    ASSERT_TRUE(empty.isRunning());
    PulseInputDeviceCatalog emptyCatalog(QString::fromStdString(empty.server()));
    const auto noneInUse = emptyCatalog.isDefaultInputRunningSomewhere();
    ASSERT_TRUE(noneInUse.hasValue()) << noneInUse.error().message.toStdString();
    // With no source at all the answer is still a value, and it is false.
    EXPECT_FALSE(*noneInUse);
}

} // namespace
} // namespace corvandle::audio
