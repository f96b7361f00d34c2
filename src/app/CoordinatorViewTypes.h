#pragma once

// The one place where the coordinator's side becomes visible to QML: the
// coordinator, its services, its list models and the value types they carry,
// registered into the views' module (Corvandle.Views) under these names. None
// of them can be created from QML; the application hands the views its one
// coordinator. README.md says how a view reaches each thing.

#include "app/CorvandleMacCoordinator.h"
#include "app/KeyedListModel.h"
#include "audio/MacAudioInputDevice.h"
#include "integration/MacDetectedCall.h"

#include <QtQml/qqml.h>

namespace corvandle::app::views {

struct CoordinatorType {
    Q_GADGET
    QML_FOREIGN(corvandle::app::CorvandleMacCoordinator)
    QML_NAMED_ELEMENT(CorvandleMacCoordinator)
    QML_UNCREATABLE("The application hands the views its one coordinator.")
};

struct KeyedListModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::app::KeyedListModel)
    QML_NAMED_ELEMENT(KeyedListModel)
    QML_UNCREATABLE("The coordinator owns its lists.")
};

// The services, reached through the coordinator's properties.

struct AccountServiceType {
    Q_GADGET
    QML_FOREIGN(corvandle::account::MacAccountAuthService)
    QML_NAMED_ELEMENT(MacAccountAuthService)
    QML_UNCREATABLE("Reached through the coordinator.")
};

struct AudioEngineType {
    Q_GADGET
    QML_FOREIGN(corvandle::audio::MacAudioCaptureEngine)
    QML_NAMED_ELEMENT(MacAudioCaptureEngine)
    QML_UNCREATABLE("Reached through the coordinator.")
};

struct CalendarServiceType {
    Q_GADGET
    QML_FOREIGN(corvandle::integration::MacCalendarService)
    QML_NAMED_ELEMENT(MacCalendarService)
    QML_UNCREATABLE("Reached through the coordinator.")
};

struct SyncCoordinatorType {
    Q_GADGET
    QML_FOREIGN(corvandle::library::MacSyncCoordinator)
    QML_NAMED_ELEMENT(MacSyncCoordinator)
    QML_UNCREATABLE("Reached through the coordinator.")
};

struct SystemServiceType {
    Q_GADGET
    QML_FOREIGN(corvandle::integration::MacSystemService)
    QML_NAMED_ELEMENT(MacSystemService)
    QML_UNCREATABLE("Reached through the coordinator.")
};

struct DeviceManagerType {
    Q_GADGET
    QML_FOREIGN(corvandle::audio::MacAudioDeviceManager)
    QML_NAMED_ELEMENT(MacAudioDeviceManager)
    QML_UNCREATABLE("Reached through the coordinator.")
};

struct MeetingDetectorType {
    Q_GADGET
    QML_FOREIGN(corvandle::integration::MacMeetingDetector)
    QML_NAMED_ELEMENT(MacMeetingDetector)
    QML_UNCREATABLE("Reached through the coordinator.")
};

// Value types: read-only values in QML.

struct SyncDestinationType {
    Q_GADGET
    QML_FOREIGN(corvandle::library::MacSyncDestination)
    QML_VALUE_TYPE(syncDestination)
};

struct LiveNoteType {
    Q_GADGET
    QML_FOREIGN(corvandle::library::MacLiveNote)
    QML_VALUE_TYPE(liveNote)
};

struct UpcomingMeetingType {
    Q_GADGET
    QML_FOREIGN(corvandle::library::MacUpcomingMeeting)
    QML_VALUE_TYPE(upcomingMeeting)
};

struct AccountProfileType {
    Q_GADGET
    QML_FOREIGN(corvandle::account::MacAccountProfile)
    QML_VALUE_TYPE(accountProfile)
};

struct DetectedCallType {
    Q_GADGET
    QML_FOREIGN(corvandle::integration::MacDetectedCall)
    QML_VALUE_TYPE(detectedCall)
};

struct AudioInputDeviceType {
    Q_GADGET
    QML_FOREIGN(corvandle::audio::MacAudioInputDevice)
    QML_VALUE_TYPE(audioInputDevice)
};

} // namespace corvandle::app::views
