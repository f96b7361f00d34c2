// The cloud database kept in a folder, on real files in a temporary folder.

#include "library/FolderCloudContainer.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallFileSystem.h"
#include "CloudFields.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::library;
using corvandle::test::awaitTask;
using corvandle::test::fieldOf;
using corvandle::test::modeOf;
using corvandle::test::readAll;
using corvandle::test::writeFile;
using Policy = CloudDatabase::SavePolicy;

namespace {

// Every file below the folder, hidden ones included.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and System make dot-files and special files count too, so no file the database writes
    // escapes the location and mode checks.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Sorted, so two listings can be compared directly.
    files.sort();
    return files;
}

// A fixed instant with a non-zero millisecond part, so a round trip that dropped milliseconds
// would show.
const QDateTime kWhen = QDateTime::fromMSecsSinceEpoch(1735689600500, Qt::UTC);

// The database lives in a db subfolder that does not exist beforehand, so the first save has to
// make it. Asset sources sit in a separate temporary folder, so every file below m_root belongs to
// the database.
class FolderCloudDatabaseTest : public testing::Test {
protected:
    QTemporaryDir m_root;
    QTemporaryDir m_sources;
    FolderCloudDatabase m_database{m_root.path() + "/db"};

    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_sources.path() + '/' + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // Waits for modifyRecords to finish. The outer Expected fails only when the whole call fails;
    // each record's own outcome is in the list of (id, result) pairs.
    Expected<CloudRecordSaveResults, CloudError> save(QList<CloudRecord> records, Policy policy = Policy::allKeys,
                                                      bool atomically = true)
    {
        return awaitTask(m_database.modifyRecords(std::move(records), policy, atomically));
    }

    // The one result of a one-record save.
    Expected<CloudRecord, CloudError> saveOne(const CloudRecord& record, Policy policy = Policy::allKeys)
    {
        // A failure of the whole call is returned as the record's error, so callers handle a
        // single kind of result.
        auto saved = save({record}, policy);
        if (!saved)
            return unexpected(saved.error());
        // The list must hold exactly this record before its result is taken.
        EXPECT_EQ(saved->size(), 1);
        EXPECT_EQ(saved->first().first, record.recordID());
        return saved->first().second;
    }

    Expected<CloudRecord, CloudError> fetch(const CloudRecordID& id)
    {
        return awaitTask(m_database.fetchRecord(id));
    }
};

// Builds an empty record of one type, in the default zone unless a zone is given.
CloudRecord recording(const QString& name = QStringLiteral("recording-1"),
                      CloudZoneID zone = CloudZoneID::defaultZone())
{
    return CloudRecord(QStringLiteral("CorvandleRecording"), CloudRecordID{name, std::move(zone)});
}

// 0 stands for success, so a test expecting an error code fails with 0 shown when the call
// succeeded.
int errorCode(const Expected<CloudRecord, CloudError>& result)
{
    return result ? 0 : result.error().code;
}

} // namespace

TEST_F(FolderCloudDatabaseTest, EveryKindOfValueReadsBackAsSaved)
{
    // Names with every awkward character stay one file name inside the database.
    for (const QString& name : {QStringLiteral("recording-A"), QStringLiteral("a/b"), QStringLiteral(".."),
                               QStringLiteral("%2e%2E"), QStringLiteral("ünï cødé ?#")}) {
        SCOPED_TRACE(name.toStdString());
        CloudRecord record = recording(name);
        // The explicit length keeps all nine bytes, including the leading NUL and 0xff, so binary
        // data must survive the record file.
        record.setValue("data", QByteArray("\x00\x01{json}\xff", 9));
        record.setValue("when", kWhen);
        record.setValue("name", QStringLiteral("会议.m4a"));
        record.setValue("count", 2.5);
        // Encrypted values are stored apart from plain ones, and the equality check below covers
        // both.
        record.setEncryptedValue("flag", 1.0);
        record.setEncryptedValue("owner", QStringLiteral("secret"));

        ASSERT_TRUE(saveOne(record).hasValue());
        const auto fetched = fetch(record.recordID());
        ASSERT_TRUE(fetched.hasValue()) << fetched.error().description.toStdString();
        // Whole-record equality covers type, id, every field and every encrypted value.
        EXPECT_EQ(fetched.value(), record);
    }
    // After all five names, every file lies below db, so names such as ".." or "a/b" stayed inside
    // it. Modes 0600 and 0700 keep the files and the folder to their owner.
    for (const QString& file : filesBelow(m_root.path())) {
        EXPECT_TRUE(file.startsWith(m_root.path() + "/db/")) << file.toStdString();
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    }
    EXPECT_EQ(modeOf(m_root.path() + "/db"), 0700);
}

TEST_F(FolderCloudDatabaseTest, AssetIsCopiedAtSaveTime)
{
    const QString audio = source("a.m4a", "first audio");
    CloudRecord record = recording();
    record.setValue("audioAsset", CloudAsset{audio});
    const auto saved = saveOne(record);
    ASSERT_TRUE(saved.hasValue());

    // Changing the source after the save must not change what the database returns.
    ASSERT_TRUE(writeFile(audio, "changed later"));
    const auto fetched = fetch(record.recordID());
    ASSERT_TRUE(fetched.hasValue());
    const auto asset = fieldOf<CloudAsset>(*fetched, "audioAsset");
    ASSERT_TRUE(asset.has_value());
    // A path different from the source, inside db, shows the asset was copied when it was saved.
    EXPECT_NE(asset->filePath, audio);
    EXPECT_TRUE(asset->filePath.startsWith(m_root.path() + "/db/"));
    EXPECT_EQ(readAll(asset->filePath), QByteArray("first audio"));
    // The save result already names the copied asset, so it equals what a later fetch returns.
    EXPECT_EQ(fetched.value(), saved.value());
}

TEST_F(FolderCloudDatabaseTest, SavingWithAllKeysReplacesTheWholeRecord)
{
    CloudRecord first = recording();
    first.setValue("audioFileName", QStringLiteral("A.m4a"));
    first.setValue("note", QStringLiteral("only in the first"));
    first.setValue("audioAsset", CloudAsset{source("a.m4a", "audio")});
    first.setEncryptedValue("cloudAudioAvailable", 1.0);
    ASSERT_TRUE(saveOne(first).hasValue());
    // The file count with the record and its asset in place, compared against the count after the
    // replacing save.
    const QStringList withAsset = filesBelow(m_root.path());

    CloudRecord second = recording();
    second.setValue("audioFileName", QStringLiteral("B.m4a"));
    // The second save has no asset and no encrypted value, and allKeys replaces the whole stored
    // record with it.
    ASSERT_TRUE(saveOne(second).hasValue());

    const auto fetched = fetch(second.recordID());
    ASSERT_TRUE(fetched.hasValue());
    EXPECT_EQ(fetched.value(), second);
    EXPECT_FALSE(fetched->value("audioAsset").has_value());
    EXPECT_FALSE(fetched->encryptedValue("cloudAudioAvailable").has_value());
    // The old asset went with the record that held it.
    EXPECT_EQ(filesBelow(m_root.path()).size(), withAsset.size() - 1);
}

TEST_F(FolderCloudDatabaseTest, CreateIfAbsentRefusesAnExistingRecordAndCarriesIt)
{
    // A never-fetched record saved with ifServerRecordUnchanged acts as create-if-absent, so the
    // first claim wins.
    CloudRecord claim(QStringLiteral("CorvandleLibraryOwner"), CloudRecordID{QStringLiteral("library-owner")});
    claim.setEncryptedValue("accountID", QStringLiteral("11111111-1111-1111-1111-111111111111"));
    const auto won = saveOne(claim, Policy::ifServerRecordUnchanged);
    ASSERT_TRUE(won.hasValue());
    EXPECT_EQ(won.value(), claim);

    CloudRecord late = claim;
    late.setEncryptedValue("accountID", QStringLiteral("22222222-2222-2222-2222-222222222222"));
    // The late claim differs only in its account id.
    const auto lost = saveOne(late, Policy::ifServerRecordUnchanged);
    ASSERT_FALSE(lost.hasValue());
    EXPECT_EQ(lost.error().code, CloudError::serverRecordChanged);
    // The error carries the stored record, so a losing claimant learns the winner without fetching
    // again; CloudClaimChild prints the owner from here.
    ASSERT_NE(lost.error().serverRecord, nullptr);
    EXPECT_EQ(*lost.error().serverRecord, claim);
    // The stored record still holds the first claimant's account.
    EXPECT_EQ(fetch(claim.recordID()).value(), claim);
}

TEST_F(FolderCloudDatabaseTest, MissingThingsHaveTheirCodes)
{
    // A zone that modifyRecordZones never saved.
    const CloudZoneID otherZone{QStringLiteral("Corvandle-x"), CloudZoneID::kCurrentUserDefaultName};
    CloudRecord withMissingAsset = recording();
    withMissingAsset.setValue("audioAsset", CloudAsset{m_sources.path() + "/gone.m4a"});

    // A missing record in the default zone is unknownItem; anything in an unsaved zone is
    // zoneNotFound, for a fetch as well as a save.
    EXPECT_EQ(errorCode(fetch(CloudRecordID{QStringLiteral("nothing")})), CloudError::unknownItem);
    EXPECT_EQ(errorCode(fetch(CloudRecordID{QStringLiteral("nothing"), otherZone})), CloudError::zoneNotFound);
    EXPECT_EQ(errorCode(saveOne(recording("r", otherZone))), CloudError::zoneNotFound);
    EXPECT_EQ(errorCode(saveOne(withMissingAsset)), CloudError::assetFileNotFound);
    // None of the refused operations left a file behind.
    EXPECT_TRUE(filesBelow(m_root.path()).isEmpty());
}

TEST_F(FolderCloudDatabaseTest, ZoneSavedOnceOrAgainTakesRecords)
{
    const CloudZoneID zone{QStringLiteral("Corvandle-3f2504e0-4f89-11d3-9a0c-0305e82c3301"),
                           CloudZoneID::kCurrentUserDefaultName};
    // The zone is saved both before and after a record is in it.
    ASSERT_TRUE(awaitTask(m_database.modifyRecordZones({zone})).hasValue());
    ASSERT_TRUE(saveOne(recording("r", zone)).hasValue());
    // Saving an existing zone again must not clear its records.
    ASSERT_TRUE(awaitTask(m_database.modifyRecordZones({zone})).hasValue());
    EXPECT_TRUE(fetch(CloudRecordID{QStringLiteral("r"), zone}).hasValue());
    // The same name in the default zone is another record.
    EXPECT_EQ(errorCode(fetch(CloudRecordID{QStringLiteral("r")})), CloudError::unknownItem);
}

TEST_F(FolderCloudDatabaseTest, AnAtomicSaveWithOneRefusedRecordSavesNone)
{
    CloudRecord good = recording("good");
    CloudRecord bad = recording("bad");
    bad.setValue("audioAsset", CloudAsset{m_sources.path() + "/gone.m4a"});

    // In an atomic save the missing asset refuses "bad", and "good" is reported as
    // batchRequestFailed and is not written.
    const auto atomic = save({good, bad}, Policy::allKeys, true);
    ASSERT_TRUE(atomic.hasValue());
    ASSERT_EQ(atomic->size(), 2);
    EXPECT_EQ(errorCode(atomic->at(0).second), CloudError::batchRequestFailed);
    EXPECT_EQ(errorCode(atomic->at(1).second), CloudError::assetFileNotFound);
    EXPECT_EQ(errorCode(fetch(good.recordID())), CloudError::unknownItem);

    // In a non-atomic save each record stands alone, so "good" is saved even though "bad" is
    // refused again.
    const auto separate = save({good, bad}, Policy::allKeys, false);
    ASSERT_TRUE(separate.hasValue());
    EXPECT_TRUE(separate->at(0).second.hasValue());
    EXPECT_TRUE(fetch(good.recordID()).hasValue());
}

TEST_F(FolderCloudDatabaseTest, ADamagedRecordFileIsAnErrorNotAMissingRecord)
{
    CloudRecord owner(QStringLiteral("CorvandleLibraryOwner"), CloudRecordID{QStringLiteral("library-owner")});
    ASSERT_TRUE(saveOne(owner).hasValue());
    // The record has no asset, so the one file is the record itself.
    const QStringList files = filesBelow(m_root.path());
    ASSERT_EQ(files.size(), 1);
    // There are two kinds of damage: text that is not JSON, and JSON that parses but still does
    // not read back as a record.
    for (const QByteArray& damage : {QByteArray("{not json"), QByteArray(R"({"recordType":"X","recordName":"library-owner","fields":{"k":{"number":"1"}},"encryptedValues":{}})")}) {
        ASSERT_TRUE(writeFile(files.first(), damage));
        const auto fetched = fetch(owner.recordID());
        // The error is internalError rather than unknownItem, so a damaged owner record is never
        // mistaken for the absence of an owner.
        EXPECT_EQ(errorCode(fetched), CloudError::internalError);
        // A claim must not pass over it either.
        EXPECT_EQ(errorCode(saveOne(owner, Policy::ifServerRecordUnchanged)), CloudError::internalError);
    }
}

// The library is there while its folder can be used: one that exists and takes
// files, or one that can be made (private, like everything it holds).
TEST(FolderCloudContainerTest, AnAccountExistsWhileTheRootFolderCanBeUsed)
{
    const QString id = QStringLiteral("iCloud.com.quenlarvane.app");
    QTemporaryDir dir;
    // A folder the test makes with mode 0755, standing in for one the user made, whose mode must
    // be left alone.
    const QString shared = dir.path() + "/shared";
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString file = dir.path() + "/a-file";
    ASSERT_TRUE(writeFile(file, "not a folder"));
    // Mounting needs root, as the test runs; elsewhere that case is left out.
    test::SmallFileSystem readOnlyDisk(64 * 1024);
    // Returns false where mounting is not possible, and the read-only case is then not added.
    const bool readOnly = readOnlyDisk.makeReadOnly();

    struct Case {
        const char* name;
        QString root;
        CloudAccountStatus status;
    };
    std::vector<Case> cases = {
        {"an existing folder", shared, CloudAccountStatus::available},
        {"a folder to make", dir.path() + "/made/for/it", CloudAccountStatus::available},
        {"none", QString(), CloudAccountStatus::noAccount},
        {"a relative path", QStringLiteral("relative/cloud"), CloudAccountStatus::noAccount},
        {"a file in the way", file, CloudAccountStatus::noAccount},
        {"below a file", file + "/below", CloudAccountStatus::noAccount},
    };
    if (readOnly)
        cases.push_back({"a read-only disk", readOnlyDisk.path(), CloudAccountStatus::noAccount});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderCloudContainer container(id, c.root);
        // location() returns the root exactly as given, even an empty or relative one.
        EXPECT_EQ(container.location(), c.root);
        // The made/for/it case creates its chain of folders during this call.
        const auto status = awaitTask(container.accountStatus());
        ASSERT_TRUE(status.hasValue());
        EXPECT_EQ(status.value(), c.status);
    }
    EXPECT_EQ(modeOf(shared), 0755) << "a folder the user made keeps its mode";
    // Every folder made along the way is 0700, not just the last one.
    EXPECT_EQ(modeOf(dir.path() + "/made"), 0700);
    EXPECT_EQ(modeOf(dir.path() + "/made/for/it"), 0700);
}

// Without the setting the library lives in the application's data folder; the
// setting moves it.
TEST(FolderCloudContainerTest, TheSettingMovesTheLibraryOutOfItsDefaultFolder)
{
    const QString id = QStringLiteral("iCloud.com.quenlarvane.app");
    QTemporaryDir home;
    // Pins the data home, so the default root becomes a known path under this temporary home.
    test::ScopedEnvironment dataHome("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    QTemporaryDir config;
    // Redirects user settings to a temporary folder, so the test neither reads nor changes the
    // real setting.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings settings;
    settings.remove(FolderCloudContainer::kRootSettingsKey);

    const QString defaultFolder = home.path() + "/data/CorvandleMac/PersonalLibrary";
    EXPECT_EQ(FolderCloudContainer::defaultRootFolder(), defaultFolder);
    const auto byDefault = FolderCloudContainer::fromSettings(id);
    EXPECT_EQ(byDefault->location(), defaultFolder);
    // Building the container does not create the folder; the accountStatus() call below makes it.
    EXPECT_FALSE(QFileInfo::exists(defaultFolder)) << "made on first use, not before";
    EXPECT_EQ(awaitTask(byDefault->accountStatus()).value(), CloudAccountStatus::available);
    EXPECT_EQ(modeOf(defaultFolder), 0700);

    QTemporaryDir chosen;
    settings.setValue(FolderCloudContainer::kRootSettingsKey, chosen.path());
    // Flushed to the settings file before fromSettings reads it.
    settings.sync();
    EXPECT_EQ(FolderCloudContainer::fromSettings(id)->location(), chosen.path());
    settings.setValue(FolderCloudContainer::kRootSettingsKey, QString());
    EXPECT_EQ(FolderCloudContainer::fromSettings(id)->location(), defaultFolder) << "an empty setting is none";
    // Removed, so later code in the same process does not inherit the chosen folder.
    settings.remove(FolderCloudContainer::kRootSettingsKey);
}

TEST(FolderCloudClaimRaceTest, TwoProcessesClaimingOneRecordHaveExactlyOneWinner)
{
    const QStringList accounts{QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"),
                               QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002")};
    // Twelve rounds, each in a fresh folder, make a broken claim more likely to show than a single
    // race would.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir root;
        const QString folder = root.path() + "/db";
        const QString startFile = root.path() + "/start";
        std::vector<std::unique_ptr<QProcess>> claimants;
        for (const QString& account : accounts) {
            auto process = std::make_unique<QProcess>();
            // Child error output goes straight to the test's stderr, so standard output holds only
            // the child's status lines.
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral(CORVANDLE_CLAIM_CHILD), {folder, account, startFile});
            ASSERT_TRUE(process->waitForStarted());
            claimants.push_back(std::move(process));
        }
        for (auto& process : claimants) {
            // Both children must print "ready", meaning they are spinning on the start file,
            // before it is created. Otherwise one could finish before the other had started.
            while (!process->canReadLine())
                ASSERT_TRUE(process->waitForReadyRead(30000));
            ASSERT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        }
        // Both spin on the start file: released together, they race.
        ASSERT_TRUE(writeFile(startFile, {}));

        QStringList outcomes;
        for (auto& process : claimants) {
            ASSERT_TRUE(process->waitForFinished(30000));
            outcomes.append(QString::fromUtf8(process->readAllStandardOutput().trimmed()));
        }
        // Exactly one child must print "won", and the other, at 1 - winner, must name the winner's
        // account. If the second child (index 1) won, the first must print "lost " followed by the
        // second account.
        const qsizetype winner = outcomes.indexOf(QStringLiteral("won"));
        ASSERT_GE(winner, 0) << outcomes.join(" | ").toStdString();
        EXPECT_EQ(outcomes.at(1 - winner), QStringLiteral("lost ") + accounts.at(winner));

        // A fresh database over the same folder shows the stored owner is the winner, so the loser
        // did not overwrite it afterwards.
        FolderCloudDatabase database(folder);
        const auto stored = awaitTask(database.fetchRecord(CloudRecordID{QStringLiteral("library-owner")}));
        ASSERT_TRUE(stored.hasValue());
        EXPECT_EQ(stored->encryptedString("accountID"), accounts.at(winner));
    }
}
