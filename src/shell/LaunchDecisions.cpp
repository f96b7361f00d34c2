#include "shell/LaunchDecisions.h"

#include "common/ProgramArguments.h"

namespace corvandle::shell {

ProgramStart readProgramStart(const QStringList& arguments)
{
    ProgramStart start;
    if (arguments.isEmpty())
        return start;
    if (arguments.size() != 1) {
        start.kind = ProgramStart::Kind::Invalid;
        start.problem = QStringLiteral("expected at most one argument");
        return start;
    }
    const QString& argument = arguments.first();
    if (argument == QLatin1String(kLoginItemArgument)) {
        start.kind = ProgramStart::Kind::LoginItem;
        return start;
    }
    if (argument.startsWith(QLatin1Char('-'))) {
        start.kind = ProgramStart::Kind::Invalid;
        start.problem = QStringLiteral("unknown option");
        return start;
    }
    // Read tolerantly: browsers leave characters such as "|", "{", "}" and "^"
    // unencoded in a fragment; the sign-in judges the parameters, not this check.
    const QUrl callback(argument, QUrl::TolerantMode);
    if (!callback.isValid() || callback.scheme().isEmpty()) {
        start.kind = ProgramStart::Kind::Invalid;
        start.problem = QStringLiteral("the argument is not a URL");
        return start;
    }
    start.kind = ProgramStart::Kind::SignInCallback;
    start.callback = callback;
    return start;
}

InstanceRole instanceRole(ProgramStart::Kind kind, bool anotherInstanceRuns)
{
    switch (kind) {
    case ProgramStart::Kind::SignInCallback:
        // Even without an instance: only the instance that began the sign-in
        // can finish it, so a callback never starts the program.
        return InstanceRole::HandCallbackToInstance;
    case ProgramStart::Kind::LoginItem:
        return anotherInstanceRuns ? InstanceRole::ExitQuietly : InstanceRole::BecomeInstance;
    case ProgramStart::Kind::Normal:
    case ProgramStart::Kind::Invalid:
        break;
    }
    return anotherInstanceRuns ? InstanceRole::AskInstanceToReopen : InstanceRole::BecomeInstance;
}

WindowChoice initialWindow(bool onboardingComplete, bool signedIn, bool launchedAsLoginItem)
{
    if (!onboardingComplete || !signedIn)
        return WindowChoice::Onboarding;
    return launchedAsLoginItem ? WindowChoice::Nothing : WindowChoice::PopoverElseOnboarding;
}

WindowChoice reopenWindow(bool onboardingComplete, bool signedIn)
{
    return initialWindow(onboardingComplete, signedIn, false);
}

} // namespace corvandle::shell
