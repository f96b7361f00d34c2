#include <QApplication>

#include <gtest/gtest.h>

// For suites that show widgets (message boxes): a QApplication on the
// offscreen platform, so they need no X server.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvandleTests"));
    return RUN_ALL_TESTS();
}
