#include "common/Texts.h"
#include "support/PrivateXServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

// For the shell's suites on an X server of their own (see PrivateXServer):
// the tray hosts they start must not reach the other suites' windows.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    corvandle::test::PrivateXServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no X server for the shell's tests: %s\n", qPrintable(server.error()));
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvandleTests"));
    if (!corvandle::texts::install(corvandle::texts::Language::English))
        return 1;
    return RUN_ALL_TESTS();
}
