#pragma once

#include "account/SecureRandom.h"

namespace corvandle::account {

// The kernel's CSPRNG through getrandom(2). Blocks only until the kernel pool is
// initialised at boot, never afterwards.
class GetrandomSecureRandom final : public SecureRandom {
public:
    bool fill(std::span<std::byte> out) override;
};

} // namespace corvandle::account
