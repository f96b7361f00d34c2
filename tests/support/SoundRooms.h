#pragma once

// Rooms for hearing the system track against the microphone through the real
// engine, on a sound server of their own (PrivatePulseDaemon), and one
// recording through the engine with its raw file kept: what the system-audio
// tests and the benchmark bench/SystemAudioQualityBenchmark.cpp measure.
//
// Both rooms have a speaker sink "room" (the default sink, tapped as the
// system audio) and a microphone "roommic" (the default source):
// - the click room: stereo speakers whose right channel the microphone hears
//   (ClickPlayer plays the clicks, see there);
// - the tone room: a steady 440 Hz tone plays into the speakers, and the
//   microphone hears an 880 Hz tone of its own, quietly enough that the
//   two never reach the mixer's limit together.

#include "audio/PulseCapture.h"

#include <QProcess>
#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvandle::test {

inline constexpr double kRoomRate = 48000.0;
inline constexpr const char* kRoomMicrophone = "roommic";

// The click room's devices (PrivatePulseDaemon's lines).
QStringList clickRoomServer();
// The tone room's devices and tones; set the microphone's volume to
// kRoomMicrophoneVolumePercent once the server runs.
QStringList toneRoomServer();
inline constexpr double kRoomSpeakerToneHz = 440.0;
inline constexpr double kRoomMicrophoneToneHz = 880.0;
inline constexpr int kRoomMicrophoneVolumePercent = 50;

// Plays two trains of single-sample clicks into the click room's speakers,
// for `seconds`: every kClickEvery samples a click that only the tap hears
// (on the left channel, twice as loud: the tap takes the channels' mean),
// and kMicrophoneClickAfter samples later an inverted one that only the
// microphone hears (on the right channel, and upright on the left, so that
// the tap's mean leaves nothing of it). A
// click that both hear at once would be hard to tell apart from the other
// once the tap's pace is corrected (a resampler turns a single-sample click
// into a short pulse); these two are told apart by their sign and their time.
class ClickPlayer {
public:
    static constexpr std::size_t kClickEvery = 24000;
    static constexpr std::size_t kMicrophoneClickAfter = 480;
    static constexpr float kClickAmplitude = 0.3f;

    ClickPlayer(const std::string& server, double seconds);
    ~ClickPlayer();
    ClickPlayer(const ClickPlayer&) = delete;
    ClickPlayer& operator=(const ClickPlayer&) = delete;

    bool isPlaying() const { return m_player.state() == QProcess::Running; }

private:
    QProcess m_player;
};

// What one recording through the engine left.
struct RawRecording {
    std::vector<float> samples; // the raw file, as the recorder wrote it
    double clockSeconds = 0.0;  // the recording clock's time at the stop (the result's duration)
    std::size_t readyAt = 0;    // the raw file's length when `ready` first held
};

struct RecordingPlan {
    bool microphone = true;   // the microphone switch; the system audio is always on
    double seconds = 8.0;     // on the recording clock, once `ready` holds
    double pauseAfter = -1.0; // seconds after `ready` at which to pause; none when negative
    double pauseFor = 0.0;
};

// Records through the engine on `backend` into a temporary folder: starts,
// waits until `ready` holds for the raw file written so far (the tap's first
// audio has arrived, say), records plan.seconds more (with the plan's pause),
// stops and reads the raw file. None, with the reason in `error`, when a step
// failed. Spins the event loop meanwhile.
using RecordingReady = bool (*)(std::span<const float> written);
std::optional<RawRecording> recordThroughEngine(audio::PulseCapture& backend, const RecordingPlan& plan,
                                                RecordingReady ready, std::string& error);

} // namespace corvandle::test
