// Figures of what an end of the program keeps (bench/program-end-figures.sh
// runs this in the test environment), through the real program as the
// program-end tests start it (tests/shell/ProgramEndRig.h):
//   FiguresOfADoubleTermDuringARecording   a recording with two bookmarks, a
//       second SIGTERM 50, 150 and 300 ms after the first, on an empty library
//       and on one of 10,000 items; what the next launch found of it: kept with
//       its notes, recovered from its raw capture without them, lost, or twice.
//   FiguresOfKillsDuringAStreamOfAdds      on a library of 10,000 items, one
//       recording per launch, the program killed (SIGKILL) 0-400 ms after its
//       stop; after the last kill one launch; what is lost, twice, unnamed in
//       "Recordings", left in "ActiveCapture", or missing its audio.
//   FiguresOfAQuitDuringATeamDelivery      a quit while a team delivery's upload
//       is held, then a launch: the item's state after each, its publishes and
//       the upload-prepare requests of each attempt.
// CORVANDLE_FIGURE_RUNS sets the runs of the first and the last (default 10),
// CORVANDLE_FIGURE_KILLS the kills of the second (default 200). A figure here
// is printed, never asserted: a run that could not be made is counted as such.

#include "ProgramEndRig.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace corvandle::shell {
namespace {

int figureSetting(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// The recovery keeps captures of a second or more (48 kHz mono float: 192 kB/s).
constexpr qint64 kKeptCaptureBytes = 2 * 192 * 1024;

class ProgramEndFigures : public ProgramEnd {
protected:
    // Ends the program with SIGKILL, and waits for its end.
    void killAndWait()
    {
        sendSignals({SIGKILL});
        m_program.waitForFinished(120000);
    }

    void startAfresh()
    {
        QDir(dataFolder()).removeRecursively();
        QDir(m_home.path() + "/cache").removeRecursively();
    }
};

TEST_F(ProgramEndFigures, FiguresOfADoubleTermDuringARecording)
{
    const int runs = figureSetting("CORVANDLE_FIGURE_RUNS", 10);
    for (const int size : {0, 10000}) {
        const QByteArray earlier = library::encodeRecordingLibrary(earlierRecordings(size)).bytes;
        for (const int delay : {50, 150, 300}) {
            int kept = 0, recovered = 0, lost = 0, twice = 0, notRun = 0;
            for (int run = 0; run < runs; ++run) {
                startAfresh();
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
                else if (!waitUntil([&] { return captured() > kKeptCaptureBytes; }, 60s))
                    failed = "recording";
                if (failed) {
                    std::fprintf(stderr, "run %d not run: no %s\n", run, failed);
                    ++notRun;
                    killAndWait();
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

TEST_F(ProgramEndFigures, FiguresOfKillsDuringAStreamOfAdds)
{
    const int kills = figureSetting("CORVANDLE_FIGURE_KILLS", 200);
    constexpr qsizetype kEarlier = 10000;
    startAfresh();
    ASSERT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary(earlierRecordings(kEarlier)).bytes));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> afterTheStop(0, 400);

    QSet<QString> stopped; // the ids of the recordings stopped (their raw capture's name)
    int notRun = 0;
    for (int kill = 0; kill < kills; ++kill) {
        launch();
        ASSERT_FALSE(HasFatalFailure());
        // What an earlier round left may still be in "ActiveCapture": the new
        // recording's capture is the file that was not there.
        const QStringList before = filesIn(captureFolder());
        QString capture;
        const auto newCaptureBytes = [&] {
            for (const QString& name : filesIn(captureFolder())) {
                if (!before.contains(name) && name.endsWith(QLatin1String(".caf"))) {
                    capture = name;
                    return sizeOf(captureFolder() + '/' + name);
                }
            }
            return qint64(0);
        };
        if (!press(QStringLiteral("super+shift+r"))
            || !waitUntil([&] { return newCaptureBytes() > kKeptCaptureBytes; }, 60s)
            || !press(QStringLiteral("super+shift+r"))) {
            std::fprintf(stderr, "kill %d not run: the recording did not run\n", kill);
            ++notRun;
            killAndWait();
            continue;
        }
        stopped.insert(QFileInfo(capture).completeBaseName());
        std::this_thread::sleep_for(std::chrono::milliseconds(afterTheStop(random))); // the figure's variable
        killAndWait();
    }

    // One launch, until its recovery has run (or it gives up: what is left is the figure).
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const auto named = [&] {
        QSet<QString> names;
        for (const MacRecordingItem& item : library())
            names.insert(item.audioFileName);
        return names;
    };
    waitUntil(
        [&] {
            if (!filesIn(captureFolder()).isEmpty())
                return false;
            const QSet<QString> names = named();
            const QStringList files = filesIn(audioFolder());
            return std::all_of(files.begin(), files.end(), [&](const QString& file) { return names.contains(file); });
        },
        300s);
    sendSignals();
    const bool endedInOrder = m_program.waitForFinished(120000) && m_program.exitStatus() == QProcess::NormalExit
                              && m_program.exitCode() == 0;

    const QList<MacRecordingItem> items = library();
    QHash<QString, int> times;
    int recovered = 0, missingAudio = 0;
    for (const MacRecordingItem& item : items.mid(0, std::max<qsizetype>(0, items.size() - kEarlier))) {
        ++times[uuidText(item.id())];
        if (item.title == qtTrId("recording.recoveredTitle"))
            ++recovered;
        if (!QFileInfo::exists(audioFolder() + '/' + item.audioFileName))
            ++missingAudio;
    }
    int lost = 0, twice = 0;
    for (const QString& id : stopped) {
        if (!times.contains(id))
            ++lost;
    }
    for (const int count : times)
        twice += count > 1 ? 1 : 0;
    const QSet<QString> names = named();
    int unnamed = 0, temporaries = 0;
    for (const QString& file : filesIn(audioFolder())) {
        if (file.startsWith('.'))
            ++temporaries;
        else if (!names.contains(file))
            ++unnamed;
    }
    for (const QString& file : filesIn(dataFolder()))
        temporaries += file.startsWith('.') ? 1 : 0;

    std::printf("%d kills (SIGKILL) 0-400 ms after a stop, on a library of %lld items, then a launch:\n", kills,
                static_cast<long long>(kEarlier));
    std::printf("  recordings stopped                  %lld (kills not run: %d)\n",
                static_cast<long long>(stopped.size()), notRun);
    std::printf("  recordings in the library           %lld (%d of them recovered, without their notes)\n",
                static_cast<long long>(times.size()), recovered);
    std::printf("  lost                                %d\n", lost);
    std::printf("  in the library twice                %d\n", twice);
    std::printf("  audio files that no item names      %d\n", unnamed);
    std::printf("  raw captures left                   %lld\n",
                static_cast<long long>(filesIn(captureFolder()).size()));
    std::printf("  temporaries left                    %d\n", temporaries);
    std::printf("  items whose audio is missing        %d\n", missingAudio);
    std::printf("  the launch ended in order           %s\n", endedInOrder ? "yes" : "no");
    std::fflush(stdout);
}

TEST_F(ProgramEndFigures, FiguresOfAQuitDuringATeamDelivery)
{
    const int runs = figureSetting("CORVANDLE_FIGURE_RUNS", 10);
    std::map<QString, int> endStates;
    std::map<qsizetype, int> deliveries;
    std::map<QString, int> preparesPerAttempt; // "first, second"
    int notRun = 0;
    for (int run = 0; run < runs; ++run) {
        startAfresh();
        FakeHttpServer& service = serveATeamWhoseFirstUploadWaits();
        plantAPendingTeamRecording();
        ASSERT_FALSE(HasFatalFailure());
        launch();
        ASSERT_FALSE(HasFatalFailure());
        if (!service.waitForHeld(1, 60s)) {
            std::fprintf(stderr, "run %d not run: no upload\n", run);
            ++notRun;
            killAndWait();
            continue;
        }
        sendSignals(); // a quit while the upload is held
        m_program.waitForFinished(120000);
        const QList<MacRecordingItem> afterTheQuit = library();
        const qsizetype firstPrepares = teamRequests("uploads/prepare");

        launch();
        ASSERT_FALSE(HasFatalFailure());
        // Until it has an outcome (or gives up: then its state is the figure).
        waitUntil(
            [&] {
                const QList<MacRecordingItem> items = library();
                return !items.isEmpty()
                       && (items.first().syncState == MacSyncState::synced
                           || items.first().syncState == MacSyncState::failed);
            },
            60s);
        sendSignals();
        m_program.waitForFinished(120000);
        const QList<MacRecordingItem> items = library();
        const auto state = [](const QList<MacRecordingItem>& listed) {
            return listed.size() == 1 ? library::rawValue(listed.first().syncState)
                                      : QStringLiteral("%1 items").arg(listed.size());
        };
        ++endStates[state(afterTheQuit) + QStringLiteral(" after the quit, ") + state(items) + " after the launch"];
        ++deliveries[teamRequests("recordings/publish")];
        ++preparesPerAttempt
            [QStringLiteral("%1, %2").arg(firstPrepares).arg(teamRequests("uploads/prepare") - firstPrepares)];
    }
    std::printf("a quit during a team delivery (upload held), then a launch: %d runs (not run %d)\n", runs - notRun,
                notRun);
    for (const auto& [states, count] : endStates)
        std::printf("  item %s: %d\n", qPrintable(states), count);
    for (const auto& [publishes, count] : deliveries)
        std::printf("  delivered (published) %lld times: %d\n", static_cast<long long>(publishes), count);
    for (const auto& [prepares, count] : preparesPerAttempt)
        std::printf("  upload-prepare requests of the first and the second attempt %s: %d\n", qPrintable(prepares),
                    count);
    std::fflush(stdout);
}

} // namespace
} // namespace corvandle::shell
