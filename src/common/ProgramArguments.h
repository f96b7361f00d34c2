#pragma once

// Command-line arguments that other parts of the program write for later starts.

namespace corvandle {

// Marks a start made by the desktop session at login (the autostart entry
// passes it), so the start-up can stay quiet.
inline constexpr const char* kLoginItemArgument = "--login-item";

} // namespace corvandle
