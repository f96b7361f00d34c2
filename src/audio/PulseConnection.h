#pragma once

// One connection to the PulseAudio server (also pipewire-pulse): a
// pa_threaded_mainloop with its own thread and one pa_context on it.
//
// Threading: every method is called from a thread other than the loop's (the
// main thread, normally), and blocks at most for its timeout: the server is
// another process and may hang, so no wait here is unbounded. Callbacks that
// libpulse runs for this connection run on its loop thread with the loop
// locked. Code that touches the context or its streams directly takes a Lock.
//
// Each capture stream gets a connection of its own, so the streams call into
// the mixer from separate threads and a stalled stream cannot hold up another.

#include "audio/PlatformError.h"
#include "common/Expected.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvandle::audio {

struct PulseError {
    std::string message; // the server's or libpulse's own text
};

// The one conversion of the sound server's errors into the errors the engine
// and the device list pass on.
inline PlatformError platformError(const PulseError& error)
{
    return {QString::fromStdString(error.message)};
}

struct PulseServerInfo {
    std::string defaultSinkName;
    std::string defaultSourceName;
};

struct PulseSinkInfo {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    std::string monitorSourceName;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
};

struct PulseSourceInfo {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
    std::uint32_t monitorOfSink = PA_INVALID_INDEX;
    pa_source_state_t state = PA_SOURCE_INVALID_STATE;

    // The monitor of a sink plays back what the machine outputs: never a microphone.
    bool isMonitor() const { return monitorOfSink != PA_INVALID_INDEX; }
};

class PulseConnection {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    // Connects to `server` (empty: the default server, e.g. from PULSE_SERVER)
    // and waits until the context is ready or `timeout` has passed.
    static Expected<std::unique_ptr<PulseConnection>, PulseError>
    connect(const std::string& clientName, const std::string& server = {},
            std::chrono::milliseconds timeout = kDefaultTimeout);

    // Disconnects and stops the loop thread: no callback of this connection
    // runs after it returns. Streams must have been released before.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }

    // Holds the loop lock for its scope.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    // With a Lock held: waits until `done()` is true, the context has failed
    // or `timeout` has passed; returns done(). Callbacks that change what
    // `done` looks at must call signal() (stream and operation state callbacks
    // may simply pass signalCallback / this).
    bool waitLocked(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Wakes waitLocked; for use in callbacks on the loop thread.
    void signal() const;
    static void signalCallback(void* connection);

    // Starts one server request with `start` (called with the loop locked;
    // it returns the operation, or null on failure) and waits for it to
    // finish. Whatever the request's callbacks collect is complete when this
    // returns success. On timeout the request is cancelled, so its callbacks
    // never run after this returns.
    Expected<void, PulseError> run(const std::function<pa_operation*(pa_context*)>& start,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);

    Expected<PulseServerInfo, PulseError> serverInfo(std::chrono::milliseconds timeout = kDefaultTimeout);
    Expected<PulseSinkInfo, PulseError> sinkByName(const std::string& name,
                                                   std::chrono::milliseconds timeout = kDefaultTimeout);
    Expected<PulseSourceInfo, PulseError> sourceByName(const std::string& name,
                                                       std::chrono::milliseconds timeout = kDefaultTimeout);
    Expected<PulseSourceInfo, PulseError> sourceByIndex(std::uint32_t index,
                                                        std::chrono::milliseconds timeout = kDefaultTimeout);
    Expected<std::vector<PulseSourceInfo>, PulseError> sources(std::chrono::milliseconds timeout = kDefaultTimeout);
    // The default sink, resolved by name from the server info (never through
    // "@DEFAULT_SINK@", which some servers mishandle).
    Expected<PulseSinkInfo, PulseError> defaultSink(std::chrono::milliseconds timeout = kDefaultTimeout);

    // The context's last error as text. Call with a Lock held or after a failed call.
    PulseError lastError() const;

private:
    PulseConnection() = default;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace corvandle::audio
