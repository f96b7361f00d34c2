#include "shell/TerminationSignals.h"
#include "support/WaitUntil.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace corvandle::shell {
namespace {

using test::waitUntil;

bool defaultAction(int signal)
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

// One signal each: a second one during the quit would end this process, as it
// ends the program (the real program's test shows that).
TEST(TerminationSignals, EachSignalOfASessionsEndAsksForOneQuitFromTheEventLoop)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        {
            TerminationSignals termination;
            ASSERT_TRUE(termination.installed());
            int quits = 0;
            termination.setQuit([&] { ++quits; });
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(quits, 0) << signal << ": not from inside the handler";
            EXPECT_TRUE(waitUntil([&] { return quits == 1; })) << signal;
        }
        EXPECT_TRUE(defaultAction(signal)) << signal;
    }
}

TEST(TerminationSignals, ASignalBeforeTheQuitIsSetIsAnsweredOnceItIs)
{
    TerminationSignals termination;
    ASSERT_TRUE(termination.installed());
    int received = 0;
    QObject::connect(&termination, &TerminationSignals::received, [&](int signal) { received = signal; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return received == SIGTERM; }));

    int quits = 0;
    termination.setQuit([&] { ++quits; });
    EXPECT_EQ(quits, 0) << "from the event loop, not inside the caller";
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    termination.setQuit([&] { ++quits; });
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1) << "one quit per process";
}

struct EndCase {
    const char* scenario;
    int exitCode;
    QStringList said;
};

// The ways the program ends outside its orderly end, in a process of their own.
// A second signal ends the process at once; while a save holds the end, it ends
// only when the last hold is given back, with the second signal's status. A
// library's exit() still runs the work registered for it, last registered first,
// and none whose owner is gone.
TEST(TerminationSignals, SecondSignalAndExitEndTheProcessAsHeld)
{
    const EndCase cases[] = {
        {"second-signal-held", 128 + SIGINT, {"after the second signal", "one hold left"}},
        {"second-signal-unheld", 128 + SIGINT, {}},
        {"work-at-exit", 1, {"second", "first"}},
    };
    for (const EndCase& c : cases) {
        QProcess child;
        child.start(QStringLiteral(CORVANDLE_PROCESS_END_CHILD), {QString::fromLatin1(c.scenario)});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.scenario;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << c.scenario;
        EXPECT_EQ(child.exitCode(), c.exitCode) << c.scenario;
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.said) << c.scenario;
    }
}

} // namespace
} // namespace corvandle::shell
