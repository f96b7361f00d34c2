#include "common/Texts.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Created once for the whole run: Qt allows one application object per process.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvandle"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvandleTests"));
    // Tests compare texts in English, whatever the machine running them prefers.
    if (!corvandle::texts::install(corvandle::texts::Language::English))
        return 1;
    return RUN_ALL_TESTS();
}
