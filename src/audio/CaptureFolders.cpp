#include "audio/CaptureFolders.h"

#include "common/ApplicationFolders.h"

#include <QUuid>

namespace corvandle::audio {

std::filesystem::path captureFolderPath()
{
    return applicationDataFolder() / "ActiveCapture";
}

QString newRawCaptureFileName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
}

} // namespace corvandle::audio
