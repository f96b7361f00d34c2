#include "integration/MoveToApplicationsInstaller.h"

#include "common/InterfaceLanguage.h"
#include "integration/DBusQuitRequest.h"
#include "integration/HomeTrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sys/stat.h>

#include <optional>

namespace corvandle::integration {

namespace {

// Folders of a development build, never offered the move.
constexpr const char* kDevelopmentBuildMarkers[] = {"/DerivedData/", "/Build/Products/"};
// Where removable media are mounted (udisks: /media/<user>/..., /run/media/<user>/...).
constexpr const char* kRemovableMediaFolders[] = {"/media/", "/run/media/"};

bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return path.startsWith(QDir::cleanPath(folder) + u'/');
}

QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

bool removeEarlierCopy(const QString& path)
{
    if (moveToHomeTrash(path))
        return true;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Copies the AppImage to `destination` whole or not at all; on a worker
// thread. The earlier copy is given up only once the new one is fully written.
// Nothing on success, else the failure's description.
std::optional<QString> installFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2").arg(quoted(source), in.errorString());
    // Written to a temporary file beside the destination and renamed over it
    // when complete; a failure removes the temporary file.
    QSaveFile out(destination);
    const QString folder = QFileInfo(destination).absolutePath();
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("The copy could not be written in %1: %2").arg(quoted(folder), out.errorString());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0)
            return QStringLiteral("%1 could not be read: %2").arg(quoted(source), in.errorString());
        if (count == 0)
            break;
        if (out.write(buffer.constData(), count) != count)
            return QStringLiteral("The copy could not be written in %1: %2").arg(quoted(folder), out.errorString());
    }
    if (!out.flush())
        return QStringLiteral("The copy could not be written in %1: %2").arg(quoted(folder), out.errorString());
    if (::fchmod(out.handle(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0)
        return QStringLiteral("The copy in %1 could not be made executable.").arg(quoted(folder));
    const QFileInfo earlier(destination);
    if ((earlier.exists() || earlier.isSymLink()) && !removeEarlierCopy(destination))
        return QStringLiteral("The earlier copy %1 could not be removed.").arg(quoted(destination));
    // Synced to the disk before the rename.
    if (!out.commit())
        return QStringLiteral("The copy could not be written in %1: %2").arg(quoted(folder), out.errorString());
    return std::nullopt;
}

void quitApplicationLater()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace

QString InstallLocations::applicationsFolder() const
{
    return QDir::cleanPath(homeFolder + QStringLiteral("/Applications"));
}

QString InstallLocations::installedPath() const
{
    return applicationsFolder() + u'/' + QLatin1String(MoveToApplicationsInstaller::kInstalledFileName);
}

InstallLocations InstallLocations::fromEnvironment()
{
    InstallLocations locations;
    locations.appImagePath = qEnvironmentVariable("APPIMAGE");
    locations.homeFolder = QDir::homePath();
    locations.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // QDir::tempPath() is empty when $TMPDIR names no folder.
    for (const QString& folder : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        const QString cleaned = QDir::cleanPath(folder);
        if (!folder.isEmpty() && !locations.temporaryFolders.contains(cleaned))
            locations.temporaryFolders.append(cleaned);
    }
    return locations;
}

bool isInstalledInApplicationsFolder(const InstallLocations& locations)
{
    return !locations.appImagePath.isEmpty()
        && isUnder(QDir::cleanPath(locations.appImagePath), locations.applicationsFolder());
}

bool isRunningFromTemporaryLocation(const InstallLocations& locations)
{
    const QString& path = locations.appImagePath;
    if (path.isEmpty())
        return false;
    for (const char* marker : kDevelopmentBuildMarkers) {
        if (path.contains(QLatin1String(marker)))
            return false;
    }
    if (isInstalledInApplicationsFolder(locations))
        return false;
    for (const char* media : kRemovableMediaFolders) {
        if (path.startsWith(QLatin1String(media)))
            return true;
    }
    for (const QString& folder : locations.temporaryFolders) {
        if (isUnder(path, folder))
            return true;
    }
    // A Downloads folder pointed at the home folder is how the user switches it
    // off; it does not make the whole home folder a download place.
    if (QDir::cleanPath(locations.downloadsFolder) == QDir::cleanPath(locations.homeFolder))
        return false;
    return isUnder(path, locations.downloadsFolder);
}

MoveToApplicationsInstaller::MoveToApplicationsInstaller(InstallLocations locations, MoveAlerts& alerts,
                                                         QDBusConnection bus, QuitApplication quit)
    : m_locations(std::move(locations))
    , m_alerts(alerts)
    , m_bus(std::move(bus))
    , m_quit(quit ? std::move(quit) : QuitApplication(quitApplicationLater))
{
}

MoveToApplicationsInstaller::~MoveToApplicationsInstaller()
{
    m_lifetime.end();
}

MoveOffer MoveToApplicationsInstaller::offer(bool chinese)
{
    if (chinese) {
        return {QStringLiteral("移至「应用程序」文件夹？"),
                QStringLiteral("Corvandle 当前正在安装包或临时目录中运行。移入「应用程序」文件夹后可正常开机自启，"
                               "且退出安装包后不会丢失。"),
                QStringLiteral("移至「应用程序」并重新打开"), QStringLiteral("暂时跳过")};
    }
    return {QStringLiteral("Move Corvandle to Applications?"),
            QStringLiteral("Corvandle is currently running from a disk image or temporary folder. Move it to your "
                           "Applications folder so it stays installed and can launch at login."),
            QStringLiteral("Move to Applications & Relaunch"), QStringLiteral("Not Now")};
}

QString MoveToApplicationsInstaller::failureTitle(bool chinese)
{
    return chinese ? QStringLiteral("无法自动移动应用") : QStringLiteral("Could Not Move Automatically");
}

QString MoveToApplicationsInstaller::failureText(bool chinese, const QString& errorDescription)
{
    if (chinese)
        return QStringLiteral("请手动将 Corvandle 拖入「应用程序」文件夹后再打开。\n（") + errorDescription + u'）';
    return QStringLiteral("Please drag Corvandle into your Applications folder manually.\n(") + errorDescription
        + u')';
}

QCoro::Task<bool> MoveToApplicationsInstaller::offerMoveToApplicationsIfNeeded()
{
    if (!isRunningFromTemporaryLocation(m_locations))
        co_return false;
    if (!m_alerts.confirmMove(offer(prefersChinese())))
        co_return false;

    const Lifetime::Watch alive = m_lifetime.watch();
    const Expected<void, QString> moved = co_await moveToApplicationsAndRelaunch();
    if (alive.ended())
        co_return false;
    if (moved)
        co_return true;
    const bool chinese = prefersChinese();
    m_alerts.showMoveFailure(failureTitle(chinese), failureText(chinese, moved.error()));
    co_return false;
}

QCoro::Task<Expected<void, QString>> MoveToApplicationsInstaller::moveToApplicationsAndRelaunch()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const QString source = m_locations.appImagePath;
    const QString folder = m_locations.applicationsFolder();
    const QString destination = m_locations.installedPath();

    if (!QDir().mkpath(folder))
        co_return unexpected(QStringLiteral("The folder %1 could not be created.").arg(quoted(folder)));

    const std::optional<QString> copyFailure = co_await QtConcurrent::run(installFile, source, destination);
    if (alive.ended())
        co_return unexpected(QString());
    if (copyFailure)
        co_return unexpected(*copyFailure);

    // A running program's file can be replaced while it runs, so the running
    // instance is asked to quit only now that the new copy is in place: a
    // failed copy leaves it running. Its answer changes nothing here.
    co_await askRunningInstanceToQuit(m_bus);
    if (alive.ended())
        co_return unexpected(QString());

    // Started directly (no shell, no arguments); this instance ends only when
    // the installed one is running.
    if (!QProcess::startDetached(destination, {}))
        co_return unexpected(QStringLiteral("The installed copy %1 could not be started.").arg(quoted(destination)));
    m_quit();
    co_return Expected<void, QString>();
}

} // namespace corvandle::integration
