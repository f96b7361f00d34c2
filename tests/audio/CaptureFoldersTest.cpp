/*
 * Checks where capture files live and how they are named: under the application data folder, as
 * fresh upper-case UUIDs with the extension passed in.
 */
#include "audio/CaptureFolders.h"
#include "common/ApplicationFolders.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace corvandle::audio {
namespace {

TEST(CaptureFolders, CaptureFolderLiesInTheApplicationsDataFolder)
{
    EXPECT_EQ(captureFolderPath(), applicationDataFolder() / "ActiveCapture");
}

TEST(CaptureFolders, FileNamesAreFreshUpperCaseUuids)
{
    // Upper-case hexadecimal in the 8-4-4-4-12 UUID form, followed by the extension. Two calls
    // must give different names.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf$"));
    const std::string first = newCaptureFileName(".caf").string();
    EXPECT_TRUE(form.match(QString::fromStdString(first)).hasMatch()) << first;
    EXPECT_NE(first, newCaptureFileName(".caf").string());
    EXPECT_EQ(newCaptureFileName(".m4a").extension(), ".m4a");
}

} // namespace
} // namespace corvandle::audio
