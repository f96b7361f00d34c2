/*
 * Decides whether the running AppImage should be offered the move into ~/Applications, builds the
 * offer and failure texts in English or Chinese, and performs the move.
 * offerMoveToApplicationsIfNeeded checks the location, asks through the alerts, then awaits
 * moveToApplicationsAndRelaunch. That coroutine creates the folder and copies the file on a worker
 * thread with installFile. It then asks the running instance to quit over D-Bus, starts the
 * installed copy and calls the quit function. After each suspension a Lifetime watch is checked,
 * so a destroyed installer ends the flow with an abandoned failure instead of touching its
 * members.
 */
#include "integration/MoveToApplicationsInstaller.h"

#include "common/InterfaceLanguage.h"
#include "integration/DBusQuitRequest.h"
#include "integration/HomeTrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace corvandle::integration {

namespace {

// Folders of a development build, never offered the move.
constexpr const char* kDevelopmentBuildMarkers[] = {"/DerivedData/", "/Build/Products/"};
// Where removable media are mounted (udisks: /media/<user>/..., /run/media/<user>/...).
constexpr const char* kRemovableMediaFolders[] = {"/media/", "/run/media/"};

// The folder is cleaned but the path is not, and the added "/" keeps "/tmpfoo/a" from counting as
// under "/tmp". The empty check matters because an empty folder would otherwise become the prefix
// "/" and match every absolute path.
bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return path.startsWith(QDir::cleanPath(folder) + u'/');
}

// Trash first; failing that, a real directory is removed with its contents. A file or a symbolic
// link (even one pointing to a directory) is unlinked itself.
bool removeEarlierCopy(const QString& path)
{
    if (moveToHomeTrash(path))
        return true;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Must be called right after the failing system call, before anything else can overwrite errno.
std::error_code lastSystemError()
{
    return {errno, std::generic_category()};
}

// Copies the AppImage to `destination` whole or not at all; on a worker
// thread. The earlier copy is given up only once the new one is fully written.
// Plain system calls, so that each failure keeps the system's reason.
std::optional<MoveFailure> installFile(const QString& source, const QString& destination)
{
    using Step = MoveFailure::Step;
    const QString folder = QFileInfo(destination).absolutePath();
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return MoveFailure{Step::readProgram, source, lastSystemError()};
    // Closes the input descriptor on every return below, success or failure.
    const auto closeIn = qScopeGuard([in] { ::close(in); });

    // Written to a temporary file beside the destination and renamed over it
    // when complete; a failure removes the temporary file.
    QByteArray temporary = QFile::encodeName(folder) + "/.Corvandle.AppImage.XXXXXX";
    // mkostemp rewrites the XXXXXX in `temporary` in place, so afterwards it names the real file.
    // Being in the destination folder keeps the final rename on one file system.
    int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0)
        return MoveFailure{Step::writeCopy, folder, lastSystemError()};
    bool installed = false;
    // Runs on every return. It closes `out` unless already closed (then -1) and deletes the
    // temporary file unless the rename succeeded.
    const auto cleanUp = qScopeGuard([&] {
        if (out >= 0)
            ::close(out);
        if (!installed)
            ::unlink(temporary.constData());
    });
    const auto writeFailure = [&] { return MoveFailure{Step::writeCopy, folder, lastSystemError()}; };

    // A 1 MiB (1 << 20 = 1048576 bytes) buffer reused for every read.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried rather than reported.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return MoveFailure{Step::readProgram, source, lastSystemError()};
        // Zero bytes read is the end of the source file.
        if (count == 0)
            break;
        // Handles short writes: if a 1048576-byte chunk is only 65536 bytes written, the next
        // write starts at that offset with the remaining 983040.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(out, buffer.data() + written, static_cast<size_t>(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0)
                return writeFailure();
            written += step;
        }
    }
    // Mode 0755: the owner may read, write and run the copy; group and others may read and run it.
    if (::fchmod(out, S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0)
        return MoveFailure{Step::makeExecutable, folder, lastSystemError()};
    // Synced to the disk before the rename.
    if (::fsync(out) != 0)
        return writeFailure();
    // `out` is set to -1 before closing, so the cleanup guard never closes the descriptor a second
    // time, even when this close fails.
    const int closing = std::exchange(out, -1);
    if (::close(closing) != 0)
        return writeFailure();
    const QFileInfo earlier(destination);
    // exists() is false for a dangling symbolic link, hence the extra isSymLink check. A failed
    // removal carries no system reason.
    if ((earlier.exists() || earlier.isSymLink()) && !removeEarlierCopy(destination))
        return MoveFailure{Step::removeEarlierCopy, destination, {}};
    if (::rename(temporary.constData(), QFile::encodeName(destination).constData()) != 0)
        return writeFailure();
    installed = true;
    return std::nullopt;
}

// The system's reason in the alert's language; the common ones in our own words.
QString reasonText(const std::error_code& reason, bool chinese)
{
    // Compares against portable error conditions, so the check does not depend on platform error
    // numbers.
    const auto is = [&](std::errc condition) { return reason == std::make_error_condition(condition); };
    if (is(std::errc::permission_denied) || is(std::errc::operation_not_permitted))
        return chinese ? QStringLiteral("没有权限") : QStringLiteral("permission denied");
    // Disk quota exceeded has no std::errc value and is matched by its raw number.
    if (is(std::errc::no_space_on_device) || reason.value() == EDQUOT)
        return chinese ? QStringLiteral("磁盘空间不足") : QStringLiteral("the disk is full");
    if (is(std::errc::read_only_file_system))
        return chinese ? QStringLiteral("磁盘为只读") : QStringLiteral("the disk is read-only");
    if (is(std::errc::no_such_file_or_directory))
        return chinese ? QStringLiteral("文件不存在") : QStringLiteral("it does not exist");
    if (is(std::errc::file_exists) || is(std::errc::not_a_directory))
        return chinese ? QStringLiteral("已有同名的文件") : QStringLiteral("a file of that name is in the way");
    if (is(std::errc::io_error))
        return chinese ? QStringLiteral("磁盘读写出错") : QStringLiteral("the disk reported an error");
    // Uncommon errors fall back to the number in Chinese and to the system's own message in
    // English.
    return chinese ? QStringLiteral("系统错误 %1").arg(reason.value()) : QString::fromStdString(reason.message());
}

// Queued, so the quit happens once control returns to the event loop rather than inside the
// caller.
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
        // The raw value is tested for emptiness and the cleaned one for duplicates. With $TMPDIR
        // unset, tempPath() is "/tmp", so "/tmp" appears only once.
        if (!folder.isEmpty() && !locations.temporaryFolders.contains(cleaned))
            locations.temporaryFolders.append(cleaned);
    }
    return locations;
}

bool isInstalledInApplicationsFolder(const InstallLocations& locations)
{
    // The path is cleaned first: "/home/u/Applications/../x.AppImage" becomes "/home/u/x.AppImage"
    // and is not counted as installed.
    return !locations.appImagePath.isEmpty()
        && isUnder(QDir::cleanPath(locations.appImagePath), locations.applicationsFolder());
}

bool isRunningFromTemporaryLocation(const InstallLocations& locations)
{
    const QString& path = locations.appImagePath;
    if (path.isEmpty())
        return false;
    // Order matters: development builds and installed copies are rejected before any of the
    // location tests can offer the move.
    for (const char* marker : kDevelopmentBuildMarkers) {
        if (path.contains(QLatin1String(marker)))
            return false;
    }
    if (isInstalledInApplicationsFolder(locations))
        return false;
    for (const char* media : kRemovableMediaFolders) {
        // A plain prefix test on the uncleaned path, unlike the folder tests below.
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
    // An empty Downloads folder never matches, through isUnder's empty check.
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
    // Ends the lifetime so every watch taken by a suspended coroutine reports ended. A coroutine
    // resuming after destruction then returns without using this object.
    m_lifetime.end();
}

// Fields in MoveOffer order: title, text, move button, later button.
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

// For writeCopy on "/home/u/Applications" with ENOSPC this gives: The copy could not be written in
// "/home/u/Applications": the disk is full.
QString MoveFailure::description(bool chinese) const
{
    QString what;
    switch (step) {
    case Step::createFolder:
        what = chinese ? QStringLiteral("无法创建文件夹“%1”") : QStringLiteral("The folder \"%1\" could not be created");
        break;
    case Step::readProgram:
        what = chinese ? QStringLiteral("无法读取“%1”") : QStringLiteral("\"%1\" could not be read");
        break;
    case Step::writeCopy:
        what = chinese ? QStringLiteral("无法在“%1”中写入副本") : QStringLiteral("The copy could not be written in \"%1\"");
        break;
    case Step::makeExecutable:
        what = chinese ? QStringLiteral("无法将“%1”中的副本设为可执行")
                       : QStringLiteral("The copy in \"%1\" could not be made executable");
        break;
    case Step::removeEarlierCopy:
        what = chinese ? QStringLiteral("无法移除旧的副本“%1”") : QStringLiteral("The earlier copy \"%1\" could not be removed");
        break;
    case Step::startCopy:
        what = chinese ? QStringLiteral("无法启动已安装的副本“%1”")
                       : QStringLiteral("The installed copy \"%1\" could not be started");
        break;
    case Step::abandoned:
        // An abandoned move is shown to nobody, so it has no text.
        return {};
    }
    what = what.arg(path);
    // An empty error code adds no reason, leaving just the step and path.
    if (reason)
        what += (chinese ? QStringLiteral("：") : QStringLiteral(": ")) + reasonText(reason, chinese);
    return what + (chinese ? QStringLiteral("。") : QStringLiteral("."));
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
    // Nothing is shown when the location does not call for the move.
    if (!isRunningFromTemporaryLocation(m_locations))
        co_return false;
    if (!m_alerts.confirmMove(offer(prefersChinese())))
        co_return false;

    const Lifetime::Watch alive = m_lifetime.watch();
    const Expected<void, MoveFailure> moved = co_await moveToApplicationsAndRelaunch();
    // If the installer was destroyed during the move, no alert is shown.
    if (alive.ended())
        co_return false;
    // Success means the installed copy started and the quit function has already been called.
    if (moved)
        co_return true;
    // The language is asked again for the failure alert.
    const bool chinese = prefersChinese();
    m_alerts.showMoveFailure(failureTitle(chinese), failureText(chinese, moved.error().description(chinese)));
    co_return false;
}

QCoro::Task<Expected<void, MoveFailure>> MoveToApplicationsInstaller::moveToApplicationsAndRelaunch()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    const QString source = m_locations.appImagePath;
    const QString folder = m_locations.applicationsFolder();
    const QString destination = m_locations.installedPath();

    std::error_code created;
    // An already existing folder is no error; a file standing in its place is.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), created);
    if (created)
        co_return unexpected(MoveFailure{MoveFailure::Step::createFolder, folder, created});

    // The copy runs on Qt's thread pool. The main thread keeps its event loop while the coroutine
    // awaits the result.
    const std::optional<MoveFailure> copyFailure = co_await QtConcurrent::run(installFile, source, destination);
    // A default MoveFailure has Step::abandoned.
    if (alive.ended())
        co_return unexpected(MoveFailure{});
    if (copyFailure)
        co_return unexpected(*copyFailure);

    // A running program's file can be replaced while it runs, so the running
    // instance is asked to quit only now that the new copy is in place: a
    // failed copy leaves it running. Its answer changes nothing here.
    co_await askRunningInstanceToQuit(m_bus);
    if (alive.ended())
        co_return unexpected(MoveFailure{});

    // Started directly (no shell, no arguments); this instance ends only when
    // the installed one is running.
    if (!QProcess::startDetached(destination, {}))
        co_return unexpected(MoveFailure{MoveFailure::Step::startCopy, destination, {}});
    // Reached only after the installed copy has been started.
    m_quit();
    co_return Expected<void, MoveFailure>();
}

} // namespace corvandle::integration
