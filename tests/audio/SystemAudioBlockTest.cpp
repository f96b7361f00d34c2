/*
 * Table-driven checks of the system-audio block helpers: reduceSystemAudioToMono folds one cycle's
 * buffers into a mono vector, resampleSystemAudio interpolates a block at a given step using a
 * scratch vector, and rootMeanSquare gives a block's level. Each case lists its inputs and the
 * exact samples expected, so the arithmetic can be read from the values.
 */
#include "audio/SystemAudioBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvandle::audio {
namespace {

// A buffer given as sample values; `byteSize` defaults to the whole vector and
// may be set to cut it (or to an odd size).
struct BufferSpec {
    std::vector<float> samples;
    // False hands the reducer a null data pointer while the byte size still describes the vector.
    bool hasData = true;
    std::uint32_t channels = 0;
    // -1 means the whole vector in bytes; any other value is passed unchanged, e.g. 7 bytes cover
    // one float and three stray bytes.
    int byteSize = -1;
};

struct MonoCase {
    std::string name;
    SystemAudioFormat format;
    std::vector<BufferSpec> buffers;
    std::vector<float> expected;
};

// Makes gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const MonoCase& c, std::ostream* os) { *os << c.name; }

class MonoReduction : public ::testing::TestWithParam<MonoCase> {};

TEST_P(MonoReduction, ReducesOneCycleToMono)
{
    const MonoCase& c = GetParam();
    std::vector<SystemAudioBuffer> buffers;
    for (const BufferSpec& spec : c.buffers) {
        const auto bytes = spec.byteSize >= 0 ? static_cast<std::uint32_t>(spec.byteSize)
                                              : static_cast<std::uint32_t>(spec.samples.size() * sizeof(float));
        buffers.push_back({spec.hasData ? spec.samples.data() : nullptr, bytes, spec.channels});
    }
    // Starts non-empty, so output that appends to, or keeps, old content fails the size or value
    // check.
    std::vector<float> mono{42.0f}; // stale content from a previous cycle must not survive
    reduceSystemAudioToMono(buffers, c.format, mono);

    ASSERT_EQ(mono.size(), c.expected.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        EXPECT_FLOAT_EQ(mono[i], c.expected[i]) << i;
}

// Planar cases pass one buffer per channel; interleaved cases pass one buffer whose own channel
// count is set in the BufferSpec.
constexpr SystemAudioFormat kPlanarStereo{true, 2, 1.0};
constexpr SystemAudioFormat kInterleaved{false, 2, 1.0};

// Worked values: planar (0.2 + 0.6) / 2 = 0.4; a channel without data still counts in the divisor,
// 0.8 / 2 = 0.4; the first buffer sets the length and a shorter second adds only where it has
// samples, (0.2 + 0.4) / 2 then 0.2 / 2; interleaved (0.2 + 0.4) / 2 = 0.3 uses the buffer's 2
// channels, not the format's 6; 7 bytes hold one whole float; two samples over three channels make
// no frame.
INSTANTIATE_TEST_SUITE_P(
    SystemAudio, MonoReduction,
    ::testing::Values(
        MonoCase{"PlanarStereoIsTheMean", kPlanarStereo, {{{0.2f, 0.4f}}, {{0.6f, -0.4f}}}, {0.4f, 0.0f}},
        MonoCase{"PlanarChannelWithoutDataStillWeighsAHalf",
                 kPlanarStereo,
                 {{{0.8f, -0.4f}}, {{0.5f, 0.5f}, false}},
                 {0.4f, -0.2f}},
        MonoCase{"PlanarShorterSecondChannelAddsOnlyWhatItHas",
                 kPlanarStereo,
                 {{{0.2f, 0.2f, 0.2f}}, {{0.4f}}},
                 {0.3f, 0.1f, 0.1f}},
        MonoCase{"PlanarUsesNoMoreBuffersThanTheFormatHasChannels",
                 {true, 1, 1.0},
                 {{{0.3f}}, {{0.9f}}},
                 {0.3f}},
        MonoCase{"PlanarZeroChannelsCountsAsOne", {true, 0, 1.0}, {{{0.3f}}, {{0.9f}}}, {0.3f}},
        MonoCase{"PlanarFirstBufferWithoutDataGivesNothing", kPlanarStereo, {{{0.3f}, false}, {{0.9f}}}, {}},
        MonoCase{"PlanarFirstBufferUnderOneSampleGivesNothing", kPlanarStereo, {{{0.3f}, true, 0, 3}}, {}},
        MonoCase{"InterleavedUsesTheBuffersOwnChannelCount",
                 {false, 6, 1.0},
                 {{{0.2f, 0.4f, -1.0f, 0.0f}, true, 2}},
                 {0.3f, -0.5f}},
        MonoCase{"InterleavedPartialFrameIsDropped", kInterleaved, {{{0.2f, 0.4f, 0.9f}, true, 2}}, {0.3f}},
        MonoCase{"InterleavedZeroChannelsIsMono", kInterleaved, {{{0.2f, 0.4f}, true, 0}}, {0.2f, 0.4f}},
        MonoCase{"InterleavedOddByteSizeIsTruncated", kInterleaved, {{{0.2f, 0.4f}, true, 1, 7}}, {0.2f}},
        MonoCase{"InterleavedFewerSamplesThanChannelsGivesNothing",
                 kInterleaved,
                 {{{0.2f, 0.4f}, true, 3}},
                 {}},
        MonoCase{"InterleavedWithoutDataGivesNothing", kInterleaved, {{{0.2f}, false, 1}}, {}},
        MonoCase{"NoBuffersGivesNothing", kInterleaved, {}, {}}),
    [](const auto& info) { return info.param.name; });

struct ResampleCase {
    std::string name;
    double step;
    std::vector<float> in;
    std::vector<float> expected;
};

void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.name; }

class Resampler : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resampler, InterpolatesEachBlockFromPositionZero)
{
    const ResampleCase& c = GetParam();
    std::vector<float> scratch;
    const std::span<const float> out = resampleSystemAudio(c.in, c.step, scratch);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    SystemAudio, Resampler,
    ::testing::Values(ResampleCase{"OneAndAHalf", 1.5, {0.0f, 0.2f, 0.6f}, {0.0f, 0.4f}},
                      ResampleCase{"HalfStepRepeatsTheLastSample", 0.5, {0.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.0f}},
                      ResampleCase{"ShortBlockStillGivesOneSample", 3.0, {0.7f, 0.1f}, {0.7f}},
                      ResampleCase{"WithinThresholdPassesUnchanged", 1.001, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
                      ResampleCase{"SlowerWithinThresholdPassesUnchanged", 0.9985, {0.1f, 0.2f}, {0.1f, 0.2f}},
                      ResampleCase{"JustOutsideThresholdResamples", 1.0025, {0.0f, 1.0f}, {0.0f}},
                      ResampleCase{"EmptyBlockStaysEmpty", 2.0, {}, {}},
                      ResampleCase{"NonsenseStepPassesUnchanged", 0.0, {0.5f}, {0.5f}}),
    [](const auto& info) { return info.param.name; });

TEST(SystemAudioResampler, TwiceTheRateKeepsEveryOtherSample)
{
    std::vector<float> in(512);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i) / 512.0f;
    std::vector<float> scratch;
    const std::span<const float> out = resampleSystemAudio(in, 2.0, scratch);
    ASSERT_EQ(out.size(), 256u);
    for (std::size_t m = 0; m < out.size(); ++m)
        ASSERT_EQ(out[m], in[2 * m]) << m;
}

TEST(SystemAudioLevel, IsTheRootMeanSquare)
{
    const std::vector<float> block{0.3f, -0.3f, 0.3f, -0.3f};
    // Signs vanish in the square, so alternating ±0.3 gives 0.3; {3, 4} gives (9 + 16) / 2 = 12.5
    // under the root.
    EXPECT_NEAR(rootMeanSquare(block), 0.3f, 1e-7);
    EXPECT_NEAR(rootMeanSquare(std::vector<float>{3.0f, 4.0f}), std::sqrt(12.5f), 1e-6);
    // An empty block gives 0 rather than the result of dividing by zero.
    EXPECT_EQ(rootMeanSquare({}), 0.0f);
}

} // namespace
} // namespace corvandle::audio
