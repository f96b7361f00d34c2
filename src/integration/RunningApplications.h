#pragma once

// The call detector's view of the desktop: which known applications run, and
// which one is in front. ProcRunningApplications and X11FrontApplication are
// the Linux implementations. Applications are named by the canonical
// identifiers of ApplicationEvidence.h.

#include <QSet>
#include <QString>

namespace corvandle::integration {

// Main thread; synchronous and quick.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    // The identifiers of the known applications that run now; unknown ones are left out.
    virtual QSet<QString> runningApplicationIdentifiers() = 0;
};

struct FrontApplicationInfo {
    enum class Kind {
        None,  // nothing can be told (no window in front, or no X11)
        Own,   // one of this program's own windows
        Other, // another application's window; `identifier` empty when it is not a known one
    };
    Kind kind = Kind::None;
    QString identifier;
};

// Main thread; synchronous and quick.
class FrontApplication {
public:
    virtual ~FrontApplication() = default;
    virtual FrontApplicationInfo frontApplication() = 0;
};

} // namespace corvandle::integration
