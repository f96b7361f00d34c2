// The user's microphone choice all the way into a recording: the device
// manager on the test PulseAudio daemon hands its choice to the capture
// engine on PulseCapture, the way a start request does, and the exported file
// carries the chosen microphone's tone and not the other one's.

#include "audio/MacAudioCaptureEngine.h"
#include "audio/MacAudioDeviceManager.h"
#include "audio/PulseCapture.h"
#include "audio/PulseInputDeviceCatalog.h"

#include "support/AudioFiles.h"
#include "support/AwaitTask.h"
#include "support/Goertzel.h"
#include "support/PactlTool.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <span>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the analysis needs: enough raw audio that its tail is well past the
// first buffers, and a tail window clear of the encoder's end padding.
constexpr std::uintmax_t kEnoughRawBytes = 48000 * 3 * sizeof(float);
constexpr std::size_t kWindow = 24000;
constexpr std::size_t kEndPadding = 4096;

struct ChoiceCase {
    const char* label;
    const char* chosenUID;
    // Unplugs the chosen microphone between the start request's refresh and the start itself.
    bool unplugBeforeStart;
    double expectedTone;
    double absentTone;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.label; }

class ChosenMicrophoneRecordingTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }

    std::uintmax_t rawBytes() const
    {
        std::error_code ec;
        std::uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(root() / "ActiveCapture", ec))
            total += entry.file_size(ec);
        return total;
    }

    QTemporaryDir m_dir;
};

TEST_P(ChosenMicrophoneRecordingTest, RecordsTheChosenMicrophone)
{
    const ChoiceCase& c = GetParam();
    // A microphone that exists only for this test, fed by the second microphone's tone.
    test::LoadedModule headset = test::plugMicrophone(QStringLiteral("test_headset"), QStringLiteral("Headset"),
                                                      QStringLiteral("mic2feed.monitor"));
    ASSERT_TRUE(headset.loaded());
    QSettings().setValue(QString::fromLatin1(MacAudioDeviceManager::kSelectedInputDeviceUIDKey),
                         QString::fromLatin1(c.chosenUID));

    PulseInputDeviceCatalog catalog;
    MacAudioDeviceManager manager(catalog);
    PulseCapture capture;
    MacAudioCaptureEngine engine(capture, Clock::steady(), {root() / "ActiveCapture", root() / "Exports"});

    manager.refreshDevices();
    const std::optional<AudioDeviceID> device = manager.selectedDeviceID();
    // A chosen device is started by its id, the system default by none.
    ASSERT_EQ(device.has_value(), QLatin1String(c.chosenUID) != QLatin1String("__system_default__"));
    if (c.unplugBeforeStart) {
        ASSERT_TRUE(headset.unload());
    }
    const auto started = test::awaitTask(engine.startCapture(false, true, device));
    ASSERT_TRUE(started.hasValue()) << MacAudioCaptureEngine::errorDescription(started.error()).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return rawBytes() >= kEnoughRawBytes; }, 60s)) << "no microphone audio";
    const auto result = test::awaitTask(engine.stopCapture());
    ASSERT_TRUE(result.has_value());

    const auto audio = test::decodeAudioFile(result->fileURL.toStdString());
    ASSERT_TRUE(audio.has_value());
    ASSERT_GT(audio->samples.size(), kWindow + kEndPadding);
    const auto tail = std::span(audio->samples).last(kWindow + kEndPadding).first(kWindow);
    const double wanted = test::tonePowerInBlocks(tail, c.expectedTone, audio->sampleRate);
    EXPECT_GT(wanted, 1e-3);
    EXPECT_LT(test::tonePowerInBlocks(tail, c.absentTone, audio->sampleRate), wanted / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChosenMicrophoneRecordingTest,
    ::testing::Values(
        ChoiceCase{"second_test_microphone", "mic2", false, test::kSecondMicrophoneToneHz, test::kMicrophoneToneHz},
        ChoiceCase{"system_default", "__system_default__", false, test::kMicrophoneToneHz,
                   test::kSecondMicrophoneToneHz},
        // Unplugged after the start's refresh: the stale id must not fail the
        // start nor record silence, but record the default microphone.
        ChoiceCase{"unplugged_after_the_refresh", "test_headset", true, test::kMicrophoneToneHz,
                   test::kSecondMicrophoneToneHz}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace corvandle::audio
