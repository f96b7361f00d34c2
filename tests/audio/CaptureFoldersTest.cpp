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

TEST(CaptureFolders, RawFileNamesAreFreshUpperCaseUuids)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf$"));
    const QString first = newRawCaptureFileName();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, newRawCaptureFileName());
}

} // namespace
} // namespace corvandle::audio
