#pragma once

#include <cstddef>

namespace corvandle::audio {

// Where the mixer writes the finished mono samples (the raw capture file in the
// product, an in-memory buffer in tests).
//
// Threading: write() is called by the mixer with its lock held, from whichever
// audio thread delivered the microphone buffer; the sink is destroyed on the
// main thread after the mixer has let go of it. A sink is never used by two
// threads at once.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Appends `count` mono float samples. Returns false on a write error; the
    // mixer ignores it and the recording goes on.
    virtual bool write(const float* samples, std::size_t count) = 0;
};

} // namespace corvandle::audio
