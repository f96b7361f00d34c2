#include "common/Texts.h"

#ifdef CORVANDLE_GUI_TEST_MAIN
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Created once for the whole run: Qt allows one application object per process.
#ifdef CORVANDLE_GUI_TEST_MAIN
    // Suites of views, images and fonts: offscreen unless another platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvandleTests"));
    // Tests compare texts in English, whatever the machine running them prefers.
    if (!corvandle::texts::install(corvandle::texts::Language::English))
        return 1;
    return RUN_ALL_TESTS();
}
