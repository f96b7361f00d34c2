#pragma once

// The state shared by the microphone path, the system-audio path and the main
// thread of one recording. Plain C++ (no Qt): it is touched on audio threads.
//
// Locking: one std::mutex, never nested, guards every field. The main-thread
// API below takes it briefly; the real-time entry points (processMicrophoneBuffer,
// processSystemAudioBuffer) do all their per-buffer work before taking it.

#include "audio/AudioSink.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace corvandle::audio {

struct MixerLevels {
    float microphone = 0.0f; // 0...1
    float systemAudio = 0.0f; // 0...1
};

class RealtimeMixerState {
public:
    static constexpr std::size_t maxSystemBufferSamples = 96000;

    explicit RealtimeMixerState(std::unique_ptr<AudioSink> outputFile);
    ~RealtimeMixerState();
    RealtimeMixerState(const RealtimeMixerState&) = delete;
    RealtimeMixerState& operator=(const RealtimeMixerState&) = delete;

    // --- main thread ---------------------------------------------------------
    void setPaused(bool paused);
    MixerLevels latestLevels() const;
    // Drops the output (closing the file) and empties the system-audio queue.
    // Buffers still in flight afterwards store a level and write nothing.
    void closeOutput();

    // The remaining members (the real-time entry points, enqueueSystemSamples,
    // the queue) are declared by the mixer's implementation.
};

} // namespace corvandle::audio
