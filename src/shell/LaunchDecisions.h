#pragma once

// The decisions the program takes when it starts and when it is opened again,
// as pure functions: what this start is, what it does when another instance
// already runs, and which window the launch and a reopen show.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvandle::shell {

// What the command line asks for.
struct ProgramStart {
    enum class Kind {
        Normal,         // started by the user (menu, terminal, run script)
        LoginItem,      // started by the desktop session at login (the autostart entry)
        SignInCallback, // started by the browser with a sign-in callback address
        Invalid,        // anything else
    };
    Kind kind = Kind::Normal;
    // The callback address of a SignInCallback start. It carries sign-in
    // secrets: never print it.
    QUrl callback;
    // What is wrong with an Invalid start, for the error output (never the arguments).
    QString problem;
};

// Reads the arguments after the program's name: none, the login-item argument
// (common/ProgramArguments.h), or one callback address with a scheme.
ProgramStart readProgramStart(const QStringList& arguments);

// What a start does about the instance that owns the program's bus name.
enum class InstanceRole {
    BecomeInstance,         // nobody runs: this start is the program
    AskInstanceToReopen,    // a user started it again: the running one opens its popover
    HandCallbackToInstance, // a sign-in callback: the running one's waiting sign-in takes it
    ExitQuietly,            // a login start while the user already runs the program
};

InstanceRole instanceRole(ProgramStart::Kind kind, bool anotherInstanceRuns);

// The window the launch or a reopen shows.
enum class WindowChoice {
    Nothing,
    // The popover at the tray icon; the onboarding window when it cannot open.
    PopoverElseOnboarding,
    Onboarding,
};

// At launch: an onboarded, signed-in user gets the popover, or nothing on a
// login start; anyone else the onboarding window, also on a login start.
WindowChoice initialWindow(bool onboardingComplete, bool signedIn, bool launchedAsLoginItem);

// When the running program is opened again: the popover for an onboarded,
// signed-in user, the onboarding window for anyone else.
WindowChoice reopenWindow(bool onboardingComplete, bool signedIn);

} // namespace corvandle::shell
