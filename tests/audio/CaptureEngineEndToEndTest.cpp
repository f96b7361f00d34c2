// The engine on the real PulseAudio backend against the private test daemon:
// what a user gets from start, pause, resume and stop, and what the next
// launch recovers after the recorder was killed.

#include "audio/MacAudioCaptureEngine.h"
#include "audio/PulseCapture.h"

#include "support/AudioFiles.h"
#include "support/AwaitTask.h"
#include "support/Goertzel.h"
#include "support/PrivatePulseDaemon.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <span>
#include <string>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
constexpr std::size_t kTailSamples = 24000;
// Generous: a monitor may deliver its first data seconds after its stream is ready.
constexpr auto kDeadline = 60s;

struct Tones {
    double microphone = 0;
    double system = 0;
    // In most of the tail, for telling that a track is not there: the test
    // server's tones break up on a loaded machine (a player underruns, PipeWire
    // drops a graph cycle), and a break splatters a track's energy onto the
    // other's frequency in the blocks it falls in.
    double microphoneInMost = 0;
    double systemInMost = 0;
};

// The tones of the tail of an exported file: the head may be silent while the
// daemon's monitor warms up.
std::optional<Tones> tonesAtTheEnd(const test::DecodedAudio& audio)
{
    // Leave out the encoder's padding at the very end.
    const std::size_t skip = 2048;
    if (audio.samples.size() < kTailSamples + skip)
        return std::nullopt;
    const std::span<const float> tail(audio.samples.data() + audio.samples.size() - skip - kTailSamples, kTailSamples);
    return Tones{test::tonePowerInBlocks(tail, test::kMicrophoneToneHz, kRate),
                 test::tonePowerInBlocks(tail, test::kSystemToneHz, kRate),
                 test::tonePowerInMostBlocks(tail, test::kMicrophoneToneHz, kRate),
                 test::tonePowerInMostBlocks(tail, test::kSystemToneHz, kRate)};
}

bool systemAudioStreamExists()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(30000);
    return QString::fromUtf8(pactl.readAllStandardOutput()).contains(QLatin1String(PulseCapture::kSystemAudioStreamName));
}

class CaptureEngineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }

    MacAudioCaptureEngine::Folders folders() const
    {
        const fs::path root = m_dir.path().toStdString();
        return {root / "ActiveCapture", root / "Exports"};
    }

    std::optional<fs::path> rawFile() const
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folders().capture, ec))
            return entry.path();
        return std::nullopt;
    }

    std::uintmax_t rawFileSize() const
    {
        std::error_code ec;
        const auto raw = rawFile();
        return raw ? fs::file_size(*raw, ec) : 0;
    }

    // Waits on the engine's own clock, refreshed by its tick.
    bool recordFor(MacAudioCaptureEngine& engine, double seconds)
    {
        const double until = engine.elapsedSeconds() + seconds;
        return test::waitUntil([&] { return engine.elapsedSeconds() >= until; }, kDeadline);
    }

    QTemporaryDir m_dir;
};

struct SwitchCase {
    const char* label;
    bool systemAudio;
    bool microphone;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }

class TrackSwitches : public CaptureEngineEndToEnd, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(TrackSwitches, StopHandsOnAnM4aOfTheRunningTimeWithTheChosenTracks)
{
    const SwitchCase& c = GetParam();
    PulseCapture backend;
    MacAudioCaptureEngine engine(backend, Clock::steady(), folders());

    const auto started = test::awaitTask(engine.startCapture(c.systemAudio, c.microphone, std::nullopt));
    ASSERT_TRUE(started.hasValue()) << MacAudioCaptureEngine::errorDescription(started.error()).toStdString();
    const std::uintmax_t headerOnly = rawFileSize();
    // A second name for the raw file, so that it can still be read after the
    // stop has removed it.
    const auto raw = rawFile();
    ASSERT_TRUE(raw.has_value());
    const fs::path rawKept = fs::path(m_dir.path().toStdString()) / "raw-kept.caf";
    fs::create_hard_link(*raw, rawKept);
    EXPECT_EQ(engine.systemAudioTapActive(), c.systemAudio);
    EXPECT_EQ(systemAudioStreamExists(), c.systemAudio) << "a tap is tried only when system audio is wanted";

    // Running, paused, running again: the pause is left out of the duration
    // and of the file.
    // The test daemon's microphone (a null sink's monitor) may take a second or
    // two to deliver its first data; a real microphone takes milliseconds.
    ASSERT_TRUE(test::waitUntil([&] { return rawFileSize() > headerOnly; }, kDeadline)) << "no microphone data";
    ASSERT_TRUE(recordFor(engine, 1.5));
    engine.togglePause();
    const double beforePause = engine.elapsedSeconds();
    const auto pausedUntil = std::chrono::steady_clock::now() + 1s; // audio keeps flowing meanwhile
    test::waitUntil([&] { return std::chrono::steady_clock::now() >= pausedUntil; });
    engine.levelTimerFired();
    EXPECT_EQ(engine.elapsedSeconds(), beforePause);
    EXPECT_EQ(engine.micLevel(), 0.0f);
    engine.togglePause();
    // Long enough after the resume for the tail analysis, also if the monitor
    // only now delivers its first data.
    if (c.systemAudio) {
        ASSERT_TRUE(test::waitUntil([&] { return engine.systemAudioLevel() > 0.0f; }, kDeadline)) << "no system audio";
    }
    ASSERT_TRUE(recordFor(engine, 1.5));

    const auto result = test::awaitTask(engine.stopCapture());

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->capturedSystemAudio, c.systemAudio);
    EXPECT_EQ(result->capturedMicrophone, c.microphone);
    EXPECT_FALSE(systemAudioStreamExists());
    const fs::path file = result->fileURL.toStdString();
    EXPECT_EQ(file.extension(), ".m4a");
    EXPECT_EQ(test::majorBrand(file), QByteArray("M4A "));

    const auto audio = test::decodeAudioFile(file);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->codec, QStringLiteral("aac"));
    EXPECT_EQ(audio->channels, 1);
    // Everything recorded reached the M4A (give or take the encoder's priming
    // and padding, a few hundred samples).
    EXPECT_EQ(fs::path(result->rawCaptureFile.toStdString()), *raw) << "kept until the library has the recording";
    const auto recorded = test::readWithLibsndfile(rawKept);
    ASSERT_TRUE(recorded.has_value());
    const double rawSeconds = double(recorded->samples.size()) / kRate;
    EXPECT_GT(rawSeconds, 2.5);
    EXPECT_NEAR(audio->seconds(), rawSeconds, 0.05);

    // PipeWire on a loaded machine hands a monitor's recorders runs of
    // silence itself, a graph cycle (256-1024 samples) at a time: there a run
    // of zeros is the server's, not the mixer's, whose holes PulseAudio shows.
    if (c.systemAudio && !c.microphone && !test::onPipeWire()) {
        // System audio over a silenced microphone: once it has begun, a run of
        // zeros in the raw file would be a hole in it (a click), also around
        // the pause.
        const auto longest = test::longestZeroRunAfterSound(recorded->samples);
        EXPECT_LE(longest, std::size_t(kRate / 1000)) << "a hole of " << longest << " samples";
    }

    const auto tones = tonesAtTheEnd(*audio);
    ASSERT_TRUE(tones.has_value());
    const double loudest = std::max(tones->microphone, tones->system);
    EXPECT_GT(loudest, 1e-3);
    if (c.microphone) {
        EXPECT_GT(tones->microphone, loudest / 10);
    } else {
        EXPECT_LT(tones->microphoneInMost, loudest / 1000);
    }
    if (c.systemAudio) {
        EXPECT_GT(tones->system, loudest / 10);
    } else {
        EXPECT_LT(tones->systemInMost, loudest / 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackSwitches,
                         ::testing::Values(SwitchCase{"Both", true, true}, SwitchCase{"MicrophoneOff", true, false},
                                           SwitchCase{"SystemAudioOff", false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// No sound server is not a refused permission: the user must not be sent to
// a privacy setting that does not exist.
TEST_F(CaptureEngineEndToEnd, UnreachableServerIsNoPermissionProblem)
{
    PulseCapture backend(test::unreachablePulseServer(), 2s);
    MacAudioCaptureEngine engine(backend, Clock::steady(), folders());

    const auto started = test::awaitTask(engine.startCapture(true, true, std::nullopt));

    ASSERT_FALSE(started.hasValue());
    const auto* own = std::get_if<MacAudioCaptureEngine::CaptureError>(&started.error());
    EXPECT_TRUE(!own || *own == MacAudioCaptureEngine::CaptureError::audioFormatUnavailable)
        << MacAudioCaptureEngine::errorDescription(started.error()).toStdString();
    EXPECT_FALSE(engine.isRecording());
}

// The sound server ends under a running recording (it crashed, or the
// desktop restarted it): the user is told, both streams read as ended, and
// the stop still hands on what was recorded, as long as it really is.
TEST_F(CaptureEngineEndToEnd, SoundServerThatEndsIsToldAndTheRecordingKeepsWhatItHas)
{
    auto daemon = std::make_unique<test::PrivatePulseDaemon>(QStringList{
        QStringLiteral("load-module module-null-sink sink_name=speakers rate=48000"),
        QStringLiteral("load-module module-null-sink sink_name=micfeed rate=48000 channels=1 format=float32le"),
        QStringLiteral("load-module module-remap-source master=micfeed.monitor source_name=mic"),
        QStringLiteral("tone micfeed 880"), QStringLiteral("set-default-sink speakers"),
        QStringLiteral("set-default-source mic")});
    ASSERT_TRUE(daemon->isRunning());
    PulseCapture backend(daemon->server(), 2s);
    MacAudioCaptureEngine engine(backend, Clock::steady(), folders());
    const auto started = test::awaitTask(engine.startCapture(true, true, std::nullopt));
    ASSERT_TRUE(started.hasValue()) << MacAudioCaptureEngine::errorDescription(started.error()).toStdString();
    const auto raw = rawFile();
    ASSERT_TRUE(raw.has_value());
    const fs::path rawKept = fs::path(m_dir.path().toStdString()) / "raw-kept.caf";
    fs::create_hard_link(*raw, rawKept);
    ASSERT_TRUE(test::waitUntil([&] { return rawFileSize() > 16384 + 48000 * sizeof(float); }, kDeadline));

    daemon.reset();

    ASSERT_TRUE(test::waitUntil([&] { return engine.lastWarning().has_value(); }, kDeadline));
    EXPECT_EQ(engine.lastWarningText(), MacAudioCaptureEngine::recordingProblemText(
                                            MacAudioCaptureEngine::RecordingProblem::microphoneStopped));
    EXPECT_TRUE(engine.isRecording());
    ASSERT_TRUE(test::waitUntil([&] {
        return engine.micLevel() == 0.0f && engine.systemAudioLevel() == 0.0f && !engine.systemAudioTapActive();
    }, kDeadline)) << "the meters and the tap still show a stream that has ended";
    // The user stops a while later.
    ASSERT_TRUE(recordFor(engine, 2.0));
    const double runningTime = engine.elapsedSeconds();

    const auto result = test::awaitTask(engine.stopCapture());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->capturedSystemAudio);
    const auto audio = test::decodeAudioFile(result->fileURL.toStdString());
    ASSERT_TRUE(audio.has_value());
    const auto recorded = test::readWithLibsndfile(rawKept);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_GT(recorded->samples.size(), 48000u);
    const double kept = double(recorded->samples.size()) / kRate;
    EXPECT_NEAR(audio->seconds(), kept, 0.05);
    EXPECT_NEAR(result->duration, std::max(kept, 1.0), 0.05) << "the audio kept, not the " << runningTime << " s run";
}

TEST_F(CaptureEngineEndToEnd, KilledRecorderIsRecoveredAtTheNextLaunch)
{
    const auto dirs = folders();
    QProcess child;
    child.start(QStringLiteral(CORVANDLE_CAPTURE_ENGINE_CHILD),
                {QString::fromStdString(dirs.capture.string()), QString::fromStdString(dirs.exports.string())});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray output;
    ASSERT_TRUE(test::waitUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains("recording") || child.state() == QProcess::NotRunning;
    }, kDeadline));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();

    // At least two seconds of audio in the raw file before the kill.
    auto rawFile = [&]() -> std::optional<fs::path> {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dirs.capture, ec))
            return entry.path();
        return std::nullopt;
    };
    constexpr std::uintmax_t kTwoSeconds = 2 * 48000 * sizeof(float);
    ASSERT_TRUE(test::waitUntil([&] {
        std::error_code ec;
        const auto raw = rawFile();
        return raw && fs::file_size(*raw, ec) > kTwoSeconds + 16384;
    }, kDeadline));
    child.kill(); // SIGKILL: no chance to close the file
    ASSERT_TRUE(child.waitForFinished(30000));
    const auto raw = rawFile();
    ASSERT_TRUE(raw.has_value());
    // Header bytes are a few milliseconds' worth at most.
    const double writtenSeconds = double(fs::file_size(*raw)) / (kRate * sizeof(float));

    const auto recovered = test::awaitTask(MacAudioCaptureEngine::recoverInterruptedCaptures(dirs));

    ASSERT_EQ(recovered.size(), 1);
    const MacCaptureResult& result = recovered[0];
    EXPECT_TRUE(result.capturedSystemAudio);
    EXPECT_TRUE(result.capturedMicrophone);
    EXPECT_NEAR(result.duration, writtenSeconds, 0.15);
    const fs::path file = result.fileURL.toStdString();
    EXPECT_EQ(file.extension(), ".m4a");
    EXPECT_EQ(file.parent_path(), dirs.capture);
    EXPECT_EQ(file.stem(), raw->stem()) << "the export is named by the recording's id";
    EXPECT_EQ(fs::path(result.rawCaptureFile.toStdString()), *raw)
        << "kept until the library has the recording";
    const auto audio = test::decodeAudioFile(file);
    ASSERT_TRUE(audio.has_value());
    EXPECT_NEAR(audio->seconds(), result.duration, 0.15);
    const auto tones = tonesAtTheEnd(*audio);
    ASSERT_TRUE(tones.has_value());
    EXPECT_GT(tones->microphone, 1e-3);
}

} // namespace
} // namespace corvandle::audio
