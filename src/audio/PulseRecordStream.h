#pragma once

// One record stream on a source of the PulseAudio server (also pipewire-pulse),
// with its own connection and loop thread.
//
// A stream records the source it asked for or does not start: some servers
// (PipeWire) connect a stream on a source they cannot find to the default
// source instead of failing, which would record the microphone in place of a
// monitor. `start` compares the device the server chose with the one asked for.
//
// Threading: start and the destructor block at most for the timeout.
// `consume` runs on the stream's loop thread for every fragment, in order,
// with `data` null for a hole (audio the server lost: `bytes` says how much);
// `failed` runs there once if the stream ends after it
// was ready (the device went away, the server ended or killed it), and must
// not wait. Destruction disconnects the stream and joins the thread: no
// callback runs afterwards.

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

    // Records `sourceName` (a source's own name, never "@DEFAULT_...@") in
    // `spec`/`map` with fragments of about `fragmentBytes`. Fails when the
    // server refuses the source or records another one.
    static Expected<std::unique_ptr<PulseRecordStream>, PulseError>
    start(const std::string& server, const char* clientName, const char* streamName, const std::string& sourceName,
          const pa_sample_spec& spec, const pa_channel_map& map, std::uint32_t fragmentBytes, Consumer consume,
          FailureHandler failed, std::chrono::milliseconds timeout);

    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

private:
    PulseRecordStream(std::unique_ptr<PulseConnection> connection, Consumer consume, FailureHandler failed);
    static void onState(pa_stream* stream, void* userdata);
    static void onRead(pa_stream* stream, std::size_t, void* userdata);

    std::unique_ptr<PulseConnection> m_connection;
    Consumer m_consume;
    FailureHandler m_failed;
    pa_stream* m_stream = nullptr;
    bool m_running = false; // ready and not yet failed; guarded by the loop lock
};

} // namespace corvandle::audio
