// The system audio's whole way into the recording, as PulseCapture wires it
// (SystemAudioStream and MicrophoneChunker on their estimates, the mixer,
// the pace of the tap kept by its RateCompensator), with the servers played
// by a simulation: a steady 440 Hz tone on the speakers, captured by a clock
// of its own, the microphone switched off. Whatever the streams' delivery
// does, and however the two clocks differ, the tone must come out whole: no
// silence put in, no step, no change of place beyond the estimates' scatter.

#include "audio/MicrophoneChunker.h"
#include "audio/RealtimeMixerState.h"
#include "audio/SystemAudioStream.h"
#include "support/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace corvandle::audio {
namespace {

constexpr double kRate = 48000.0;
constexpr double kTone = 440.0;
constexpr std::size_t kFragment = 480;
constexpr double kDelivery = 0.002;  // from a fragment's last frame to its arrival
constexpr double kAnswerEvery = 0.1; // the server's timing
constexpr double kTimeStep = 0.001;

// Everything that comes out of the mixer, judged as it comes.
class WatchingSink final : public AudioSink {
public:
    WatchingSink(std::size_t* written, std::size_t* silentRuns, test::ToneWatch* watch)
        : m_written(written)
        , m_silentRuns(silentRuns)
        , m_watch(watch)
    {
    }

    bool write(const float* samples, std::size_t count) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            const float x = samples[i];
            if (x != 0.0f && !m_sounded) {
                m_sounded = true;
                m_onsetLeft = kOnset;
            }
            if (m_sounded) {
                m_zeroRun = x == 0.0f ? m_zeroRun + 1 : 0;
                // A millisecond of exact silence inside a tone is silence put in.
                if (m_zeroRun == 48)
                    ++*m_silentRuns;
            }
        }
        // The tone's own start is no step of the recording.
        const std::size_t skipped = m_sounded ? std::min(m_onsetLeft, count) : count;
        m_onsetLeft -= m_sounded ? skipped : 0;
        m_watch->add({samples + skipped, count - skipped});
        *m_written += count;
        return true;
    }

private:
    static constexpr std::size_t kOnset = 4800;
    std::size_t* m_written;
    std::size_t* m_silentRuns;
    test::ToneWatch* m_watch;
    bool m_sounded = false;
    std::size_t m_onsetLeft = 0;
    std::size_t m_zeroRun = 0;
};

struct Period {
    double from;
    double until;
    double by = 0.0;
};

struct PathCase {
    std::string name;
    bool serverTiming = true;
    double systemDrift = 0.0;                    // the tap's clock runs fast by this fraction
    double microphoneDrift = 0.0;                // the microphone's
    std::vector<Period> systemLatencyRises = {}; // its fragments then arrive later by `by`
    std::vector<Period> microphoneLatencyRises = {};
    // The server's answers about the microphone then come `by` late (a reply
    // that took a while to be made, as on a busy machine): its estimate
    // comes down by that much once they are on time again.
    std::vector<Period> microphoneAnswersLate = {};
    double length = 8.0;
    std::uint32_t systemSteps = 0; // steps of the system audio that may be taken
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

CaptureTimeEstimator::TimePoint at(double seconds)
{
    return CaptureTimeEstimator::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(3000.0 + seconds)));
}

double raisedBy(const std::vector<Period>& periods, double time)
{
    for (const Period& p : periods) {
        if (time >= p.from && time < p.until)
            return p.by;
    }
    return 0.0;
}

// One stream as a server delivers it: fragments of kFragment frames of its
// own clock, each arriving kDelivery after its last frame was captured (plus
// a raised latency), and the server's timing every kAnswerEvery.
struct SimulatedStream {
    double rate;
    std::vector<Period> latencyRises;
    double startsAt;
    std::size_t delivered = 0;
    double nextAnswer = 0.0;

    double capturedAt(std::size_t frame) const { return startsAt + static_cast<double>(frame) / rate; }
    bool fragmentDue(double now) const
    {
        const double end = capturedAt(delivered + kFragment);
        return end + kDelivery + raisedBy(latencyRises, end) <= now;
    }
};

class SystemAudioPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SystemAudioPath, ToneComesOutWholeAndInPlace)
{
    const PathCase& c = GetParam();
    // The tone as it sounds in the microphone's time.
    const double toneHz = kTone * (1.0 + c.systemDrift) / (1.0 + c.microphoneDrift);
    const std::array<double, 1> tones{toneHz};
    // A long recording's windows are fitted one in ten (its steps are all looked for).
    test::ToneWatch watch(kRate, tones, 0.02, c.length > 60.0 ? 10 : 1);
    std::size_t written = 0;
    std::size_t silentRuns = 0;
    auto mixer = std::make_shared<RealtimeMixerState>(
        std::make_unique<WatchingSink>(&written, &silentRuns, &watch), kRate);
    SystemAudioStream tap(mixer, 2, kRate, kRate, kFragment, c.serverTiming);
    MicrophoneChunker microphone(mixer, 1, false, kRate, c.serverTiming);

    SimulatedStream system{kRate * (1.0 + c.systemDrift), c.systemLatencyRises, 0.0137};
    SimulatedStream voice{kRate * (1.0 + c.microphoneDrift), c.microphoneLatencyRises, 0.0051};
    std::vector<float> stereo(2 * kFragment);
    const std::vector<float> silence(kFragment, 0.0f);
    const double omega = 2.0 * std::numbers::pi * kTone / kRate; // per frame of the tap's own clock
    for (double now = 0.0; now < c.length; now += kTimeStep) {
        // The server knows when its frames were captured, late or not.
        while (c.serverTiming && system.startsAt + system.nextAnswer <= now) {
            tap.captured(system.nextAnswer * system.rate, at(system.startsAt + system.nextAnswer));
            system.nextAnswer += kAnswerEvery;
        }
        while (c.serverTiming && voice.startsAt + voice.nextAnswer <= now) {
            microphone.captured(voice.nextAnswer * voice.rate,
                                at(voice.startsAt + voice.nextAnswer +
                                   raisedBy(c.microphoneAnswersLate, voice.nextAnswer)));
            voice.nextAnswer += kAnswerEvery;
        }
        while (system.fragmentDue(now)) {
            for (std::size_t f = 0; f < kFragment; ++f) {
                const auto sample =
                    static_cast<float>(0.5 * std::sin(omega * static_cast<double>(system.delivered + f)));
                stereo[2 * f] = sample;
                stereo[2 * f + 1] = sample;
            }
            system.delivered += kFragment;
            tap.consume(stereo.data(), kFragment, at(now));
        }
        while (voice.fragmentDue(now)) {
            voice.delivered += kFragment;
            microphone.consume(silence.data(), kFragment, at(now));
        }
    }
    mixer->closeOutput();

    const test::ToneQuality quality = watch.result();
    ASSERT_GT(written, static_cast<std::size_t>((c.length - 1.0) * kRate));
    ASSERT_GT(quality.windows, 0u);
    EXPECT_EQ(silentRuns, 0u) << "silence was put into the tone";
    EXPECT_EQ(quality.jumps, 0u) << "the tone stepped, first at sample " << quality.jumpsAt.front();
    EXPECT_EQ(quality.holes, 0u);
    EXPECT_EQ(mixer->placing().systemAudioSteps, c.systemSteps);
    EXPECT_EQ(mixer->placing().microphoneSteps, 0u);
    // The estimates scatter within the mixer's band; beyond it the tap's
    // pace follows, within a little more, and follows an estimate that
    // comes down.
    double lateness = 0.0;
    for (const Period& p : c.microphoneAnswersLate)
        lateness = std::max(lateness, p.by);
    EXPECT_LE(quality.largestShift, (2.0 * RealtimeMixerState::kFollowBandSeconds + lateness) * kRate)
        << "samples the system audio moved against the microphone";
    EXPECT_GE(quality.medianSinadDb, 80.0);
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, SystemAudioPath,
    ::testing::Values(
        PathCase{.name = "SteadyStreams"},
        // Another program makes the server's cycles longer for 2 s: every
        // fragment comes late, and nothing is lost.
        PathCase{.name = "TapLatencyRaisedBy30MsFor2Seconds", .systemLatencyRises = {{2.0, 4.0, 0.03}}},
        PathCase{.name = "TapLatencyRaisedBy60MsFor2Seconds", .systemLatencyRises = {{2.0, 4.0, 0.06}}},
        PathCase{.name = "TapLatencyRaisedBy150MsFor2Seconds", .systemLatencyRises = {{2.0, 4.0, 0.15}}},
        PathCase{.name = "MicrophoneLatencyRaisedBy150MsFor2Seconds",
                 .microphoneLatencyRises = {{2.0, 4.0, 0.15}}},
        // The system audio has begun on the microphone's estimate, which
        // then comes down while they settle: it steps later, once, without
        // silence put in.
        PathCase{.name = "MicrophoneAnswersLateBy4MsForItsFirstSecond",
                 .microphoneAnswersLate = {{0.0, 1.0, 0.004}},
                 .systemSteps = 1},
        PathCase{.name = "TapLatencyRaisedBy150MsWithoutTheServersTiming",
                 .serverTiming = false,
                 .systemLatencyRises = {{2.0, 4.0, 0.15}}},
        // Two sound cards whose clocks are 100 parts per million apart.
        PathCase{.name = "ClocksApartBy100PpmFor10Minutes", .systemDrift = 100e-6, .length = 600.0},
        PathCase{.name = "MicrophoneFasterBy100PpmFor2Minutes", .microphoneDrift = 100e-6, .length = 120.0}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace corvandle::audio
