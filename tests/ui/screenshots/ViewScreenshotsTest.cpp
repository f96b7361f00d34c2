// Runs the screenshot program and checks that every fixture came out in all
// four variants as a PNG that is not blank. What the PNGs show is for people.

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the screenshot program, waits up to two minutes and returns its standard output, while
// stderr goes to the test's own. exitCode becomes -1 when the process did not exit normally.
QString run(const QStringList& arguments, int& exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(CORVANDLE_VIEW_SCREENSHOTS), arguments);
    process.waitForFinished(120000);
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(ViewScreenshots, EveryFixtureComesOutInBothSchemesAndLanguages)
{
    int exitCode = -1;
    // The fixture names come from --list, one per line. The test stops here unless the gallery
    // fixture is among them.
    const QStringList fixtures = run({QStringLiteral("--list")}, exitCode).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(exitCode, 0);
    ASSERT_TRUE(fixtures.contains(QStringLiteral("gallery")));

    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    run({output.path()}, exitCode);
    EXPECT_EQ(exitCode, 0);

    for (const QString& fixture : fixtures) {
        for (const char* variant : {"light-en", "light-zh_CN", "dark-en", "dark-zh_CN"}) {
            const QString file = output.filePath(fixture + QLatin1Char('-') + QLatin1String(variant) + ".png");
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            QSet<QRgb> colours;
            // Samples every second pixel in both directions and stops as soon as three distinct
            // colours are seen. An image with only one or two colours counts as blank and fails.
            for (int y = 0; y < image.height() && colours.size() < 3; y += 2)
                for (int x = 0; x < image.width() && colours.size() < 3; x += 2)
                    colours.insert(image.pixel(x, y));
            EXPECT_GE(colours.size(), 3) << "blank: " << file.toStdString();
        }
    }
}

TEST(ViewScreenshots, RefusesAnUnknownFixture)
{
    QTemporaryDir output;
    int exitCode = -1;
    // A name that matches no fixture must make the program exit with 1.
    run({output.path(), QStringLiteral("no-such-fixture")}, exitCode);
    EXPECT_EQ(exitCode, 1);
}

} // namespace
