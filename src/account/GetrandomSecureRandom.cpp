#include "account/GetrandomSecureRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace corvandle::account {

bool GetrandomSecureRandom::fill(std::span<std::byte> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        // Large requests may come back short or be interrupted by a signal; both are
        // normal and simply continue where the kernel stopped.
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace corvandle::account
