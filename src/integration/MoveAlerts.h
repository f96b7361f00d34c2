#pragma once

// The two alerts of the move into the Applications folder, so the move runs
// and is tested without windows.

#include <QString>

namespace corvandle::integration {

struct MoveOffer {
    QString title;
    QString text;
    QString moveButton;  // the first, default button
    QString laterButton; // the second button
};

class MoveAlerts {
public:
    virtual ~MoveAlerts() = default;

    // Main thread; modal, informational, in front of other programs. True only
    // when the user chose the move button.
    virtual bool confirmMove(const MoveOffer& offer) = 0;
    // Main thread; a modal warning with one button to close it.
    virtual void showMoveFailure(const QString& title, const QString& text) = 0;
};

} // namespace corvandle::integration
