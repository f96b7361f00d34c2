#pragma once

// The recorder panel's and the preferences page's view models, registered
// into the views' module (Corvandle.Views) under their own names. QML gets
// them from the popover; it cannot create them.

#include "ui/popover/DetectedCallBannerModel.h"
#include "ui/popover/NextMeetingCardModel.h"
#include "ui/popover/PreferencesModel.h"
#include "ui/popover/RecentRecordingsModel.h"

#include <QtQml/qqml.h>

namespace corvandle::ui::views {

struct DetectedCallBannerModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::DetectedCallBannerModel)
    QML_NAMED_ELEMENT(DetectedCallBannerModel)
    QML_UNCREATABLE("Made by the popover.")
};

struct NextMeetingCardModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::NextMeetingCardModel)
    QML_NAMED_ELEMENT(NextMeetingCardModel)
    QML_UNCREATABLE("Made by the popover.")
};

struct RecentRecordingsModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::RecentRecordingsModel)
    QML_NAMED_ELEMENT(RecentRecordingsModel)
    QML_UNCREATABLE("Made by the popover.")
};

struct PreferencesModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::PreferencesModel)
    QML_NAMED_ELEMENT(PreferencesModel)
    QML_UNCREATABLE("Made by the popover.")
};

} // namespace corvandle::ui::views
