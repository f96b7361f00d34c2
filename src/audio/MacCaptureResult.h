#pragma once

#include <QString>

namespace corvandle::audio {

// A finished capture, handed from the engine to the library.
struct MacCaptureResult {
    QString fileURL;          // absolute path of the M4A export, or of the raw CAF when no export could be made
    // Seconds: the running time, or where audio was lost the length of what
    // the file holds; at least 1.0 for the result of a stop.
    double duration = 0.0;
    bool capturedSystemAudio = false;
    bool capturedMicrophone = false;

    friend bool operator==(const MacCaptureResult&, const MacCaptureResult&) = default;
};

} // namespace corvandle::audio
