#include "common/Texts.h"

#include <QApplication>

#include <gtest/gtest.h>

// The test main of suites that need a GUI application (views, images, fonts):
// created once, on the offscreen platform unless another one is asked for.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvandleTests"));
    if (!corvandle::texts::install(corvandle::texts::Language::English))
        return 1;
    return RUN_ALL_TESTS();
}
