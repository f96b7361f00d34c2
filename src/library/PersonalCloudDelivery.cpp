#include "library/PersonalCloudDelivery.h"

#include "library/DeliveryErrors.h"
#include "library/IOSCompatibleRecordingPayload.h"
#include "common/StrictJson.h"

#include <QFileInfo>

namespace corvandle::library {

const QString PersonalCloudDelivery::kContainerIdentifier = QStringLiteral("iCloud.com.quenlarvane.app");
const QString PersonalCloudDelivery::kErrorDomain = QStringLiteral("CorvandleMac.CloudKit");
const QString PersonalCloudDelivery::kSyncErrorDomain = QStringLiteral("CorvandleMac.CloudKitSync");

namespace {

const QString kOwnerRecordName = QStringLiteral("library-owner");
const QString kOwnerRecordType = QStringLiteral("CorvandleLibraryOwner");
const QString kOwnerAccountKey = QStringLiteral("accountID");
const QString kRecordingRecordType = QStringLiteral("CorvandleRecording");
const QString kAccountZonePrefix = QStringLiteral("Corvandle-");

// The cloud library cannot be used. Here it is a folder on this machine, so the
// user is pointed at that folder rather than at a cloud account to sign in to.
DeliveryError noCloudAccountError(const QString& location)
{
    //% "The My Library folder cannot be used: make sure it can be created and written to (%1)."
    return {PersonalCloudDelivery::kErrorDomain, -1, qtTrId("library.folderUnusable").arg(location)};
}

DeliveryError accountNotReadyError()
{
    return {PersonalCloudDelivery::kSyncErrorDomain, -10,
            QStringLiteral("账号信息尚未就绪，暂无法确定“我的资料库”中的同步分区。")};
}

DeliveryError ownerUnknownError()
{
    return {PersonalCloudDelivery::kSyncErrorDomain, -11,
            QStringLiteral("无法确认“我的资料库”文件夹的归属，已暂停同步以保护账号数据隔离。")};
}

std::optional<QUuid> ownerOf(const CloudRecord* record)
{
    if (!record)
        return std::nullopt;
    const auto text = record->encryptedString(kOwnerAccountKey);
    return text ? parseUuidText(*text) : std::nullopt;
}

// The result that the save reported for the record id; nothing when it reported none.
const Expected<CloudRecord, CloudError>* resultFor(const CloudRecordSaveResults& results, const CloudRecordID& id)
{
    for (const auto& [resultID, result] : results) {
        if (resultID == id)
            return &result;
    }
    return nullptr;
}

QString lowerUuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

PersonalCloudDelivery::PersonalCloudDelivery(account::MacAccountAuthService& account, ContainerFactory containers,
                                             Clock clock)
    : m_account(&account), m_containers(std::move(containers)), m_clock(std::move(clock))
{
}

QCoro::Task<Expected<CloudRecord, CloudError>> PersonalCloudDelivery::fetchRecord(CloudRecordID recordID,
                                                                                 CloudDatabase& database)
{
    co_return co_await database.fetchRecord(std::move(recordID));
}

QCoro::Task<Expected<CloudZoneID, DeliveryError>> PersonalCloudDelivery::resolveLibraryZone(CloudDatabase& database)
{
    std::optional<account::MacAccountProfile> profile = m_account ? m_account->profile() : std::nullopt;
    if (!profile && m_account) {
        // Its failure shows only as the missing profile below.
        (void)co_await m_account->refreshAccount();
        profile = m_account ? m_account->profile() : std::nullopt;
    }
    const std::optional<QUuid> ownID = profile ? parseUuidText(profile->accountID) : std::nullopt;
    if (!ownID)
        co_return unexpected(accountNotReadyError());
    const QString ownIDText = lowerUuidText(*ownID);

    const CloudRecordID ownerRecordID{kOwnerRecordName, CloudZoneID::defaultZone()};
    std::optional<QUuid> owner;
    const auto fetched = co_await fetchRecord(ownerRecordID, database);
    if (fetched) {
        owner = ownerOf(&fetched.value());
    } else if (fetched.error().code == CloudError::unknownItem) {
        // Nobody owns this library yet: claim it. Of several claimants (deliveries running
        // side by side, other machines on the same cloud account) exactly one wins; the
        // others learn the winner from the record they lost to.
        CloudRecord claim(kOwnerRecordType, ownerRecordID);
        claim.setEncryptedValue(kOwnerAccountKey, ownIDText);
        // Lists are built before the co_await: GCC 12 miscompiles a braced list inside one.
        const QList<CloudRecord> records{claim};
        const auto saved =
            co_await database.modifyRecords(records, CloudDatabase::SavePolicy::ifServerRecordUnchanged, true);
        if (!saved)
            co_return unexpected(deliveryError(saved.error()));
        if (const auto* result = resultFor(saved.value(), ownerRecordID)) {
            if (*result)
                owner = ownerOf(&result->value());
            else if (result->error().code == CloudError::serverRecordChanged)
                owner = ownerOf(result->error().serverRecord.get());
            else
                co_return unexpected(deliveryError(result->error()));
        }
    } else {
        co_return unexpected(deliveryError(fetched.error()));
    }

    if (!owner)
        co_return unexpected(ownerUnknownError());
    if (*owner == *ownID)
        co_return CloudZoneID::defaultZone();

    const CloudZoneID accountZone{kAccountZonePrefix + ownIDText, CloudZoneID::kCurrentUserDefaultName};
    const QList<CloudZoneID> zones{accountZone};
    const auto zoneSaved = co_await database.modifyRecordZones(zones);
    if (!zoneSaved)
        co_return unexpected(deliveryError(zoneSaved.error()));
    co_return accountZone;
}

QCoro::Task<Expected<void, DeliveryError>> PersonalCloudDelivery::syncToPersonalICloud(MacRecordingItem item,
                                                                                       std::optional<QString> audioFile)
{
    // Kept by this frame: the container's database must outlive every wait below.
    const std::shared_ptr<CloudContainer> container = m_containers(kContainerIdentifier);
    if (!container)
        co_return unexpected(noCloudAccountError(QString()));

    const auto status = co_await container->accountStatus();
    if (!status)
        co_return unexpected(deliveryError(status.error()));
    if (status.value() != CloudAccountStatus::available)
        co_return unexpected(noCloudAccountError(container->location()));

    CloudDatabase& database = container->privateCloudDatabase();
    const auto zone = co_await resolveLibraryZone(database);
    if (!zone)
        co_return unexpected(zone.error());

    const QDateTime now = m_clock();
    const auto payload = IOSCompatibleRecordingPayload(item, now).encoded();
    if (!payload)
        co_return unexpected(unwritableJsonError());

    const bool hasAudio = audioFile && QFileInfo(*audioFile).isFile();
    // A record saved before holds the audio; replacing it whole without the file
    // would strip the audio from the cloud and still read as delivered.
    if (!hasAudio && item.remoteRecordingID)
        co_return unexpected(audioFileMissingError(item.audioFileName));

    const CloudRecordID recordID{QStringLiteral("recording-") + uuidText(item.id()), zone.value()};
    CloudRecord record(kRecordingRecordType, recordID);
    record.setValue(QStringLiteral("recordingData"), payload.value());
    record.setValue(QStringLiteral("updatedAt"), now);
    record.setValue(QStringLiteral("audioFileName"), item.audioFileName);
    record.setEncryptedValue(QStringLiteral("cloudAudioAvailable"), 1.0); // true
    if (hasAudio)
        record.setValue(QStringLiteral("audioAsset"), CloudAsset{*audioFile});

    const QList<CloudRecord> records{record};
    const auto saved = co_await database.modifyRecords(records, CloudDatabase::SavePolicy::allKeys, true);
    if (!saved)
        co_return unexpected(deliveryError(saved.error()));
    if (const auto* result = resultFor(saved.value(), recordID); result && !*result)
        co_return unexpected(deliveryError(result->error()));
    co_return Expected<void, DeliveryError>();
}

} // namespace corvandle::library
