#pragma once

// The program's version text: the project version the build was made from.

#include <QString>

namespace corvandle {

// The version this binary was built as ("0.1.0"), or the fallback below when the
// build carries none. The application shell also publishes it as
// QCoreApplication::applicationVersion(), which the account API reads.
QString applicationVersion();

// `projectVersion` when it is not empty, else "3.1.0".
QString versionOrFallback(const QString& projectVersion);

} // namespace corvandle
