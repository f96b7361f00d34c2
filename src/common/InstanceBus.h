#pragma once

// The session-bus name the running instance owns. The program started by the
// browser hands sign-in callbacks to it, and a copy of the program that has
// just been installed asks it to quit.

namespace corvandle {

inline constexpr const char* kInstanceBusName = "com.quenlarvane.Corvandle";

} // namespace corvandle
