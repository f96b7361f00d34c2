#include "audio/RealtimeMixerState.h"
#include "support/MemoryAudioSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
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

    // Brings the mixer where a running recording is: mixing under way with its
    // cushion, the queue empty, nothing written yet.
    void startMixing()
    {
        enqueue(2 * 2048, 0.0f);
        microphone(2048, 0.0f);
        microphone(2048, 0.0f);
        ASSERT_EQ(mixer.queuedSystemSamples(), 0u);
        std::lock_guard guard(record->lock);
        record->samples.clear();
        record->writeCalls = 0;
    }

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
    startMixing();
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
        MixCase{"NegativeSumIsLimited", 2048, -0.6f, 2048, -0.7f, 2048, -0.98f, 0},
        MixCase{"SumBelowTheLimitIsExact", 300, 0.25f, 256, 0.25f, 256, 0.5f, 44}),
    [](const auto& info) { return info.param.name; });

TEST_F(MixerTest, WithoutSystemAudioTheMicrophoneIsWrittenAsItComes)
{
    // No tap, or one that has not delivered yet: nothing to mix, nothing to wait for.
    enqueue(100, 0.5f);
    const std::vector<float> written = microphone(2048, -1.2f);
    EXPECT_EQ(written, std::vector<float>(2048, -1.2f));
    EXPECT_EQ(record->snapshot(), written);
    EXPECT_EQ(mixer.queuedSystemSamples(), 100u);
}

TEST_F(MixerTest, BufferWhoseSystemAudioIsLateWaitsForIt)
{
    startMixing();
    enqueue(500, 0.25f);
    microphone(2048, 0.125f);
    EXPECT_TRUE(record->snapshot().empty()) << "held until its system audio is there";

    enqueue(1600, 0.25f); // the system-audio thread catches up
    EXPECT_EQ(record->snapshot(), std::vector<float>(2048, 0.375f));
    EXPECT_EQ(mixer.queuedSystemSamples(), 52u);
}

TEST_F(MixerTest, BufferWhoseSystemAudioDoesNotComeInTimeGetsSilenceForTheRest)
{
    startMixing();
    enqueue(500, 0.6f);
    microphone(2048, 1.5f);
    // The next buffer comes first: the held one is written as it is, and this
    // one too while mixing waits for its cushion again.
    microphone(2048, 0.25f);
    enqueue(3000, 0.5f);
    microphone(2048, 0.25f);

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), 3 * 2048u);
    for (std::size_t i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ(written[i], i < 500 ? 0.98f : 1.5f) << "mixed ones limited, the rest as recorded; " << i;
    for (std::size_t i = 2048; i < written.size(); ++i)
        ASSERT_FLOAT_EQ(written[i], 0.25f) << i;
    EXPECT_EQ(mixer.queuedSystemSamples(), 3000u);
}

TEST_F(MixerTest, StopWritesAHeldBufferWithWhatIsQueued)
{
    startMixing();
    enqueue(1000, 0.5f);
    microphone(2048, 0.25f);
    ASSERT_TRUE(record->snapshot().empty());

    mixer.closeOutput();

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), 2048u);
    EXPECT_EQ(written[999], 0.75f);
    EXPECT_EQ(written[1000], 0.25f);
    EXPECT_TRUE(record->destroyed);
}

TEST_F(MixerTest, ConsumesTheQueueOldestFirstAcrossBuffers)
{
    startMixing();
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
    mixer.closeOutput();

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

    // Drain through buffers of large negative samples: every mixed sample
    // then lands inside the limit only if it is exactly the expected position.
    for (std::size_t at = 0; at < c.expectQueued; at += 2048) {
        std::vector<float> drained(std::min<std::size_t>(2048, c.expectQueued - at));
        for (std::size_t i = 0; i < drained.size(); ++i)
            drained[i] = -static_cast<float>(c.expectFirstKept + at + i);
        mixer.processMicrophoneBuffer(drained, true);
        for (std::size_t i = 0; i < drained.size(); ++i)
            ASSERT_EQ(drained[i], 0.0f) << "queue position " << at + i;
    }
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
    startMixing();
    enqueue(3000, 0.25f);
    const std::vector<float> written = microphone(2048, 0.9f, false);

    EXPECT_EQ(mixer.latestLevels().microphone, 0.0f);
    EXPECT_EQ(record->snapshot(), written);
    EXPECT_EQ(written, std::vector<float>(2048, 0.25f));
}

TEST_F(MixerTest, PauseWritesNothingButKeepsBothStreamsFlowingAndMetered)
{
    auto small = [](std::size_t first, std::size_t count) {
        std::vector<float> block = ramp(first, count);
        for (float& x : block)
            x *= 1e-5f;
        return block;
    };
    startMixing();
    mixer.enqueueSystemSamples(small(1, 4096), 0.0f);
    mixer.setPaused(true);

    // While paused the system audio still arrives and each microphone buffer
    // still takes its share, so the queue keeps its level and its place.
    mixer.enqueueSystemSamples(small(4097, 2048), 0.1f);
    microphone(2048, 0.1f);
    EXPECT_TRUE(record->snapshot().empty());
    EXPECT_EQ(mixer.queuedSystemSamples(), 4096u);
    EXPECT_NEAR(mixer.latestLevels().microphone, 0.5f, 1e-5);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 0.5f, 1e-5);

    mixer.setPaused(false);
    const std::vector<float> written = microphone(2048, 0.0f);
    EXPECT_EQ(record->snapshot(), written);
    EXPECT_EQ(written, small(2049, 2048));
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
    startMixing();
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

// How the two streams reach the mixer in a recording: the system audio in
// pieces of about 10 ms, late by up to some jitter and sometimes several at
// once, the microphone in 2048-frame buffers at its own phase; pauses and
// resumes in between. Times in milliseconds.
struct ArrivalCase {
    std::string name;
    double pieceMs = 10.0;
    double pieceJitterMs = 0.0;       // each piece arrives late by up to this
    int piecesPerWakeup = 1;          // pieces delivered together
    double microphonePhaseMs = 0.0;   // when the first microphone buffer is due
    double microphoneJitterMs = 0.0;
    std::vector<std::pair<double, double>> pauses = {}; // {pause at, resume at}
    std::pair<double, double> tapStall = {0.0, 0.0};    // {from, until}: the tap's thread gets no time
    double rate = 48000.0;
    double lengthMs = 3000.0;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

enum class Arrival { piece, microphone, pause, resume };

struct Event {
    double at;
    Arrival what;
};

// Deterministic jitter in [0, 1).
class Jitter {
public:
    explicit Jitter(std::uint32_t seed) : m_state(seed) {}
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t m_state;
};

std::vector<Event> arrivals(const ArrivalCase& c)
{
    std::vector<Event> events;
    Jitter jitter(7);
    const int pieces = static_cast<int>(c.lengthMs / c.pieceMs);
    double previous = 0.0;
    for (int i = 0; i < pieces; ++i) {
        // A piece is delivered after it was captured, with the last one of its wakeup.
        const int lastOfWakeup = (i / c.piecesPerWakeup + 1) * c.piecesPerWakeup;
        double at = std::max(previous, lastOfWakeup * c.pieceMs + c.pieceJitterMs * jitter.next());
        if (at >= c.tapStall.first && at < c.tapStall.second)
            at = c.tapStall.second;
        events.push_back({at, Arrival::piece});
        previous = at;
    }
    const double bufferMs = 2048.0 / c.rate * 1000.0;
    for (double due = c.microphonePhaseMs + bufferMs; due < c.lengthMs; due += bufferMs)
        events.push_back({due + c.microphoneJitterMs * jitter.next(), Arrival::microphone});
    for (const auto& [pauseAt, resumeAt] : c.pauses) {
        events.push_back({pauseAt, Arrival::pause});
        events.push_back({resumeAt, Arrival::resume});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    return events;
}

class CushionTable : public ::testing::TestWithParam<ArrivalCase> {};

// A system-audio-only recording (the microphone switched off): once the system
// audio has begun, every written sample carries it. A zero would be a hole.
TEST_P(CushionTable, SystemAudioHasNoHolesOnceItHasBegun)
{
    const ArrivalCase& c = GetParam();
    auto record = std::make_shared<MemoryAudioSink::Record>();
    RealtimeMixerState mixer(std::make_unique<MemoryAudioSink>(record));
    const auto pieceSamples = static_cast<std::size_t>(c.pieceMs * c.rate / 1000.0);
    std::size_t position = 1;
    std::size_t unpausedBuffers = 0;
    std::optional<std::size_t> writtenWhenSystemBegan;
    bool paused = false;
    for (const Event& event : arrivals(c)) {
        switch (event.what) {
        case Arrival::piece: {
            if (!writtenWhenSystemBegan)
                writtenWhenSystemBegan = record->sampleCount();
            // Sample values count up, so loss and reordering show as well as holes.
            std::vector<float> piece = ramp(position, pieceSamples);
            for (float& x : piece)
                x *= 1e-7f;
            position += pieceSamples;
            mixer.enqueueSystemSamples(piece, 0.1f);
            break;
        }
        case Arrival::microphone: {
            std::vector<float> buffer(2048, 0.5f);
            mixer.processMicrophoneBuffer(buffer, false);
            unpausedBuffers += paused ? 0 : 1;
            break;
        }
        case Arrival::pause:
            mixer.setPaused(paused = true);
            break;
        case Arrival::resume:
            mixer.setPaused(paused = false);
            break;
        }
    }
    // The tap delivers what it still had, then the recording stops.
    for (int i = 0; i < 10; ++i) {
        std::vector<float> piece = ramp(position, pieceSamples);
        for (float& x : piece)
            x *= 1e-7f;
        position += pieceSamples;
        mixer.enqueueSystemSamples(piece, 0.1f);
    }
    mixer.closeOutput();

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), unpausedBuffers * 2048);
    const auto first = std::find_if(written.begin(), written.end(), [](float x) { return x != 0.0f; });
    ASSERT_NE(first, written.end()) << "no system audio was mixed at all";
    ASSERT_TRUE(writtenWhenSystemBegan.has_value());
    EXPECT_LE(static_cast<std::size_t>(first - written.begin()), *writtenWhenSystemBegan + 3 * 2048)
        << "mixing starts within a few buffers of the first system audio";
    for (auto it = first + 1; it != written.end(); ++it) {
        ASSERT_NE(*it, 0.0f) << "hole at sample " << (it - written.begin());
        ASSERT_GT(*it, *(it - 1)) << "system audio out of order at sample " << (it - written.begin());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, CushionTable,
    ::testing::Values(
        ArrivalCase{.name = "SteadyPieces", .microphonePhaseMs = 5.0},
        ArrivalCase{.name = "PiecesLateByUpTo8Ms", .pieceJitterMs = 8.0, .microphonePhaseMs = 3.0},
        ArrivalCase{.name = "ThreePiecesPerWakeup", .piecesPerWakeup = 3, .microphonePhaseMs = 12.0},
        ArrivalCase{.name = "MicrophoneLateByUpTo10Ms", .pieceJitterMs = 4.0, .microphonePhaseMs = 1.0,
                    .microphoneJitterMs = 10.0},
        ArrivalCase{.name = "TapStartsAfterTheMicrophone", .microphonePhaseMs = -90.0},
        ArrivalCase{.name = "ResumeJustBeforeABuffer",
                    .pieceJitterMs = 3.0,
                    .microphonePhaseMs = 5.0,
                    .pauses = {{1000.0, 1640.0}}},
        ArrivalCase{.name = "ResumeJustAfterABuffer",
                    .pieceJitterMs = 3.0,
                    .microphonePhaseMs = 5.0,
                    .pauses = {{1000.0, 1650.0}}},
        ArrivalCase{.name = "ManyShortPauses",
                    .pieceJitterMs = 6.0,
                    .piecesPerWakeup = 2,
                    .microphonePhaseMs = 20.0,
                    .pauses = {{400.0, 430.0}, {800.0, 1100.0}, {1500.0, 1513.0}, {2000.0, 2400.0}}},
        // Longer than the cushion: the buffer that finds the queue short waits.
        ArrivalCase{.name = "TapStalls139MsThenCatchesUp", .microphonePhaseMs = 4.0, .tapStall = {1541.0, 1680.0}},
        ArrivalCase{.name = "At44100HzWith441SamplePieces",
                    .pieceJitterMs = 5.0,
                    .microphonePhaseMs = 7.0,
                    .pauses = {{1200.0, 1900.0}},
                    .rate = 44100.0}),
    [](const auto& info) { return info.param.name; });

// A starved system-audio thread delivers nothing for a while: the buffers of
// that time carry silence where the system audio is missing, as before; once
// the system audio flows again there is no further hole.
TEST(MixerUnderrun, SilenceForTheStarvedTimeOnly)
{
    auto record = std::make_shared<MemoryAudioSink::Record>();
    RealtimeMixerState mixer(std::make_unique<MemoryAudioSink>(record));
    const std::vector<float> piece(480, 0.25f);
    std::vector<float> buffer(2048);
    std::size_t pieces = 0;
    std::size_t microphoneDue = 0; // samples the microphone has captured but not delivered
    auto buffersUntilPiece = [&](std::size_t until, bool starved) {
        for (; pieces < until; ++pieces) {
            if (!starved)
                mixer.enqueueSystemSamples(piece, 0.1f);
            for (microphoneDue += piece.size(); microphoneDue >= buffer.size(); microphoneDue -= buffer.size()) {
                std::fill(buffer.begin(), buffer.end(), 0.0f);
                mixer.processMicrophoneBuffer(buffer, false);
            }
        }
    };
    buffersUntilPiece(100, false);
    const std::size_t beforeStarving = record->sampleCount();
    buffersUntilPiece(150, true);
    const std::size_t starvedUntil = record->sampleCount();
    buffersUntilPiece(400, false);

    const std::vector<float> written = record->snapshot();
    const auto firstSound = std::find(written.begin(), written.end(), 0.25f) - written.begin();
    std::vector<std::size_t> silent;
    for (std::size_t i = static_cast<std::size_t>(firstSound); i < written.size(); ++i) {
        if (written[i] == 0.0f)
            silent.push_back(i);
    }
    ASSERT_FALSE(silent.empty()) << "a starved tap leaves silence";
    EXPECT_GE(silent.front(), beforeStarving - 2048);
    EXPECT_LT(silent.back(), starvedUntil + 3 * 2048) << "no hole once the system audio flows again";
}

} // namespace
} // namespace corvandle::audio
