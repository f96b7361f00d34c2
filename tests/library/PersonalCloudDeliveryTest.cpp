// Personal cloud delivery and the library-owner check: the real account service against
// a loopback server playing the Corvandle API, and the cloud library in a folder.

#include "library/FolderCloudContainer.h"
#include "library/IOSCompatibleRecordingPayload.h"
#include "library/PersonalCloudDelivery.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"
#include "CloudFields.h"
#include "SignedInAccount.h"
#include "TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::library;
using namespace corvandle::test;

namespace {

const QString kOwnerID = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
const QString kOtherID = QStringLiteral("9B2D7E1A-0C44-4E0B-8F61-2A6C1D5E7F90");
// A fixed clock handed to every delivery, so updatedAt in stored records and in payloads can be
// compared exactly. The payload test shows its milliseconds are dropped from the payload's
// updatedAt text.
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15, 700), Qt::UTC);



// The folder database with every save counted; a test may slip its own work in before
// the next record save, as another machine would.
class CountingDatabase final : public CloudDatabase {
public:
    // Holds only a reference, so the real database must outlive this wrapper. CountingContainer
    // ensures this by declaring the folder container before the wrapper that refers to its
    // database.
    explicit CountingDatabase(CloudDatabase& real) : m_real(real) {}

    // Reads pass straight through uncounted; only record saves and zone saves are observed.
    QCoro::Task<Expected<CloudRecord, CloudError>> fetchRecord(CloudRecordID id) override
    {
        co_return co_await m_real.fetchRecord(std::move(id));
    }
    QCoro::Task<Expected<CloudRecordSaveResults, CloudError>> modifyRecords(QList<CloudRecord> records,
                                                                             SavePolicy policy, bool atomically) override
    {
        // Counted before the hook runs and before the real save, so a save that later fails still
        // counts.
        ++recordSaves;
        // std::exchange empties the hook before running it. The hook therefore fires for one save
        // only, and a hook that saves again through this database cannot re-trigger itself.
        if (auto before = std::exchange(beforeNextRecordSave, {}))
            co_await before();
        co_return co_await m_real.modifyRecords(std::move(records), policy, atomically);
    }
    QCoro::Task<Expected<void, CloudError>> modifyRecordZones(QList<CloudZoneID> zones) override
    {
        // Appended in call order with duplicates kept, so a test can see the same zone saved
        // twice.
        zonesSaved.append(zones);
        co_return co_await m_real.modifyRecordZones(std::move(zones));
    }

    int recordSaves = 0;
    QList<CloudZoneID> zonesSaved;
    // Empty unless a test sets it; run once, then cleared, just before the next record save is
    // forwarded.
    std::function<QCoro::Task<>()> beforeNextRecordSave;

private:
    CloudDatabase& m_real;
};

class CountingContainer final : public CloudContainer {
public:
    // Members initialise in declaration order (m_real, then database), so privateCloudDatabase()
    // is called on a fully built folder container.
    CountingContainer(const QString& id, const QString& root) : m_real(id, root), database(m_real.privateCloudDatabase()) {}
    QCoro::Task<Expected<CloudAccountStatus, CloudError>> accountStatus() override
    {
        // Counted on every call; the no-account test expects exactly one status request before the
        // delivery gives up.
        ++statusRequests;
        co_return co_await m_real.accountStatus();
    }
    // Returns the counting wrapper, so every fetch, record save and zone save the delivery makes
    // passes through its counters.
    CloudDatabase& privateCloudDatabase() override { return database; }
    QString location() const override { return m_real.location(); }

    int statusRequests = 0;

private:
    FolderCloudContainer m_real;

public:
    // Public so tests can read recordSaves and zonesSaved and set beforeNextRecordSave directly.
    CountingDatabase database;
};

class PersonalCloudDeliveryTest : public testing::Test {
protected:
    FakeHttpServer m_server;
    QTemporaryDir m_cloudRoot;
    QTemporaryDir m_audio;
    // Built from m_cloudRoot.path(), which works because m_cloudRoot is declared, and so created,
    // before this member.
    std::shared_ptr<CountingContainer> m_container =
        std::make_shared<CountingContainer>(PersonalCloudDelivery::kContainerIdentifier, m_cloudRoot.path());

    // A delivery for the account; the container is the counted one on the shared root.
    std::unique_ptr<PersonalCloudDelivery> deliveryFor(account::MacAccountAuthService& account,
                                                       std::shared_ptr<CloudContainer> container = {})
    {
        // Tests needing another root pass their own container. The rest share m_container on
        // m_cloudRoot, the same folder that stored() and writeOwnerRecord() read and write.
        if (!container)
            container = m_container;
        return std::make_unique<PersonalCloudDelivery>(
            account, [container](const QString& id) {
                // The delivery must ask for exactly this identifier; a different id fails the
                // test, though the same container is still returned.
                EXPECT_EQ(id, QStringLiteral("iCloud.com.quenlarvane.app"));
                return container;
            },
            [] { return kNow; });
    }

    // An item whose audio file is in the audio folder (unless told otherwise).
    MacRecordingItem item(bool withFile = true, const QString& title = QStringLiteral("Weekly sync"))
    {
        // A fresh UUID per call gives each item its own record name and audio file name.
        const QUuid id = QUuid::createUuid();
        const QString fileName = uuidText(id) + ".m4a";
        if (withFile) {
            // The content embeds the file name, so asset comparisons can tell one recording's
            // audio from another's.
            EXPECT_TRUE(writeFile(audioPath(fileName), "m4a audio of " + fileName.toUtf8()));
        }
        return MacRecordingItem(id, title, QDateTime(QDate(2026, 3, 2), QTime(9, 0, 5), Qt::UTC), 61.5, fileName,
                                MacSyncDestination::personalICloud(), std::nullopt, std::nullopt, true, true,
                                std::nullopt, {}, {}, MacSyncState::syncing, std::nullopt, std::nullopt);
    }
    QString audioPath(const QString& fileName) const { return m_audio.path() + '/' + fileName; }

    Expected<void, DeliveryError> deliver(PersonalCloudDelivery& delivery, const MacRecordingItem& recording)
    {
        // The audio path is built from the item's file name in m_audio whether or not the file
        // exists, which the missing-audio test relies on.
        return awaitTask(delivery.syncToPersonalICloud(recording, audioPath(recording.audioFileName)));
    }

    // The stored records, read through a database of their own.
    Expected<CloudRecord, CloudError> stored(const QString& recordName, const CloudZoneID& zone = CloudZoneID::defaultZone())
    {
        // A separate folder container on the same root, not the counting one. Test reads leave the
        // counters untouched and show what is actually on disk.
        FolderCloudContainer reader(PersonalCloudDelivery::kContainerIdentifier, m_cloudRoot.path());
        return awaitTask(reader.privateCloudDatabase().fetchRecord(CloudRecordID{recordName, zone}));
    }
    // nullopt when there is no owner record; otherwise whatever encrypted accountID it holds,
    // which may itself be absent.
    std::optional<QString> storedOwner() { auto owner = stored("library-owner"); return owner ? owner->encryptedString("accountID") : std::nullopt; }
    static QString recordName(const MacRecordingItem& recording) { return "recording-" + uuidText(recording.id()); }
    static CloudZoneID zoneOf(const QString& accountID)
    {
        // The account id is lower-cased into the zone name. The OwnerTable test checks the exact
        // name produced for kOtherID.
        return CloudZoneID{"Corvandle-" + accountID.toLower(), CloudZoneID::kCurrentUserDefaultName};
    }

    void writeOwnerRecord(const std::optional<QString>& accountID)
    {
        // Writes straight to the folder, bypassing the counters, as another machine would. With
        // nullopt the owner record carries no accountID at all.
        FolderCloudContainer writer(PersonalCloudDelivery::kContainerIdentifier, m_cloudRoot.path());
        CloudRecord owner(QStringLiteral("CorvandleLibraryOwner"), CloudRecordID{QStringLiteral("library-owner")});
        if (accountID)
            owner.setEncryptedValue(QStringLiteral("accountID"), *accountID);
        ASSERT_TRUE(awaitTask(writer.privateCloudDatabase().modifyRecords({owner}, CloudDatabase::SavePolicy::allKeys, true)));
    }
};

} // namespace

TEST_F(PersonalCloudDeliveryTest, FirstDeliveryClaimsTheLibraryAndSavesTheRecordingWithItsAudio)
{
    SignedInAccount alice(m_server);
    alice.scriptAccountID(kOwnerID); // upper case: the claim is written in lower case
    auto delivery = deliveryFor(alice.start());
    const MacRecordingItem recording = item();

    const auto delivered = deliver(*delivery, recording);
    ASSERT_TRUE(delivered.hasValue()) << delivered.error().message.toStdString();

    // The owner claim lives in the default zone under the fixed name "library-owner".
    const auto owner = stored("library-owner");
    ASSERT_TRUE(owner.hasValue());
    EXPECT_EQ(owner->recordType(), QStringLiteral("CorvandleLibraryOwner"));
    EXPECT_EQ(owner->encryptedString("accountID"), kOwnerID.toLower());
    // The owner record carries its account id only as an encrypted value; its plain values are
    // empty.
    EXPECT_TRUE(owner->values().isEmpty());

    const auto record = stored(recordName(recording));
    ASSERT_TRUE(record.hasValue()) << record.error().description.toStdString();
    EXPECT_EQ(record->recordType(), QStringLiteral("CorvandleRecording"));
    EXPECT_EQ(record->value("updatedAt"), CloudValue(kNow));
    EXPECT_EQ(record->value("audioFileName"), CloudValue(recording.audioFileName));
    EXPECT_EQ(record->encryptedValue("cloudAudioAvailable"), CloudEncryptedValue(1.0));
    // Four plain values: updatedAt, audioFileName, audioAsset and recordingData.
    // cloudAudioAvailable is encrypted and not counted here.
    EXPECT_EQ(record->values().size(), 4);
    const auto asset = fieldOf<CloudAsset>(*record, "audioAsset");
    ASSERT_TRUE(asset.has_value());
    // The asset's file must hold the same bytes as the source audio.
    EXPECT_EQ(readAll(asset->filePath), readAll(audioPath(recording.audioFileName)));
    const auto data = fieldOf<QByteArray>(*record, "recordingData");
    ASSERT_TRUE(data.has_value());
    // recordingData is byte-for-byte the payload encoded with the same clock, so the payload tests
    // below also describe what is stored.
    EXPECT_EQ(*data, IOSCompatibleRecordingPayload(recording, kNow).encoded().value());
}

TEST_F(PersonalCloudDeliveryTest, OwnerTable)
{
    SignedInAccount owner(m_server, QStringLiteral("token-owner"));
    owner.scriptAccountID(kOwnerID.toLower());
    SignedInAccount other(m_server, QStringLiteral("token-other"));
    other.scriptAccountID(kOtherID);
    auto ownerDelivery = deliveryFor(owner.start());
    auto otherDelivery = deliveryFor(other.start());

    // The first claim: the owner record is written once and never again.
    const MacRecordingItem first = item();
    ASSERT_TRUE(deliver(*ownerDelivery, first));
    // Two saves on the first delivery: the owner claim, then the recording.
    EXPECT_EQ(m_container->database.recordSaves, 2);
    EXPECT_EQ(storedOwner(), kOwnerID.toLower());

    // The owner again: the default zone, with no save but the recording's.
    const MacRecordingItem again = item();
    ASSERT_TRUE(deliver(*ownerDelivery, again));
    // Exactly one more save, so the existing claim is read and not rewritten.
    EXPECT_EQ(m_container->database.recordSaves, 3);
    // The owner delivers into the default zone and never creates a zone.
    EXPECT_TRUE(m_container->database.zonesSaved.isEmpty());
    EXPECT_TRUE(stored(recordName(again)).hasValue());

    // Another account: a zone of its own, saved again at every delivery.
    const MacRecordingItem theirs = item();
    const MacRecordingItem theirsLater = item();
    ASSERT_TRUE(deliver(*otherDelivery, theirs));
    ASSERT_TRUE(deliver(*otherDelivery, theirsLater));
    // The non-owner's zone is saved before each of its deliveries, even though it already exists,
    // hence two identical entries.
    EXPECT_EQ(m_container->database.zonesSaved, QList<CloudZoneID>({zoneOf(kOtherID), zoneOf(kOtherID)}));
    EXPECT_EQ(zoneOf(kOtherID).zoneName, QStringLiteral("Corvandle-9b2d7e1a-0c44-4e0b-8f61-2a6c1d5e7f90"));
    EXPECT_TRUE(stored(recordName(theirs), zoneOf(kOtherID)).hasValue());
    EXPECT_TRUE(stored(recordName(theirsLater), zoneOf(kOtherID)).hasValue());
    // The non-owner's recordings never land in the default zone.
    EXPECT_EQ(stored(recordName(theirs)).error().code, CloudError::unknownItem);
    // The other account's deliveries leave the owner claim unchanged.
    EXPECT_EQ(storedOwner(), kOwnerID.toLower());
}

TEST_F(PersonalCloudDeliveryTest, AClaimLostToAnotherMachineDeliversIntoTheOwnZone)
{
    SignedInAccount alice(m_server);
    alice.scriptAccountID(kOtherID);
    auto delivery = deliveryFor(alice.start());
    // Between our fetch (no owner yet) and our claim, another machine claims the library.
    m_container->database.beforeNextRecordSave = [this]() -> QCoro::Task<> {
        // Runs just before the delivery's first record save, its claim attempt, so the claim finds
        // another owner already written.
        writeOwnerRecord(kOwnerID.toLower());
        co_return;
    };

    const MacRecordingItem recording = item();
    ASSERT_TRUE(deliver(*delivery, recording));
    EXPECT_EQ(storedOwner(), kOwnerID.toLower());
    // Having lost the claim, the delivery still succeeds, and the recording goes to this account's
    // own zone rather than the default zone.
    EXPECT_TRUE(stored(recordName(recording), zoneOf(kOtherID)).hasValue());
}

TEST_F(PersonalCloudDeliveryTest, NoUsableAccountIdStopsBeforeAnyCloudWork)
{
    struct Case {
        const char* name;
        // An empty QString makes the scripted account lookup fail.
        QString atStart;  // the account id "account/me" gives at sign-in ("" fails)
        QString atRetry;  // ... and when the delivery asks again
        bool delivered;
    } cases[] = {
        {"profile loads at the retry", QString(), kOwnerID, true},
        {"profile never loads", QString(), QString(), false},
        {"account id is no UUID", QStringLiteral("acc-1"), QStringLiteral("acc-1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        QTemporaryDir root;
        auto container = std::make_shared<CountingContainer>(PersonalCloudDelivery::kContainerIdentifier, root.path());
        SignedInAccount account(server);
        // Scripted before start() so that sign-in sees atStart; re-scripted afterwards so the
        // delivery's own lookup sees atRetry.
        account.scriptAccountID(c.atStart);
        account::MacAccountAuthService& service = account.start();
        account.scriptAccountID(c.atRetry);
        auto delivery = deliveryFor(service, container);

        const auto delivered = deliver(*delivery, item());
        // Only the case whose retry yields a UUID delivers; an empty or non-UUID id stops the
        // delivery.
        EXPECT_EQ(delivered.hasValue(), c.delivered);
        if (c.delivered)
            continue;
        // Failure code -10 comes before any record or zone is saved, as the next two checks
        // confirm.
        EXPECT_EQ(delivered.error(), (DeliveryError{"CorvandleMac.CloudKitSync", -10,
                                                    "账号信息尚未就绪，暂无法确定“我的资料库”中的同步分区。"}));
        EXPECT_EQ(container->database.recordSaves, 0);
        EXPECT_TRUE(container->database.zonesSaved.isEmpty());
    }
}

TEST_F(PersonalCloudDeliveryTest, AnOwnerRecordWithoutAReadableOwnerStopsEveryAccount)
{
    // Two unreadable claims: an owner record with no accountID, and one whose accountID is not a
    // UUID.
    for (const std::optional<QString>& written : {std::optional<QString>(), std::optional<QString>("not-a-uuid")}) {
        writeOwnerRecord(written);
        // Even the account whose id matches kOwnerID is stopped, because no owner can be read from
        // the record.
        for (const QString& accountID : {kOwnerID, kOtherID}) {
            // A fresh server per account, while the delivery still uses m_container, so it sees
            // the owner record just written.
            FakeHttpServer server;
            SignedInAccount account(server);
            account.scriptAccountID(accountID);
            auto delivery = deliveryFor(account.start());
            // Counters accumulate across iterations, so each iteration compares against its own
            // baseline.
            const int savesBefore = m_container->database.recordSaves;

            const MacRecordingItem recording = item();
            const auto delivered = deliver(*delivery, recording);
            ASSERT_FALSE(delivered.hasValue());
            EXPECT_EQ(delivered.error(), (DeliveryError{"CorvandleMac.CloudKitSync", -11,
                                                        "无法确认“我的资料库”文件夹的归属，已暂停同步以保护账号数据隔离。"}));
            // Failure -11 is raised after reading the claim but before any save or zone creation.
            EXPECT_EQ(m_container->database.recordSaves, savesBefore);
            EXPECT_TRUE(m_container->database.zonesSaved.isEmpty());
        }
    }
}

// A library folder that cannot be used (here a file stands where it would be
// made) counts as no cloud account: the text names the folder.
TEST_F(PersonalCloudDeliveryTest, WithoutACloudAccountNothingIsAskedOrWritten)
{
    SignedInAccount alice(m_server);
    alice.scriptAccountID(kOwnerID);
    account::MacAccountAuthService& service = alice.start();
    // Drops the sign-in traffic so the final check shows the delivery itself made no HTTP request.
    m_server.clearRequests();
    const QString blocked = m_cloudRoot.path() + "/blocked";
    // A plain file sits where the container's folder would be created, so the folder cannot be
    // made.
    ASSERT_TRUE(writeFile(blocked, "a file"));
    auto container = std::make_shared<CountingContainer>(PersonalCloudDelivery::kContainerIdentifier, blocked);
    auto delivery = deliveryFor(service, container);

    const auto delivered = deliver(*delivery, item());
    ASSERT_FALSE(delivered.hasValue());
    // Reported in the cloud domain with code -1, and the message names the unusable path.
    EXPECT_EQ(delivered.error(),
              (DeliveryError{"CorvandleMac.CloudKit", -1,
                             QStringLiteral("The My Library folder cannot be used: make sure it can be created and "
                                            "written to (%1).")
                                 .arg(blocked)}));
    // Account status is asked once; that failure ends the delivery before the database is touched.
    EXPECT_EQ(container->statusRequests, 1);
    EXPECT_EQ(container->database.recordSaves, 0);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(PersonalCloudDeliveryTest, MissingAudioOnlyFailsARepeatedDelivery)
{
    SignedInAccount alice(m_server);
    alice.scriptAccountID(kOwnerID);
    auto delivery = deliveryFor(alice.start());

    // First delivery without its file: saved without audio, still marked available.
    const MacRecordingItem lost = item(false);
    // On a first delivery a missing audio file is not an error: the record is saved without an
    // asset.
    ASSERT_TRUE(deliver(*delivery, lost));
    const auto bare = stored(recordName(lost));
    ASSERT_TRUE(bare.hasValue());
    EXPECT_FALSE(bare->value("audioAsset").has_value());
    EXPECT_EQ(bare->encryptedValue("cloudAudioAvailable"), CloudEncryptedValue(1.0));

    // Delivered with its audio; then the file goes and the user re-syncs.
    MacRecordingItem recording = item();
    ASSERT_TRUE(deliver(*delivery, recording));
    // With remoteRecordingID set, the next delivery counts as a repeat, and for a repeat a missing
    // file fails.
    recording.remoteRecordingID = uuidText(recording.id());
    ASSERT_TRUE(QFile::remove(audioPath(recording.audioFileName)));
    const auto before = stored(recordName(recording));

    const auto again = deliver(*delivery, recording);
    ASSERT_FALSE(again.hasValue());
    EXPECT_EQ(again.error().message,
              QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(recording.audioFileName));
    // The failed repeat leaves the stored record exactly as before, audio asset included.
    EXPECT_EQ(stored(recordName(recording)).value(), before.value());
    EXPECT_TRUE(fieldOf<CloudAsset>(*before, "audioAsset").has_value());
}

TEST_F(PersonalCloudDeliveryTest, DeliveringAgainReplacesTheOneRecord)
{
    SignedInAccount alice(m_server);
    alice.scriptAccountID(kOwnerID);
    auto delivery = deliveryFor(alice.start());
    MacRecordingItem recording = item();
    ASSERT_TRUE(deliver(*delivery, recording));
    recording.title = QStringLiteral("Renamed");
    // The same id maps to the same record name, so the second delivery replaces the first record
    // instead of adding one.
    ASSERT_TRUE(deliver(*delivery, recording));

    const auto record = stored(recordName(recording));
    ASSERT_TRUE(record.hasValue());
    const QJsonObject payload =
        QJsonDocument::fromJson(std::get<QByteArray>(*record->value("recordingData"))).object();
    EXPECT_EQ(payload.value("title"), QJsonValue("Renamed"));
}

// --- The phone app's payload -----------------------------------------------------------

TEST(IOSCompatibleRecordingPayloadTest, KeysAndFixedValues)
{
    // The same UUID as kOwnerID, given here in lower case.
    const QUuid id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    MacRecordingItem recording(id, QStringLiteral("Standup"), QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 700), Qt::UTC),
                               12.5, QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301.m4a"),
                               MacSyncDestination::team("t", "T"), QStringLiteral("f"), QStringLiteral("F"), true,
                               false, std::nullopt, {}, {}, MacSyncState::failed, QStringLiteral("x"), std::nullopt);
    const auto encoded = IOSCompatibleRecordingPayload(recording, kNow).encoded();
    ASSERT_TRUE(encoded.hasValue());
    // Encoded as compact JSON, with no newlines anywhere.
    EXPECT_FALSE(encoded->contains('\n')) << "compact";
    const QJsonObject payload = QJsonDocument::fromJson(encoded.value()).object();
    QStringList keys = payload.keys();
    keys.sort();
    // Fourteen keys. transcript and liveNotes are absent because this recording has neither.
    EXPECT_EQ(keys, QStringList({"audioFileName", "cloudAudioAvailable", "createdAt", "duration", "id", "isPinned",
                                 "mode", "source", "summaryStatus", "tags", "title", "transcriptSegments",
                                 "transcriptionStatus", "updatedAt"}));
    // The id is written in upper case even though the QUuid came from lower-case text.
    EXPECT_EQ(payload.value("id"), QJsonValue("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    // Dates are written as UTC with a Z suffix and no fractional seconds; the 700 ms are dropped.
    EXPECT_EQ(payload.value("createdAt"), QJsonValue("2025-03-14T09:26:53Z"));
    EXPECT_EQ(payload.value("updatedAt"), QJsonValue("2026-03-02T09:30:15Z"));
    EXPECT_EQ(payload.value("duration"), QJsonValue(12.5));
    // mode and source are fixed values, unaffected by the team destination or the failed sync
    // state.
    EXPECT_EQ(payload.value("mode"), QJsonValue("meeting"));
    EXPECT_EQ(payload.value("source"), QJsonValue("mac"));
    EXPECT_EQ(payload.value("summaryStatus"), QJsonValue("notStarted"));
    EXPECT_EQ(payload.value("transcriptionStatus"), QJsonValue("notStarted"));
    EXPECT_EQ(payload.value("isPinned"), QJsonValue(false));
    // Written as true for this recording; the test does not vary it.
    EXPECT_EQ(payload.value("cloudAudioAvailable"), QJsonValue(true));
    EXPECT_EQ(payload.value("tags"), QJsonValue(QJsonArray()));
    EXPECT_EQ(payload.value("transcriptSegments"), QJsonValue(QJsonArray()));
}

TEST(IOSCompatibleRecordingPayloadTest, TranscriptAndNotesAppearOnlyWithContent)
{
    const MacLiveNote bookmark{QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")), 3.0,
                               QString(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)};
    const MacTranscriptSegment segment{QStringLiteral("Hi"), 1.0, 2.0, true};
    // Each case gives the transcript, the notes, the transcript text expected in the payload (if
    // any) and the expected transcriptionStatus.
    struct Case {
        std::optional<QString> transcript;
        QList<MacLiveNote> notes;
        std::optional<QString> sentTranscript;
        const char* status;
    } cases[] = {
        {std::nullopt, {}, std::nullopt, "notStarted"},
        {QStringLiteral(" \n\t "), {}, std::nullopt, "notStarted"},
        {QStringLiteral("  Hello there \n"), {bookmark}, QStringLiteral("  Hello there \n"), "completed"},
    };
    for (const Case& c : cases) {
        // Every case carries the same single segment, so the segment check below applies even when
        // no transcript is sent.
        MacRecordingItem recording(QUuid::createUuid(), "t", kNow, 1.0, "a.m4a", {}, {}, {}, true, true, c.transcript,
                                   {segment}, c.notes, MacSyncState::pending, {}, {});
        const QJsonObject payload =
            QJsonDocument::fromJson(IOSCompatibleRecordingPayload(recording, kNow).encoded().value()).object();
        EXPECT_EQ(payload.value("transcriptionStatus"), QJsonValue(c.status));
        // A whitespace-only transcript is left out entirely. Any other transcript is sent
        // verbatim, surrounding whitespace included, with status "completed".
        EXPECT_EQ(payload.contains("transcript"), c.sentTranscript.has_value());
        if (c.sentTranscript) {
            EXPECT_EQ(payload.value("transcript"), QJsonValue(*c.sentTranscript));
        }
        EXPECT_EQ(payload.contains("liveNotes"), !c.notes.isEmpty());
        if (!c.notes.isEmpty()) {
            // A note with empty text is still sent, with its id in lower case and its date in the
            // same Z form.
            EXPECT_EQ(payload.value("liveNotes"),
                      QJsonValue(QJsonArray{QJsonObject{{"id", "11111111-2222-3333-4444-555555555555"},
                                                        {"elapsedSeconds", 3.0},
                                                        {"text", ""},
                                                        {"createdAt", "2025-01-01T00:00:00Z"}}}));
        }
        // Segments are sent whatever the transcript, each with its text, start time, duration and
        // providerFormatted flag.
        EXPECT_EQ(payload.value("transcriptSegments"),
                  QJsonValue(QJsonArray{QJsonObject{{"text", "Hi"}, {"startTime", 1.0}, {"duration", 2.0},
                                                    {"providerFormatted", true}}}));
    }
}
