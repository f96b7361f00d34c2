#pragma once

// The disk side of a recording: a thread of its own that takes the mixed
// samples from a lock-free ring and writes them to the raw capture file, so
// no audio thread (and not the main thread, which shares the mixer's lock to
// pause and to close) ever waits on the disk. When asked, it also encodes them into
// the delivered M4A as they come, so that a stop has only the last frame and
// the index left to write.
//
// The raw file stays the crash-safe copy. The live M4A is a convenience: when
// it fails at any point it is removed and the stop exports the raw file instead.
//
// Threading: the input (the mixer's output, an AudioSink) is written by the
// mixer under its lock and never waits; a buffer that finds the ring full is
// lost whole and counted. The writer thread wakes every kWriteInterval and
// writes everything waiting, so a killed process loses at most that interval
// plus what the audio threads still held (the raw file's header follows each
// write). finish() runs on any one thread other than the writer's; the counters
// may be read from any thread at any time.

#include "audio/AudioSink.h"
#include "audio/SampleRing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace corvandle::audio {

class M4aStreamEncoder;

class RecordingWriter {
public:
    // How much audio the ring holds while the disk is slow: several seconds.
    static constexpr double kBufferedSeconds = 10.0;
    static constexpr std::chrono::milliseconds kWriteInterval{20};

    // Where the live M4A goes (a new file: see M4aStreamEncoder) and the
    // recording's sample rate.
    struct LiveM4a {
        std::filesystem::path target;
        double sampleRate = 0.0;
    };

    // Starts the writer thread. `raw` receives every sample of the input, in
    // order, until its first failed write; so does the live M4A when one is
    // asked for. The ring holds `ringSamples`. nullptr when the thread cannot
    // be started.
    static std::unique_ptr<RecordingWriter> start(std::unique_ptr<AudioSink> raw, std::size_t ringSamples,
                                                  std::optional<LiveM4a> live = std::nullopt);

    // Finishes first when finish() has not run.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // The mixer's output, once: puts each written buffer into the ring whole,
    // or loses it whole when the ring is full. Never waits. It may outlive
    // the writer; what it takes after finish() is never written.
    std::unique_ptr<AudioSink> takeInput();

    struct Outcome {
        // The live M4A holds every sample of the input and is complete at
        // its target. When false there is no file left at the target.
        bool liveM4aComplete = false;
        // How many samples the complete live M4A holds.
        std::uint64_t liveM4aSamples = 0;
    };

    // Writes what is still waiting, closes the raw file, finishes the live M4A
    // and ends the thread. Blocks on the disk: the engine calls it on a worker
    // thread, after the mixer has let go of the input. A second call only
    // returns the outcome again.
    Outcome finish();

    // Buffers the input lost because the ring was full (the disk fell behind).
    std::uint64_t lostBlocks() const { return m_ring->lostBlocks(); }
    // The raw file refused a write (a full disk, an I/O error). Nothing more is
    // written to it then, so it keeps what it had, in order and whole.
    bool rawWriteFailed() const { return m_rawWriteFailed.load(std::memory_order_relaxed); }
    // The live M4A was asked for and has failed (it could not be created or
    // refused a write): it is gone, and nothing more is encoded.
    bool liveM4aFailed() const { return m_liveM4aFailed.load(std::memory_order_relaxed); }

private:
    RecordingWriter(std::unique_ptr<AudioSink> raw, std::size_t ringSamples, std::optional<LiveM4a> live);
    void run();
    void writeWaiting();

    std::shared_ptr<SampleRing> m_ring;
    // Used by the writer thread only, until it ends.
    std::unique_ptr<AudioSink> m_raw;
    std::optional<LiveM4a> m_live;
    std::unique_ptr<M4aStreamEncoder> m_encoder; // none once it failed
    std::uint64_t m_encodedSamples = 0;
    bool m_liveM4aComplete = false;              // read by finish() after the thread ended
    std::atomic<bool> m_rawWriteFailed{false};
    std::atomic<bool> m_liveM4aFailed{false};

    std::mutex m_control;
    std::condition_variable m_wake;
    bool m_finishRequested = false; // guarded by m_control
    bool m_finished = false;        // guarded by m_control
    Outcome m_outcome;              // set by the first finish()
    std::thread m_thread;
};

} // namespace corvandle::audio
