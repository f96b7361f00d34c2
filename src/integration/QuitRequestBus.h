#pragma once

// Where the running instance takes quit requests on the session bus, under the
// instance's bus name (common/InstanceBus.h). A freshly installed copy of the
// program sends one to the instance it replaces.

namespace corvandle::integration {

inline constexpr const char* kQuitObjectPath = "/Application";
inline constexpr const char* kQuitInterface = "com.quenlarvane.Corvandle.Application";
inline constexpr const char* kQuitMethod = "Quit";

} // namespace corvandle::integration
