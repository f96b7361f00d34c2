#pragma once

#include <QString>

namespace corvandle::audio {

// An error of the platform itself, passed on to the caller unchanged
// (for PulseAudio the server's own text, e.g. from pa_strerror).
struct PlatformError {
    QString message;
};

} // namespace corvandle::audio
