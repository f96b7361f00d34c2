#include "audio/CaptureFolders.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>
#include <sys/stat.h>

namespace corvandle::audio {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(CaptureFolders, CaptureFolderLiesInTheUsersDataFolder)
{
    const fs::path expected =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
        "CorvandleMac" / "ActiveCapture";
    EXPECT_EQ(captureFolderPath(), expected.lexically_normal());
    EXPECT_EQ(captureFolderPath().parent_path(), applicationDataFolder());
}

TEST(CaptureFolders, RawFileNamesAreFreshUpperCaseUuids)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf$"));
    const QString first = newRawCaptureFileName();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, newRawCaptureFileName());
}

TEST(CaptureFolders, CreatesMissingFoldersPrivateAndLeavesExistingOnesAlone)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    ::chmod(root.c_str(), 0755);
    const fs::path leaf = root / "a" / "b" / "c";

    ASSERT_TRUE(createPrivateFolders(leaf).hasValue());
    EXPECT_EQ(modeOf(root), 0755u);
    for (const fs::path& created : {root / "a", root / "a" / "b", leaf})
        EXPECT_EQ(modeOf(created), 0700u) << created;
    EXPECT_TRUE(createPrivateFolders(leaf).hasValue()) << "a second call finds everything in place";
    EXPECT_TRUE(createPrivateFolders(root / "a" / "b" / "c" / "").hasValue());
}

TEST(CaptureFolders, ReportsTheSystemsErrorWhenAFolderCannotBeMade)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::ofstream(root / "file") << "x";
    fs::create_directory(root / "locked");
    ::chmod((root / "locked").c_str(), 0500);

    const auto throughFile = createPrivateFolders(root / "file" / "sub");
    ASSERT_FALSE(throughFile.hasValue());
    EXPECT_EQ(throughFile.error(), std::errc::not_a_directory);

    if (::geteuid() != 0) { // root writes through any mode
        const auto denied = createPrivateFolders(root / "locked" / "sub");
        ASSERT_FALSE(denied.hasValue());
        EXPECT_EQ(denied.error(), std::errc::permission_denied);
    }
    EXPECT_FALSE(createPrivateFolders({}).hasValue());
    ::chmod((root / "locked").c_str(), 0700);
}

} // namespace
} // namespace corvandle::audio
