#pragma once

// The notes panel's view model as the views' module sees it: registered into
// Corvandle.Views under its own name, made only by the panel's window.

#include "ui/notes/FloatingNotesHUDModel.h"

#include <QtQml/qqml.h>

namespace corvandle::ui::views {

struct FloatingNotesHUDModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::FloatingNotesHUDModel)
    QML_NAMED_ELEMENT(FloatingNotesHUDModel)
    QML_UNCREATABLE("Made by the notes panel.")
};

} // namespace corvandle::ui::views
