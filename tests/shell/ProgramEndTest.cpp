// The real program as a desktop session ends it: SIGTERM (a logout or a
// shutdown), a second signal during that end, a kill, the X server going away,
// and what an ended process leaves for the next launch. The program runs as
// users run it, inside the test environment (its session bus, keyring and sound
// server) with an X server of its own, signed in through a session in the
// keyring; it records from the test microphone, and its global hot keys are
// pressed with xdotool. It is built with the doors of ProgramTestDoors.cpp: a
// test holds the library's writes where it wants the end to come, and reads
// the running recording's notes, instead of guessing at times.

#include "ProgramEndRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace corvandle::shell {
namespace {

TEST_F(ProgramEnd, TermWhileRecordingHandsTheRecordingWithItsNotesOnBeforeTheEnd)
{
    launch();
    ASSERT_TRUE(startRecording());
    // Two bookmarks (notes without text), through the bookmark hot key.
    ASSERT_TRUE(bookmark(2));

    sendSignals();
    EXPECT_EQ(exitCode(), 0);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().liveNotes.size(), 2);
    EXPECT_GT(items.first().duration, 0.0);
    EXPECT_EQ(filesIn(audioFolder()), QStringList{items.first().audioFileName});
    EXPECT_GT(sizeOf(audioFolder() + '/' + items.first().audioFileName), 0);
    EXPECT_TRUE(filesIn(captureFolder()).isEmpty()) << "handed on, nothing left for a recovery";
}

TEST_F(ProgramEnd, TermRightAfterSeveralAddsToALargeLibraryKeepsThemAll)
{
    const qsizetype earlier = launchOnALargeLibrary();
    constexpr int kAdds = 3;
    addHoldingTheLastSave(kAdds, 0);
    ASSERT_FALSE(HasFatalFailure());
    // The last add's save is under way (held before it begins) when the signal comes.
    sendSignals();
    open("hold-writes");

    EXPECT_EQ(exitCode(), 0);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), earlier + kAdds);
    EXPECT_EQ(items.mid(kAdds).size(), earlier);
    QStringList added;
    for (int i = 0; i < kAdds; ++i)
        added.append(items[i].audioFileName);
    added.sort();
    EXPECT_EQ(added, filesIn(audioFolder()));
}

TEST_F(ProgramEnd, SecondTermEndsAtOnceAndTheNextLaunchRecoversTheRecording)
{
    launch();
    ASSERT_TRUE(startRecording());
    // The recovery keeps captures of a second or more (48 kHz mono float: 192 kB/s).
    ASSERT_TRUE(waitUntil([&] { return captured() > 3 * 192 * 1024; }, 60s));
    // Two different signals: a second SIGTERM sent while the first is still pending
    // would merge with it. The one handled second ends the process.
    sendSignals({SIGTERM, SIGINT});
    const int code = exitCode();
    EXPECT_TRUE(code == 128 + SIGTERM || code == 128 + SIGINT) << code;
    EXPECT_FALSE(filesIn(captureFolder()).isEmpty()) << "the raw capture stays for the recovery";
    EXPECT_TRUE(library().isEmpty());

    launch();
    ASSERT_TRUE(waitUntil([&] { return filesIn(audioFolder()).size() == 1; }, 60s));
    sendSignals();
    EXPECT_EQ(exitCode(), 0);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, qtTrId("recording.recoveredTitle"));
    EXPECT_EQ(filesIn(audioFolder()), QStringList{items.first().audioFileName});
}

TEST_F(ProgramEnd, TemporariesOfAKilledWriteAreGoneAfterALaunch)
{
    const QByteArray libraryText = library::encodeRecordingLibrary({}).bytes;
    ASSERT_TRUE(writeFile(libraryFile(), libraryText));
    const QString audio = QStringLiteral("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8.m4a");
    ASSERT_TRUE(writeFile(audioFolder() + '/' + audio, "audio"));
    ASSERT_TRUE(writeFile(dataFolder() + "/.recordings.json.k3J9xQ", libraryText + libraryText));
    ASSERT_TRUE(writeFile(audioFolder() + "/." + audio + ".Zq81bP", "aud"));

    launch();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(dataFolder() + "/.recordings.json.k3J9xQ"); }, 60s));
    sendSignals();
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(filesIn(dataFolder()), QStringList{"recordings.json"});
    EXPECT_EQ(filesIn(audioFolder()), QStringList{audio});
    EXPECT_EQ(readAll(audioFolder() + '/' + audio), QByteArray("audio"));
    EXPECT_EQ(readAll(libraryFile()), libraryText);
}

// The moments of the quit's hand-on at which a second signal (or a kill) comes:
// held at the library's write that names the recording, before it begins or
// once it is on the disk (before the raw capture goes).
struct HandOnEnd {
    const char* label;
    const char* held; // "hold-writes" or "hold-written"
    int second;       // the second signal
    bool notesKept;   // what the next launch finds: the recording with its notes, or recovered without
};

void PrintTo(const HandOnEnd& c, std::ostream* os) { *os << c.label; }

class ProgramEndDuringTheHandOn : public ProgramEnd, public testing::WithParamInterface<HandOnEnd> {};

// Mended: the engine removed the raw capture as soon as its M4A was complete, and
// a second signal ended the program at once: in the window before the library's
// write nothing led back to the recording. Now the raw capture stays until that
// write is on the disk, a second signal lets the write end first, and even a kill
// at any moment leaves the recording to the next launch, exactly once.
TEST_P(ProgramEndDuringTheHandOn, TheNextLaunchHasTheRecordingExactlyOnce)
{
    const HandOnEnd& c = GetParam();
    launch();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(bookmark(2));
    // The recovery keeps captures of a second or more (48 kHz mono float: 192 kB/s).
    ASSERT_TRUE(waitUntil([&] { return captured() > 2 * 192 * 1024; }, 60s));

    hold(QString::fromLatin1(c.held));
    sendSignals();
    ASSERT_TRUE(waitUntil([&] { return waitsAt(QString::fromLatin1(c.held)); }, 60s));
    sendSignals({c.second});
    if (c.second == SIGKILL) {
        ASSERT_TRUE(m_program.waitForFinished(120000));
        open(QString::fromLatin1(c.held));
    } else {
        open(QString::fromLatin1(c.held));
        EXPECT_EQ(exitCode(), 128 + c.second) << "ended by the second signal, once the write had ended";
    }

    launchUntilRecovered(1);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(filesIn(audioFolder()), QStringList{items.first().audioFileName});
    EXPECT_GT(items.first().duration, 1.0);
    if (c.notesKept) {
        EXPECT_EQ(items.first().liveNotes.size(), 2);
        EXPECT_NE(items.first().title, qtTrId("recording.recoveredTitle"));
    } else {
        EXPECT_EQ(items.first().title, qtTrId("recording.recoveredTitle"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ProgramEndDuringTheHandOn,
    testing::Values(HandOnEnd{"SecondSignalBeforeTheWrite", "hold-writes", SIGINT, true},
                    HandOnEnd{"SecondSignalOnceTheWriteIsOnTheDisk", "hold-written", SIGINT, true},
                    HandOnEnd{"KillBeforeTheWrite", "hold-writes", SIGKILL, false},
                    HandOnEnd{"KillOnceTheWriteIsOnTheDisk", "hold-written", SIGKILL, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Mended: audio in "Recordings" that no item named (a process ended between the
// audio's move and the library's write) stayed there unseen. A launch makes it a
// recording, once; a temporary of an interrupted copy goes.
TEST_F(ProgramEnd, AudioThatNoRecordingNamesBecomesOneAtTheLaunch)
{
    const QUuid id = QUuid::createUuid();
    const QString audio = uuidText(id) + ".m4a";
    ASSERT_TRUE(QDir().mkpath(audioFolder()));
    ASSERT_TRUE(writeM4a(audioFolder() + '/' + audio, 2.0));
    const QString temporary = "." + uuidText(QUuid::createUuid()) + ".m4a.Ab12Cd";
    ASSERT_TRUE(writeFile(audioFolder() + '/' + temporary, "an interrupted copy"));

    launchUntilRecovered(1);
    QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), id);
    EXPECT_EQ(items.first().audioFileName, audio);
    EXPECT_EQ(items.first().title, qtTrId("recording.recoveredTitle"));
    EXPECT_EQ(items.first().destination, MacSyncDestination::personalICloud());
    EXPECT_NEAR(items.first().duration, 2.0, 0.1) << "read from the file";
    EXPECT_EQ(filesIn(audioFolder()), QStringList{audio});

    // Once: the next launch, which finds another, keeps the first as it is.
    const QString another = uuidText(QUuid::createUuid()) + ".m4a";
    ASSERT_TRUE(writeM4a(audioFolder() + '/' + another, 1.5));
    launchUntilRecovered(2);
    items = library();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].audioFileName, another);
    EXPECT_EQ(items[1].id(), id);
}

// Mended: a quit cut the delivery of a recording short, and the item stayed
// "syncing" for good. The next launch delivers it again once the account has
// loaded: one upload-prepare request per attempt, one publish.
TEST_F(ProgramEnd, QuitDuringATeamDeliveryDeliversItOnceAtTheNextLaunch)
{
    FakeHttpServer& service = serveATeamWhoseFirstUploadWaits();
    plantAPendingTeamRecording();
    ASSERT_FALSE(HasFatalFailure());

    launch();
    ASSERT_TRUE(service.waitForHeld(1, 60s)) << "the upload under way";
    sendSignals(); // a quit while the upload waits
    EXPECT_EQ(exitCode(), 0);
    ASSERT_EQ(library().size(), 1);
    EXPECT_EQ(library().first().syncState, MacSyncState::syncing);
    EXPECT_EQ(teamRequests("uploads/prepare"), 1);

    launch();
    ASSERT_TRUE(waitUntil([&] { return !library().isEmpty() && library().first().syncState == MacSyncState::synced; },
                          60s));
    sendSignals();
    EXPECT_EQ(exitCode(), 0);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().remoteRecordingID, std::optional<QString>(QStringLiteral("R9")));
    EXPECT_EQ(teamRequests("uploads/prepare"), 2) << "one per attempt";
    EXPECT_EQ(teamRequests("recordings/publish"), 1);
}

// Qt's X11 connection ends the program with exit(1) when the display goes away:
// the orderly end does not run. A running recording's raw capture stays for the
// next launch.
TEST_F(ProgramEnd, DisplayLostDuringARecordingLeavesItForTheNextLaunch)
{
    launch();
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitUntil([&] { return captured() > 2 * 192 * 1024; }, 60s));

    m_x.kill();
    ASSERT_TRUE(m_program.waitForFinished(120000));
    EXPECT_FALSE(filesIn(captureFolder()).isEmpty());

    ASSERT_TRUE(m_x.start()) << m_x.error().toStdString();
    launchUntilRecovered(1);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, qtTrId("recording.recoveredTitle"));
    EXPECT_EQ(filesIn(audioFolder()), QStringList{items.first().audioFileName});
}

// Mended: the display going away right after adds cut the library's write
// short (exit(1) skipped the teardown that finishes it). The process now
// finishes the write before it ends.
TEST_F(ProgramEnd, DisplayLostRightAfterAddsKeepsThemAll)
{
    const qsizetype earlier = launchOnALargeLibrary();
    constexpr int kAdds = 2;
    addHoldingTheLastSave(kAdds, 1);
    ASSERT_FALSE(HasFatalFailure());

    m_x.kill();
    // Qt, or the program's own handler when Xlib notices first, says so before the end.
    ASSERT_TRUE(waitUntil([&] { return said("X11 connection broke") || said("X11 display went away"); }, 60s));
    open("hold-writes");
    ASSERT_TRUE(m_program.waitForFinished(120000));

    ASSERT_TRUE(m_x.start()) << m_x.error().toStdString();
    launchUntilRecovered(earlier + kAdds);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), earlier + kAdds);
    for (int i = 0; i < kAdds; ++i) {
        EXPECT_NE(items[i].title, qtTrId("recording.recoveredTitle")) << i;
        EXPECT_EQ(items[i].liveNotes.size(), 1) << i;
    }
}

} // namespace
} // namespace corvandle::shell
