#pragma once

// The onboarding window's view models (and the sign-in controls it shares
// with the popover) as QML types of the views' module. None can be created
// from QML: the window's controller makes one per window.

#include "MacWelcomeViewModel.h"
#include "SignInModel.h"

#include <QtQml/qqml.h>

namespace corvandle::ui::views {

struct SignInModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::SignInModel)
    QML_NAMED_ELEMENT(SignInModel)
    QML_UNCREATABLE("Made by the view model that shows it.")
};

struct MacWelcomeViewModelType {
    Q_GADGET
    QML_FOREIGN(corvandle::ui::MacWelcomeViewModel)
    QML_NAMED_ELEMENT(MacWelcomeViewModel)
    QML_UNCREATABLE("Made by the onboarding window's controller.")
};

} // namespace corvandle::ui::views
