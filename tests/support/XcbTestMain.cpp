#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// For suites that talk to the X server through Qt's own xcb connection (the
// test environment's Xvfb). Without a display Qt runs offscreen and those
// suites skip.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvandleTests"));
    return RUN_ALL_TESTS();
}
