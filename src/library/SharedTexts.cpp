#include "library/SharedTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace corvandle::library {

QString formatDuration(double seconds)
{
    // Converting NaN or a value beyond the 64-bit range to an integer is undefined: keep
    // such inputs inside the range instead of trusting every caller.
    constexpr double kLargest = 9.2e18;
    const double bounded = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kLargest, kLargest);
    const auto whole = static_cast<std::int64_t>(std::floor(bounded));
    const std::int64_t s = whole > 0 ? whole : 0;
    const std::int64_t minutes = s % 3600 / 60;
    const std::int64_t secs = s % 60;
    char text[48];
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(secs));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(minutes), static_cast<long long>(secs));
    return QString::fromLatin1(text);
}

} // namespace corvandle::library
