#pragma once

// One record stream on a source of the PulseAudio server (also pipewire-pulse),
// with its own connection and loop thread.
//
// A stream records the source it asked for or does not start: some servers
// (PipeWire) connect a stream on a source they cannot find to the default
// source instead of failing, which would record the microphone in place of a
// monitor. `start` compares the device the server chose with the one asked for.
//
// The stream asks the server for its timing every kTimingInterval (its first
// answers sooner) and
// passes each answer on as when one of its frames was captured, by the
// server's own clock and counters: unlike the fragments' arrival times, that
// does not change when delivery gets later, and it moves on where the server
// lost frames without a hole (see CaptureTimeEstimator).
//
// Threading: start and the destructor block at most for the timeout.
// `consume` runs on the stream's loop thread for every fragment, in order,
// with `data` null for a hole (audio the server lost: `bytes` says how much);
// `timing` runs there for every answer of the server's timing; `failed` runs
// there once if the stream ends after it was ready (the device went away,
// the server ended or killed it). None of them may wait. Destruction
// disconnects the stream and joins the thread: no callback runs afterwards.

#include "audio/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvandle::audio {

class PulseRecordStream {
public:
    // `data` is null for a hole.
    using Consumer = std::function<void(const void* data, std::size_t bytes)>;
    using FailureHandler = std::function<void()>;
    // The stream's frame `position` (counted from its first frame, holes
    // included; fractional) was or will be captured at `captured`, on the
    // steady clock. A monitor's frames are placed when they are played, which
    // can be after they arrive.
    using TimingConsumer =
        std::function<void(double position, std::chrono::steady_clock::time_point captured)>;

    static constexpr std::chrono::milliseconds kTimingInterval{100};
    // The first answers come quicker: a few of them place the stream.
    static constexpr std::chrono::milliseconds kFirstTimingInterval{10};
    static constexpr int kFirstTimingRequests = 5;

    // Records `sourceName` (a source's own name, never "@DEFAULT_...@") in
    // `spec`/`map` with fragments of about `fragmentBytes`. Fails when the
    // server refuses the source or records another one.
    static Expected<std::unique_ptr<PulseRecordStream>, PulseError>
    start(const std::string& server, const char* clientName, const char* streamName,
          const std::string& sourceName, const pa_sample_spec& spec, const pa_channel_map& map,
          std::uint32_t fragmentBytes, Consumer consume, TimingConsumer timing, FailureHandler failed,
          std::chrono::milliseconds timeout);

    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

private:
    PulseRecordStream(std::unique_ptr<PulseConnection> connection, Consumer consume, TimingConsumer timing,
                      FailureHandler failed);
    static void onState(pa_stream* stream, void* userdata);
    static void onRead(pa_stream* stream, std::size_t, void* userdata);
    static void onTiming(pa_stream* stream, void* userdata);
    // With the loop locked: asks for the server's timing unless a request is
    // still out or the last one is younger than kTimingInterval.
    void requestTiming(std::chrono::steady_clock::time_point now);

    std::unique_ptr<PulseConnection> m_connection;
    Consumer m_consume;
    TimingConsumer m_timing;
    FailureHandler m_failed;
    pa_stream* m_stream = nullptr;
    // Guarded by the loop lock.
    bool m_running = false; // ready and not yet failed
    std::size_t m_frameBytes = 1;
    double m_rate = 1.0;
    std::uint64_t m_consumedFrames = 0; // handed to `consume`, holes included
    pa_operation* m_timingRequest = nullptr;
    int m_timingRequests = 0;
    std::chrono::steady_clock::time_point m_lastTimingRequest{};
};

} // namespace corvandle::audio
