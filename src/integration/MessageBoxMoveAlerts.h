#pragma once

#include "integration/MoveAlerts.h"

namespace corvandle::integration {

// The move's alerts as message boxes (needs a QApplication), with the
// application's icon. Texts are shown as plain text, exactly as given.
class MessageBoxMoveAlerts final : public MoveAlerts {
public:
    bool confirmMove(const MoveOffer& offer) override;
    void showMoveFailure(const QString& title, const QString& text) override;
};

} // namespace corvandle::integration
