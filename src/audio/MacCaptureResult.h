#pragma once

#include <QString>

namespace corvandle::audio {

// A finished capture, handed from the engine to the library.
struct MacCaptureResult {
    QString fileURL;          // absolute path of the M4A export, or of the raw CAF when no export could be made
    double duration = 0.0;    // seconds; at least 1.0 for the result of a stop
    bool capturedSystemAudio = false;
    bool capturedMicrophone = false;

    friend bool operator==(const MacCaptureResult&, const MacCaptureResult&) = default;
};

} // namespace corvandle::audio
