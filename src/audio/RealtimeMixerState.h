#pragma once

// The state shared by the microphone path, the system-audio path and the main
// thread of one recording. Plain C++ (no Qt): it is touched on audio threads.
//
// Locking: one std::mutex, never nested, guards every field but the atomics.
// The main thread takes it only to pause, resume and close; the levels and
// the stream failures are atomics that no reader needs the lock for. The
// real-time entry points (processMicrophoneBuffer, processSystemAudioBuffer)
// do all their per-buffer signal work before taking it.
//
// The microphone is the clock: every microphone buffer of an unpaused
// recording reaches the output, one after the other. Each stream comes with
// the slot of each of its blocks (CaptureTimeEstimator: the sample position,
// at the recording's rate, at which the block's first sample was captured)
// and the count of its discontinuities so far (holes, losses). The system
// audio goes into a queue under the places of the recording where it
// belongs: sample after sample, so that it never gains a gap or an overlap
// from the small moves of two estimates. Its place against the microphone
// steps only at a discontinuity of either stream, when the two estimates
// have come more than kStepSeconds apart, or while they still settle (the
// first kSettleSeconds of system audio). A difference within
// kFollowBandSeconds is the estimates' scatter and left alone; one beyond is
// followed by stretching or squeezing the system audio a little
// (RateCompensator, steered by this mixer), which also follows two clocks
// that run at slightly different rates. Every step is cross-faded over
// kFadeSeconds: the audio before it fades out, the audio after it fades in.
// A step forward where nothing was lost (an estimate that came down) repeats
// the step's length of the audio after it instead of leaving silence, the
// repeat cross-faded into what it repeats; only audio the server lost leaves
// silence, which keeps the recording's time.
//
// When a microphone buffer's system audio has not all arrived (the system
// audio's thread was held back, as on a busy machine), the buffer is held,
// together with every buffer after it, until that audio has arrived or until
// the buffer is kMaxSystemDelaySeconds old; a buffer that times out is
// written with silence for what is still missing, and system audio that
// arrives after its place was written is dropped. So late system audio within
// the bound lands where it belongs, and later audio never pushes the rest of
// the system audio back.
//
// Where the microphone skipped ahead (the server lost its audio), the time
// it passed over is written as silence with the system audio of that time,
// up to kMaxFilledSkipSeconds, so that the recording keeps the time of the
// recording clock that notes are stamped with (the microphone's buffers fade
// out and in on either side of it: MicrophoneChunker).
//
// Until the system audio has begun, after its stream has ended, and while the
// tap is off, no buffer waits. A pause stops the writing only: both streams
// keep flowing, and a buffer of the pause takes its system audio out of the
// queue unwritten.

#include "audio/AudioSink.h"
#include "audio/RateCompensator.h"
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
    float microphone = 0.0f;  // 0...1
    float systemAudio = 0.0f; // 0...1
};

// What one system-audio stream carries through a recording: its format, fixed
// at the start, the resampler that keeps it in pace with the microphone, and
// the scratch blocks reused by every cycle. Owned by the one thread that
// delivers that stream; never shared.
struct SystemAudioContext {
    SystemAudioFormat format;
    std::unique_ptr<RateCompensator> compensator = nullptr; // none: blocks are queued as they come
    std::vector<float> mono = {};
    std::vector<float> resampled = {};
    std::vector<float> compensated = {};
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
    // A difference between where the system audio goes and where its
    // estimate puts it that is larger than this is a step; a discontinuity
    // steps by any difference of at least kMinStepSeconds. All else is
    // followed without a step.
    static constexpr double kStepSeconds = 0.02;
    static constexpr double kMinStepSeconds = 0.001;
    // Differences within this band are the estimates' scatter and left
    // alone; the first kSettleSeconds of system audio step beyond it, while
    // the estimates settle, instead of following.
    static constexpr double kFollowBandSeconds = 0.001;
    static constexpr double kSettleSeconds = 2.0;
    // The length of the fades on either side of a step.
    static constexpr double kFadeSeconds = 0.003;
    // How the system audio's pace follows the difference: a critically
    // damped loop that settles in about ten seconds, and the fastest it
    // stretches or squeezes (see RateCompensator).
    static constexpr double kFollowRadiansPerSecond = 0.2;
    static constexpr double kMaxRateCorrection = 0.002;
    // The longest stretch a skip of the microphone leaves silent; a longer
    // one moves the recording on without it.
    static constexpr double kMaxFilledSkipSeconds = 2.0;
    // Most microphone buffers held at once (far more than the bound needs at
    // 2048 frames a buffer).
    static constexpr std::size_t kMaxHeldBuffers = 64;
    // The longest cross-fade of a repeat (kFadeSeconds at up to 192 kHz).
    static constexpr std::size_t kMaxSpliceFade = 1024;

    // `sampleRate`: the recording's (the microphone's) rate, which the slots count.
    RealtimeMixerState(std::unique_ptr<AudioSink> outputFile, double sampleRate);
    ~RealtimeMixerState();
    RealtimeMixerState(const RealtimeMixerState&) = delete;
    RealtimeMixerState& operator=(const RealtimeMixerState&) = delete;

    // --- main thread ---------------------------------------------------------
    void setPaused(bool paused);
    // Lock-free.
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
    // What happened to each stream's place so far: how often it was stepped
    // (at a discontinuity, at a difference beyond kStepSeconds, while
    // settling), and how many of its discontinuities (audio the server lost)
    // the mixer saw. Lock-free.
    struct Placing {
        std::uint32_t microphoneSteps = 0;
        std::uint32_t systemAudioSteps = 0;
        std::uint32_t microphoneDiscontinuities = 0;
        std::uint32_t systemAudioDiscontinuities = 0;
    };
    Placing placing() const;

    // --- microphone thread ---------------------------------------------------
    // One microphone buffer (channel 0, at the recording's rate) captured from
    // `slot` on, after `discontinuities` holes and losses of its stream.
    // Mixed in place: on return `samples` holds what was written, unless the
    // buffer is held for its late system audio (a copy is written then). With the
    // microphone switch off the buffer is zeroed first, so the output carries
    // the system audio over silence at the microphone's pace. While paused
    // nothing is written, and the system audio of this buffer's time is
    // dropped.
    void processMicrophoneBuffer(std::span<float> samples, bool captureMicrophone, std::int64_t slot,
                                 std::uint32_t discontinuities = 0);

    // --- system-audio thread -------------------------------------------------
    // One cycle of the system-audio stream, captured from `slot` on after
    // `discontinuities` holes and losses: reduced to mono, resampled to the
    // microphone's rate and to its pace, metered, then queued.
    void processSystemAudioBuffer(std::span<const SystemAudioBuffer> buffers, SystemAudioContext& context,
                                  std::int64_t slot, std::uint32_t discontinuities = 0);
    // The locked step of the system path: stores the level (`rms` before the
    // gain) and queues `block`, whose first sample was captured in `slot`,
    // keeping the newest maxSystemBufferSamples samples; writes the held
    // microphone buffers whose system audio is now there. Takes the lock
    // itself. Returns the correction of pace (see RateCompensator) that brings
    // the following blocks to their place.
    double enqueueSystemSamples(std::span<const float> block, float rms, std::int64_t slot,
                                std::uint32_t discontinuities = 0);

private:
    struct HeldBuffer {
        std::int64_t slot;
        std::size_t length;
        bool write; // false for a buffer of a pause: it only takes its system audio away
    };
    // A fade of the system audio in [end - length, end) (out) or
    // [start, start + length) (in), on the microphone's timeline.
    struct Fade {
        std::int64_t at = 0;
        std::int64_t length = 0;
        bool active = false;
    };

    // All with the lock held.
    std::int64_t systemStart() const
    {
        return m_systemEnd - static_cast<std::int64_t>(m_systemBuffer.size());
    }
    void queueSystemAudio(std::span<const float> block, std::int64_t target, bool discontinuous);
    // `lost`: the stream lost audio there (the gap is silence); otherwise a
    // step forward repeats a little of the block rather than leave a hole.
    void stepSystemAudio(std::span<const float> block, std::int64_t difference, bool lost);
    // Queues `block` `gap` samples later than its place, nothing having been
    // lost before it: its first `gap` samples are heard twice, the repeat
    // cross-faded over `fade` samples into the block's start.
    void spliceSystemAudio(std::span<const float> block, std::size_t gap, std::size_t fade);
    double followSystemAudio(std::int64_t difference, std::size_t length);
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
    float fadeGain(std::int64_t slot) const;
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
        // The i-th oldest sample (i < size()).
        float at(std::size_t i) const { return m_samples[(m_head + i) % m_samples.size()]; }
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
    // After gain, capped at 1; stored by the audio threads, read by the tick.
    std::atomic<float> m_latestMicRMS{0.0f};
    std::atomic<float> m_latestSystemRMS{0.0f};
    std::atomic<std::uint32_t> m_microphoneSteps{0};
    std::atomic<std::uint32_t> m_systemSteps{0};
    std::atomic<std::uint32_t> m_microphoneDiscontinuitiesSeen{0};
    std::atomic<std::uint32_t> m_systemDiscontinuitiesSeen{0};

    // In samples at the recording's rate.
    const double m_sampleRate;
    const std::int64_t m_maxDelay;
    const std::int64_t m_step;
    const std::int64_t m_minStep;
    const std::int64_t m_band;
    const std::int64_t m_settle;
    const std::int64_t m_fade;
    const std::int64_t m_maxFilledSkip;

    mutable std::mutex m_lock;
    bool m_isPaused = false;                 // guarded by m_lock
    std::unique_ptr<AudioSink> m_outputFile; // guarded by m_lock; null once closed

    // Every field below is guarded by m_lock. Slots on the timeline are the
    // output's sample positions, from the microphone's first slot on.
    // The microphone: its samples follow each other on the timeline; its
    // place is how far its own slots lie from the timeline's (which the system
    // audio's slots are measured against).
    bool m_microphoneBegun = false;
    std::int64_t m_microphoneNext = 0;
    std::int64_t m_microphonePlace = 0;
    std::uint32_t m_microphoneDiscontinuities = 0;
    // The system audio of the timeline's [systemStart(), m_systemEnd), oldest first.
    SampleQueue m_systemBuffer;
    bool m_systemBegun = false;
    std::int64_t m_systemEnd = 0;
    std::int64_t m_systemBeganAt = 0;
    std::uint32_t m_systemDiscontinuities = 0;
    // How far the system audio lies from its estimate, smoothed, and the sum
    // over time the loop keeps (sample-seconds).
    double m_systemDifference = 0.0;
    double m_systemDifferenceSum = 0.0;
    double m_rateCorrection = 0.0;
    Fade m_fadeOut;
    Fade m_fadeIn;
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
