#pragma once

// A recording clock that moves only when the test moves it.

#include "audio/Clock.h"

namespace corvandle::test {

class FakeClock final : public audio::Clock {
public:
    TimePoint now() const override { return m_now; }
    void advance(double seconds)
    {
        m_now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }

private:
    TimePoint m_now{std::chrono::hours(1000)};
};

} // namespace corvandle::test
