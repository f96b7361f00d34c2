#pragma once

// Where raw captures live while they are being recorded. Their folders are
// made with createPrivateFolders (common/ApplicationFolders.h).

#include <filesystem>

namespace corvandle::audio {

// applicationDataFolder() + "ActiveCapture": the raw files of running
// recordings, and of recordings a crash interrupted.
std::filesystem::path captureFolderPath();

// A fresh file name: a random UUID in upper case + `extension` (".caf",
// ".m4a"). The one way capture files are named.
std::filesystem::path newCaptureFileName(const char* extension);

} // namespace corvandle::audio
