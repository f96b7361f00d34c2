#pragma once

// Running applications from /proc: the processes of our own user whose
// executable's file name, or whose Flatpak application id (from the process's
// cgroup), is known evidence. Other users' processes never count: on a shared
// machine someone else's call is not ours.

#include "integration/RunningApplications.h"

namespace corvandle::integration {

class ProcRunningApplications : public RunningApplications {
public:
    QSet<QString> runningApplicationIdentifiers() override;
};

} // namespace corvandle::integration
