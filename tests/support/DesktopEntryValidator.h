#pragma once

// desktop-file-validate (desktop-file-utils), as distributions check desktop
// entries: a session manager or a menu may skip an entry it finds invalid.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace corvandle::test {

// Empty when the entry at `path` passes; else what the validator said.
inline QString desktopEntryProblems(const QString& path)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return QStringLiteral("desktop-file-validate (desktop-file-utils) is not installed");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {path});
    if (!validate.waitForFinished(60000))
        return QStringLiteral("desktop-file-validate did not finish");
    if (validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0)
        return {};
    const QString said = QString::fromUtf8(validate.readAll());
    return said.isEmpty() ? QStringLiteral("desktop-file-validate failed") : said;
}

} // namespace corvandle::test
