#pragma once

// Where the running instance listens for sign-in callbacks on the session bus.
// The program that the browser starts for the callback scheme speaks to it.

#include "common/InstanceBus.h"

namespace corvandle::account {

inline constexpr const char* kCallbackBusName = corvandle::kInstanceBusName;
inline constexpr const char* kCallbackObjectPath = "/SignInCallback";
inline constexpr const char* kCallbackInterface = "com.quenlarvane.Corvandle.SignInCallback";
inline constexpr const char* kCallbackMethod = "Deliver";

} // namespace corvandle::account
