/*
 * Builds capture paths: the fixed "ActiveCapture" folder under the application data folder, and
 * new file names made from a random UUID plus the given extension.
 */
#include "audio/CaptureFolders.h"

#include "common/ApplicationFolders.h"
#include "common/StrictJson.h"

#include <QUuid>

namespace corvandle::audio {

std::filesystem::path captureFolderPath()
{
    return applicationDataFolder() / "ActiveCapture";
}

std::filesystem::path newCaptureFileName(const char* extension)
{
    return (uuidText(QUuid::createUuid()) + QLatin1String(extension)).toStdString();
}

} // namespace corvandle::audio
