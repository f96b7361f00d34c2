/*
 * Tests capture through a PulseAudio server, either the shared test daemon or a private daemon
 * that a test builds from pactl-style commands. Each test opens a PulseCapture, starts the
 * system-audio tap and/or the microphone into a RealtimeMixerState, and waits until enough output
 * has been written. It then stops the streams and measures the known test tones in the last half
 * second of output. The mixer is held by shared_ptr, and after every stop a use count of 1 shows
 * the streams have released it. Other tests check fallback for absent or monitor sources, a server
 * that dies mid-recording, and refusal of bad requests.
 */
#include "audio/CafFileWriter.h"
#include "audio/PulseCapture.h"
#include "audio/PulseConnection.h"
#include "audio/RealtimeMixerState.h"
#include "support/AudioFiles.h"
#include "support/Goertzel.h"
#include "support/MemoryAudioSink.h"
#include "support/PrivatePulseDaemon.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <thread>

namespace corvandle::audio {
namespace {

using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
// Generous: a monitor may deliver its first data seconds after its stream is ready.
constexpr auto kFirstDataDeadline = 60s;
// What the tail analysis needs once both streams are flowing.
constexpr std::size_t kTailSamples = 24000;

// Polls every 10 ms until the condition holds or the deadline passes. The condition is checked
// before the clock, so a condition that is already true returns at once, and a false one is
// checked at least once even with a zero deadline.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds deadline = kFirstDataDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::uint32_t sourceIndex(const char* name)
{
    // Opens a fresh connection for each lookup. A failed connection and a missing source both give
    // PA_INVALID_INDEX.
    auto pulse = PulseConnection::connect("CorvandleTests");
    if (!pulse)
        return PA_INVALID_INDEX;
    auto source = (*pulse)->sourceByName(name);
    return source ? source->index : PA_INVALID_INDEX;
}

// Power of a tone relative to the strongest of the test tones, so that a
// tone's absence is judged against what is really there.
struct Tones {
    double microphone = 0;
    double secondMicrophone = 0;
    double system = 0;
};

Tones tonesIn(std::span<const float> tail)
{
    // One block-wise Goertzel power per known test tone, all measured at 48 kHz, so the tail must
    // be sampled at kRate for the frequencies to land where expected.
    return {test::tonePowerInBlocks(tail, test::kMicrophoneToneHz, kRate),
            test::tonePowerInBlocks(tail, test::kSecondMicrophoneToneHz, kRate),
            test::tonePowerInBlocks(tail, test::kSystemToneHz, kRate)};
}

// Runs both streams into `mixer` until the output holds `tail` samples written
// after the streams asked for had delivered, then stops them.
void recordUntilTail(PulseCapture& capture, const std::shared_ptr<RealtimeMixerState>& mixer,
                     const std::function<std::size_t()>& written, bool expectSystemAudio)
{
    // The first written sample only shows that the microphone paces the mixer, so system audio is
    // waited for separately through the mixer's levels.
    ASSERT_TRUE(waitFor([&] { return written() > 0; })) << "no microphone data";
    if (expectSystemAudio) {
        ASSERT_TRUE(waitFor([&] { return mixer->latestLevels().systemAudio > 0.0f; })) << "no system audio";
    }
    // The tail is counted from here, after every expected stream has delivered. Waiting for twice
    // kTailSamples (48000 samples, one second at 48 kHz) leaves the analysed last 24000 samples
    // well clear of this start.
    const std::size_t start = written();
    ASSERT_TRUE(waitFor([&] { return written() >= start + 2 * kTailSamples; }));
    capture.stopMicrophone();
    capture.stopSystemAudioTap();
    // The test's own pointer is then the only one left, so both streams must have dropped their
    // copies on stop.
    EXPECT_EQ(mixer.use_count(), 1) << "the streams let go of the mixer when they stop";
}

class PulseCaptureTest : public ::testing::Test {
protected:
    // Skips or fails the fixture unless the shared test daemon environment is present.
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }
};

TEST_F(PulseCaptureTest, MicrophoneAndSystemAudioReachTheRawFile)
{
    PulseCapture capture;
    // No device is given, so the default source is opened, and it must be the 48 kHz mono test
    // microphone.
    const MicrophoneFormat format = capture.openMicrophone(std::nullopt);
    ASSERT_EQ(format.sampleRate, kRate);
    ASSERT_EQ(format.channelCount, 1u);

    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "capture.caf";
    // The writer is opened at the microphone's rate while the mixer runs at kRate; the asserts
    // above make the two equal.
    auto writer = CafFileWriter::open(file, format.sampleRate);
    ASSERT_TRUE(writer);
    auto mixer = std::make_shared<RealtimeMixerState>(std::move(writer), kRate);
    ASSERT_TRUE(capture.startSystemAudioTap(mixer, format.sampleRate));
    ASSERT_TRUE(capture.startMicrophone(mixer, true));

    // The header follows the data, so the open file can be watched as it grows.
    auto framesOnDisk = [&] {
        // The file is reread in full on every poll. A read that fails, for example before any data
        // is flushed, counts as zero frames.
        auto contents = test::readWithLibsndfile(file);
        return contents ? contents->samples.size() : 0;
    };
    recordUntilTail(capture, mixer, framesOnDisk, true);
    // Closes the writer so the final file is complete before it is read back.
    mixer->closeOutput();

    auto contents = test::readWithLibsndfile(file);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->sampleRate, 48000);
    ASSERT_GE(contents->samples.size(), kTailSamples);
    const Tones tones = tonesIn(std::span(contents->samples).last(kTailSamples));
    EXPECT_GT(tones.microphone, 1e-3);
    EXPECT_GT(tones.system, 1e-3);
}

struct SwitchCase {
    std::string name;
    bool captureMicrophone;
    bool tap;
};

// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class PulseCaptureSwitches : public PulseCaptureTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PulseCaptureSwitches, RecordOnlyWhatIsSwitchedOn)
{
    const SwitchCase& c = GetParam();
    PulseCapture capture;
    const MicrophoneFormat format = capture.openMicrophone(std::nullopt);
    ASSERT_GT(format.sampleRate, 0.0);
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), kRate);
    if (c.tap) {
        ASSERT_TRUE(capture.startSystemAudioTap(mixer, format.sampleRate));
    }
    // When captureMicrophone is false the microphone stream still starts and still drives the
    // mixer, but its audio must not reach the output.
    ASSERT_TRUE(capture.startMicrophone(mixer, c.captureMicrophone));
    recordUntilTail(capture, mixer, [&] { return record->sampleCount(); }, c.tap);

    const std::vector<float> samples = record->snapshot();
    const Tones tones = tonesIn(std::span(samples).last(kTailSamples));
    // Both thresholds are relative to the louder tone. For example, with loudest 0.2 a switched-on
    // tone must exceed 0.02 and a switched-off one must stay under 0.0002, which is 30 dB down.
    const double loudest = std::max(tones.microphone, tones.system);
    EXPECT_GT(loudest, 1e-3);
    if (c.captureMicrophone)
        EXPECT_GT(tones.microphone, loudest / 10);
    else
        EXPECT_LT(tones.microphone, loudest / 1000);
    if (c.tap)
        EXPECT_GT(tones.system, loudest / 10);
    else
        EXPECT_LT(tones.system, loudest / 1000);
}

// The third argument names each instance by its case name.
INSTANTIATE_TEST_SUITE_P(PulseCapture, PulseCaptureSwitches,
                         ::testing::Values(SwitchCase{"MicrophoneOnly", true, false},
                                           SwitchCase{"SystemAudioOverASilencedMicrophone", false, true},
                                           SwitchCase{"Both", true, true}),
                         [](const auto& info) { return info.param.name; });

struct SourceCase {
    std::string name;
    // A function rather than a value, so the lookup against the live server runs when the test
    // runs, not when the suite is built.
    std::function<std::optional<AudioDeviceID>()> device;
    double expectTone;
    double otherTone;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class PulseCaptureSources : public PulseCaptureTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(PulseCaptureSources, RecordsTheChosenSourceOrTheDefault)
{
    const SourceCase& c = GetParam();
    PulseCapture capture;
    // The device choice may be absent, a real index, or one that the case expects to be replaced
    // by the default source.
    const MicrophoneFormat format = capture.openMicrophone(c.device());
    ASSERT_EQ(format.sampleRate, kRate);
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), kRate);
    ASSERT_TRUE(capture.startMicrophone(mixer, true));
    recordUntilTail(capture, mixer, [&] { return record->sampleCount(); }, false);

    const std::vector<float> samples = record->snapshot();
    const std::span<const float> tail = std::span(samples).last(kTailSamples);
    const double wanted = test::tonePowerInBlocks(tail, c.expectTone, kRate);
    EXPECT_GT(wanted, 1e-3);
    // The other tone is the one that would be heard if the wrong source were recorded. It must be
    // at least 30 dB below the wanted tone.
    EXPECT_LT(test::tonePowerInBlocks(tail, c.otherTone, kRate), wanted / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    PulseCapture, PulseCaptureSources,
    ::testing::Values(
        SourceCase{"Default", [] { return std::nullopt; }, test::kMicrophoneToneHz, test::kSecondMicrophoneToneHz},
        SourceCase{"ChosenByIndex", [] { return sourceIndex(test::kSecondMicrophoneSource); },
                   test::kSecondMicrophoneToneHz, test::kMicrophoneToneHz},
        SourceCase{"GoneFallsBackToTheDefault", [] { return AudioDeviceID{0x7ffffff0}; }, test::kMicrophoneToneHz,
                   test::kSecondMicrophoneToneHz},
        // An id that names a monitor (ids are reused) would record the system
        // audio as the microphone.
        SourceCase{"MonitorFallsBackToTheDefault",
                   [] { return sourceIndex((std::string(test::kSpeakerSink) + ".monitor").c_str()); },
                   test::kMicrophoneToneHz, test::kSystemToneHz}),
    [](const auto& info) { return info.param.name; });

TEST_F(PulseCaptureTest, TapsASinkOfAnotherRateAndLayoutAtTheMicrophonesRate)
{
    // A six-channel 5.1 sink at 44.1 kHz is the default sink and plays a tone, so the tap must
    // convert both rate and channel layout.
    test::PrivatePulseDaemon daemon({QStringLiteral("load-module module-null-sink sink_name=surround rate=44100 "
                                                    "channels=6 channel_map=surround-51"),
                                     QStringLiteral("set-default-sink surround"), QStringLiteral("tone surround 440")});
    ASSERT_TRUE(daemon.isRunning());
    // Capture is pointed at the private daemon rather than the shared one.
    PulseCapture capture(daemon.server());
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), kRate);
    ASSERT_TRUE(capture.startSystemAudioTap(mixer, kRate));

    // This daemon has no microphone: the test paces the mixer itself with
    // silent buffers from the tap's first audio on, each given to it a while
    // after its time as a microphone would, so the output is the tapped audio
    // alone.
    const auto slotNow = [] {
        // Current steady-clock time counted in 48 kHz sample slots. For example, 2.5 s becomes
        // 120000.
        return std::llround(
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() * kRate);
    };
    // Pacing starts only once the tap has queued audio, so no silent buffers run ahead of the
    // first tapped samples.
    ASSERT_TRUE(waitFor([&] { return mixer->queuedSystemSamples() > 0; }));
    std::vector<float> silence(2048);
    const auto length = static_cast<std::int64_t>(silence.size());
    // 0.1 s of lateness is 4800 slots.
    const std::int64_t delivery = std::llround(0.1 * kRate);
    std::int64_t next = slotNow();
    ASSERT_TRUE(waitFor([&] {
        // A 2048-sample buffer for slot `next` is handed over only once the clock passes next +
        // 2048 + 4800, which is about 100 ms after the buffer's end time. After a long wait the
        // loop catches up several buffers in one pass.
        while (slotNow() >= next + length + delivery) {
            // Refilled before each call so every buffer handed over is silent whatever the
            // previous call left in it.
            std::fill(silence.begin(), silence.end(), 0.0f);
            mixer->processMicrophoneBuffer(silence, true, next);
            next += length;
        }
        // 72000 samples is 1.5 s of output.
        return record->sampleCount() >= 3 * kTailSamples;
    }));
    capture.stopSystemAudioTap();

    const std::vector<float> samples = record->snapshot();
    const Tones tones = tonesIn(std::span(samples).last(kTailSamples));
    // Passing shows the tapped tone still sits at its frequency after conversion to 48 kHz.
    EXPECT_GT(tones.system, 1e-3) << "the tone keeps its pitch at 48 kHz";
    EXPECT_LT(tones.microphone, tones.system / 1000);
}

// A daemon of its own with a microphone and speakers playing, to be changed
// or ended under a recording.
QStringList recordableServer()
{
    // The microphone is a remapped source over a mono float sink's monitor, so it is a real source
    // and not a monitor. The micfeed sink plays 880 Hz for the microphone and the speakers play
    // 440 Hz for the tap.
    return {QStringLiteral("load-module module-null-sink sink_name=speakers rate=48000"),
            QStringLiteral("load-module module-null-sink sink_name=micfeed rate=48000 channels=1 format=float32le"),
            QStringLiteral("load-module module-remap-source master=micfeed.monitor source_name=mic"),
            QStringLiteral("tone micfeed 880"),
            QStringLiteral("tone speakers 440"),
            QStringLiteral("set-default-sink speakers"),
            QStringLiteral("set-default-source mic")};
}

// A server that ends under a running recording ends both streams; each
// reports it from its own thread, so the engine can tell the user.
TEST_F(PulseCaptureTest, ServerThatEndsEndsBothStreamsAndSaysSo)
{
    auto daemon = std::make_unique<test::PrivatePulseDaemon>(recordableServer());
    ASSERT_TRUE(daemon->isRunning());
    // The second argument is a time value given to the capture along with the private server.
    PulseCapture capture(daemon->server(), 2s);
    const MicrophoneFormat format = capture.openMicrophone(std::nullopt);
    ASSERT_GT(format.sampleRate, 0.0);
    auto record = std::make_shared<test::MemoryAudioSink::Record>();
    auto mixer = std::make_shared<RealtimeMixerState>(std::make_unique<test::MemoryAudioSink>(record), kRate);
    ASSERT_TRUE(capture.startSystemAudioTap(mixer, format.sampleRate));
    ASSERT_TRUE(capture.startMicrophone(mixer, true));
    ASSERT_TRUE(waitFor([&] { return record->sampleCount() > 0; })) << "no microphone data";
    // Neither stream may report a failure while the server is still up.
    EXPECT_FALSE(mixer->streamFailures().microphone || mixer->streamFailures().systemAudio);

    // Destroying the daemon ends the server under both running streams.
    daemon.reset();

    // Both failure flags must be set, each by its own stream, before the streams are stopped.
    ASSERT_TRUE(waitFor([&] { return mixer->streamFailures().microphone && mixer->streamFailures().systemAudio; }));
    capture.stopMicrophone();
    capture.stopSystemAudioTap();
    // Stopping streams that have already failed must still release the mixer.
    EXPECT_EQ(mixer.use_count(), 1);
}

TEST_F(PulseCaptureTest, NeverPromptsForTheMicrophone)
{
    PulseCapture capture;
    // The result must be authorized without any request to the user.
    EXPECT_EQ(capture.microphoneAuthorization(), MicrophoneAuthorization::authorized);
}

TEST_F(PulseCaptureTest, ServerWithoutSinkRefusesTheTapAndKeepsNothingOpen)
{
    test::PrivatePulseDaemon daemon({});
    ASSERT_TRUE(daemon.isRunning());
    PulseCapture capture(daemon.server());
    // No output sink is given, since the mixer only has to be accepted or refused here.
    auto mixer = std::make_shared<RealtimeMixerState>(nullptr, kRate);

    EXPECT_FALSE(capture.startSystemAudioTap(mixer, kRate));
    EXPECT_EQ(mixer.use_count(), 1);
    // A refused tap must leave no client registered with the server and no source outputs.
    EXPECT_FALSE(daemon.pactl({QStringLiteral("list"), QStringLiteral("clients")}).contains(QStringLiteral("Corvandle")));
    EXPECT_TRUE(daemon.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                    .trimmed()
                    .isEmpty());

    const MicrophoneFormat format = capture.openMicrophone(std::nullopt);
    // A zero channel count is how openMicrophone reports that there is no usable source.
    EXPECT_EQ(format.channelCount, 0u);
    EXPECT_FALSE(capture.startMicrophone(mixer, true));
    // Each stop is called twice with nothing running, so stopping must tolerate both never-started
    // and already-stopped streams.
    capture.stopSystemAudioTap();
    capture.stopSystemAudioTap();
    capture.stopMicrophone();
    capture.stopMicrophone();
}

TEST_F(PulseCaptureTest, DefaultSourceThatIsAMonitorIsNoMicrophone)
{
    test::PrivatePulseDaemon daemon({QStringLiteral("load-module module-null-sink sink_name=speakers"),
                                     QStringLiteral("set-default-sink speakers"),
                                     QStringLiteral("set-default-source speakers.monitor")});
    ASSERT_TRUE(daemon.isRunning());
    PulseCapture capture(daemon.server());

    const MicrophoneFormat format = capture.openMicrophone(std::nullopt);
    // A monitor as the default source yields an all-zero format rather than being taken as a
    // microphone.
    EXPECT_EQ(format.sampleRate, 0.0);
    EXPECT_EQ(format.channelCount, 0u);
    auto mixer = std::make_shared<RealtimeMixerState>(nullptr, kRate);
    EXPECT_FALSE(capture.startMicrophone(mixer, true));
    // The same monitor still serves as the system-audio tap.
    EXPECT_TRUE(capture.startSystemAudioTap(mixer, kRate));
    capture.stopSystemAudioTap();
    EXPECT_EQ(mixer.use_count(), 1);
}

TEST_F(PulseCaptureTest, RefusesEverythingWithoutAServerOrAUsableRequest)
{
    auto mixer = std::make_shared<RealtimeMixerState>(nullptr, kRate);
    {
        // Scoped so this capture is destroyed before the next one is created.
        PulseCapture unreachable(test::unreachablePulseServer());
        EXPECT_FALSE(unreachable.startSystemAudioTap(mixer, kRate));
        EXPECT_EQ(unreachable.openMicrophone(std::nullopt).channelCount, 0u);
        EXPECT_FALSE(unreachable.startMicrophone(mixer, true));
    }
    PulseCapture capture;
    // Zero, negative, NaN and 1e9 Hz rates are each refused, and the failing rate is printed.
    for (double rate : {0.0, -1.0, std::nan(""), 1e9})
        EXPECT_FALSE(capture.startSystemAudioTap(mixer, rate)) << rate;
    EXPECT_FALSE(capture.startSystemAudioTap(nullptr, kRate));
    // The microphone opens here, so the refusal that follows is due to the null mixer alone.
    ASSERT_GT(capture.openMicrophone(std::nullopt).sampleRate, 0.0);
    EXPECT_FALSE(capture.startMicrophone(nullptr, true));
    // No refused call may have kept a copy of the mixer.
    EXPECT_EQ(mixer.use_count(), 1);
}

} // namespace
} // namespace corvandle::audio
