#pragma once

// The desktop as the call detector sees it, set by the test: which known
// applications run and which window is in front.

#include "integration/RunningApplications.h"

namespace corvandle::test {

class FakeRunningApplications : public integration::RunningApplications, public integration::FrontApplication {
public:
    QSet<QString> runningApplicationIdentifiers() override { return running; }
    integration::FrontApplicationInfo frontApplication() override { return front; }

    QSet<QString> running;
    integration::FrontApplicationInfo front;
};

} // namespace corvandle::test
