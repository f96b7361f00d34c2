#include "common/ApplicationFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace corvandle {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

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
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty())
            continue; // the trailing "" of a path ending in a separator
        partial /= component;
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
    }
    return {};
}

} // namespace corvandle
