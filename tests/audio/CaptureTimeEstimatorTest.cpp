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
// its thread gets time again after a stall. The estimate must find each
// block's own capture time, however late it arrived. Times in seconds.
struct StreamCase {
    std::string name;
    double streamRate = 48000.0;
    double recordingRate = 48000.0;
    std::size_t blockFrames = 480;
    double jitter = 0.0;                              // each block arrives late by up to this
    std::vector<std::pair<double, double>> stalls = {}; // {from, until}: blocks due then arrive at `until`
    double drift = 0.0;                               // the stream's clock runs fast by this fraction
    double lostAt = -1.0;                             // frames lost on the way from then on...
    std::size_t lostFrames = 0;                       // ...this many
    bool lossReported = true;                         // as a hole
    double length = 8.0;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

constexpr double kLatency = 0.002;
constexpr double kStart = 5000.0; // a machine that has been up a while

CaptureTimeEstimator::TimePoint at(double seconds)
{
    return CaptureTimeEstimator::TimePoint(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

class CaptureTimes : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CaptureTimes, EachBlockKeepsItsOwnCaptureTime)
{
    const StreamCase& c = GetParam();
    CaptureTimeEstimator timing(c.streamRate, c.recordingRate);
    const double frameSeconds = 1.0 / (c.streamRate * (1.0 + c.drift));
    std::uint32_t jitterState = 11;
    const auto jitter = [&] {
        jitterState = jitterState * 1664525u + 1013904223u;
        return c.jitter * static_cast<double>(jitterState >> 8) / static_cast<double>(1u << 24);
    };

    std::uint64_t captured = 0; // frames the source has captured before this block
    double previousArrival = 0.0;
    double largestError = 0.0;
    bool lost = false;
    while (static_cast<double>(captured) * frameSeconds < c.length) {
        const double capturedAt = kStart + static_cast<double>(captured) * frameSeconds;
        if (!lost && c.lostAt >= 0.0 && capturedAt - kStart >= c.lostAt) {
            lost = true;
            if (c.lossReported)
                timing.skipped(c.lostFrames);
            captured += c.lostFrames;
            continue;
        }
        const double end = kStart + static_cast<double>(captured + c.blockFrames) * frameSeconds;
        double arrival = std::max(previousArrival, end + kLatency + jitter());
        for (const auto& [from, until] : c.stalls) {
            if (arrival >= kStart + from && arrival < kStart + until)
                arrival = kStart + until;
        }
        previousArrival = arrival;
        const std::uint64_t first = timing.position();
        timing.arrived(c.blockFrames, at(arrival));
        const std::int64_t slot = timing.slotOf(first);

        // Judged once the first second has given the estimate its lowest
        // bounds, and not in the second after unreported lost frames, which
        // is how long the estimate takes to notice them.
        const double since = capturedAt - kStart;
        const double lostSeconds = static_cast<double>(c.lostFrames) * frameSeconds;
        const bool settling = since < 1.0 || (lost && !c.lossReported &&
                                              since < c.lostAt + lostSeconds + CaptureTimeEstimator::kResyncAfter + 0.1);
        if (!settling) {
            const double expected = (capturedAt + kLatency) * c.recordingRate;
            largestError = std::max(largestError, std::abs(static_cast<double>(slot) - expected));
        }
        captured += c.blockFrames;
    }
    // A small fraction of a microphone buffer (2048 samples).
    EXPECT_LE(largestError, 0.002 * c.recordingRate) << "samples off the block's capture time";
}

INSTANTIATE_TEST_SUITE_P(
    Estimator, CaptureTimes,
    ::testing::Values(StreamCase{.name = "PromptBlocks"},
                      StreamCase{.name = "BlocksLateByUpTo20Ms", .jitter = 0.02},
                      StreamCase{.name = "StallsOf60To180MsThenBursts",
                                 .jitter = 0.004,
                                 .stalls = {{1.5, 1.563}, {3.0, 3.182}, {5.2, 5.32}, {6.9, 7.05}}},
                      StreamCase{.name = "LargeBlocksOfAMicrophone", .blockFrames = 2048, .jitter = 0.01},
                      StreamCase{.name = "ClockRunning300PpmSlow", .jitter = 0.005, .drift = -300e-6, .length = 30.0},
                      StreamCase{.name = "ClockRunning300PpmFast", .jitter = 0.005, .drift = 300e-6, .length = 30.0},
                      StreamCase{.name = "HoleReportedByTheServer", .jitter = 0.003, .lostAt = 2.0, .lostFrames = 4800},
                      StreamCase{.name = "FramesLostWithoutAWord",
                                 .jitter = 0.003,
                                 .lostAt = 2.0,
                                 .lostFrames = 24000,
                                 .lossReported = false},
                      // PipeWire's graph falling behind: cycles of 1024 or of
                      // 256 frames gone from the stream.
                      StreamCase{.name = "GraphCycleLostWithoutAWord",
                                 .jitter = 0.003,
                                 .lostAt = 2.0,
                                 .lostFrames = 1024,
                                 .lossReported = false},
                      StreamCase{.name = "SixSmallGraphCyclesLostWithoutAWordFromAMicrophone",
                                 .blockFrames = 2048,
                                 .jitter = 0.003,
                                 .lostAt = 2.0,
                                 .lostFrames = 1536,
                                 .lossReported = false},
                      StreamCase{.name = "StreamAt44100IntoSlotsAt48000",
                                 .streamRate = 44100.0,
                                 .blockFrames = 441,
                                 .jitter = 0.01}),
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

} // namespace
} // namespace corvandle::audio
