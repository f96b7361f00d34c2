#pragma once

// The two ways this process can end outside its orderly end, and what is kept
// through them.
//
// A second termination signal during the orderly end ends the process at once
// (shell/TerminationSignals.h): the raw capture of a running recording is left
// for the next launch's recovery. A step that must not be cut, because nothing
// else on the disk leads back to what it keeps (the save that names a recording
// just handed on, with its title and notes), holds that signal off: while a hold
// is taken the signal is remembered, and the last release ends the process then,
// with the status the signal would have given.
//
// A library that calls exit() from inside the event loop ends the process
// without unwinding main(): Qt's X11 connection does so when the display goes
// away (on the main thread, or on the thread that noticed it through Xlib).
// Every destructor of the program is skipped, so work that must happen before
// the process ends (finishing a pending write) registers as a WorkAtExit: exit()
// runs it on the thread that called exit(), and then ends the process with
// exit()'s status without running the rest of the exit sequence, whose static
// destructors would pull the ground from under the threads still at work. An
// orderly end never runs it, since its owner is gone by then and did that work
// in its destructor.

#include <functional>

namespace corvandle::processEnd {

// Takes a hold, and gives it back; any thread. The release that gives back the
// last hold ends the process (_exit) when a signal was deferred meanwhile.
void hold() noexcept;
void release() noexcept;

// For the signal handler (async-signal-safe): while a hold is taken, remembers
// `status` for the end at the last release and answers true; otherwise false,
// and the caller ends the process itself.
bool deferEnd(int status) noexcept;

// Runs the work registered now, on this thread, then ends the process with
// `status` (_exit). For a platform handler that must not return; any thread.
// Another thread calling it meanwhile waits for the work, then ends as well.
[[noreturn]] void endAfterWork(int status);

class WorkAtExit {
public:
    explicit WorkAtExit(std::function<void()> work);
    // Waits for the work to end when exit() is running it on another thread.
    ~WorkAtExit();
    WorkAtExit(const WorkAtExit&) = delete;
    WorkAtExit& operator=(const WorkAtExit&) = delete;

private:
    std::function<void()> m_work;
};

} // namespace corvandle::processEnd
