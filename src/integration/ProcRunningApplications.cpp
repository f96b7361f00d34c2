/*
 * Finds which known applications the current user is running by scanning the numeric process
 * directories under /proc. For each process it first checks that the directory belongs to the real
 * user ID, then matches the executable's file name against ApplicationEvidence and, only when that
 * gives nothing, matches the Flatpak application ID found in the process's cgroup text. Matched
 * identifiers are collected in a set, so several processes of one application count once.
 */
#include "integration/ProcRunningApplications.h"

#include "integration/ApplicationEvidence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace corvandle::integration {

namespace {

// A failed stat, for example because the process has just exited, counts as not ours, so that
// process is skipped.
bool ownedByUs(const QByteArray& processDir)
{
    struct stat info {};
    return ::stat(processDir.constData(), &info) == 0 && info.st_uid == ::getuid();
}

QString executableFileName(const QString& processDir)
{
    // Not "comm": the kernel cuts that at 15 characters.
    QString target = QFile::symLinkTarget(processDir + QStringLiteral("/exe"));
    // The suffix " (deleted)" is 10 characters long, so chopping 10 leaves the path as it was
    // before the file was replaced.
    if (target.endsWith(QStringLiteral(" (deleted)"))) // replaced by an update while running
        target.chop(10);
    // An unreadable link gives an empty target and so an empty file name, which matches no
    // application.
    return QFileInfo(target).fileName();
}

QString cgroupText(const QString& processDir)
{
    QFile file(processDir + QStringLiteral("/cgroup"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QSet<QString> ProcRunningApplications::runningApplicationIdentifiers()
{
    QSet<QString> identifiers;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        // Only entries that read as an unsigned number are process IDs; entries such as "self"
        // fail here and are skipped.
        entry.toUInt(&numeric);
        if (!numeric)
            continue;
        const QString processDir = QStringLiteral("/proc/") + entry;
        // A process may end at any point here; every read then simply finds nothing.
        if (!ownedByUs(QFile::encodeName(processDir)))
            continue;
        // The executable name is tried first; the cgroup is read only when that name gives no
        // identifier.
        QString identifier = applicationForExecutable(executableFileName(processDir));
        if (identifier.isEmpty())
            identifier = applicationForFlatpakId(flatpakIdFromCgroup(cgroupText(processDir)));
        if (!identifier.isEmpty())
            identifiers.insert(identifier);
    }
    return identifiers;
}

} // namespace corvandle::integration
