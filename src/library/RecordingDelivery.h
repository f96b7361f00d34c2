#pragma once

#include "common/Expected.h"
#include "library/MacRecordingItem.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvandle::library {

// A failed delivery. message is the user-facing text stored on the item and shown
// under its row; domain and code identify the failure for diagnostics
// (e.g. "CorvandleMac.CloudKit", -1).
struct DeliveryError {
    QString domain;
    int code = 0;
    QString message;

    friend bool operator==(const DeliveryError&, const DeliveryError&) = default;
};

// The two ways a recording leaves the machine. MacSyncCoordinator calls them once per
// delivery attempt with a copy of the item; implementations run on the main thread
// between their waits and must not touch the library themselves.
//
// audioFile is the item's file inside the library's "Recordings" folder, or nothing when
// the item's recorded file name is not a plain file name. The file may be missing.
class RecordingDelivery {
public:
    virtual ~RecordingDelivery() = default;

    // Saves the recording into the user's personal cloud library.
    virtual QCoro::Task<Expected<void, DeliveryError>> syncToPersonalICloud(MacRecordingItem item,
                                                                            std::optional<QString> audioFile) = 0;

    // Publishes the recording into the team space teamID; returns the service's recording id.
    virtual QCoro::Task<Expected<QString, DeliveryError>> publishToTeam(MacRecordingItem item,
                                                                        std::optional<QString> audioFile,
                                                                        QString teamID) = 0;
};

} // namespace corvandle::library
