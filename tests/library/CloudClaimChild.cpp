// One claimant of a library-owner record, run as its own process: prints "ready",
// spins until the start file exists (so that claimants on other cores start within
// microseconds of each other), then saves the claim if absent and prints "won" or
// "lost <owner in the stored record>".

#include "library/FolderCloudContainer.h"
#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace corvandle::library;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: CloudClaimChild <database folder> <account id> <start file>\n");
        return 2;
    }
    FolderCloudDatabase database(QString::fromLocal8Bit(argv[1]));
    CloudRecord claim(QStringLiteral("CorvandleLibraryOwner"), CloudRecordID{QStringLiteral("library-owner")});
    claim.setEncryptedValue(QStringLiteral("accountID"), QString::fromLocal8Bit(argv[2]));

    std::printf("ready\n");
    std::fflush(stdout);
    const QByteArray startFile = QFile::encodeName(QString::fromLocal8Bit(argv[3]));
    while (::access(startFile.constData(), F_OK) != 0) {
    }

    const auto saved = corvandle::test::awaitTask(
        database.modifyRecords({claim}, CloudDatabase::SavePolicy::ifServerRecordUnchanged, true));
    if (!saved || saved->size() != 1) {
        std::printf("error\n");
        return 1;
    }
    const auto& result = saved->first().second;
    if (result) {
        std::printf("won\n");
    } else if (result.error().code == CloudError::serverRecordChanged && result.error().serverRecord) {
        std::printf("lost %s\n",
                    qPrintable(result.error().serverRecord->encryptedString(QStringLiteral("accountID")).value_or("?")));
    } else {
        std::printf("error %d\n", result.error().code);
    }
    return 0;
}
