#pragma once

// The recording clock's time source. Elapsed time, note stamps and durations
// come from this clock, not from the number of samples written; it is
// monotonic, so a change of the system's date never makes a recording longer
// or negative. Tests inject a clock they move by hand.

#include <chrono>

namespace corvandle::audio {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The process's monotonic clock; lives for the whole process.
    static const Clock& steady();
};

} // namespace corvandle::audio
