#pragma once

// The move's alerts without windows: records what was shown and answers the
// offer as told.

#include "integration/MoveAlerts.h"

#include <QList>

namespace corvandle::test {

class FakeMoveAlerts final : public integration::MoveAlerts {
public:
    struct Failure {
        QString title;
        QString text;
    };

    bool confirmMove(const integration::MoveOffer& offer) override
    {
        offers.append(offer);
        return acceptMove;
    }
    void showMoveFailure(const QString& title, const QString& text) override { failures.append({title, text}); }

    bool acceptMove = false;
    QList<integration::MoveOffer> offers;
    QList<Failure> failures;
};

} // namespace corvandle::test
