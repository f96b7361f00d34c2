#include "common/ApplicationFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvandle {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

// An existing folder that others may enter loses their access. Best effort: a folder
// this user does not own cannot be changed, and writing into it fails later anyway.
void narrowToPrivate(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
        (void)::fchmod(fd, info.st_mode & 0700);
    ::close(fd);
}

} // namespace

std::filesystem::path applicationDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return std::filesystem::path(QDir::cleanPath(base).toStdString()) / "CorvandleMac";
}

Expected<void, std::error_code> createPrivateFolders(const std::filesystem::path& folder)
{
    if (folder.empty())
        return unexpected(std::make_error_code(std::errc::invalid_argument));
    std::filesystem::path partial;
    bool leafExisted = false;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty())
            continue; // the trailing "" of a path ending in a separator
        partial /= component;
        leafExisted = false;
        if (::mkdir(partial.c_str(), kPrivateFolderMode) == 0)
            continue;
        const int error = errno;
        if (error != EEXIST)
            return unexpected(std::error_code(error, std::generic_category()));
        // Follows symlinks on purpose: a data folder may be linked elsewhere.
        struct stat info {};
        if (::stat(partial.c_str(), &info) != 0)
            return unexpected(std::error_code(errno, std::generic_category()));
        if (!S_ISDIR(info.st_mode))
            return unexpected(std::make_error_code(std::errc::not_a_directory));
        leafExisted = true;
    }
    if (leafExisted)
        narrowToPrivate(partial);
    return {};
}

} // namespace corvandle
