#pragma once

// The application's data folder and the one way its private folders are made.
// Recordings and their notes are private: every folder this code creates is 0700.

#include "common/Expected.h"

#include <filesystem>
#include <system_error>

namespace corvandle {

// The user's generic data location (the temporary folder when there is none)
// + "CorvandleMac": the library's files and the engine's raw captures.
std::filesystem::path applicationDataFolder();

// Creates `folder` and every missing parent with mode 0700. When `folder`
// itself exists and others have access to it, that access is removed; parents
// that already exist keep their mode (they may be the user's own folders).
// Fails with the system's error (also when a component exists but is not a folder).
Expected<void, std::error_code> createPrivateFolders(const std::filesystem::path& folder);

} // namespace corvandle
