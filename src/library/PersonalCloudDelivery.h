#pragma once

// Delivery of a recording to the user's personal cloud library: one "CorvandleRecording"
// record per recording, carrying the phone app's payload and the audio, in the zone
// that the library-owner check chooses for the signed-in account.
//
// The library-owner check keeps the accounts that deliver to one cloud library apart:
// the first account to deliver claims the default zone with a "library-owner" record;
// every other account delivers into a zone of its own, "Corvandle-<account id>".
// When ownership cannot be established nothing is saved.
//
// Main thread only; waits for the cloud and the account service in between. Nothing
// is cached between deliveries. The account service may go while a delivery waits:
// the delivery then ends as "not signed in".

#include "account/MacAccountAuthService.h"
#include "library/CloudContainer.h"
#include "library/RecordingDelivery.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace corvandle::library {

class PersonalCloudDelivery {
public:
    // Opens the cloud container with the given identifier, at each delivery.
    using ContainerFactory = std::function<std::shared_ptr<CloudContainer>(const QString& identifier)>;
    using Clock = std::function<QDateTime()>;

    static const QString kContainerIdentifier; // the companion phone app's container
    static const QString kErrorDomain;         // "CorvandleMac.CloudKit"
    static const QString kSyncErrorDomain;     // "CorvandleMac.CloudKitSync"

    PersonalCloudDelivery(account::MacAccountAuthService& account, ContainerFactory containers,
                          Clock clock = [] { return QDateTime::currentDateTimeUtc(); });

    // audioFile: the item's file in the library ("Recordings" folder), nothing when its name
    // is not a plain file name. A first delivery without the file saves the record without
    // audio; a repeated one (the item has a remote id) fails instead, since saving would
    // strip the audio that the cloud record already holds.
    QCoro::Task<Expected<void, DeliveryError>> syncToPersonalICloud(MacRecordingItem item,
                                                                    std::optional<QString> audioFile);

    // The zone the signed-in account's recordings go to, claiming the library first when
    // it has no owner yet.
    QCoro::Task<Expected<CloudZoneID, DeliveryError>> resolveLibraryZone(CloudDatabase& database);

    static QCoro::Task<Expected<CloudRecord, CloudError>> fetchRecord(CloudRecordID recordID, CloudDatabase& database);

private:
    QPointer<account::MacAccountAuthService> m_account;
    ContainerFactory m_containers;
    Clock m_clock;
};

} // namespace corvandle::library
