#include "audio/MicrophoneChunker.h"
#include "audio/RealtimeMixerState.h"
#include "support/MemoryAudioSink.h"

#include <gtest/gtest.h>

#include <chrono>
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

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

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
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), 48000.0);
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

INSTANTIATE_TEST_SUITE_P(Microphone, MicrophoneChunking,
                         ::testing::Values(ChunkCase{"MonoSmallFragments", 1, {441, 441, 441, 441, 441, 441, 441, 441, 441, 441}, 2},
                                           ChunkCase{"StereoOneLargeFragment", 2, {5000}, 2},
                                           ChunkCase{"SixChannelsUnevenFragments", 6, {1, 2047, 2047, 1}, 2},
                                           ChunkCase{"ZeroChannelsReadAsMono", 0, {2048}, 1},
                                           ChunkCase{"TailShorterThanABufferWaits", 2, {2047}, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(MicrophoneChunkingSwitch, MicrophoneOffWritesSilenceAtTheSamePace)
{
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), 48000.0);
    MicrophoneChunker chunker(mixer, 1, false, 48000.0);
    const std::vector<float> loud(3000, 0.5f);
    chunker.consume(loud.data(), loud.size(), capturedBy(3000));
    chunker.consume(loud.data(), loud.size(), capturedBy(6000));

    EXPECT_EQ(record->snapshot(), std::vector<float>(2 * 2048, 0.0f));
    EXPECT_EQ(mixer->latestLevels().microphone, 0.0f);
}

} // namespace
} // namespace corvandle::audio
