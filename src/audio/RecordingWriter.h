#pragma once

// The disk side of a recording: a thread of its own that takes the mixed
// samples from a lock-free ring and writes them to the raw capture file, so
// no audio thread (and not the main thread reading levels, which shares the
// mixer's lock) ever waits on the disk.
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
#include <memory>
#include <mutex>
#include <thread>

namespace corvandle::audio {

class RecordingWriter {
public:
    // How much audio the ring holds while the disk is slow: several seconds.
    static constexpr double kBufferedSeconds = 10.0;
    static constexpr std::chrono::milliseconds kWriteInterval{20};

    // Starts the writer thread. `raw` receives every sample of the input, in
    // order, until its first failed write; the ring holds `ringSamples`.
    // nullptr when the thread cannot be started.
    static std::unique_ptr<RecordingWriter> start(std::unique_ptr<AudioSink> raw, std::size_t ringSamples);

    // Finishes first when finish() has not run.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // The mixer's output, once: puts each written buffer into the ring whole,
    // or loses it whole when the ring is full. Never waits. It may outlive
    // the writer; what it takes after finish() is never written.
    std::unique_ptr<AudioSink> takeInput();

    // Writes what is still waiting, closes the raw file and ends the thread.
    // Blocks on the disk: the engine calls it on a worker thread, after the
    // mixer has let go of the input. A second call does nothing.
    void finish();

    // Buffers the input lost because the ring was full (the disk fell behind).
    std::uint64_t lostBlocks() const { return m_ring->lostBlocks(); }
    // The raw file refused a write (a full disk, an I/O error). Nothing more is
    // written to it then, so it keeps what it had, in order and whole.
    bool rawWriteFailed() const { return m_rawWriteFailed.load(std::memory_order_relaxed); }

private:
    RecordingWriter(std::unique_ptr<AudioSink> raw, std::size_t ringSamples);
    void run();
    void writeWaiting();

    std::shared_ptr<SampleRing> m_ring;
    std::unique_ptr<AudioSink> m_raw; // used by the writer thread only, until it ends
    std::atomic<bool> m_rawWriteFailed{false};

    std::mutex m_control;
    std::condition_variable m_wake;
    bool m_finishRequested = false; // guarded by m_control
    bool m_finished = false;        // guarded by m_control
    std::thread m_thread;
};

} // namespace corvandle::audio
