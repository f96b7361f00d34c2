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
    return RUN_ALL_TESTS();
}
