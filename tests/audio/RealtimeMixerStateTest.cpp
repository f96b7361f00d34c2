#include "audio/RealtimeMixerState.h"
#include "audio/CaptureTimeEstimator.h"
#include "support/MemoryAudioSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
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

constexpr double kRate = 48000.0;
constexpr auto kFade = static_cast<std::size_t>(RealtimeMixerState::kFadeSeconds * kRate);

// A sample of a fade from `from` towards 0 lies strictly between the two.
bool fading(float sample, float from)
{
    return std::abs(sample) < std::abs(from) && sample * from > 0.0f;
}

// The system audio's samples carry their own slot, so a sample in the wrong
// place, or one missing, shows up as a wrong number.
float markOf(std::int64_t slot)
{
    return static_cast<float>(slot) * 1e-6f;
}

std::vector<float> marks(std::int64_t firstSlot, std::size_t count)
{
    std::vector<float> block(count);
    for (std::size_t i = 0; i < count; ++i)
        block[i] = markOf(firstSlot + static_cast<std::int64_t>(i));
    return block;
}

// Both streams captured slot after slot from slot 0 on, unless a test places
// a block itself.
class MixerTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryAudioSink::Record> record = std::make_shared<MemoryAudioSink::Record>();
    RealtimeMixerState mixer{std::make_unique<MemoryAudioSink>(record), kRate};
    std::int64_t systemSlot = 0;
    std::int64_t microphoneSlot = 0;
    std::uint32_t systemDiscontinuities = 0;
    std::uint32_t microphoneDiscontinuities = 0;

    void enqueue(std::span<const float> block, float rms = 0.0f)
    {
        mixer.enqueueSystemSamples(block, rms, systemSlot, systemDiscontinuities);
        systemSlot += static_cast<std::int64_t>(block.size());
    }
    void enqueue(std::size_t count, float value) { enqueue(std::vector<float>(count, value)); }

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
        mixer.processMicrophoneBuffer(buffer, captureMicrophone, microphoneSlot, microphoneDiscontinuities);
        microphoneSlot += static_cast<std::int64_t>(count);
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

void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << c.name;
}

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
    ::testing::Values(MixCase{"MoreQueuedThanOneBuffer", 3000, 0.6f, 2048, 0.7f, 2048, 0.98f, 952},
                      MixCase{"NegativeSumIsLimited", 2048, -0.6f, 2048, -0.7f, 2048, -0.98f, 0},
                      MixCase{"SumBelowTheLimitIsExact", 300, 0.25f, 256, 0.25f, 256, 0.5f, 44}),
    [](const auto& info) { return info.param.name; });

// Nothing to wait for: no tap, one that has not delivered yet, or one whose
// stream has ended.
TEST_F(MixerTest, NoBufferWaitsBeforeTheSystemAudioBeginsOrAfterItEnds)
{
    const std::vector<float> written = microphone(2048, -1.2f);
    EXPECT_EQ(written, std::vector<float>(2048, -1.2f));
    EXPECT_EQ(record->snapshot(), written);

    // The tap's first audio reaches back before what was written: that part
    // is too late.
    systemSlot = 1024;
    enqueue(2048, 0.5f);
    EXPECT_EQ(mixer.queuedSystemSamples(), 1024u);
    // From now on a buffer waits for its system audio...
    microphone(2048, 0.25f);
    EXPECT_EQ(record->sampleCount(), 2048u) << "waits for its system audio";
    // ... until the stream ends: nothing more will come.
    mixer.reportStreamFailure(CaptureStream::systemAudio);
    microphone(2048, 0.25f);
    const std::vector<float> all = record->snapshot();
    ASSERT_EQ(all.size(), 3 * 2048u);
    // What was not too late fades in, and where the stream ended it fades out.
    EXPECT_TRUE(fading(all[2048] - 0.25f, 0.5f));
    EXPECT_EQ(all[2048 + kFade], 0.75f);
    EXPECT_EQ(all[2048 + 1023 - kFade], 0.75f);
    EXPECT_TRUE(fading(all[2048 + 1023] - 0.25f, 0.5f));
    EXPECT_EQ(all[2048 + 1024], 0.25f);
    EXPECT_EQ(all[4096], 0.25f);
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

// The system audio stalls after 500 samples while the microphone goes on;
// then it all arrives at once. A buffer waits for it only so long; what comes
// later than that is dropped for the time it missed, and everything after
// lands in its own time, so the system audio is not pushed back.
TEST_F(MixerTest, LateSystemAudioLandsInItsOwnTimeWithinTheBoundAndIsDroppedAfterIt)
{
    startMixing();
    const std::int64_t stalledFrom = systemSlot;
    enqueue(marks(stalledFrom, 500));
    const auto bound = static_cast<std::size_t>(RealtimeMixerState::kMaxSystemDelaySeconds * kRate);
    const std::size_t buffers = bound / 2048 + 2;
    for (std::size_t b = 0; b < buffers; ++b) {
        microphone(2048, 0.9f, false);
        EXPECT_EQ(record->sampleCount(), b + 1 < buffers ? 0u : 2048u)
            << "the first buffer waits until it is as old as the bound, no longer";
    }

    systemSlot = stalledFrom + 500;
    enqueue(marks(systemSlot, (buffers + 1) * 2048));

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), buffers * 2048);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const float mark = markOf(stalledFrom + static_cast<std::int64_t>(i));
        if (i >= 500 && i < 2048)
            ASSERT_EQ(written[i], 0.0f) << "sample " << i;
        else if ((i >= 500 - kFade && i < 500) || (i >= 2048 && i < 2048 + kFade))
            ASSERT_TRUE(fading(written[i], mark)) << "the gap fades out and in, sample " << i;
        else
            ASSERT_EQ(written[i], mark) << "sample " << i;
    }
    EXPECT_EQ(mixer.queuedSystemSamples(), 2048u + 500u);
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
    EXPECT_EQ(written[999 - kFade], 0.75f);
    EXPECT_TRUE(fading(written[999] - 0.25f, 0.5f)) << "the system audio fades out where it ends";
    EXPECT_EQ(written[1000], 0.25f);
    EXPECT_TRUE(record->destroyed);
}

// The microphone's stream skips ahead (the server lost its audio for a
// while): the recording keeps the lost time, as silence under the system
// audio of that time, so that it lasts as long as the recording clock ran.
// A move within the estimates' small moves, with no discontinuity of the
// stream, changes nothing written, and a skip beyond the bound moves the
// recording on.
struct SkipCase {
    std::string name;
    std::int64_t skipped;
    bool discontinuity; // the stream counted one (a hole, a loss)
    bool filled;
};

void PrintTo(const SkipCase& c, std::ostream* os)
{
    *os << c.name;
}

class MicrophoneSkipTable : public MixerTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(MicrophoneSkipTable, LostMicrophoneTimeIsKeptAsSilenceUnderItsSystemAudio)
{
    const SkipCase& c = GetParam();
    startMixing();
    const std::int64_t first = microphoneSlot;
    const std::int64_t afterSkip = first + 2048 + c.skipped;
    // The system audio of every slot, the skipped ones too, is there in time.
    enqueue(marks(systemSlot, 2048));
    microphone(2048, 0.0f, false);
    enqueue(marks(systemSlot, static_cast<std::size_t>(afterSkip + 2048 - systemSlot)));
    microphoneSlot = afterSkip;
    microphoneDiscontinuities += c.discontinuity ? 1 : 0;
    microphone(2048, 0.0f, false);

    const std::vector<float> written = record->snapshot();
    const bool stepped =
        c.discontinuity || static_cast<double>(c.skipped) > RealtimeMixerState::kStepSeconds * kRate;
    EXPECT_EQ(mixer.placing().microphoneSteps, stepped ? 1u : 0u);
    if (!c.filled) {
        EXPECT_EQ(written.size(), 2u * 2048);
        return;
    }
    ASSERT_EQ(written.size(), static_cast<std::size_t>(2 * 2048 + c.skipped));
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], markOf(first + static_cast<std::int64_t>(i))) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, MicrophoneSkipTable,
    ::testing::Values(SkipCase{"SixSmallGraphCycles", 1536, true, true},
                      SkipCase{"TwoTenthsOfASecond", 9600, true, true},
                      SkipCase{"BeyondTheEstimatesSmallMovesWithoutAWord", 9600, false, true},
                      SkipCase{"ReportedHoleOfTenMilliseconds", 480, true, true},
                      SkipCase{"WithinTheEstimatesSmallMoves", 480, false, false},
                      SkipCase{"BeyondTheBound",
                               static_cast<std::int64_t>(RealtimeMixerState::kMaxFilledSkipSeconds* kRate) +
                                   2048,
                               true, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(MixerTest, ConsumesTheQueueOldestFirstAcrossBuffers)
{
    startMixing();
    auto small = [](std::size_t first, std::size_t count) {
        std::vector<float> block = ramp(first, count);
        for (float& x : block)
            x *= 1e-4f;
        return block;
    };
    enqueue(small(0, 1000));
    enqueue(small(1000, 2000));
    enqueue(small(3000, 1096));
    microphone(2048, 0.0f);
    microphone(2048, 0.0f);

    const std::vector<float> written = record->snapshot();
    const std::vector<float> expected = small(0, 4096);
    ASSERT_EQ(written.size(), 4096u);
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << i;
}

struct OverflowCase {
    std::string name;
    std::vector<std::size_t> blocks; // appended in order, sample values continue the ramp
    std::size_t consumedBetween;     // microphone samples consumed after the first block
    std::size_t expectFirstKept;     // ramp position of the oldest sample left
    std::size_t expectQueued;
};

void PrintTo(const OverflowCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverflowTable : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowTable, KeepsExactlyTheNewestSamples)
{
    const OverflowCase& c = GetParam();
    // Zero microphone samples with ramp values that exceed the limit would be
    // clamped, so the consumed output is checked through a sink-less mixer.
    RealtimeMixerState mixer(nullptr, kRate);
    std::size_t position = 0;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        mixer.enqueueSystemSamples(ramp(position, c.blocks[b]), 0.0f, static_cast<std::int64_t>(position));
        position += c.blocks[b];
        if (b == 0 && c.consumedBetween > 0) {
            std::vector<float> consumed(c.consumedBetween, 0.0f);
            mixer.processMicrophoneBuffer(consumed, true, 0);
        }
    }
    ASSERT_EQ(mixer.queuedSystemSamples(), c.expectQueued);

    // Drain through buffers of large negative samples: every mixed sample
    // then lands inside the limit only if it is exactly the expected position.
    for (std::size_t at = 0; at < c.expectQueued; at += 2048) {
        std::vector<float> drained(std::min<std::size_t>(2048, c.expectQueued - at));
        for (std::size_t i = 0; i < drained.size(); ++i)
            drained[i] = -static_cast<float>(c.expectFirstKept + at + i);
        mixer.processMicrophoneBuffer(drained, true, static_cast<std::int64_t>(c.expectFirstKept + at));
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
    enqueue(std::vector<float>(10, 0.0f), 0.1f);
    EXPECT_NEAR(mixer.latestLevels().microphone, 0.5f, 1e-5);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 0.5f, 1e-5);

    microphone(2048, -0.21f);
    enqueue(std::vector<float>(10, 0.0f), 0.21f);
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
    enqueue(small(1, 4096));
    mixer.setPaused(true);

    // While paused the system audio still arrives and each microphone buffer
    // still takes its share, so the queue keeps its level and its place.
    enqueue(small(4097, 2048), 0.1f);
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
    SystemAudioContext context{.format = {false, 2, 2.0}};
    mixer.processSystemAudioBuffer({&buffer, 1}, context, systemSlot);

    EXPECT_EQ(mixer.queuedSystemSamples(), 480u);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 1.0f, 1e-5); // 0.3 * 5, capped
    const std::vector<float> written = microphone(480, 0.0f);
    for (float x : written)
        ASSERT_NEAR(x, 0.3f, 1e-6);

    // A cycle with nothing usable changes nothing, not even the level.
    mixer.enqueueSystemSamples({}, 0.01f, systemSlot);
    const SystemAudioBuffer empty{nullptr, 64, 2};
    mixer.processSystemAudioBuffer({&empty, 1}, context, systemSlot);
    EXPECT_NEAR(mixer.latestLevels().systemAudio, 0.05f, 1e-6);
    EXPECT_EQ(mixer.queuedSystemSamples(), 0u);
}

// How the two streams reach the mixer in a recording: the system audio in
// pieces of about 10 ms, late by up to some jitter and sometimes several at
// once, the microphone in 2048-frame buffers at its own phase; threads that get
// no time for a while (a busy machine) and deliver late, in a burst; pauses and
// resumes in between. Each stream's slots come from its arrival times, as in
// the product. Times in milliseconds.
struct ArrivalCase {
    std::string name;
    double pieceMs = 10.0;
    double pieceJitterMs = 0.0;     // each piece arrives late by up to this
    int piecesPerWakeup = 1;        // pieces delivered together
    double microphonePhaseMs = 0.0; // when the first microphone buffer is due
    double microphoneJitterMs = 0.0;
    std::vector<std::pair<double, double>> pauses = {};    // {pause at, resume at}
    std::vector<std::pair<double, double>> tapStalls = {}; // {from, until}: the tap's thread gets no time
    std::vector<std::pair<double, double>> microphoneStalls = {};
    double rate = 48000.0;
    double lengthMs = 3000.0;
    double holesUpToMs = 0.0;   // silence allowed for system audio later than the bound
    std::size_t breaksUpTo = 0; // places where audio later than the bound was dropped
};

void PrintTo(const ArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

enum class Arrival { piece, microphone, pause, resume };

struct Event {
    double at;
    Arrival what;
    int index = 0; // of the piece or buffer
};

// Deterministic jitter in [0, 1).
class Jitter {
public:
    explicit Jitter(std::uint32_t seed)
        : m_state(seed)
    {
    }
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t m_state;
};

double afterStalls(double at, const std::vector<std::pair<double, double>>& stalls)
{
    for (const auto& [from, until] : stalls) {
        if (at >= from && at < until)
            return until;
    }
    return at;
}

double bufferMs(const ArrivalCase& c)
{
    return 2048.0 / c.rate * 1000.0;
}

std::vector<Event> arrivals(const ArrivalCase& c)
{
    std::vector<Event> events;
    Jitter jitter(7);
    const int pieces = static_cast<int>(c.lengthMs / c.pieceMs);
    double previous = 0.0;
    for (int i = 0; i < pieces; ++i) {
        // A piece is delivered after it was captured, with the last one of its wakeup.
        const int lastOfWakeup = (i / c.piecesPerWakeup + 1) * c.piecesPerWakeup;
        const double at = afterStalls(
            std::max(previous, lastOfWakeup * c.pieceMs + c.pieceJitterMs * jitter.next()), c.tapStalls);
        events.push_back({at, Arrival::piece, i});
        previous = at;
    }
    previous = 0.0;
    int buffer = 0;
    for (double due = c.microphonePhaseMs + bufferMs(c); due < c.lengthMs; due += bufferMs(c), ++buffer) {
        const double at =
            afterStalls(std::max(previous, due + c.microphoneJitterMs * jitter.next()), c.microphoneStalls);
        events.push_back({at, Arrival::microphone, buffer});
        previous = at;
    }
    for (const auto& [pauseAt, resumeAt] : c.pauses) {
        events.push_back({pauseAt, Arrival::pause});
        events.push_back({resumeAt, Arrival::resume});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
    return events;
}

CaptureTimeEstimator::TimePoint atMs(double ms)
{
    // Far from the steady clock's epoch, as on a running machine.
    return CaptureTimeEstimator::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(3.6e6 + ms)));
}

class ArrivalTable : public ::testing::TestWithParam<ArrivalCase> {};

// A system-audio-only recording (the microphone switched off), the system
// audio's samples numbered by when they were captured: once it has begun,
// every written sample carries it (a zero would be a hole), in order (but for
// a little repeated while the estimates settle), within one microphone
// buffer of the microphone's own time, however late it arrived, and one
// after the other: once the estimates have settled, the
// numbers break only at a pause and where audio later than the bound was
// dropped. A step fades the audio on either side; faded samples (which no
// longer carry a number) are only counted.
TEST_P(ArrivalTable, SystemAudioKeepsItsOwnTimeWithoutHoles)
{
    const ArrivalCase& c = GetParam();
    auto record = std::make_shared<MemoryAudioSink::Record>();
    RealtimeMixerState mixer(std::make_unique<MemoryAudioSink>(record), c.rate);
    CaptureTimeEstimator systemTiming(c.rate, c.rate);
    CaptureTimeEstimator microphoneTiming(c.rate, c.rate);
    const auto pieceSamples = static_cast<std::size_t>(c.pieceMs * c.rate / 1000.0);
    const double phaseSamples = c.microphonePhaseMs * c.rate / 1000.0;
    // A piece's sample n of the whole stream carries n + 1.
    const auto deliverPiece = [&](int index, double at) {
        std::vector<float> piece = ramp(static_cast<std::size_t>(index) * pieceSamples + 1, pieceSamples);
        for (float& x : piece)
            x *= 1e-7f;
        const std::uint64_t first = systemTiming.position();
        systemTiming.arrived(pieceSamples, atMs(at));
        mixer.enqueueSystemSamples(piece, 0.1f, systemTiming.slotOf(first));
    };
    std::vector<double> writtenBuffersCapturedAt; // in samples of the system stream's count
    std::optional<std::size_t> writtenWhenSystemBegan;
    bool paused = false;
    int lastPiece = -1;
    for (const Event& event : arrivals(c)) {
        switch (event.what) {
        case Arrival::piece:
            if (!writtenWhenSystemBegan)
                writtenWhenSystemBegan = record->sampleCount();
            deliverPiece(event.index, event.at);
            lastPiece = event.index;
            break;
        case Arrival::microphone: {
            std::vector<float> buffer(2048, 0.5f);
            const std::uint64_t first = microphoneTiming.position();
            microphoneTiming.arrived(buffer.size(), atMs(event.at));
            mixer.processMicrophoneBuffer(buffer, false, microphoneTiming.slotOf(first));
            if (!paused)
                writtenBuffersCapturedAt.push_back(phaseSamples + 2048.0 * event.index);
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
    for (int i = 1; i <= 10; ++i)
        deliverPiece(lastPiece + i, c.lengthMs + i * c.pieceMs);
    mixer.closeOutput();

    const std::vector<float> written = record->snapshot();
    ASSERT_EQ(written.size(), writtenBuffersCapturedAt.size() * 2048);
    const auto first = std::find_if(written.begin(), written.end(), [](float x) { return x != 0.0f; });
    ASSERT_NE(first, written.end()) << "no system audio was mixed at all";
    ASSERT_TRUE(writtenWhenSystemBegan.has_value());
    EXPECT_LE(static_cast<std::size_t>(first - written.begin()), *writtenWhenSystemBegan + 3 * 2048)
        << "mixing starts within a few buffers of the first system audio";
    const auto settled = static_cast<std::size_t>(first - written.begin()) +
                         static_cast<std::size_t>(RealtimeMixerState::kSettleSeconds * c.rate);
    std::size_t silent = 0;
    std::size_t faded = 0;
    std::size_t breaks = 0;
    std::size_t repeats = 0;
    double previous = -1.0;
    double largestLag = 0.0;
    // A sample's number, or none when it carries none (a faded sample may
    // come out as some number by chance, but not as its neighbour's next).
    const auto numberAt = [&](std::size_t at) -> std::optional<double> {
        if (at >= written.size())
            return std::nullopt;
        const double number = std::round(static_cast<double>(written[at]) / 1e-7);
        if (number < 1.0 || written[at] != static_cast<float>(number) * 1e-7f)
            return std::nullopt;
        return number;
    };
    const auto carriesNumber = [&](std::size_t at) {
        const auto number = numberAt(at);
        const auto before = at > 0 ? numberAt(at - 1) : std::nullopt;
        const auto after = numberAt(at + 1);
        return number && ((before && *before + 1.0 == *number) || (after && *after - 1.0 == *number));
    };
    for (auto it = first; it != written.end(); ++it) {
        const auto at = static_cast<std::size_t>(it - written.begin());
        if (*it == 0.0f) {
            ++silent;
            continue;
        }
        if (!carriesNumber(at)) {
            ++faded;
            continue;
        }
        const double capturedAt = *numberAt(at) - 1.0;
        // Where an estimate came down while settling, the step forward
        // repeats a little of the audio rather than leave a hole.
        if (capturedAt <= previous) {
            ASSERT_LT(at, settled) << "system audio out of order at sample " << at;
            ASSERT_GE(capturedAt + RealtimeMixerState::kStepSeconds * c.rate, previous)
                << "more than a step's length repeated at sample " << at;
            ++repeats;
        }
        if (previous >= 0.0 && capturedAt != previous + 1.0 && at >= settled)
            ++breaks;
        previous = capturedAt;
        const double microphoneAt = writtenBuffersCapturedAt[at / 2048] + static_cast<double>(at % 2048);
        largestLag = std::max(largestLag, std::abs(microphoneAt - capturedAt));
    }
    const auto fade = static_cast<std::size_t>(RealtimeMixerState::kFadeSeconds * c.rate);
    EXPECT_LE(static_cast<double>(silent), (c.holesUpToMs + 10.0) * c.rate / 1000.0) << "samples of holes";
    EXPECT_LE(largestLag, 2048.0) << "samples between the system audio's time and the microphone's";
    EXPECT_LE(breaks, c.pauses.size() + c.breaksUpTo) << "the system audio stepped after it had settled";
    EXPECT_LE(faded, 2 * fade * (c.pauses.size() + c.breaksUpTo + repeats + 3)) << "samples of fades";
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, ArrivalTable,
    ::testing::Values(
        ArrivalCase{.name = "SteadyPieces", .microphonePhaseMs = 5.0},
        ArrivalCase{.name = "PiecesLateByUpTo8Ms", .pieceJitterMs = 8.0, .microphonePhaseMs = 3.0},
        ArrivalCase{.name = "ThreePiecesPerWakeup", .piecesPerWakeup = 3, .microphonePhaseMs = 12.0},
        ArrivalCase{.name = "MicrophoneLateByUpTo10Ms",
                    .pieceJitterMs = 4.0,
                    .microphonePhaseMs = 1.0,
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
        ArrivalCase{
            .name = "TapStalls100MsThenBursts", .microphonePhaseMs = 4.0, .tapStalls = {{1541.0, 1641.0}}},
        ArrivalCase{
            .name = "TapStalls200MsThenBursts", .microphonePhaseMs = 4.0, .tapStalls = {{1541.0, 1741.0}}},
        // Longer than the bound: what is later than it is silence, nothing more.
        ArrivalCase{.name = "TapStalls300MsThenBursts",
                    .microphonePhaseMs = 4.0,
                    .tapStalls = {{1541.0, 1841.0}},
                    .holesUpToMs = 300.0 - RealtimeMixerState::kMaxSystemDelaySeconds * 1000.0 +
                                   2048.0 / 48.0,
                    .breaksUpTo = 1},
        ArrivalCase{.name = "MicrophoneStalls150MsThenBursts",
                    .pieceJitterMs = 3.0,
                    .microphonePhaseMs = 9.0,
                    .microphoneStalls = {{1200.0, 1350.0}}},
        // A video call and a build side by side: the tap's thread is held back
        // again and again, for 63 to 182 ms, through a long recording with pauses.
        ArrivalCase{.name = "BusyMachineForTenSeconds",
                    .pieceJitterMs = 4.0,
                    .piecesPerWakeup = 2,
                    .microphonePhaseMs = 6.0,
                    .microphoneJitterMs = 8.0,
                    .pauses = {{3000.0, 3500.0}, {6500.0, 6610.0}},
                    .tapStalls = {{900.0, 963.0},
                                  {2400.0, 2582.0},
                                  {4100.0, 4220.0},
                                  {5600.0, 5700.0},
                                  {7300.0, 7450.0},
                                  {8800.0, 8950.0}},
                    .microphoneStalls = {{5000.0, 5070.0}},
                    .lengthMs = 10000.0},
        ArrivalCase{.name = "At44100HzWith441SamplePieces",
                    .pieceJitterMs = 5.0,
                    .microphonePhaseMs = 7.0,
                    .pauses = {{1200.0, 1900.0}},
                    .rate = 44100.0}),
    [](const auto& info) { return info.param.name; });

// A starved system-audio thread delivers nothing for a while, and that audio
// is lost, not late: the buffers of that time carry silence where the system
// audio is missing; once the system audio flows again there is no further hole.
TEST(MixerUnderrun, SilenceForTheStarvedTimeOnly)
{
    auto record = std::make_shared<MemoryAudioSink::Record>();
    RealtimeMixerState mixer(std::make_unique<MemoryAudioSink>(record), kRate);
    const std::vector<float> piece(480, 0.25f);
    std::vector<float> buffer(2048);
    std::size_t pieces = 0;
    std::int64_t microphoneSlot = 0;
    std::size_t microphoneDue = 0; // samples the microphone has captured but not delivered
    auto buffersUntilPiece = [&](std::size_t until, bool starved) {
        for (; pieces < until; ++pieces) {
            if (!starved)
                mixer.enqueueSystemSamples(piece, 0.1f, static_cast<std::int64_t>(pieces * piece.size()));
            for (microphoneDue += piece.size(); microphoneDue >= buffer.size();
                 microphoneDue -= buffer.size()) {
                std::fill(buffer.begin(), buffer.end(), 0.0f);
                mixer.processMicrophoneBuffer(buffer, false, microphoneSlot);
                microphoneSlot += static_cast<std::int64_t>(buffer.size());
            }
        }
    };
    buffersUntilPiece(100, false);
    buffersUntilPiece(150, true);
    buffersUntilPiece(400, false);

    // The microphone's buffers start at slot 0: a sample's place in the
    // output is its slot.
    const std::vector<float> written = record->snapshot();
    ASSERT_GE(written.size(), 350u * 480 - 3 * 2048);
    const auto firstSound = std::find(written.begin(), written.end(), 0.25f) - written.begin();
    std::vector<std::size_t> silent;
    for (std::size_t i = static_cast<std::size_t>(firstSound); i < written.size(); ++i) {
        if (written[i] == 0.0f)
            silent.push_back(i);
    }
    ASSERT_FALSE(silent.empty()) << "a starved tap leaves silence";
    EXPECT_GE(silent.front(), 100u * 480);
    EXPECT_LT(silent.back(), 150u * 480) << "no hole once the system audio flows again";
}

} // namespace
} // namespace corvandle::audio
