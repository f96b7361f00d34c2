/*
 * Checks that applicationDataFolder resolves under Qt's generic data location. Checks that
 * createPrivateFolders creates each missing folder with mode 0700, narrows an existing folder that
 * gives group or others any access, leaves existing parents and an already private folder alone,
 * and reports the system's error code on failure. Each test works inside its own QTemporaryDir,
 * and modeOf reads the permission bits back after every call.
 */
#include "common/ApplicationFolders.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvandle {
namespace {

namespace fs = std::filesystem;

// Masking with 07777 drops the file-type bits of st_mode, so a directory set to 0700 compares
// equal to 0700u. A failed stat is reported, and the zeroed struct then yields 0.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ApplicationFolders, DataFolderLiesInTheUsersDataLocation)
{
    const fs::path expected =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
        "CorvandleMac";
    // The expected path is normalized before the comparison, so a trailing slash or dot segment in
    // the location cannot make an equal folder compare unequal.
    EXPECT_EQ(applicationDataFolder(), expected.lexically_normal());
}

TEST(ApplicationFolders, CreatesMissingFoldersPrivateAndLeavesExistingParentsAlone)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    ::chmod(root.c_str(), 0755);
    const fs::path leaf = root / "a" / "b" / "c";

    // The root is set to 0755 before the call, so finding it still 0755 afterwards shows that an
    // existing parent was not narrowed.
    ASSERT_TRUE(createPrivateFolders(leaf).hasValue());
    EXPECT_EQ(modeOf(root), 0755u);
    for (const fs::path& created : {root / "a", root / "a" / "b", leaf})
        EXPECT_EQ(modeOf(created), 0700u) << created;
    EXPECT_TRUE(createPrivateFolders(leaf).hasValue()) << "a second call finds everything in place";
    // An empty last component is a trailing slash, and it must reach the same folder.
    EXPECT_TRUE(createPrivateFolders(root / "a" / "b" / "c" / "").hasValue());
}

TEST(ApplicationFolders, ExistingFolderOpenToOthersIsNarrowed)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const fs::path folder = root / "shared";
    // 0710 and 0701 show that a single execute bit for group or others already counts as open.
    for (const mode_t wide : {0755, 0777, 0710, 0701}) {
        fs::create_directory(folder);
        ::chmod(root.c_str(), 0755);
        ::chmod(folder.c_str(), wide);
        ASSERT_TRUE(createPrivateFolders(folder).hasValue());
        EXPECT_EQ(modeOf(folder), 0700u) << std::oct << wide;
        EXPECT_EQ(modeOf(root), 0755u) << "parents that exist are the user's own";
    }
    ::chmod(folder.c_str(), 0500);
    ASSERT_TRUE(createPrivateFolders(folder).hasValue());
    // 0500 has no group or other bits, so it is left as it is, and the owner's missing write bit
    // is not added.
    EXPECT_EQ(modeOf(folder), 0500u) << "a private folder keeps its own mode";
}

TEST(ApplicationFolders, ReportsTheSystemsErrorWhenAFolderCannotBeMade)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::ofstream(root / "file") << "x";
    fs::create_directory(root / "locked");
    ::chmod((root / "locked").c_str(), 0500);

    const auto throughFile = createPrivateFolders(root / "file" / "sub");
    ASSERT_FALSE(throughFile.hasValue());
    EXPECT_EQ(throughFile.error(), std::errc::not_a_directory);

    // Root bypasses directory permissions, so the denied case can only be seen for an ordinary
    // user.
    if (::geteuid() != 0) { // root writes through any mode
        const auto denied = createPrivateFolders(root / "locked" / "sub");
        ASSERT_FALSE(denied.hasValue());
        EXPECT_EQ(denied.error(), std::errc::permission_denied);
    }
    // An empty path fails as well. The chmod that follows gives the owner write again, so the
    // temporary directory can delete the locked folder.
    EXPECT_FALSE(createPrivateFolders({}).hasValue());
    ::chmod((root / "locked").c_str(), 0700);
}

} // namespace
} // namespace corvandle
