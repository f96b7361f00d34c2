// Figures of a double SIGTERM during a recording (bench/program-end-figures.sh
// runs this in the test environment): the real program as the program-end tests
// start it (tests/shell/ProgramEndRig.h), a recording with two bookmarks, the
// second signal 50, 150 and 300 ms after the first, on an empty library and on
// one of 10,000 items; CORVANDLE_FIGURE_RUNS runs of each (default 10). For
// each, what the next launch found of the recording: kept with its notes,
// recovered from its raw capture without them, lost, or there twice.

#include "ProgramEndRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace corvandle::shell {
namespace {

TEST_F(ProgramEnd, FiguresOfADoubleTermDuringARecording)
{
    const int runs = qEnvironmentVariableIsSet("CORVANDLE_FIGURE_RUNS")
        ? qEnvironmentVariableIntValue("CORVANDLE_FIGURE_RUNS")
        : 10;
    for (const int size : {0, 10000}) {
        const QByteArray earlier = library::encodeRecordingLibrary(earlierRecordings(size)).bytes;
        for (const int delay : {50, 150, 300}) {
            int kept = 0, recovered = 0, lost = 0, twice = 0, notRun = 0;
            for (int run = 0; run < runs; ++run) {
                QDir(dataFolder()).removeRecursively();
                QDir(m_home.path() + "/cache").removeRecursively();
                if (size > 0) {
                    ASSERT_TRUE(writeFile(libraryFile(), earlier));
                }
                launch();
                ASSERT_FALSE(HasFatalFailure());
                const char* failed = nullptr;
                if (!startRecording())
                    failed = "start";
                else if (!bookmark(2))
                    failed = "bookmarks";
                else if (!waitUntil([&] { return captured() > 2 * 192 * 1024; }, 60s))
                    failed = "recording";
                if (failed) {
                    std::fprintf(stderr, "run %d not run: no %s\n", run, failed);
                    ++notRun;
                    sendSignals({SIGKILL});
                    m_program.waitForFinished(120000);
                    continue;
                }
                sendSignals({SIGTERM});
                std::this_thread::sleep_for(std::chrono::milliseconds(delay)); // the figure's variable
                sendSignals({SIGTERM});
                m_program.waitForFinished(120000);

                launch();
                ASSERT_FALSE(HasFatalFailure());
                // Until the recovery has run: no raw capture left, and the recording is in.
                waitUntil([&] { return filesIn(captureFolder()).isEmpty() && library().size() > size; }, 60s);
                sendSignals();
                m_program.waitForFinished(120000);
                const QList<MacRecordingItem> found = library().mid(0, std::max<qsizetype>(0, library().size() - size));
                if (found.isEmpty())
                    ++lost;
                else if (found.size() > 1)
                    ++twice;
                else if (found.first().liveNotes.size() == 2)
                    ++kept;
                else
                    ++recovered;
            }
            std::printf("library of %5d, second SIGTERM after %3d ms: %d runs: kept with notes %d, recovered without "
                        "notes %d, lost %d, twice %d, not run %d\n",
                        size, delay, runs - notRun, kept, recovered, lost, twice, notRun);
            std::fflush(stdout);
        }
    }
}

} // namespace
} // namespace corvandle::shell
