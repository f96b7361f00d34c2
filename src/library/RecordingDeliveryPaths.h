#pragma once

// The application's RecordingDelivery: personal cloud recordings go through
// PersonalCloudDelivery, team recordings through TeamSpaceDelivery.

#include "library/PersonalCloudDelivery.h"
#include "library/RecordingDelivery.h"
#include "library/TeamSpaceDelivery.h"

namespace corvandle::library {

class RecordingDeliveryPaths final : public RecordingDelivery {
public:
    // account and http must outlive this object; containers opens the personal cloud
    // library's container at each delivery (FolderCloudContainer::fromSettings).
    RecordingDeliveryPaths(account::MacAccountAuthService& account, HttpClient& http,
                           PersonalCloudDelivery::ContainerFactory containers);

    QCoro::Task<Expected<void, DeliveryError>> syncToPersonalICloud(MacRecordingItem item,
                                                                    std::optional<QString> audioFile) override;
    QCoro::Task<Expected<QString, DeliveryError>> publishToTeam(MacRecordingItem item,
                                                                std::optional<QString> audioFile,
                                                                QString teamID) override;

    PersonalCloudDelivery& personalCloud() { return m_personalCloud; }
    TeamSpaceDelivery& teamSpace() { return m_teamSpace; }

private:
    PersonalCloudDelivery m_personalCloud;
    TeamSpaceDelivery m_teamSpace;
};

} // namespace corvandle::library
