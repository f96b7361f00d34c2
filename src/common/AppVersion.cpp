/*
 * Picks the version text, using a fixed fallback when the build's project version macro is empty.
 */
#include "common/AppVersion.h"

namespace corvandle {

QString versionOrFallback(const QString& projectVersion)
{
    return projectVersion.isEmpty() ? QStringLiteral("3.1.0") : projectVersion;
}

QString applicationVersion()
{
    return versionOrFallback(QStringLiteral(CORVANDLE_PROJECT_VERSION));
}

} // namespace corvandle
