#pragma once

// The input devices of a PulseAudio server (also PipeWire through
// pipewire-pulse). A device is a source that is not the monitor of a sink:
// id = source index, unique id = source name, name = its description.
//
// Main thread. Each call opens its own short connection, so a server that
// restarts between calls costs nothing, and gives up after the deadline when
// the server does not answer.

#include "audio/InputDeviceCatalog.h"

#include <QString>

#include <chrono>

namespace corvandle::audio {

class PulseInputDeviceCatalog : public InputDeviceCatalog {
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{2000};

    // `server` is a PulseAudio server address ("unix:/path", "tcp:host");
    // empty means the one the environment names (PULSE_SERVER, client.conf).
    explicit PulseInputDeviceCatalog(QString server = {}, std::chrono::milliseconds deadline = kDefaultDeadline);

    Expected<std::vector<InputDeviceListing>, PlatformError> listInputDevices() override;
    // The default source is "in use" when its state is RUNNING; a monitor as
    // default source is not a microphone and never counts, and a default
    // that names no source (no source at all) is not in use.
    Expected<bool, PlatformError> isDefaultInputRunningSomewhere() override;

private:
    QString m_server;
    std::chrono::milliseconds m_deadline;
};

// Whether any application records from the default microphone of the
// environment's PulseAudio server; false on any failure.
bool isDefaultInputDeviceRunningSomewhere();

} // namespace corvandle::audio
