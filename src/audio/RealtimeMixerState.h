#pragma once

// The state shared by the microphone path, the system-audio path and the main
// thread of one recording. Plain C++ (no Qt): it is touched on audio threads.
//
// Locking: one std::mutex, never nested, guards every field. The main-thread
// API below takes it briefly; the real-time entry points (processMicrophoneBuffer,
// processSystemAudioBuffer) do all their per-buffer work before taking it.
//
// The microphone is the clock: every microphone buffer of an unpaused
// recording reaches the output, and queued system-audio samples are added into
// it as they are consumed. The two streams are aligned by arrival order only.
//
// The system audio arrives in small pieces (about 10 ms) and the microphone in
// larger buffers, so the queue level just before a microphone buffer jitters by
// a piece or more. Mixing therefore keeps a cushion: it starts only once the
// queue holds the buffer to mix plus one more buffer, and from then on that
// much stays queued, so a buffer does not find the queue short (which would
// leave a run of silence in the system audio: an audible click). When the
// system-audio thread falls further behind (a busy machine), the buffer that
// finds the queue short is held until its system audio has arrived; only when
// the next microphone buffer comes first is it written with silence for what
// is missing, and mixing waits for the cushion again. A pause stops the
// writing only: both streams keep flowing through the queue, so the cushion is
// still there when the recording resumes.

#include "audio/AudioSink.h"
#include "audio/SystemAudioBlock.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace corvandle::audio {

enum class CaptureStream { microphone, systemAudio };

// Streams that stopped delivering for good during the recording.
struct StreamFailures {
    bool microphone = false;
    bool systemAudio = false;
};

struct MixerLevels {
    float microphone = 0.0f; // 0...1
    float systemAudio = 0.0f; // 0...1
};

// What one system-audio stream carries through a recording: its format, fixed
// at the start, and the scratch blocks reused by every cycle. Owned by the one
// thread that delivers that stream; never shared.
struct SystemAudioContext {
    SystemAudioFormat format;
    std::vector<float> mono;
    std::vector<float> resampled;
};

class RealtimeMixerState {
public:
    static constexpr std::size_t maxSystemBufferSamples = 96000;
    // Levels are shown on meters that would barely move at speech RMS.
    static constexpr float kLevelGain = 5.0f;
    // Only mixed samples are limited: headroom against the sum of two full-scale sources.
    static constexpr float kMixLimit = 0.98f;
    // Room for a held microphone buffer, reserved once (the microphone's
    // buffers are 2048 frames; a larger one allocates when it is first held).
    static constexpr std::size_t kHeldBufferCapacity = 4096;

    explicit RealtimeMixerState(std::unique_ptr<AudioSink> outputFile);
    ~RealtimeMixerState();
    RealtimeMixerState(const RealtimeMixerState&) = delete;
    RealtimeMixerState& operator=(const RealtimeMixerState&) = delete;

    // --- main thread ---------------------------------------------------------
    void setPaused(bool paused);
    MixerLevels latestLevels() const;
    // Writes a held buffer with what is queued, drops the output (closing the
    // file) and empties the system-audio queue. Buffers still in flight
    // afterwards store a level and write nothing. The sink is destroyed after
    // the lock is released, so a slow close never stalls an audio thread.
    void closeOutput();
    // Number of system-audio samples waiting to be mixed.
    std::size_t queuedSystemSamples() const;

    // --- any thread, never waits ----------------------------------------------
    // A stream's platform side reports that it stopped delivering for good (a
    // device that went away, a sound server that ended), from the stream's own
    // thread; the engine's tick reads it. Lock-free.
    void reportStreamFailure(CaptureStream stream);
    StreamFailures streamFailures() const;

    // --- microphone thread ---------------------------------------------------
    // One microphone buffer (channel 0, at the recording's rate). Mixed in
    // place: on return `samples` holds what was written, unless the buffer is
    // held for its late system audio (a copy is written then). With the
    // microphone switch off the buffer is zeroed first, so the output carries
    // the system audio over silence at the microphone's pace. While paused
    // nothing is written, and the system audio this buffer would have taken is
    // dropped.
    void processMicrophoneBuffer(std::span<float> samples, bool captureMicrophone);

    // --- system-audio thread -------------------------------------------------
    // One cycle of the system-audio stream: reduced to mono, resampled to the
    // microphone's rate, metered, then queued.
    void processSystemAudioBuffer(std::span<const SystemAudioBuffer> buffers, SystemAudioContext& context);
    // The locked step of the system path: stores the level (`rms` before the
    // gain) and queues `block`, keeping the newest maxSystemBufferSamples
    // samples; writes a held microphone buffer once its system audio is there.
    // Takes the lock itself.
    void enqueueSystemSamples(std::span<const float> block, float rms);

private:
    // Both with the lock held.
    void releaseHeldBuffer();
    void writeOutput(std::span<const float> samples);

    // Fixed-capacity queue of mono samples, oldest first; allocated once so
    // the audio threads never allocate or shift memory.
    class SampleQueue {
    public:
        explicit SampleQueue(std::size_t capacity);
        std::size_t size() const { return m_size; }
        void append(std::span<const float> block);
        // Adds the oldest min(size, out.size()) samples into `out`, limiting
        // each sum, and removes them. Returns how many it mixed.
        std::size_t mixInto(std::span<float> out, float limit);
        // Removes the oldest min(size, count) samples; returns how many.
        std::size_t discard(std::size_t count);
        void clear();

    private:
        std::vector<float> m_samples;
        std::size_t m_head = 0;
        std::size_t m_size = 0;
    };

    std::atomic<bool> m_microphoneFailed{false};
    std::atomic<bool> m_systemAudioFailed{false};

    mutable std::mutex m_lock;
    bool m_isPaused = false;                 // guarded by m_lock
    std::unique_ptr<AudioSink> m_outputFile; // guarded by m_lock; null once closed
    SampleQueue m_systemBuffer;              // guarded by m_lock
    bool m_mixing = false;                   // guarded by m_lock; the queue held a buffer plus the cushion
    std::vector<float> m_held;               // guarded by m_lock; a buffer waiting for its system audio
    bool m_holding = false;                  // guarded by m_lock
    float m_latestMicRMS = 0.0f;             // guarded by m_lock; after gain, capped at 1
    float m_latestSystemRMS = 0.0f;          // guarded by m_lock; after gain, capped at 1
};

} // namespace corvandle::audio
