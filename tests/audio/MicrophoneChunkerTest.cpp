#include "audio/MicrophoneChunker.h"
#include "audio/RealtimeMixerState.h"
#include "support/MemoryAudioSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace corvandle::audio {
namespace {

struct ChunkCase {
    std::string name;
    std::uint32_t channels;
    std::vector<std::size_t> fragments; // frames per fragment, in arrival order
    std::size_t expectBuffers;
};

void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fragments that arrive as their last frame is captured.
CaptureTimeEstimator::TimePoint capturedBy(std::size_t frames)
{
    return CaptureTimeEstimator::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / 48000.0)));
}

class MicrophoneChunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(MicrophoneChunking, DeliversWholeBuffersOfChannelZeroInOrder)
{
    const ChunkCase& c = GetParam();
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer =
        std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), 48000.0);
    MicrophoneChunker chunker(mixer, c.channels, true, 48000.0);

    // Channel 0 carries the frame's position; the other channels carry noise
    // that must never reach the output.
    std::size_t position = 0;
    for (std::size_t frames : c.fragments) {
        std::vector<float> interleaved(frames * std::max<std::uint32_t>(c.channels, 1), -7.0f);
        for (std::size_t f = 0; f < frames; ++f)
            interleaved[f * std::max<std::uint32_t>(c.channels, 1)] = static_cast<float>(position++);
        chunker.consume(interleaved.data(), frames, capturedBy(position));
    }

    EXPECT_EQ(record->writeCalls, c.expectBuffers);
    std::vector<float> expected(c.expectBuffers * MicrophoneChunker::kBufferFrames);
    std::iota(expected.begin(), expected.end(), 0.0f);
    EXPECT_EQ(record->snapshot(), expected);
}

// A buffer goes on once the fade's frames have come after it.
constexpr std::size_t kFadeFrames = 144;

INSTANTIATE_TEST_SUITE_P(
    Microphone, MicrophoneChunking,
    ::testing::Values(
        ChunkCase{"MonoSmallFragments", 1, {441, 441, 441, 441, 441, 441, 441, 441, 441, 441}, 2},
        ChunkCase{"StereoOneLargeFragment", 2, {5000}, 2},
        ChunkCase{"SixChannelsUnevenFragments", 6, {1, 2047, 2047, 1 + kFadeFrames}, 2},
        ChunkCase{"ZeroChannelsReadAsMono", 0, {2048 + kFadeFrames}, 1},
        ChunkCase{"BufferWaitsForTheFadesFrames", 2, {2048 + kFadeFrames - 1}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(MicrophoneChunkingSwitch, MicrophoneOffWritesSilenceAtTheSamePace)
{
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer =
        std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), 48000.0);
    MicrophoneChunker chunker(mixer, 1, false, 48000.0);
    const std::vector<float> loud(3000, 0.5f);
    chunker.consume(loud.data(), loud.size(), capturedBy(3000));
    chunker.consume(loud.data(), loud.size(), capturedBy(6000));
    chunker.consume(loud.data(), kFadeFrames, capturedBy(6000 + kFadeFrames));

    EXPECT_EQ(record->snapshot(), std::vector<float>(2 * 2048, 0.0f));
    EXPECT_EQ(mixer->latestLevels().microphone, 0.0f);
}

// Where the stream turns out to be discontinuous, the frames before that
// place go on at once, fading out, and the frames after it fade in; the mixer
// keeps the lost time as silence. Whether the server reported a hole or its
// timing showed frames lost without a word, the recording is the same.
struct DiscontinuityCase {
    std::string name;
    bool reported;
};

void PrintTo(const DiscontinuityCase& c, std::ostream* os)
{
    *os << c.name;
}

class MicrophoneDiscontinuity : public ::testing::TestWithParam<DiscontinuityCase> {};

TEST_P(MicrophoneDiscontinuity, FadesOutBeforeTheLostTimeAndInAfterIt)
{
    constexpr double kRate = 48000.0;
    constexpr std::size_t kLost = 1024; // a graph cycle
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), kRate);
    MicrophoneChunker chunker(mixer, 1, true, kRate, true);
    const auto at = [](double seconds) {
        return CaptureTimeEstimator::TimePoint(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(100.0 + seconds)));
    };
    // Fragments of 480 frames of 0.5 arriving as they are captured; the
    // server tells when every tenth was captured.
    const std::vector<float> fragment(480, 0.5f);
    std::size_t captured = 0;
    std::size_t lostBefore = 0;
    for (int f = 0; f < 400; ++f) {
        if (f == 150) {
            if (GetParam().reported)
                chunker.skip(kLost);
            else
                lostBefore = kLost;
            captured += kLost;
        }
        if (f % 10 == 0)
            chunker.captured(static_cast<double>(captured - lostBefore),
                             at(static_cast<double>(captured) / kRate));
        captured += fragment.size();
        chunker.consume(fragment.data(), fragment.size(), at(static_cast<double>(captured) / kRate));
    }

    EXPECT_EQ(mixer->placing().microphoneSteps, 1u);
    const std::vector<float> written = record->snapshot();
    ASSERT_GE(written.size(), 200u * 480);
    // Where the lost time is, and no step but it.
    const auto silence = std::find(written.begin(), written.end(), 0.0f);
    ASSERT_NE(silence, written.end());
    const auto gap = static_cast<std::size_t>(silence - written.begin());
    std::size_t silent = 0;
    for (float x : written)
        silent += x == 0.0f ? 1 : 0;
    // The estimate drifts a little while it waits to be sure of a loss.
    EXPECT_NEAR(static_cast<double>(silent), static_cast<double>(kLost), 0.001 * kRate)
        << "the lost time is kept as silence, once";
    for (std::size_t i = 1; i < written.size(); ++i) {
        ASSERT_LE(std::abs(written[i] - written[i - 1]), 0.5f / (kFadeFrames / 2))
            << "a step at sample " << i << " (the lost time begins at " << gap << ")";
    }
    EXPECT_EQ(written[gap - kFadeFrames - 1], 0.5f);
    EXPECT_EQ(written[gap + kLost + kFadeFrames], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Microphone, MicrophoneDiscontinuity,
                         ::testing::Values(DiscontinuityCase{"HoleReportedByTheServer", true},
                                           DiscontinuityCase{"FramesLostWithoutAWord", false}),
                         [](const auto& info) { return info.param.name; });

// Until the server has answered, the stream's place is not known: its
// frames wait, and go out once it is, in their own time, none lost (the
// recording would otherwise lose its first fraction of a second).
TEST(MicrophoneChunkingTiming, FramesBeforeTheServersAnswersGoOutOnceItHasAnswered)
{
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer =
        std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), 48000.0);
    MicrophoneChunker chunker(mixer, 1, true, 48000.0, true);
    std::vector<float> frames(5000);
    std::iota(frames.begin(), frames.end(), 0.0f);
    chunker.consume(frames.data(), 3000, capturedBy(3000));
    EXPECT_EQ(record->sampleCount(), 0u) << "handed on before the stream was placed";
    for (int answer = 0; answer < CaptureTimeEstimator::kAnswersToPlace; ++answer)
        chunker.captured(3000.0, capturedBy(3000));
    chunker.consume(frames.data() + 3000, 2000, capturedBy(5000));

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), 4096u);
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], static_cast<float>(i)) << "at frame " << i;
}

// A server that never answers and delivers a backlog at once: the stream
// keeps the newest kWaitSeconds of it, which goes out once the arrival times
// place it.
TEST(MicrophoneChunkingTiming, AStreamThatWaitsLongKeepsItsNewestFrames)
{
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer =
        std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), 48000.0);
    MicrophoneChunker chunker(mixer, 1, true, 48000.0, true);
    const auto kept = static_cast<std::size_t>(MicrophoneChunker::kWaitSeconds * 48000.0);
    // Each frame carries its position; float holds these exactly.
    std::vector<float> fragment(480);
    std::size_t position = 0;
    const auto deliver = [&](CaptureTimeEstimator::TimePoint arrival) {
        std::iota(fragment.begin(), fragment.end(), static_cast<float>(position));
        position += fragment.size();
        chunker.consume(fragment.data(), fragment.size(), arrival);
    };
    while (position < 2 * kept)
        deliver(capturedBy(2 * kept));
    EXPECT_EQ(record->sampleCount(), 0u);
    deliver(capturedBy(2 * kept + 48000));

    const std::vector<float> written = record->snapshot();
    ASSERT_FALSE(written.empty()) << "never placed by its arrival times";
    EXPECT_GT(written.front(), 0.0f) << "the oldest frames were kept";
    // Room for the newest kWaitSeconds and one buffer, less what gave way.
    const std::size_t handedOn = position - static_cast<std::size_t>(written.front());
    EXPECT_GE(handedOn, kept);
    EXPECT_LE(handedOn, kept + MicrophoneChunker::kBufferFrames + kFadeFrames);
    for (std::size_t i = 1; i < written.size(); ++i)
        ASSERT_EQ(written[i], written[i - 1] + 1.0f) << "at frame " << i;
}

} // namespace
} // namespace corvandle::audio
