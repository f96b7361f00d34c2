// Ends itself the ways the program can end outside its orderly end, for
// TerminationSignalsTest: it prints what it got to, then ends as the scenario
// named by its argument makes it.
//
//   second-signal-held    a save holds the end; a second signal comes, then the release
//   second-signal-unheld  the same without a hold: the second signal ends it at once
//   work-at-exit          a library's exit() with work registered (one owner gone already)

#include "common/ProcessEnd.h"
#include "shell/TerminationSignals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace corvandle;

namespace {

void say(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const char* scenario = argv[1];

    if (std::strcmp(scenario, "work-at-exit") == 0) {
        {
            const processEnd::WorkAtExit gone([] { say("gone"); });
        }
        const processEnd::WorkAtExit first([] { say("first"); });
        const processEnd::WorkAtExit second([] { say("second"); });
        std::exit(1);
    }

    shell::TerminationSignals termination;
    if (!termination.installed())
        return 3;
    termination.setQuit([] {});
    const bool held = std::strcmp(scenario, "second-signal-held") == 0;
    if (held)
        processEnd::hold();
    ::raise(SIGTERM); // the first: a quit from the event loop
    ::raise(SIGINT);  // the second
    say("after the second signal");
    if (held) {
        processEnd::hold(); // a second hold, given back first: the end waits for the last
        processEnd::release();
        say("one hold left");
        processEnd::release();
    }
    say("not ended");
    return 0;
}
