#include "audio/RealtimeMixerState.h"
#include "support/MemoryAudioSink.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace corvandle::audio {
namespace {

using test::MemoryAudioSink;

// Samples whose value is their position in the stream, so any reordering or
// loss in the queue shows up as a wrong number.
std::vector<float> ramp(std::size_t first, std::size_t count)
{
    std::vector<float> block(count);
    std::iota(block.begin(), block.end(), static_cast<float>(first));
    return block;
}

class MixerTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryAudioSink::Record> record = std::make_shared<MemoryAudioSink::Record>();
    RealtimeMixerState mixer{std::make_unique<MemoryAudioSink>(record)};

    void enqueue(std::size_t count, float value) { mixer.enqueueSystemSamples(std::vector<float>(count, value), 0.0f); }

    std::vector<float> microphone(std::size_t count, float value, bool captureMicrophone = true)
    {
        std::vector<float> buffer(count, value);
        mixer.processMicrophoneBuffer(buffer, captureMicrophone);
        return buffer;
    }
};

struct MixCase {
    std::string name;
    std::size_t queued;
    float systemValue;
    std::size_t microphoneFrames;
    float microphoneValue;
    std::size_t expectMixed;
    float expectMixedValue;
    std::size_t expectStillQueued;
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class MixingTable : public MixerTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixingTable, MixesQueuedSamplesIntoTheMicrophoneAndLimitsOnlyMixedOnes)
{
    const MixCase& c = GetParam();
    enqueue(c.queued, c.systemValue);
    microphone(c.microphoneFrames, c.microphoneValue);

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), c.microphoneFrames);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const float expected = i < c.expectMixed ? c.expectMixedValue : c.microphoneValue;
        ASSERT_FLOAT_EQ(written[i], expected) << "sample " << i;
    }
    EXPECT_EQ(mixer.queuedSystemSamples(), c.expectStillQueued);
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, MixingTable,
    ::testing::Values(
        MixCase{"MoreQueuedThanOneBuffer", 3000, 0.6f, 2048, 0.7f, 2048, 0.98f, 952},
        MixCase{"FewerQueuedLeavesTheTailUnmixedAndUnlimited", 500, 0.6f, 2048, 1.5f, 500, 0.98f, 0},
        MixCase{"NegativeSumIsLimited", 2048, -0.6f, 2048, -0.7f, 2048, -0.98f, 0},
        MixCase{"SumBelowTheLimitIsExact", 100, 0.25f, 256, 0.25f, 100, 0.5f, 0},
        MixCase{"EmptyQueueWritesTheMicrophoneAsIs", 0, 0.0f, 2048, -1.2f, 0, 0.0f, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(MixerTest, ConsumesTheQueueOldestFirstAcrossBuffers)
{
    auto small = [](std::size_t first, std::size_t count) {
        std::vector<float> block = ramp(first, count);
        for (float& x : block)
            x *= 1e-4f;
        return block;
    };
    mixer.enqueueSystemSamples(small(0, 1000), 0.0f);
    mixer.enqueueSystemSamples(small(1000, 2000), 0.0f);
    microphone(2048, 0.0f);
    microphone(2048, 0.0f);

    const std::vector<float> written = record->snapshot();
    const std::vector<float> expected = small(0, 3000);
    ASSERT_EQ(written.size(), 4096u);
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], i < 3000 ? expected[i] : 0.0f) << i;
}

struct OverflowCase {
    std::string name;
    std::vector<std::size_t> blocks;   // appended in order, sample values continue the ramp
    std::size_t consumedBetween;       // microphone samples consumed after the first block
    std::size_t expectFirstKept;       // ramp position of the oldest sample left
    std::size_t expectQueued;
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class OverflowTable : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowTable, KeepsExactlyTheNewestSamples)
{
    const OverflowCase& c = GetParam();
    // Zero microphone samples with ramp values that exceed the limit would be
    // clamped, so the consumed output is checked through a sink-less mixer.
    RealtimeMixerState mixer(nullptr);
    std::size_t position = 0;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        mixer.enqueueSystemSamples(ramp(position, c.blocks[b]), 0.0f);
        position += c.blocks[b];
        if (b == 0 && c.consumedBetween > 0) {
            std::vector<float> consumed(c.consumedBetween, 0.0f);
            mixer.processMicrophoneBuffer(consumed, true);
        }
    }
    ASSERT_EQ(mixer.queuedSystemSamples(), c.expectQueued);

    // Drain through a buffer of large negative samples: every mixed sample
    // then lands inside the limit only if it is exactly the expected position.
    std::vector<float> drained(c.expectQueued);
    for (std::size_t i = 0; i < drained.size(); ++i)
        drained[i] = -static_cast<float>(c.expectFirstKept + i);
    mixer.processMicrophoneBuffer(drained, true);
    for (std::size_t i = 0; i < drained.size(); ++i)
        ASSERT_EQ(drained[i], 0.0f) << "queue position " << i;
    EXPECT_EQ(mixer.queuedSystemSamples(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, OverflowTable,
    ::testing::Values(OverflowCase{"OneSampleOver", {96000, 1}, 0, 1, 96000},
                      OverflowCase{"TwoHalves", {50000, 50000}, 0, 4000, 96000},
                      OverflowCase{"OneBlockLargerThanTheQueue", {100000}, 0, 4000, 96000},
                      OverflowCase{"ExactlyFull", {96000}, 0, 0, 96000},
                      OverflowCase{"WrapsAfterConsumption", {90000, 30000}, 20480, 24000, 96000},
                      OverflowCase{"WrapsWithoutOverflow", {90000, 10000}, 20480, 20480, 79520}),
    [](const auto& info) { return info.param.name; });

TEST_F(MixerTest, LevelsApplyTheGainAndCapAtOne)
{
    microphone(2048, 0.1f);
    mixer.enqueueSystemSamples(std::vector<float>(10, 0.0f), 0.1f);
    EXPECT_NEAR(mixer.latestLevels().microphone, 0.5f, 1e-5);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 0.5f, 1e-5);

    microphone(2048, -0.21f);
    mixer.enqueueSystemSamples(std::vector<float>(10, 0.0f), 0.21f);
    EXPECT_EQ(mixer.latestLevels().microphone, 1.0f);
    EXPECT_EQ(mixer.latestLevels().systemAudio, 1.0f);
}

TEST_F(MixerTest, MicrophoneSwitchedOffRecordsSystemAudioOverSilence)
{
    enqueue(1000, 0.25f);
    const std::vector<float> written = microphone(2048, 0.9f, false);

    EXPECT_EQ(mixer.latestLevels().microphone, 0.0f);
    ASSERT_EQ(record->snapshot(), written);
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], i < 1000 ? 0.25f : 0.0f) << i;
}

TEST_F(MixerTest, PauseKeepsTheQueueWritesNothingAndStillMeters)
{
    enqueue(700, 0.5f);
    mixer.setPaused(true);

    microphone(2048, 0.1f);
    mixer.enqueueSystemSamples(std::vector<float>(300, 0.2f), 0.1f);
    EXPECT_TRUE(record->snapshot().empty());
    EXPECT_EQ(mixer.queuedSystemSamples(), 700u);
    EXPECT_NEAR(mixer.latestLevels().microphone, 0.5f, 1e-5);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 0.5f, 1e-5);

    mixer.setPaused(false);
    microphone(2048, 0.0f);
    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), 2048u);
    EXPECT_EQ(written[699], 0.5f);
    EXPECT_EQ(written[700], 0.0f);
}

TEST_F(MixerTest, ClosingDropsTheSinkAndTheQueueAndLaterBuffersOnlyMeter)
{
    enqueue(5000, 0.3f);
    microphone(2048, 0.1f);
    mixer.closeOutput();
    EXPECT_TRUE(record->destroyed);
    EXPECT_EQ(mixer.queuedSystemSamples(), 0u);

    microphone(2048, 0.1f);
    EXPECT_NEAR(mixer.latestLevels().microphone, 0.5f, 1e-5);
    EXPECT_EQ(record->snapshot().size(), 2048u);
    mixer.closeOutput(); // the stop may run after a failed start already closed it
}

TEST_F(MixerTest, FailedWritesDoNotStopTheRecording)
{
    enqueue(4096, 0.25f);
    record->failWrites = true;
    microphone(2048, 0.0f);
    record->failWrites = false;
    microphone(2048, 0.0f);

    EXPECT_EQ(record->writeCalls, 2u);
    EXPECT_EQ(record->snapshot(), std::vector<float>(2048, 0.25f));
    EXPECT_EQ(mixer.queuedSystemSamples(), 0u);
}

TEST_F(MixerTest, EmptyMicrophoneBufferIsDropped)
{
    microphone(10, 0.5f);
    microphone(0, 0.0f);
    EXPECT_EQ(record->writeCalls, 1u);
    EXPECT_NEAR(mixer.latestLevels().microphone, 1.0f, 1e-5);
}

TEST_F(MixerTest, SystemCycleIsReducedResampledMeteredAndQueued)
{
    // Stereo interleaved at twice the microphone's rate: left 0.4, right 0.2.
    std::vector<float> interleaved;
    for (int f = 0; f < 960; ++f) {
        interleaved.push_back(0.4f);
        interleaved.push_back(0.2f);
    }
    const SystemAudioBuffer buffer{interleaved.data(), static_cast<std::uint32_t>(interleaved.size() * 4), 2};
    SystemAudioContext context{{false, 2, 2.0}, {}, {}};
    mixer.processSystemAudioBuffer({&buffer, 1}, context);

    EXPECT_EQ(mixer.queuedSystemSamples(), 480u);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 1.0f, 1e-5); // 0.3 * 5, capped
    const std::vector<float> written = microphone(480, 0.0f);
    for (float x : written)
        ASSERT_NEAR(x, 0.3f, 1e-6);

    // A cycle with nothing usable changes nothing, not even the level.
    mixer.enqueueSystemSamples({}, 0.01f);
    const SystemAudioBuffer empty{nullptr, 64, 2};
    mixer.processSystemAudioBuffer({&empty, 1}, context);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 0.05f, 1e-6);
    EXPECT_EQ(mixer.queuedSystemSamples(), 0u);
}

} // namespace
} // namespace corvandle::audio
