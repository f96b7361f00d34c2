#include "shell/TerminationSignals.h"
#include "support/WaitUntil.h"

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

} // namespace
} // namespace corvandle::shell
