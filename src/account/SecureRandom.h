#pragma once

#include <cstddef>
#include <span>

namespace corvandle::account {

// Source of cryptographically secure random bytes for nonces, states, PKCE
// verifiers and throwaway passwords. Any thread; implementations keep no state
// that needs a lock.
class SecureRandom {
public:
    virtual ~SecureRandom() = default;

    // Fills every byte of `out`, or returns false; a partial fill is a failure and
    // the caller must not use the buffer.
    virtual bool fill(std::span<std::byte> out) = 0;
};

} // namespace corvandle::account
