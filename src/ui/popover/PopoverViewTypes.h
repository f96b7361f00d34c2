#pragma once

// The popover's view models as QML sees them, registered into the views'
// module (Corvandle.Views) under these names. None can be made from QML: the
// application makes the PopoverModel with its coordinator, and the panels'
// models are its constant properties. (The sign-in controls' SignInModel and
// the recorder's sections' models are registered with their own views.)

#include "LiveCardModel.h"
#include "PopoverModel.h"
#include "RecordCardModel.h"
#include "RecorderPanelModel.h"

#include <QtQml/qqml.h>

namespace corvandle::ui::views {

struct PopoverModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::PopoverModel)
    QML_NAMED_ELEMENT(PopoverModel)
    QML_UNCREATABLE("The application makes the popover's model with its coordinator.")
};

struct RecorderPanelModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::RecorderPanelModel)
    QML_NAMED_ELEMENT(RecorderPanelModel)
    QML_UNCREATABLE("Part of the popover's model.")
};

struct RecordCardModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::RecordCardModel)
    QML_NAMED_ELEMENT(RecordCardModel)
    QML_UNCREATABLE("Part of the popover's model.")
};

struct LiveCardModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::LiveCardModel)
    QML_NAMED_ELEMENT(LiveCardModel)
    QML_UNCREATABLE("Part of the popover's model.")
};

} // namespace corvandle::ui::views
