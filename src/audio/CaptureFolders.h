#pragma once

// Where raw captures live while they are being recorded, and how their folders
// are made. Recordings are private: every folder this code creates is 0700.

#include "common/Expected.h"

#include <QString>

#include <filesystem>
#include <system_error>

namespace corvandle::audio {

// The application's data folder: the user's generic data location (the
// temporary folder when there is none) + "CorvandleMac". Shared with the library.
std::filesystem::path applicationDataFolder();

// applicationDataFolder() + "ActiveCapture": the raw files of running
// recordings, and of recordings a crash interrupted.
std::filesystem::path captureFolderPath();

// A fresh raw file name: a random UUID in upper case + ".caf".
QString newRawCaptureFileName();

// Creates `folder` and every missing parent with mode 0700; folders that
// already exist keep their mode. Fails with the system's error (also when a
// component exists but is not a folder).
Expected<void, std::error_code> createPrivateFolders(const std::filesystem::path& folder);

} // namespace corvandle::audio
