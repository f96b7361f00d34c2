/*
 * Sets up PulseAudio test rooms and records through the real capture engine. The room functions
 * return server commands for a stereo sink standing for system audio and a mono microphone source.
 * ClickPlayer feeds click trains into that sink through pacat. recordThroughEngine() runs one
 * capture in a temporary directory, waits for the caller's readiness test and then the plan's
 * pause and length, and returns the raw samples.
 */
#include "SoundRooms.h"

#include "AudioFiles.h"
#include "AwaitTask.h"
#include "WaitUntil.h"

#include "audio/MacAudioCaptureEngine.h"

#include <QTemporaryDir>

#include <chrono>

namespace corvandle::test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: a fresh sink's monitor may deliver its first audio seconds late
// on a loaded machine.
constexpr auto kDeadline = 60s;

} // namespace

QStringList clickRoomServer()
{
    // The microphone source remaps only the right channel of the sink's monitor to mono, with no
    // remixing, so the microphone hears just what is played on the right.
    return {
        QStringLiteral(
            "load-module module-null-sink sink_name=room rate=48000 channels=2 channel_map=front-left,"
            "front-right format=float32le"),
        QStringLiteral("load-module module-remap-source master=room.monitor source_name=roommic channels=1 "
                       "master_channel_map=front-right channel_map=mono remix=no"),
        QStringLiteral("set-default-sink room"), QStringLiteral("set-default-source roommic")};
}

QStringList toneRoomServer()
{
    // Two sinks keep the sides apart: room is the default sink, while the microphone source hears
    // only the monitor of roomfeed. The tone lines pair room with 440 and roomfeed with 880.
    return {QStringLiteral("load-module module-null-sink sink_name=room rate=48000 channels=2"),
            QStringLiteral(
                "load-module module-null-sink sink_name=roomfeed rate=48000 channels=1 format=float32le"),
            QStringLiteral(
                "load-module module-remap-source master=roomfeed.monitor source_name=roommic channels=1"),
            QStringLiteral("tone room 440"),
            QStringLiteral("tone roomfeed 880"),
            QStringLiteral("set-default-sink room"),
            QStringLiteral("set-default-source roommic")};
}

ClickPlayer::ClickPlayer(const std::string& server, double seconds)
{
    m_player.start(QStringLiteral("pacat"),
                   {QStringLiteral("-s"), QString::fromStdString(server), QStringLiteral("--playback"),
                    QStringLiteral("-d"), QStringLiteral("room"), QStringLiteral("--raw"),
                    QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=2"), QStringLiteral("--channel-map=front-left,front-right")});
    // Interleaved left, right.
    std::vector<float> train(2 * static_cast<std::size_t>(seconds * kRoomRate), 0.0f);
    // The bound keeps the microphone click's right-channel index, 2 * (at + kMicrophoneClickAfter)
    // + 1, inside the buffer; a period that does not fit is left silent.
    for (std::size_t at = 0; 2 * (at + kMicrophoneClickAfter) + 1 < train.size(); at += kClickEvery) {
        // Each period opens with a left-only click of twice the amplitude. kMicrophoneClickAfter
        // frames later, left gets +kClickAmplitude and right gets -kClickAmplitude: the two cancel
        // in a sum of the channels, while the right channel alone gives the microphone its
        // negative click.
        train[2 * at] = 2 * kClickAmplitude;
        train[2 * (at + kMicrophoneClickAfter)] = kClickAmplitude;
        train[2 * (at + kMicrophoneClickAfter) + 1] = -kClickAmplitude;
    }
    // The whole train is written at once, and only if pacat started within 30 seconds; otherwise
    // nothing plays.
    if (m_player.waitForStarted(30000))
        m_player.write(reinterpret_cast<const char*>(train.data()),
                       static_cast<qint64>(train.size() * sizeof(float)));
}

ClickPlayer::~ClickPlayer()
{
    m_player.kill();
    m_player.waitForFinished(10000);
}

std::optional<RawRecording> recordThroughEngine(audio::PulseCapture& backend, const RecordingPlan& plan,
                                                RecordingReady ready, std::string& error)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    audio::MacAudioCaptureEngine engine(backend, audio::Clock::steady(),
                                        {root / "ActiveCapture", root / "Exports"});
    const auto started = awaitTask(engine.startCapture(true, plan.microphone, std::nullopt));
    if (!started) {
        error = "the recording did not start: " +
                audio::MacAudioCaptureEngine::errorDescription(started.error()).toStdString();
        return std::nullopt;
    }
    std::error_code ec;
    // The capture's raw file is taken to be the first entry of ActiveCapture.
    const fs::path raw = fs::directory_iterator(root / "ActiveCapture", ec)->path();
    // A second name for the raw file, which the stop removes.
    const fs::path kept = root / "raw-kept.caf";
    fs::create_hard_link(raw, kept, ec);
    if (ec) {
        error = "cannot keep the raw file: " + ec.message();
        return std::nullopt;
    }

    RawRecording recording;
    // readyAt is the sample count at the first poll that the caller's test accepts.
    const bool isReady = waitUntil(
        [&] {
            const auto sofar = readWithLibsndfile(kept);
            if (!sofar || !ready(sofar->samples))
                return false;
            recording.readyAt = sofar->samples.size();
            return true;
        },
        kDeadline);
    if (!isReady) {
        error = "the recording never became ready (no system audio?)";
        return std::nullopt;
    }
    // Engine time at readiness is the origin for both pauseAfter and seconds.
    const double from = engine.elapsedSeconds();
    const auto recordUntil = [&](double seconds) {
        return waitUntil([&] { return engine.elapsedSeconds() >= from + seconds; }, kDeadline);
    };
    bool recorded = true;
    // A negative pauseAfter means no pause; the result of the wait for the resume time is not
    // checked.
    if (plan.pauseAfter >= 0.0) {
        recorded = recordUntil(plan.pauseAfter);
        engine.togglePause();
        const auto resumeAt = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(plan.pauseFor));
        waitUntil([&] { return std::chrono::steady_clock::now() >= resumeAt; }, kDeadline);
        engine.togglePause();
    }
    recorded = recorded && recordUntil(plan.seconds);
    const auto result = awaitTask(engine.stopCapture());
    // Reports the step that failed; a clock that never reached its target is named before a
    // missing stop result.
    if (!recorded || !result) {
        error = recorded ? "the stop gave no result" : "the recording clock did not run";
        return std::nullopt;
    }
    auto contents = readWithLibsndfile(kept);
    if (!contents) {
        error = "cannot read the raw file";
        return std::nullopt;
    }
    recording.samples = std::move(contents->samples);
    // The duration comes from the stop's report, not from the sample count.
    recording.clockSeconds = result->duration;
    return recording;
}

} // namespace corvandle::test
