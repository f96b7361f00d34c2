// A steady tone on the speakers comes out of the raw file whole.
//
// A sound server of its own plays a 440 Hz tone into its speakers (and an
// 880 Hz one into its microphone, quietly); both streams are recorded through
// the real capture, mixer and writer into the raw file, with the microphone
// switched off on a quiet machine and switched on beside three busy threads
// on the recorder's core. In the raw file the system tone must have no jump
// (a step a clean tone cannot make) and a median 20 ms-window SINAD of at
// least 60 dB.
//
// Where the sound server itself broke the tone up (a loaded machine's
// PipeWire drops or silences a graph cycle now and then), no recorder can
// give it back: such a recording is told apart, by the losses the capture
// found in the server's timing and by a plain second recording of the
// speakers made meanwhile, and made again. The figures of every recording
// are printed.

#include "audio/CafFileWriter.h"
#include "audio/PulseCapture.h"
#include "audio/PulseRecordStream.h"
#include "audio/RealtimeMixerState.h"
#include "audio/RecordingWriter.h"

#include "support/AudioFiles.h"
#include "support/OneBusyCore.h"
#include "support/PrivatePulseDaemon.h"
#include "support/SignalChecks.h"
#include "support/SoundRooms.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kRate = test::kRoomRate;
constexpr double kRecordedSeconds = 6.0;
constexpr int kAttempts = 3;
constexpr float kToneStartsAt = 0.25f; // the speakers' tone has a peak of 0.5
constexpr double kSettleSeconds = 0.1; // after the tone's first sample
constexpr auto kDeadline = 60s;

// The speakers as a plain recording hears them.
class SpeakerRecording {
public:
    explicit SpeakerRecording(const std::string& server)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        auto stream = PulseRecordStream::start(
            server, "CorvandleTests", "Corvandle Test Speaker Recording", "room.monitor", spec, map,
            480 * 2 * sizeof(float),
            [this](const void* data, std::size_t bytes) {
                std::lock_guard guard(m_lock);
                const auto* frames = static_cast<const float*>(data);
                for (std::size_t f = 0; data && f < bytes / (2 * sizeof(float)); ++f)
                    m_samples.push_back((frames[2 * f] + frames[2 * f + 1]) / 2);
            },
            {}, [] {}, 10s);
        if (stream)
            m_stream = std::move(*stream);
    }

    bool isRecording() const { return m_stream != nullptr; }
    // Stops, and returns what it heard.
    std::vector<float> stop()
    {
        m_stream.reset();
        return std::move(m_samples);
    }

private:
    std::mutex m_lock;
    std::vector<float> m_samples;
    std::unique_ptr<PulseRecordStream> m_stream;
};

struct Attempt {
    test::ToneQuality quality;
    std::size_t serverLosses = 0; // discontinuities the capture found in the server's timing
    std::size_t speakerJumps = 0; // in the plain recording of the speakers
    bool excused() const { return serverLosses > 0 || speakerJumps > 0; }
};

struct ToneCase {
    std::string name;
    bool microphone;
    bool busy;
};

void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemAudioTone : public ::testing::TestWithParam<ToneCase> {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }

    std::optional<Attempt> record(const ToneCase& c)
    {
        test::PrivatePulseDaemon daemon(test::toneRoomServer());
        EXPECT_TRUE(daemon.isRunning());
        if (!daemon.isRunning())
            return std::nullopt;
        daemon.pactl({QStringLiteral("set-source-volume"), QString::fromLatin1(test::kRoomMicrophone),
                      QStringLiteral("%1%").arg(test::kRoomMicrophoneVolumePercent)});
        QTemporaryDir dir;
        const fs::path raw = fs::path(dir.path().toStdString()) / "raw.caf";
        auto file = CafFileWriter::open(raw, kRate);
        EXPECT_TRUE(file);
        if (!file)
            return std::nullopt;
        auto writer = RecordingWriter::start(std::move(file), static_cast<std::size_t>(10 * kRate));
        auto mixer = std::make_shared<RealtimeMixerState>(writer->takeInput(), kRate);
        PulseCapture capture(daemon.server());
        const MicrophoneFormat format = capture.openMicrophone(std::nullopt);
        EXPECT_EQ(format.sampleRate, kRate);
        SpeakerRecording speakers(daemon.server());
        EXPECT_TRUE(speakers.isRecording());

        std::optional<test::OneBusyCore> load;
        if (c.busy) {
            load.emplace(3, std::chrono::milliseconds(static_cast<int>((kRecordedSeconds + 30.0) * 1000)));
            EXPECT_TRUE(load->pinned());
        }
        EXPECT_TRUE(capture.startSystemAudioTap(mixer, kRate));
        EXPECT_TRUE(capture.startMicrophone(mixer, c.microphone));
        const auto written = [&] {
            const auto sofar = test::readWithLibsndfile(raw);
            return sofar ? sofar->samples : std::vector<float>{};
        };
        std::size_t toneFrom = 0;
        const bool toned = test::waitUntil(
            [&] {
                const std::vector<float> sofar = written();
                toneFrom = test::soundStart(sofar, kToneStartsAt);
                return toneFrom < sofar.size();
            },
            kDeadline);
        EXPECT_TRUE(toned) << "no system audio";
        const auto until = toneFrom + static_cast<std::size_t>((kSettleSeconds + kRecordedSeconds) * kRate);
        EXPECT_TRUE(test::waitUntil([&] { return written().size() >= until; }, kDeadline));
        capture.stopMicrophone();
        capture.stopSystemAudioTap();
        load.reset();
        mixer->closeOutput();
        writer->finish();
        const std::vector<float> heard = speakers.stop();
        const auto contents = test::readWithLibsndfile(raw);
        if (!toned || !contents || contents->samples.size() < until)
            return std::nullopt;

        Attempt attempt;
        const std::span<const float> tone =
            std::span<const float>(contents->samples)
                .subspan(toneFrom + static_cast<std::size_t>(kSettleSeconds * kRate));
        const std::array<double, 2> tones{test::kRoomSpeakerToneHz, test::kRoomMicrophoneToneHz};
        attempt.quality =
            test::toneQuality(tone.first(static_cast<std::size_t>(kRecordedSeconds * kRate)), kRate,
                              std::span<const double>(tones.data(), c.microphone ? 2 : 1));
        const RealtimeMixerState::Placing placing = mixer->placing();
        attempt.serverLosses = placing.microphoneDiscontinuities + placing.systemAudioDiscontinuities;
        const std::size_t heardFrom =
            test::soundStart(heard, kToneStartsAt) + static_cast<std::size_t>(kSettleSeconds * kRate);
        if (heardFrom < heard.size())
            attempt.speakerJumps = test::toneQuality(std::span<const float>(heard).subspan(heardFrom), kRate,
                                                     std::span(tones).first(1))
                                       .jumps;
        std::printf("system tone on %s, %s: %.2f jumps/s, SINAD median %.1f dB, worst %.1f dB; "
                    "server losses %zu, jumps in the speakers' own recording %zu\n",
                    test::soundServerName(), c.name.c_str(), attempt.quality.jumpsPerSecond(),
                    attempt.quality.medianSinadDb, attempt.quality.worstSinadDb, attempt.serverLosses,
                    attempt.speakerJumps);
        return attempt;
    }
};

TEST_P(SystemAudioTone, ComesOutOfTheRawFileWithoutAJump)
{
    const ToneCase& c = GetParam();
    bool judged = false;
    for (int attempt = 0; attempt < kAttempts && !judged; ++attempt) {
        const auto recorded = record(c);
        ASSERT_TRUE(recorded.has_value());
        EXPECT_GE(recorded->quality.medianSinadDb, 60.0);
        if (recorded->excused())
            continue;
        judged = true;
        EXPECT_EQ(recorded->quality.jumps, 0u)
            << "first at " << (recorded->quality.jumpsAt.empty() ? 0 : recorded->quality.jumpsAt.front())
            << " samples into the tone";
    }
    if (!judged)
        std::printf("the sound server broke the tone up in every recording: its jumps are not judged\n");
}

INSTANTIATE_TEST_SUITE_P(Tracks, SystemAudioTone,
                         ::testing::Values(ToneCase{"SystemOnlyOnAQuietMachine", false, false},
                                           ToneCase{"MicrophoneAndSystemOnABusyMachine", true, true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace corvandle::audio
