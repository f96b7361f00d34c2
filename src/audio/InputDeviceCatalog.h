#pragma once

// What the platform can tell about its audio inputs: the device manager's and
// the call detector's one door to it. PulseInputDeviceCatalog is the Linux
// implementation; tests use FakeInputDeviceCatalog.

#include "audio/CaptureBackend.h"
#include "common/Expected.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace corvandle::audio {

// One input as the platform enumerates it, before the device manager's own
// filters (channel count, the application's own devices) are applied.
struct InputDeviceListing {
    AudioDeviceID id = 0;
    QString uid;
    QString name;
    std::uint32_t inputChannelCount = 0;
};

// Called on the main thread. Every call is synchronous and returns within a
// bounded time: an unreachable or stalled platform reports an error.
class InputDeviceCatalog {
public:
    virtual ~InputDeviceCatalog() = default;

    // The inputs in the platform's enumeration order. An error means the list
    // could not be read at all (as opposed to an empty list).
    virtual Expected<std::vector<InputDeviceListing>, PlatformError> listInputDevices() = 0;

    // Whether any client is recording from the default input. False (not an
    // error) when there is no default input or the default is not a microphone.
    virtual Expected<bool, PlatformError> isDefaultInputRunningSomewhere() = 0;
};

// Whether any application is using the default input device; every failure
// reads as "not in use", which is what a poller wants.
inline bool isDefaultInputDeviceRunningSomewhere(InputDeviceCatalog& catalog)
{
    auto running = catalog.isDefaultInputRunningSomewhere();
    return running.hasValue() && *running;
}

} // namespace corvandle::audio
