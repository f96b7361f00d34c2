// The system audio keeps its place beside the microphone on a busy machine.
//
// A sound server of its own plays clicks into the speakers twice a second,
// one that only the system-audio tap hears and, a fixed time later, one that
// only the microphone hears (tests/support/SoundRooms.h), both captured at
// known moments. How far the tap's click lies behind the microphone's in the
// raw file, less that fixed time, is the system track's lag. It is measured
// through the real engine on a quiet machine and again with busy threads on
// the recorder's core: its median must stay within 10 ms either way, and
// every click within one microphone buffer of the quiet median (audio the
// server lost without a word is found within a second, and the clicks of
// that second may lie off by what was lost), however late the tap's audio
// arrived. Both figures are printed.

#include "audio/PulseCapture.h"

#include "support/OneBusyCore.h"
#include "support/PrivatePulseDaemon.h"
#include "support/SignalChecks.h"
#include "support/SoundRooms.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>

namespace corvandle::audio {
namespace {

constexpr double kRate = test::kRoomRate;
constexpr std::size_t kClickEvery = test::ClickPlayer::kClickEvery;
constexpr double kRecordedSeconds = 8.0;
constexpr double kLargestMedianLag = 0.010; // seconds

class SystemAudioLag : public ::testing::Test {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }

    // One recording of both tracks through the real engine; the clicks' lags in its raw file.
    std::optional<test::ClickLags> record(PulseCapture& backend)
    {
        std::string error;
        // The tap of a fresh sink may take a moment to deliver its first audio.
        const auto tapHasClicked = [](std::span<const float> written) {
            return std::any_of(written.begin(), written.end(), [](float x) { return x > 0.15f; });
        };
        const auto recording = test::recordThroughEngine(
            backend, {.microphone = true, .seconds = kRecordedSeconds}, tapHasClicked, error);
        EXPECT_TRUE(recording.has_value()) << error;
        if (!recording)
            return std::nullopt;
        return test::clickLags(recording->samples, kClickEvery, test::ClickPlayer::kMicrophoneClickAfter);
    }
};

TEST_F(SystemAudioLag, StaysWithinTenMillisecondsOfTheMicrophoneOnAQuietAndABusyMachine)
{
    test::PrivatePulseDaemon daemon(test::clickRoomServer());
    ASSERT_TRUE(daemon.isRunning());
    const test::ClickPlayer player(daemon.server(), 4 * kRecordedSeconds + 60.0);
    ASSERT_TRUE(player.isPlaying());
    PulseCapture backend(daemon.server());

    const auto quiet = record(backend);
    ASSERT_TRUE(quiet.has_value());
    std::optional<test::ClickLags> busy;
    {
        // Three busy threads for the length of a recording, on the recorder's core.
        const test::OneBusyCore load(
            3, std::chrono::milliseconds(static_cast<int>((kRecordedSeconds + 20.0) * 1000)));
        ASSERT_TRUE(load.pinned());
        busy = record(backend);
    }
    ASSERT_TRUE(busy.has_value());

    std::printf("system track behind the microphone on %s (ms): quiet: median %.2f, largest %.2f; "
                "busy: median %.2f, largest %.2f\n",
                test::soundServerName(), quiet->median() / kRate * 1000, quiet->largest() / kRate * 1000,
                busy->median() / kRate * 1000, busy->largest() / kRate * 1000);
    for (const test::ClickLags& lags : {*quiet, *busy}) {
        ASSERT_GE(lags.microphoneClicks, std::size_t(kRecordedSeconds * kRate / kClickEvery) - 4);
        EXPECT_GE(lags.samples.size(), lags.microphoneClicks - 1) << "a click of the tap went missing";
    }
    EXPECT_LE(std::abs(quiet->median()), kLargestMedianLag * kRate);
    EXPECT_LE(std::abs(busy->median()), kLargestMedianLag * kRate);
    for (double lag : busy->samples)
        EXPECT_LE(std::abs(lag - quiet->median()), 2048.0) << "samples; the quiet lag is " << quiet->median();
}

} // namespace
} // namespace corvandle::audio
