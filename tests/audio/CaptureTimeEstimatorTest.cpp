#include "audio/CaptureTimeEstimator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvandle::audio {
namespace {

// A stream of blocks whose true capture times are known: each block arrives
// a fixed 2 ms after its last frame was captured, plus its jitter, or when
// its thread gets time again after a stall, or later while the latency is
// raised. With the server's timing, every 100 ms the server tells when a
// frame was captured: a little late now and then (up to 0.3 ms, and every
// seventh answer 15 ms), or late for a while as a whole. The estimate must
// find each block's own capture time, however late it arrived, and count
// exactly the losses there were. Times in seconds.
struct Period {
    double from;
    double until;
    double by = 0.0;
};

struct StreamCase {
    std::string name;
    bool serverTiming = false;
    double streamRate = 48000.0;
    double recordingRate = 48000.0;
    std::size_t blockFrames = 480;
    double jitter = 0.0;                   // each block arrives late by up to this
    std::vector<Period> stalls = {};       // blocks due then arrive at `until`
    std::vector<Period> latencyRises = {}; // blocks due then arrive later by `by`, nothing lost
    std::vector<Period> serverLags = {};   // the server's answers then are late by `by`
    double drift = 0.0;                    // the stream's clock runs fast by this fraction
    double lostAt = -1.0;                  // frames lost on the way from then on...
    std::size_t lostFrames = 0;            // ...this many
    bool lossReported = true;              // as a hole
    std::uint32_t expectDiscontinuities = 0;
    double length = 8.0;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr double kLatency = 0.002;
constexpr double kStart = 5000.0; // a machine that has been up a while
constexpr double kAnswerEvery = 0.1;

CaptureTimeEstimator::TimePoint at(double seconds)
{
    return CaptureTimeEstimator::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

double during(const std::vector<Period>& periods, double time)
{
    for (const Period& p : periods) {
        if (time >= kStart + p.from && time < kStart + p.until)
            return p.by;
    }
    return 0.0;
}

class CaptureTimes : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CaptureTimes, EachBlockKeepsItsOwnCaptureTime)
{
    const StreamCase& c = GetParam();
    CaptureTimeEstimator timing(c.streamRate, c.recordingRate, c.serverTiming);
    const double frameSeconds = 1.0 / (c.streamRate * (1.0 + c.drift));
    std::uint32_t noiseState = 11;
    const auto noise = [&](double largest) {
        noiseState = noiseState * 1664525u + 1013904223u;
        return largest * static_cast<double>(noiseState >> 8) / static_cast<double>(1u << 24);
    };

    std::uint64_t captured = 0;   // frames the source has captured before this block
    std::uint64_t lostBefore = 0; // of those, lost without a hole
    double previousArrival = 0.0;
    double nextAnswer = kStart;
    int answers = 0;
    double largestError = 0.0;
    bool lost = false;
    bool placedEver = false;
    while (static_cast<double>(captured) * frameSeconds < c.length) {
        const double capturedAt = kStart + static_cast<double>(captured) * frameSeconds;
        if (!lost && c.lostAt >= 0.0 && capturedAt - kStart >= c.lostAt) {
            lost = true;
            if (c.lossReported)
                timing.skipped(c.lostFrames);
            else
                lostBefore += c.lostFrames;
            captured += c.lostFrames;
            continue;
        }
        const double end = kStart + static_cast<double>(captured + c.blockFrames) * frameSeconds;
        double arrival =
            std::max(previousArrival, end + kLatency + noise(c.jitter) + during(c.latencyRises, end));
        for (const Period& stall : c.stalls) {
            if (arrival >= kStart + stall.from && arrival < kStart + stall.until)
                arrival = kStart + stall.until;
        }
        previousArrival = arrival;
        const std::uint64_t first = timing.position();
        timing.arrived(c.blockFrames, at(arrival));
        // The server answers from its own counters: the frames it lost
        // without a word are not in this stream's count.
        while (c.serverTiming && nextAnswer <= arrival) {
            const double late = ++answers % 7 == 0 ? 0.015 : noise(0.0003);
            const double answerPosition = static_cast<double>(captured) - static_cast<double>(lostBefore);
            timing.captured(answerPosition, at(capturedAt + late + during(c.serverLags, capturedAt)));
            nextAnswer += kAnswerEvery;
        }
        placedEver = placedEver || timing.placed();
        if (!timing.placed()) {
            captured += c.blockFrames;
            continue;
        }
        const std::int64_t slot = timing.slotOf(first);

        // Judged once the first second has given the estimate its lowest
        // bounds, and not in the second after unreported lost frames, which
        // is how long the estimate takes to notice them.
        const double since = capturedAt - kStart;
        const double lostSeconds = static_cast<double>(c.lostFrames) * frameSeconds;
        const bool settling =
            since < 1.0 || (lost && !c.lossReported &&
                            since < c.lostAt + lostSeconds + CaptureTimeEstimator::kSkipAfter + 0.2);
        if (!settling) {
            const double expected = (capturedAt + (c.serverTiming ? 0.0 : kLatency)) * c.recordingRate;
            largestError = std::max(largestError, std::abs(static_cast<double>(slot) - expected));
        }
        captured += c.blockFrames;
    }
    ASSERT_TRUE(placedEver);
    // A small fraction of a microphone buffer (2048 samples).
    EXPECT_LE(largestError, 0.002 * c.recordingRate) << "samples off the block's capture time";
    // The server's timing places the stream from its first answer on: the
    // arrival times' estimate before it is no discontinuity of the stream.
    const std::uint32_t switched = c.serverTiming ? 1 : 0;
    EXPECT_EQ(timing.discontinuities(), c.expectDiscontinuities + switched);
}

INSTANTIATE_TEST_SUITE_P(
    Estimator, CaptureTimes,
    ::testing::Values(
        StreamCase{.name = "PromptBlocks"}, StreamCase{.name = "BlocksLateByUpTo20Ms", .jitter = 0.02},
        StreamCase{.name = "StallsOf60To180MsThenBursts",
                   .jitter = 0.004,
                   .stalls = {{1.5, 1.563}, {3.0, 3.182}, {5.2, 5.32}, {6.9, 7.05}}},
        StreamCase{.name = "LargeBlocksOfAMicrophone", .blockFrames = 2048, .jitter = 0.01},
        StreamCase{.name = "ClockRunning300PpmSlow", .jitter = 0.005, .drift = -300e-6, .length = 30.0},
        StreamCase{.name = "ClockRunning300PpmFast", .jitter = 0.005, .drift = 300e-6, .length = 30.0},
        StreamCase{.name = "HoleReportedByTheServer",
                   .jitter = 0.003,
                   .lostAt = 2.0,
                   .lostFrames = 4800,
                   .expectDiscontinuities = 1},
        StreamCase{.name = "StreamAt44100IntoSlotsAt48000",
                   .streamRate = 44100.0,
                   .blockFrames = 441,
                   .jitter = 0.01},
        // The latency rises for 2 s and nothing is lost (another program made
        // the server's cycles longer): arrival times alone could not tell
        // this from a loss, so they never move the estimate on.
        StreamCase{.name = "LatencyRaisedBy150MsWithoutTheServersTiming",
                   .jitter = 0.003,
                   .latencyRises = {{2.0, 4.0, 0.15}}},
        // With the server's timing.
        StreamCase{.name = "ServerTimingPromptBlocks", .serverTiming = true},
        StreamCase{.name = "ServerTimingBlocksLateByUpTo20Ms", .serverTiming = true, .jitter = 0.02},
        StreamCase{.name = "ServerTimingStallsThenBursts",
                   .serverTiming = true,
                   .jitter = 0.004,
                   .stalls = {{1.5, 1.563}, {3.0, 3.182}, {5.2, 5.32}}},
        StreamCase{.name = "ServerTimingClockRunning300PpmSlow",
                   .serverTiming = true,
                   .jitter = 0.005,
                   .drift = -300e-6,
                   .length = 30.0},
        StreamCase{.name = "ServerTimingLatencyRaisedBy30Ms",
                   .serverTiming = true,
                   .latencyRises = {{2.0, 4.0, 0.03}}},
        StreamCase{.name = "ServerTimingLatencyRaisedBy60Ms",
                   .serverTiming = true,
                   .latencyRises = {{2.0, 4.0, 0.06}}},
        StreamCase{.name = "ServerTimingLatencyRaisedBy150Ms",
                   .serverTiming = true,
                   .latencyRises = {{2.0, 4.0, 0.15}}},
        // PulseAudio's answers lag by a few milliseconds for a while, with
        // every block on time: no loss.
        StreamCase{
            .name = "ServerTimingLagsFor2Seconds", .serverTiming = true, .serverLags = {{3.0, 5.0, 0.004}}},
        StreamCase{.name = "ServerTimingHoleReported",
                   .serverTiming = true,
                   .jitter = 0.003,
                   .lostAt = 2.0,
                   .lostFrames = 4800,
                   .expectDiscontinuities = 1},
        StreamCase{.name = "FramesLostWithoutAWord",
                   .serverTiming = true,
                   .jitter = 0.003,
                   .lostAt = 2.0,
                   .lostFrames = 24000,
                   .lossReported = false,
                   .expectDiscontinuities = 1},
        // PipeWire's graph falling behind: cycles of 1024 or of 256 frames
        // gone from the stream.
        StreamCase{.name = "GraphCycleLostWithoutAWord",
                   .serverTiming = true,
                   .jitter = 0.003,
                   .lostAt = 2.0,
                   .lostFrames = 1024,
                   .lossReported = false,
                   .expectDiscontinuities = 1},
        StreamCase{.name = "SixSmallGraphCyclesLostWithoutAWordFromAMicrophone",
                   .serverTiming = true,
                   .blockFrames = 2048,
                   .jitter = 0.003,
                   .lostAt = 2.0,
                   .lostFrames = 1536,
                   .lossReported = false,
                   .expectDiscontinuities = 1}),
    [](const auto& info) { return info.param.name; });

// At equal rates the frames of a stream lie slot after slot, whatever the
// fraction of its origin, so the mixer sees no gap or overlap between blocks.
TEST(CaptureTimeEstimator, ConsecutiveFramesGetConsecutiveSlots)
{
    CaptureTimeEstimator timing(48000.0, 48000.0);
    EXPECT_FALSE(timing.started());
    timing.arrived(480, at(kStart + 0.0100001234));
    EXPECT_TRUE(timing.started());
    for (std::uint64_t position : {0ull, 1ull, 479ull, 480ull, 100000ull})
        EXPECT_EQ(timing.slotOf(position + 1) - timing.slotOf(position), 1) << position;
}

// A stream that expects the server's timing is placed once the server has
// answered a few times (its lowest answer), or by its arrival times once the
// server has kept it waiting too long.
TEST(CaptureTimeEstimator, WaitsForTheServersAnswersOnlySoLong)
{
    CaptureTimeEstimator answered(48000.0, 48000.0, true);
    answered.arrived(480, at(kStart + 0.012));
    EXPECT_FALSE(answered.placed());
    answered.captured(240.0, at(kStart + 0.009)); // a late answer
    answered.captured(480.0, at(kStart + 0.010));
    EXPECT_FALSE(answered.placed());
    answered.captured(720.0, at(kStart + 0.0155));
    ASSERT_TRUE(answered.placed());
    EXPECT_EQ(answered.slotOf(0), std::llround(kStart * 48000.0));

    CaptureTimeEstimator silent(48000.0, 48000.0, true);
    double arrival = kStart;
    for (; arrival < kStart + CaptureTimeEstimator::kServerTimingWait; arrival += 0.01) {
        silent.arrived(480, at(arrival));
        EXPECT_FALSE(silent.placed());
    }
    silent.arrived(480, at(arrival));
    EXPECT_TRUE(silent.placed());
}

} // namespace
} // namespace corvandle::audio
