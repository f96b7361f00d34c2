#pragma once

#include <cstddef>

namespace corvandle::audio {

// Where finished mono samples go: the mixer's output (the recording writer's
// ring in the product, an in-memory buffer in tests) and the raw capture file
// that the writer thread fills.
//
// Threading: a sink is written by one thread at a time: the mixer's output by
// the mixer with its lock held, from whichever audio thread delivered the
// microphone buffer, and never waiting; the raw file by the writer thread.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Appends `count` mono float samples. Returns false when they were not
    // (all) taken; the mixer goes on with the recording either way.
    virtual bool write(const float* samples, std::size_t count) = 0;
};

} // namespace corvandle::audio
