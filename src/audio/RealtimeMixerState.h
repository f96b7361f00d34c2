#pragma once

// The state shared by the microphone path, the system-audio path and the main
// thread of one recording. Plain C++ (no Qt): it is touched on audio threads.
//
// Locking: one std::mutex, never nested, guards every field. The main-thread
// API below takes it briefly; the real-time entry points (processMicrophoneBuffer,
// processSystemAudioBuffer) do all their per-buffer work before taking it.
//
// The microphone is the clock: every microphone buffer of an unpaused
// recording reaches the output, and the system audio is added into it by the
// time it was captured, not by when it arrived. Each stream's blocks come with
// their slot (CaptureTimeEstimator): the sample position at the recording's
// rate at which their first sample was captured. The system audio waits in a
// queue under the slots it covers; a microphone buffer takes from it the
// samples of its own slots.
//
// When a microphone buffer's system audio has not all arrived (the system
// audio's thread was held back, as on a busy machine), the buffer is held,
// together with every buffer after it, until that audio has arrived or until
// the buffer is kMaxSystemDelaySeconds old; a buffer that times out is
// written with silence for what is still missing, and system audio that
// arrives after its slot was written is dropped. So late system audio within
// the bound lands where it belongs, and later audio never pushes the rest of
// the system audio back: the system track does not drift behind the microphone.
//
// The two estimates of capture time settle and drift a little as a recording
// runs. Differences up to kJumpSeconds are followed gradually, one sample
// dropped or repeated in kSlewInterval, inaudibly; larger ones (a stream that
// skipped ahead) at once. Where the microphone skipped ahead (the server lost
// its audio: PipeWire drops graph cycles when it falls behind), the time it
// passed over is written as silence with the system audio of that time, up
// to kMaxFilledSkipSeconds, so that the recording keeps the time of the
// recording clock that notes are stamped with. Until the system audio has
// begun, after its stream has ended, and while the tap is off, no buffer
// waits.
//
// A pause stops the writing only: both streams keep flowing, and a buffer of
// the pause takes its system audio out of the queue unwritten.

#include "audio/AudioSink.h"
#include "audio/SystemAudioBlock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    // Room for one microphone buffer while it is mixed from the held ones,
    // reserved once (the microphone's buffers are 2048 frames; a larger one
    // allocates when it is first held).
    static constexpr std::size_t kHeldBufferCapacity = 4096;
    // How long a microphone buffer waits for late system audio of its time.
    static constexpr double kMaxSystemDelaySeconds = 0.25;
    // Larger differences between where the system audio goes and where it
    // was going are applied at once; smaller ones gradually.
    static constexpr double kJumpSeconds = 0.02;
    static constexpr std::size_t kSlewInterval = 100;
    // The longest stretch a skip of the microphone leaves silent; a longer
    // one moves the recording on without it.
    static constexpr double kMaxFilledSkipSeconds = 2.0;
    // Most microphone buffers held at once (far more than the bound needs at
    // 2048 frames a buffer).
    static constexpr std::size_t kMaxHeldBuffers = 64;

    // `sampleRate`: the recording's (the microphone's) rate, which the slots count.
    RealtimeMixerState(std::unique_ptr<AudioSink> outputFile, double sampleRate);
    ~RealtimeMixerState();
    RealtimeMixerState(const RealtimeMixerState&) = delete;
    RealtimeMixerState& operator=(const RealtimeMixerState&) = delete;

    // --- main thread ---------------------------------------------------------
    void setPaused(bool paused);
    MixerLevels latestLevels() const;
    // Writes the held buffers with what is queued, drops the output (closing
    // the file) and empties the system-audio queue. Buffers still in flight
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
    // One microphone buffer (channel 0, at the recording's rate) captured from
    // `slot` on. Mixed in place: on return `samples` holds what was written,
    // unless the buffer is held for its late system audio (a copy is written
    // then). With the microphone switch off the buffer is zeroed first, so the
    // output carries the system audio over silence at the microphone's pace.
    // While paused nothing is written, and the system audio of this buffer's
    // time is dropped.
    void processMicrophoneBuffer(std::span<float> samples, bool captureMicrophone, std::int64_t slot);

    // --- system-audio thread -------------------------------------------------
    // One cycle of the system-audio stream, captured from `slot` on: reduced
    // to mono, resampled to the microphone's rate, metered, then queued.
    void processSystemAudioBuffer(std::span<const SystemAudioBuffer> buffers, SystemAudioContext& context,
                                  std::int64_t slot);
    // The locked step of the system path: stores the level (`rms` before the
    // gain) and queues `block` under its slots, keeping the newest
    // maxSystemBufferSamples samples; writes the held microphone buffers whose
    // system audio is now there. Takes the lock itself.
    void enqueueSystemSamples(std::span<const float> block, float rms, std::int64_t slot);

private:
    struct HeldBuffer {
        std::int64_t slot;
        std::size_t length;
        bool write; // false for a buffer of a pause: it only takes its system audio away
    };

    // All with the lock held.
    std::int64_t systemStart() const { return m_systemEnd - static_cast<std::int64_t>(m_systemBuffer.size()); }
    void queueSystemAudio(std::span<const float> block, std::int64_t target);
    void dropSystemAudioBefore(std::int64_t slot);
    bool isReady(const HeldBuffer& buffer) const;
    // Writes (or holds, until its system audio is there) one microphone
    // buffer placed at buffer.slot.
    void take(std::span<float> samples, const HeldBuffer& buffer);
    // Takes silent buffers for the slots [from, until) that the microphone skipped.
    void writeSilence(std::int64_t from, std::int64_t until);
    void hold(std::span<float> samples, const HeldBuffer& buffer);
    // Writes the held buffers that are ready, oldest first, up to the first
    // that is not; `all`: every held buffer, ready or not.
    void releaseHeld(bool all);
    // Writes the oldest held buffer (or, for a buffer of a pause, passes over
    // its time) with the system audio that is there.
    void releaseOldest();
    // Mixes the system audio of [slot, slot + samples.size()) into `samples`
    // and writes them (unless `write` is false); takes that audio out of the
    // queue either way.
    void finishBuffer(std::span<float> samples, std::int64_t slot, bool write);
    // Every slot before `end` is done with.
    void passOver(std::int64_t end);
    void writeOutput(std::span<const float> samples);

    // Fixed-capacity queue of mono samples, oldest first; allocated once so
    // the audio threads never allocate or shift memory.
    class SampleQueue {
    public:
        explicit SampleQueue(std::size_t capacity);
        std::size_t size() const { return m_size; }
        std::size_t capacity() const { return m_samples.size(); }
        void append(std::span<const float> block);
        // Adds the oldest min(size, out.size()) samples into `out`, limiting
        // each sum, and removes them. Returns how many it mixed.
        std::size_t mixInto(std::span<float> out, float limit);
        // Removes the oldest min(size, count) samples; returns how many.
        std::size_t discard(std::size_t count);
        // Copies the oldest out.size() samples (at most size()) into `out` and removes them.
        void takeInto(std::span<float> out);
        void appendSilence(std::size_t count);
        void clear();

    private:
        std::vector<float> m_samples;
        std::size_t m_head = 0;
        std::size_t m_size = 0;
    };

    std::atomic<bool> m_microphoneFailed{false};
    std::atomic<bool> m_systemAudioFailed{false};

    // In samples at the recording's rate.
    const std::int64_t m_maxDelay;
    const std::int64_t m_jump;
    const std::int64_t m_maxFilledSkip;

    mutable std::mutex m_lock;
    bool m_isPaused = false;                 // guarded by m_lock
    std::unique_ptr<AudioSink> m_outputFile; // guarded by m_lock; null once closed
    float m_latestMicRMS = 0.0f;             // guarded by m_lock; after gain, capped at 1
    float m_latestSystemRMS = 0.0f;          // guarded by m_lock; after gain, capped at 1

    // Every slot below is on the microphone's timeline, guarded by m_lock.
    // The system audio of the slots [systemStart(), m_systemEnd), oldest first.
    SampleQueue m_systemBuffer;
    bool m_systemBegun = false;
    std::int64_t m_systemEnd = 0;
    // The microphone's timeline: its samples follow each other slot by slot;
    // m_microphoneShift is how far the microphone's own slots have moved
    // from it since (small moves), which the system audio follows.
    bool m_microphoneBegun = false;
    std::int64_t m_microphoneNext = 0;
    std::int64_t m_microphoneShift = 0;
    // Every slot before this has been written or passed over.
    std::int64_t m_readSlot = 0;
    // Microphone buffers waiting for their system audio, oldest first: their
    // slots and lengths in a ring of kMaxHeldBuffers, their samples one after
    // the other in m_heldSamples.
    std::vector<HeldBuffer> m_held;
    std::size_t m_heldFirst = 0;
    std::size_t m_heldCount = 0;
    SampleQueue m_heldSamples;
    std::vector<float> m_scratch; // one held buffer while it is mixed
    std::vector<float> m_silence; // one piece of a skipped stretch while it is mixed
};

} // namespace corvandle::audio
