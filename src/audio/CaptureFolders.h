#pragma once

// Where raw captures live while they are being recorded. Their folders are
// made with createPrivateFolders (common/ApplicationFolders.h).

#include <QString>

#include <filesystem>

namespace corvandle::audio {

// applicationDataFolder() + "ActiveCapture": the raw files of running
// recordings, and of recordings a crash interrupted.
std::filesystem::path captureFolderPath();

// A fresh raw file name: a random UUID in upper case + ".caf".
QString newRawCaptureFileName();

} // namespace corvandle::audio
