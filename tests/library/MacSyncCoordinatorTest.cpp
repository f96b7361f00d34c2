/*
 * Drives MacSyncCoordinator end to end on real folders: XDG_DATA_HOME points into a temporary
 * folder, captures are real files in a scratch folder, and deliveries go to a
 * FakeRecordingDelivery that the tests can hold, release and script with outcomes. A recording
 * enters through addRecording or through launch recovery, and its audio is moved into the
 * library's audio folder. The list is then saved through a LibraryFileWriter, while the delivery
 * takes the item from pending through syncing to synced or failed. Tests wait for this work with
 * waitUntil, finishSaving or awaitTask before they read state. A second fixture puts the data
 * folder on a small tmpfs to check what happens when the disk is full.
 */
#include "library/MacSyncCoordinator.h"
#include "LibraryFixtures.h"
#include "common/StrictJson.h"
#include "library/AtomicFiles.h"
#include "library/RecordingLibraryFile.h"
#include "support/AwaitTask.h"
#include "support/FakeRecordingDelivery.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallFileSystem.h"
#include "support/WaitUntil.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <sys/stat.h>

using namespace corvandle;
using namespace corvandle::library;
using corvandle::audio::MacCaptureResult;
using corvandle::test::awaitTask;
using corvandle::test::FakeRecordingDelivery;
using corvandle::test::ScopedEnvironment;
using corvandle::test::SmallFileSystem;
using corvandle::test::waitUntil;

namespace {

// A missing or unreadable file reads as empty, so by this alone a test cannot tell it from an
// empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs what is already queued, and what that queues in turn: enough for a posted delivery to start.
void runQueuedEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Returns the permission bits alone, as 0700 or 0600 in these tests, or -1 when stat fails.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// A library on real folders: the data location points into a temporary folder, the
// captures are real files in a scratch folder beside it, the delivery is a fake.
class MacSyncCoordinatorTest : public testing::Test {
protected:
    QTemporaryDir m_home;
    QTemporaryDir m_scratch;
    // Initialized from m_home's path, which needs m_home declared above it; the small-disk fixture
    // reassigns this in its constructor.
    QString m_dataHome = m_home.path() + "/data";
    // As a member, the variable is set before the test body makes any coordinator and is put back
    // only after the body's coordinators are gone.
    ScopedEnvironment m_dataHomeVariable{"XDG_DATA_HOME", QFile::encodeName(m_dataHome)};
    ScopedEnvironment m_language{"LANGUAGE", "en_US"};
    std::shared_ptr<FakeRecordingDelivery> m_delivery = std::make_shared<FakeRecordingDelivery>();

    QString baseDirectory() const { return m_dataHome + "/CorvandleMac"; }
    QString metadataPath() const { return baseDirectory() + "/recordings.json"; }

    // Both arguments default to empty; tests that care about recovery, or about when writes land,
    // pass their own.
    std::unique_ptr<MacSyncCoordinator> makeCoordinator(MacSyncCoordinator::CaptureRecovery recovery = {},
                                                        LibraryFileWriter::WriteFile writeFile = {})
    {
        auto library = std::make_unique<MacSyncCoordinator>(
            m_delivery, std::move(recovery), MacSyncCoordinator::RowActionTargets(), std::move(writeFile));
        // The file keeps whole seconds; with a whole-second clock the list in memory and the
        // file can be compared item by item.
        library->setClock([] {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            return now.addMSecs(-now.time().msec());
        });
        return library;
    }

    // Writes the capture file and returns a result whose two flags, true and false, come through
    // as capturedSystemAudio and capturedMicrophone, as the first test checks.
    MacCaptureResult capture(const QString& name, const QByteArray& contents = "audio bytes", double duration = 12.5,
                             const QString& folder = {})
    {
        const QString path = (folder.isEmpty() ? m_scratch.path() : folder) + '/' + name;
        EXPECT_TRUE(writeFile(path, contents));
        return MacCaptureResult{path, duration, true, false, {}, {}};
    }

    void add(MacSyncCoordinator& library, const MacCaptureResult& result, const QString& title = "Standup",
             const MacSyncDestination& destination = MacSyncDestination::personalICloud())
    {
        library.addRecording(result, title, destination, std::nullopt, std::nullopt, {});
    }

    // The file once every change so far has been written.
    QList<MacRecordingItem> savedRecordings(MacSyncCoordinator& library) const
    {
        // finishSaving runs first, so the file holds every change made so far; a file that does
        // not decode fails the test and yields an empty list.
        library.finishSaving();
        auto decoded = decodeRecordingLibrary(readAll(metadataPath()));
        EXPECT_TRUE(decoded.hasValue());
        return decoded ? decoded.value() : QList<MacRecordingItem>();
    }

    // An empty list counts as settled.
    bool settled(const MacSyncCoordinator& library) const
    {
        for (const auto& item : library.recordings()) {
            if (item.syncState == MacSyncState::pending || item.syncState == MacSyncState::syncing)
                return false;
        }
        return true;
    }

    void writeLibrary(const QJsonArray& items)
    {
        // The base folder is made first, so the file exists before any coordinator starts and
        // reads it.
        ASSERT_TRUE(QDir().mkpath(baseDirectory()));
        ASSERT_TRUE(writeFile(metadataPath(), corvandle::test::libraryFile(items)));
    }

    // A capture as the engine hands one on: its audio, and the raw file beside it that
    // still holds the recording, both named by the recording's id.
    MacCaptureResult engineCapture(const QUuid& id, const QString& extension = "m4a")
    {
        // The audio and the raw file are both named by the id, the raw one as raw-<id>.caf, and
        // their contents differ, so the stored copy can be told apart from the raw one.
        MacCaptureResult result = capture(uuidText(id) + '.' + extension, "exported audio", 30.0);
        result.rawCaptureFile = m_scratch.path() + "/raw-" + uuidText(id) + ".caf";
        EXPECT_TRUE(writeFile(result.rawCaptureFile, "raw audio"));
        result.captureID = id;
        return result;
    }
};

// Holds the library's writer inside each write until opened; the writes themselves are
// the real ones.
class HeldWrites {
public:
    LibraryFileWriter::WriteFile writeFile()
    {
        // The lambda captures this, so the HeldWrites object must outlive the coordinator that
        // uses it.
        return [this](const std::filesystem::path& file, const QList<QByteArray>& pieces) {
            {
                std::unique_lock lock(m_mutex);
                ++m_entered;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return !m_holding; });
            }
            // The lock is already released here, so hold, open and waitUntilEntered never wait on
            // the real disk write.
            return replaceFileAtomically(file, pieces);
        };
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    // Gives up after 30 seconds and returns false, so a write that never comes fails the test
    // instead of hanging it.
    bool waitUntilEntered(int writes)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_entered >= writes; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    int m_entered = 0;
};

} // namespace

TEST_F(MacSyncCoordinatorTest, AddedRecordingMovesInAndIsDeliveredAfterTheCallerReturns)
{
    auto library = makeCoordinator();
    const MacLiveNote note{QUuid::createUuid(), 4.0, "Decision", QDateTime(QDate(2025, 3, 14), QTime(9, 27), Qt::UTC)};
    const MacCaptureResult result = capture("capture.caf", "caf bytes", 61.0);
    // Holding the fake keeps the delivery unfinished, so the pending and syncing states stay
    // visible.
    m_delivery->setHolding(true);

    // The surrounding spaces and newline are trimmed away, leaving Weekly sync as the title.
    library->addRecording(result, "  Weekly sync \n", MacSyncDestination::personalICloud(), std::nullopt,
                          std::nullopt, {note});

    ASSERT_EQ(library->recordings().size(), 1);
    const MacRecordingItem item = library->recordings().first();
    EXPECT_EQ(item.title, QStringLiteral("Weekly sync"));
    EXPECT_EQ(item.audioFileName, uuidText(item.id()) + ".caf");
    EXPECT_EQ(item.duration, 61.0);
    EXPECT_TRUE(item.capturedSystemAudio);
    EXPECT_FALSE(item.capturedMicrophone);
    EXPECT_EQ(item.liveNotes, QList<MacLiveNote>{note});
    EXPECT_EQ(item.syncState, MacSyncState::pending);
    EXPECT_TRUE(m_delivery->calls().isEmpty()) << "the delivery must not start inside addRecording";
    // Before any delivery has started, the saved file must already equal the pending list in
    // memory.
    EXPECT_EQ(savedRecordings(*library), library->recordings());

    const QString stored = library->audioDirectory() + '/' + item.audioFileName;
    // The capture is moved, not copied: its original path is gone and the stored file holds its
    // bytes.
    EXPECT_FALSE(QFileInfo::exists(result.fileURL));
    EXPECT_EQ(readAll(stored), QByteArray("caf bytes"));

    // Once the fake holds the call, the item is syncing both in memory and in the file, and a
    // personal destination passes no team id.
    ASSERT_TRUE(waitUntil([&] { return m_delivery->waitingCount() == 1; }));
    EXPECT_EQ(library->recordings().first().syncState, MacSyncState::syncing);
    EXPECT_EQ(savedRecordings(*library).first().syncState, MacSyncState::syncing);
    ASSERT_EQ(m_delivery->calls().size(), 1);
    EXPECT_EQ(m_delivery->calls().first().audioFile, stored);
    EXPECT_FALSE(m_delivery->calls().first().teamID.has_value());

    m_delivery->release();
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    const MacRecordingItem synced = library->recordings().first();
    EXPECT_EQ(synced.syncState, MacSyncState::synced);
    // The remote id expected here is the item's own id text.
    EXPECT_EQ(synced.remoteRecordingID, uuidText(item.id()));
    EXPECT_EQ(savedRecordings(*library), library->recordings());
}

TEST_F(MacSyncCoordinatorTest, FileNameTakesTheCaptureExtensionOrM4a)
{
    auto library = makeCoordinator();
    add(*library, capture("raw.caf"));
    add(*library, capture("exported.m4a"));
    add(*library, capture("noextension"));
    const auto& items = library->recordings();
    // The newest item is first, so items[0] is noextension, which gets .m4a, items[1] is
    // exported.m4a, and items[2] is raw.caf, which keeps .caf.
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0].audioFileName.endsWith(".m4a"));
    EXPECT_TRUE(items[1].audioFileName.endsWith(".m4a"));
    EXPECT_TRUE(items[2].audioFileName.endsWith(".caf"));
    for (const auto& item : items)
        EXPECT_TRUE(QFileInfo::exists(library->audioDirectory() + '/' + item.audioFileName));
}

TEST_F(MacSyncCoordinatorTest, BlankTitleBecomesTheDatedDefault)
{
    auto library = makeCoordinator();
    // A local clock at 09:05:42: the default title carries month-day and hours:minutes, 03-14
    // 09:05, with the seconds dropped, and a title of only whitespace counts as blank.
    library->setClock([] { return QDateTime(QDate(2025, 3, 14), QTime(9, 5, 42), Qt::LocalTime); });
    add(*library, capture("a.m4a"), " \n\t  ");
    EXPECT_EQ(library->recordings().first().title, QStringLiteral("会议录音 03-14 09:05"));
}

TEST_F(MacSyncCoordinatorTest, LibraryFoldersArePrivate)
{
    auto library = makeCoordinator();
    EXPECT_EQ(library->baseDirectory(), baseDirectory());
    EXPECT_EQ(modeOf(baseDirectory()), 0700);
    EXPECT_EQ(modeOf(library->audioDirectory()), 0700);
}

TEST_F(MacSyncCoordinatorTest, MoveAcrossFileSystemsLeavesNoSourceBehind)
{
    // The capture is placed under /dev/shm so that its move crosses file systems; the st_dev
    // comparison below skips the test when it does not.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/corvandle-library-test-XXXXXX"));
    if (!otherFileSystem.isValid())
        GTEST_SKIP() << "no /dev/shm to hold a capture on another file system";
    auto library = makeCoordinator();
    struct stat scratchInfo {}, libraryInfo {};
    ::stat(QFile::encodeName(otherFileSystem.path()).constData(), &scratchInfo);
    ::stat(QFile::encodeName(library->audioDirectory()).constData(), &libraryInfo);
    if (scratchInfo.st_dev == libraryInfo.st_dev)
        GTEST_SKIP() << "/dev/shm is on the library's file system here";

    const MacCaptureResult result = capture("recovered.caf", "across devices", 3.0, otherFileSystem.path());
    add(*library, result);

    const auto& item = library->recordings().first();
    EXPECT_EQ(readAll(library->audioDirectory() + '/' + item.audioFileName), QByteArray("across devices"));
    EXPECT_FALSE(QFileInfo::exists(result.fileURL)) << "a left-over capture would be recovered again";
}

TEST_F(MacSyncCoordinatorTest, RecordingIsKeptWhenItsAudioCannotBeStored)
{
    // The base folder's name is taken by a file: no audio folder, no library file can exist.
    ASSERT_TRUE(QDir().mkpath(m_dataHome));
    ASSERT_TRUE(writeFile(baseDirectory(), "not a folder"));
    auto library = makeCoordinator();
    const MacCaptureResult result = capture("capture.m4a");

    // Neither the move nor the save can succeed here, yet the item is listed, the capture stays in
    // place and the delivery still reaches synced; the file standing in the base folder's place
    // keeps its bytes.
    add(*library, result);

    ASSERT_EQ(library->recordings().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(result.fileURL)) << "the capture stays where it was";
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    EXPECT_EQ(library->recordings().first().syncState, MacSyncState::synced);
    EXPECT_EQ(readAll(baseDirectory()), QByteArray("not a folder"));
}

TEST_F(MacSyncCoordinatorTest, OrderAndStatesSurviveARestart)
{
    QList<QUuid> ids;
    {
        auto library = makeCoordinator();
        add(*library, capture("first.m4a"), "First");
        add(*library, capture("second.m4a"), "Second");
        ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
        // ids are taken in list order, newest first, so ids[0] belongs to Second.
        for (const auto& item : library->recordings())
            ids.append(item.id());
    }
    // A new coordinator reads the file the first one left behind.
    auto restarted = makeCoordinator();
    ASSERT_EQ(restarted->recordings().size(), 2);
    EXPECT_EQ(restarted->recordings()[0].title, QStringLiteral("Second"));
    EXPECT_EQ(restarted->recordings()[1].title, QStringLiteral("First"));
    EXPECT_EQ(restarted->recordings()[0].id(), ids[0]);
    EXPECT_EQ(restarted->recordings()[1].id(), ids[1]);
    EXPECT_EQ(restarted->recordings()[0].syncState, MacSyncState::synced);
}

// Mended: an item left pending or syncing by the process before stayed so for good, its
// delivery dropped. Deliveries resume once the application says the account can deliver;
// a failure is never retried by itself.
TEST_F(MacSyncCoordinatorTest, ItemsLeftUnfinishedAreDeliveredOnceDeliveriesResume)
{
    using corvandle::test::fixtureObject;
    using corvandle::test::withChange;
    const QJsonObject item = fixtureObject("minimal-item.json");
    const auto withID = [&](QJsonObject changed, const char* id) {
        return withChange(changed, "id", QStringLiteral("\"%1\"").arg(id));
    };
    // Four fixture items that differ only in id and state: syncing, the fixture's own state,
    // failed and synced.
    writeLibrary(
        {withChange(withID(item, "11111111-1111-4111-8111-111111111111"), "syncState", "\"syncing\""),
         withID(item, "22222222-2222-4222-8222-222222222222"),
         withChange(withID(item, "33333333-3333-4333-8333-333333333333"), "syncState", "\"failed\""),
         withChange(withID(item, "44444444-4444-4444-8444-444444444444"), "syncState", "\"synced\"")});
    auto library = makeCoordinator();
    // Queued events have run, yet no delivery has started and none counts as running: loading
    // alone resumes nothing.
    runQueuedEvents();
    ASSERT_EQ(library->recordings().size(), 4);
    EXPECT_EQ(library->recordings()[0].syncState, MacSyncState::syncing);
    EXPECT_TRUE(m_delivery->calls().isEmpty());
    for (const MacRecordingItem& listed : library->recordings())
        EXPECT_FALSE(library->isDeliveryRunning(listed.id()));

    // Resuming marks the first two deliveries as running as soon as the call returns.
    library->resumeUnfinishedDeliveries();
    EXPECT_TRUE(library->isDeliveryRunning(library->recordings()[0].id()));
    EXPECT_TRUE(library->isDeliveryRunning(library->recordings()[1].id()));
    library->resumeUnfinishedDeliveries(); // nothing twice
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    QStringList delivered;
    for (const auto& call : m_delivery->calls())
        delivered.append(uuidText(call.item.id()));
    // Sorted, because the two deliveries may reach the fake in either order; exactly two calls
    // shows the second resume started nothing.
    delivered.sort();
    EXPECT_EQ(delivered,
              (QStringList{"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222"}));
    // The failed item stays failed and the synced one is not sent again.
    const QList<MacSyncState> states{MacSyncState::synced, MacSyncState::synced, MacSyncState::failed,
                                     MacSyncState::synced};
    QList<MacSyncState> saved;
    for (const MacRecordingItem& listed : savedRecordings(*library))
        saved.append(listed.syncState);
    EXPECT_EQ(saved, states);
}

// Mended: the engine removed the raw capture as soon as its M4A was complete, so a process
// ended before the library's save left nothing that led back to the recording. The item is
// named by the capture's id, and the raw capture goes once the save naming it is on the disk.
TEST_F(MacSyncCoordinatorTest, RawCaptureGoesOnlyOnceTheSaveNamingTheRecordingIsOnTheDisk)
{
    HeldWrites disk;
    auto library = makeCoordinator({}, disk.writeFile());
    const QUuid id = QUuid::createUuid();
    const MacCaptureResult result = engineCapture(id);
    // The first save is held, so the raw capture can be checked while the write naming its
    // recording is still under way.
    disk.hold();

    add(*library, result);

    ASSERT_EQ(library->recordings().size(), 1);
    EXPECT_EQ(library->recordings().first().id(), id);
    EXPECT_EQ(library->recordings().first().audioFileName, uuidText(id) + ".m4a");
    ASSERT_TRUE(disk.waitUntilEntered(1));
    EXPECT_TRUE(QFileInfo::exists(result.rawCaptureFile)) << "while its save is written";
    disk.open();
    // finishSaving waits for the released save, after which the raw capture is gone.
    library->finishSaving();
    EXPECT_FALSE(QFileInfo::exists(result.rawCaptureFile));
    EXPECT_EQ(savedRecordings(*library).first().id(), id);

    // Audio that could not be moved in: the raw capture is all there is of the recording.
    MacCaptureResult lost = engineCapture(QUuid::createUuid());
    QFile::remove(lost.fileURL);
    add(*library, lost);
    library->finishSaving();
    EXPECT_TRUE(QFileInfo::exists(lost.rawCaptureFile));
}

// A capture whose id names an item already (the raw capture of a recording whose save made
// it to the disk, found again at the next launch) adds nothing: it gives the item its audio
// when the item has none, and is dropped as a second copy when it has.
TEST_F(MacSyncCoordinatorTest, CaptureOfARecordingTheLibraryHoldsAddsNothing)
{
    auto library = makeCoordinator();
    const QUuid id = QUuid::createUuid();
    add(*library, engineCapture(id), "Standup");
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    const int deliveries = static_cast<int>(m_delivery->calls().size());
    const QString stored = library->audioDirectory() + '/' + uuidText(id) + ".m4a";
    ASSERT_EQ(readAll(stored), QByteArray("exported audio"));

    // The same id arrives again: the list keeps one item with its first title, and since the
    // item's audio is in place, both the new audio and its raw file are removed.
    const MacCaptureResult again = engineCapture(id);
    add(*library, again, "Recovered recording");
    library->finishSaving();
    ASSERT_EQ(library->recordings().size(), 1);
    EXPECT_EQ(library->recordings().first().title, QStringLiteral("Standup"));
    EXPECT_FALSE(QFileInfo::exists(again.fileURL)) << "a second copy of audio the item has";
    EXPECT_FALSE(QFileInfo::exists(again.rawCaptureFile));

    // With the stored audio deleted, a .caf capture of the same id becomes the item's audio; the
    // item's file name turns to .caf and is saved.
    ASSERT_TRUE(QFile::remove(stored));
    const MacCaptureResult missing = engineCapture(id, "caf");
    add(*library, missing, "Recovered recording");
    library->finishSaving();
    ASSERT_EQ(library->recordings().size(), 1);
    EXPECT_EQ(library->recordings().first().audioFileName, uuidText(id) + ".caf");
    EXPECT_EQ(readAll(library->audioDirectory() + '/' + uuidText(id) + ".caf"), QByteArray("exported audio"));
    EXPECT_EQ(savedRecordings(*library).first().audioFileName, uuidText(id) + ".caf");
    EXPECT_FALSE(QFileInfo::exists(missing.rawCaptureFile));
    // Events run before the count is checked, so a delivery posted by this add would have shown
    // up.
    runQueuedEvents();
    EXPECT_EQ(m_delivery->calls().size(), deliveries) << "no delivery of its own";
}

// Mended: audio moved into "Recordings" for an item whose save an ended process cut off
// stayed there unnamed and invisible. At the next launch it becomes a recovered recording,
// once; other names (a temporary, a foreign name, a file of an item) are left alone.
TEST_F(MacSyncCoordinatorTest, AudioThatNoItemNamesBecomesARecoveredRecordingOnce)
{
    const QString named = "9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D.caf"; // minimal-item.json's
    writeLibrary({corvandle::test::withChange(corvandle::test::fixtureObject("minimal-item.json"),
                                              "syncState", "\"synced\"")});
    const QUuid m4a = QUuid::createUuid();
    const QUuid caf = QUuid::createUuid();
    const QUuid unreadable = QUuid::createUuid();
    const QString folder = baseDirectory() + "/Recordings";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the upper-case id names ending in .m4a or .caf are expected to turn into items, and the
    // unreadable one gets no duration from seconds below and is skipped. The lower-case id, the
    // .txt file and the foreign name stay as they are, and named belongs to the fixture item
    // already.
    const QStringList planted{uuidText(m4a) + ".m4a",
                              uuidText(caf) + ".caf",
                              uuidText(unreadable) + ".m4a",
                              named,
                              uuidText(QUuid::createUuid()).toLower() + ".m4a",
                              uuidText(QUuid::createUuid()) + ".txt",
                              "interview.m4a"};
    for (const QString& name : planted)
        ASSERT_TRUE(writeFile(folder + '/' + name, name.toUtf8()));
    // A hidden temporary of an interrupted copy; the final listing expects it gone.
    ASSERT_TRUE(writeFile(folder + "/." + uuidText(QUuid::createUuid()) + ".m4a.Ab12Cd", "a temporary"));
    // Stands in for the duration reader: nothing for the unreadable file, 3 seconds for .caf, 75.5
    // for .m4a.
    const auto seconds = [&](const QString& file) -> std::optional<double> {
        if (file.contains(uuidText(unreadable)))
            return std::nullopt;
        return file.endsWith(".caf") ? 3.0 : 75.5;
    };
    QList<bool> handedOnAnswers;
    const QUuid namedID = QUuid::fromString(QStringLiteral("9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D"));
    // The capture function hands over nothing but records handedOn for three ids: the recovered
    // m4a, the fixture item, and an id no item has.
    MacSyncCoordinator::CaptureRecovery recovery{
        [&](audio::CaptureHandedOn handedOn) -> QCoro::Task<QList<MacCaptureResult>> {
            handedOnAnswers = {handedOn(m4a), handedOn(namedID), handedOn(QUuid::createUuid())};
            co_return {};
        },
        seconds};
    {
        auto library = makeCoordinator(recovery);
        awaitTask(library->recoverInterruptedRecordings());
        // Two are recovered, m4a and caf, and with the fixture item that makes three.
        EXPECT_EQ(library->recoveredRecordingCount(), 2);
        const auto& items = library->recordings();
        ASSERT_EQ(items.size(), 3);
        // In the order of their names, the last one found first.
        const bool cafFirst = uuidText(caf) > uuidText(m4a);
        const MacRecordingItem& recoveredCaf = items[cafFirst ? 0 : 1];
        const MacRecordingItem& recoveredM4a = items[cafFirst ? 1 : 0];
        EXPECT_EQ(recoveredCaf.id(), caf);
        EXPECT_EQ(recoveredCaf.audioFileName, uuidText(caf) + ".caf");
        EXPECT_EQ(recoveredCaf.duration, 3.0);
        EXPECT_EQ(recoveredM4a.id(), m4a);
        EXPECT_EQ(recoveredM4a.audioFileName, uuidText(m4a) + ".m4a");
        EXPECT_EQ(recoveredM4a.duration, 75.5);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(items[i].title, QStringLiteral("Recovered recording"));
            EXPECT_EQ(items[i].destination, MacSyncDestination::personalICloud());
            EXPECT_EQ(items[i].syncState, MacSyncState::pending);
        }
        // The named item's audio is there (planted), so its raw capture would be handed on.
        EXPECT_EQ(handedOnAnswers, (QList<bool>{true, true, false}));
        runQueuedEvents();
        EXPECT_TRUE(m_delivery->calls().isEmpty())
            << "recovered recordings wait for the deliveries to resume";
        library->resumeUnfinishedDeliveries();
        ASSERT_TRUE(waitUntil([&] { return m_delivery->calls().size() == 2; }));
        ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    }
    // A second launch finds both recovered items in the file with their audio named, so nothing is
    // recovered twice.
    auto relaunched = makeCoordinator(recovery);
    awaitTask(relaunched->recoverInterruptedRecordings());
    EXPECT_EQ(relaunched->recordings().size(), 3);
    EXPECT_EQ(relaunched->recoveredRecordingCount(), 0);
    // Every planted file remains, and the sorted listing lacks only the hidden temporary.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = planted;
    expected.sort();
    EXPECT_EQ(left, expected) << "nothing removed, the temporary aside";
}

// Each time the list announces a change, whether the item's delivery runs, next to its state.
TEST_F(MacSyncCoordinatorTest, DeliveryCountsAsRunningFromTheAddUntilItsOutcome)
{
    auto library = makeCoordinator();
    QList<std::pair<MacSyncState, bool>> seen;
    // Each recordingsChanged records the top item's state and whether its delivery counts as
    // running.
    QObject::connect(library.get(), &MacSyncCoordinator::recordingsChanged, [&] {
        const MacRecordingItem& item = library->recordings().first();
        seen.append({item.syncState, library->isDeliveryRunning(item.id())});
    });
    // The first delivery fails, which gives pending, syncing, then failed with the delivery over.
    m_delivery->queueFailure({"CorvandleMac.CloudKit", -1, "Sign in to iCloud first."});
    add(*library, capture("one.m4a"));
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    const QList<std::pair<MacSyncState, bool>> delivered{
        {MacSyncState::pending, true}, {MacSyncState::syncing, true}, {MacSyncState::failed, false}};
    EXPECT_EQ(seen, delivered);

    seen.clear();
    m_delivery->setHolding(true);
    // The retry runs while the fake is held, so it counts as running during the wait, and it then
    // reports syncing followed by synced.
    auto retry = library->retrySync(library->recordings().first());
    ASSERT_TRUE(waitUntil([&] { return m_delivery->waitingCount() == 1; }));
    EXPECT_TRUE(library->isDeliveryRunning(library->recordings().first().id()));
    m_delivery->setHolding(false);
    m_delivery->release();
    awaitTask(std::move(retry));
    const QList<std::pair<MacSyncState, bool>> retried{{MacSyncState::syncing, true}, {MacSyncState::synced, false}};
    EXPECT_EQ(seen, retried);
}

TEST_F(MacSyncCoordinatorTest, UnreadableLibraryIsSetAsideNotOverwritten)
{
    // The first item reads well but the second has an unknown syncState, so one bad item makes the
    // whole file unreadable; the other two cases are cut-off JSON and an empty file.
    const QByteArray unknownState = corvandle::test::libraryFile(
        {corvandle::test::fixtureObject("full-item.json"),
         corvandle::test::withChange(corvandle::test::fixtureObject("minimal-item.json"), "syncState", "\"done\"")});
    for (const QByteArray& unreadable : {unknownState, QByteArray("[{\"id\": \"hand edit gone wrong\""),
                                         QByteArray()}) {
        // Each case starts from a fresh base folder, so exactly one aside copy can be counted.
        QDir(baseDirectory()).removeRecursively();
        writeLibrary({});
        ASSERT_TRUE(writeFile(metadataPath(), unreadable));

        auto library = makeCoordinator();
        EXPECT_TRUE(library->recordings().isEmpty());
        // The add causes a save, which must create a new file while the unreadable one is kept
        // byte for byte under a recordings.json.unreadable- name.
        add(*library, capture("new.m4a"));

        EXPECT_EQ(savedRecordings(*library).size(), 1);
        const QStringList aside =
            QDir(baseDirectory()).entryList({"recordings.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(baseDirectory() + '/' + aside.first()), unreadable);
    }
}

TEST_F(MacSyncCoordinatorTest, TemporariesOfInterruptedWritesAreGoneAfterALaunch)
{
    QByteArray library;
    QString audioFolder;
    {
        auto first = makeCoordinator();
        add(*first, capture("capture.m4a", "recording one"));
        library = readAll(metadataPath());
        audioFolder = first->audioDirectory();
    }
    // The only file in the audio folder is the moved capture; its name is used to build leftovers
    // shaped like its temporaries.
    const QString audioName = QDir(audioFolder).entryList(QDir::Files).value(0);
    ASSERT_FALSE(audioName.isEmpty());
    // Read again after the first coordinator is gone, so all of its writes have landed.
    library = readAll(metadataPath());

    // What a kill during the library's write and during a copy into the library leaves,
    // beside names that are not the program's temporaries.
    const QStringList leftovers{baseDirectory() + "/.recordings.json.Ab3xZ9",
                                audioFolder + "/." + audioName + ".q0W9eR",
                                audioFolder + "/.6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8.caf.000000"};
    // Expected to stay: a five-character or hyphenated suffix, another base name, no leading dot,
    // or a lower-case or non-id audio name.
    const QStringList others{baseDirectory() + "/.recordings.json.Ab3xZ",
                             baseDirectory() + "/.recordings.json.Ab3x-9",
                             baseDirectory() + "/.notes.json.Ab3xZ9",
                             baseDirectory() + "/recordings.json.Ab3xZ9",
                             audioFolder + "/." + audioName.toLower() + ".q0W9eR",
                             audioFolder + "/.holiday.m4a.q0W9eR",
                             audioFolder + "/" + audioName + ".q0W9eR"};
    for (const QString& path : leftovers + others)
        ASSERT_TRUE(writeFile(path, library));
    ASSERT_TRUE(QDir().mkdir(baseDirectory() + "/.recordings.json.Dir123"));

    auto relaunched = makeCoordinator();

    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : others)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(baseDirectory() + "/.recordings.json.Dir123").isDir());
    // The library file and the audio are untouched, and the relaunched list still names the same
    // audio.
    EXPECT_EQ(readAll(metadataPath()), library);
    EXPECT_EQ(readAll(audioFolder + "/" + audioName), QByteArray("recording one"));
    ASSERT_EQ(relaunched->recordings().size(), 1);
    EXPECT_EQ(relaunched->recordings().first().audioFileName, audioName);
}

TEST_F(MacSyncCoordinatorTest, FirstSaveAfterALaunchWritesEveryItemInTheWrittenForm)
{
    // A file that reads well but holds, in two places, a text the program does not write:
    // the first save must not carry those texts over from the file as read.
    QList<MacRecordingItem> items;
    {
        auto first = makeCoordinator();
        // kChunkSize+6 recordings fill more than one chunk.
        for (int i = 0; i < LibrarySnapshot::kChunkSize + 6; ++i)
            add(*first, capture(QStringLiteral("c%1.m4a").arg(i)), QStringLiteral("recording %1").arg(i));
        runQueuedEvents();
        ASSERT_TRUE(waitUntil([&] { return settled(*first); }));
        items = savedRecordings(*first);
    }
    QByteArray file = readAll(metadataPath());
    // The file as first written is exactly the encoder's output.
    ASSERT_EQ(file, encodeRecordingLibrary(items).bytes);
    const QByteArray id = uuidText(items[3].id()).toLatin1();
    // The item at index 3 gets its id in lower case, and the item titled recording 2, at index
    // kChunkSize+3 with newest first, gains an unknown field.
    file.replace("\"id\": \"" + id, "\"id\": \"" + id.toLower());
    file.replace("\"title\": \"recording 2\"", "\"phoneOnlyField\": 1,\n        \"title\": \"recording 2\"");
    ASSERT_TRUE(writeFile(metadataPath(), file));

    auto relaunched = makeCoordinator();
    // Reading accepts both edits, and the list equals the one saved before.
    ASSERT_EQ(relaunched->recordings(), items);
    add(*relaunched, capture("new.m4a"), "New");

    const QList<MacRecordingItem> saved = savedRecordings(*relaunched);
    ASSERT_EQ(saved.size(), items.size() + 1);
    EXPECT_EQ(saved.mid(1), items);
    // After one add the whole file must equal a fresh encoding, so neither edited text survives.
    EXPECT_EQ(readAll(metadataPath()), encodeRecordingLibrary(relaunched->recordings()).bytes);
}

TEST_F(MacSyncCoordinatorTest, RecoveryAddsCapturesAsPersonalRecordingsLastFirst)
{
    QList<MacCaptureResult> captures{capture("one.caf", "1"), capture("two.caf", "2"),
                                     capture("three.caf", "3")};
    // The capture function waits on a 1 ms timer before handing over, so recovery has to await it
    // rather than expect the captures at once.
    auto library =
        makeCoordinator({[captures](audio::CaptureHandedOn) -> QCoro::Task<QList<MacCaptureResult>> {
                             // Hands over later, as the engine does once it has exported the leftovers.
                             QTimer timer;
                             timer.start(std::chrono::milliseconds(1));
                             co_await timer;
                             co_return captures;
                         },
                         {}});
    int countChanges = 0;
    QObject::connect(library.get(), &MacSyncCoordinator::recoveredRecordingCountChanged, [&] { ++countChanges; });
    m_delivery->setHolding(true);

    awaitTask(library->recoverInterruptedRecordings());

    EXPECT_EQ(library->recoveredRecordingCount(), 3);
    // Three captures added by one recovery change the count signal only once.
    EXPECT_EQ(countChanges, 1);
    const auto& items = library->recordings();
    ASSERT_EQ(items.size(), 3);
    // Captures handed over as one, two, three end up as three, two, one from the top.
    const QByteArray expectedOrder[] = {"3", "2", "1"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].title, QStringLiteral("Recovered recording"));
        EXPECT_EQ(items[i].destination, MacSyncDestination::personalICloud());
        EXPECT_FALSE(items[i].folderID.has_value());
        EXPECT_TRUE(items[i].liveNotes.isEmpty());
        EXPECT_EQ(readAll(library->audioDirectory() + '/' + items[i].audioFileName), expectedOrder[i]);
    }
    runQueuedEvents();
    EXPECT_TRUE(m_delivery->calls().isEmpty()) << "recovered recordings wait for the deliveries to resume";
    library->resumeUnfinishedDeliveries();
    // Only after resuming do all three deliveries reach the fake.
    ASSERT_TRUE(waitUntil([&] { return m_delivery->waitingCount() == 3; }));
    m_delivery->release();
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
}

TEST_F(MacSyncCoordinatorTest, RecoveryWithNothingToRecoverChangesNothing)
{
    auto library = makeCoordinator(
        {[](audio::CaptureHandedOn) -> QCoro::Task<QList<MacCaptureResult>> { co_return {}; }, {}});
    awaitTask(library->recoverInterruptedRecordings());
    EXPECT_EQ(library->recoveredRecordingCount(), 0);
    EXPECT_TRUE(library->recordings().isEmpty());
    // No file is written when nothing changes.
    EXPECT_FALSE(QFileInfo::exists(metadataPath()));
}

TEST_F(MacSyncCoordinatorTest, TeamDeliveryFailsThenRetriesKeepTheRemoteId)
{
    auto library = makeCoordinator();
    // Queued outcomes are used in order: the first delivery fails with 500, the first retry
    // succeeds with srv-42, and the second retry fails with 413.
    m_delivery->queueFailure({"CorvandleMac.TeamSync", 500, "The service is unavailable."});
    m_delivery->queueSuccess("srv-42");
    m_delivery->queueFailure({"CorvandleMac.TeamSync", 413, "The upload is too large."});
    library->addRecording(capture("team.m4a"), "Sales call", MacSyncDestination::team("t1", "Sales"), "f-7",
                          "Customer calls", {});

    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    MacRecordingItem item = library->recordings().first();
    EXPECT_EQ(item.syncState, MacSyncState::failed);
    EXPECT_EQ(item.syncErrorMessage, QStringLiteral("The service is unavailable."));
    EXPECT_FALSE(item.remoteRecordingID.has_value());
    ASSERT_EQ(m_delivery->calls().size(), 1);
    EXPECT_EQ(m_delivery->calls().first().teamID, QStringLiteral("t1"));
    EXPECT_EQ(m_delivery->calls().first().item.folderID, QStringLiteral("f-7"));

    m_delivery->setHolding(true);
    auto retry = library->retrySync(item);
    ASSERT_TRUE(waitUntil([&] { return m_delivery->waitingCount() == 1; }));
    // While the retry waits, the item is syncing and the earlier error message is cleared.
    EXPECT_EQ(library->recordings().first().syncState, MacSyncState::syncing);
    EXPECT_FALSE(library->recordings().first().syncErrorMessage.has_value());
    m_delivery->setHolding(false);
    m_delivery->release();
    awaitTask(std::move(retry));
    item = library->recordings().first();
    EXPECT_EQ(item.syncState, MacSyncState::synced);
    EXPECT_FALSE(item.syncErrorMessage.has_value());
    EXPECT_EQ(item.remoteRecordingID, QStringLiteral("srv-42"));

    awaitTask(library->retrySync(item));
    item = library->recordings().first();
    EXPECT_EQ(item.syncState, MacSyncState::failed);
    EXPECT_EQ(item.syncErrorMessage, QStringLiteral("The upload is too large."));
    // A later failure keeps the remote id won earlier.
    EXPECT_EQ(item.remoteRecordingID, QStringLiteral("srv-42"));
    EXPECT_EQ(savedRecordings(*library), library->recordings());
}

TEST_F(MacSyncCoordinatorTest, DeliveryFindsItsItemAfterNewerOnesAreInserted)
{
    auto library = makeCoordinator();
    // The older delivery is held while a newer item is added and fails, which pushes the older
    // item to index 1; once released, its outcome must land on the item with its id, not on
    // whatever now sits at its old index.
    m_delivery->setHolding(true);
    add(*library, capture("older.m4a"), "Older");
    ASSERT_TRUE(waitUntil([&] { return m_delivery->waitingCount() == 1; }));
    const QUuid older = library->recordings().first().id();

    m_delivery->setHolding(false);
    m_delivery->queueFailure({"CorvandleMac.CloudKit", -1, "Sign in to iCloud first."}); // for the newer one
    add(*library, capture("newer.m4a"), "Newer");
    ASSERT_TRUE(waitUntil([&] { return library->recordings().first().syncState == MacSyncState::failed; }));

    m_delivery->release();
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    const auto& items = library->recordings();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Newer"));
    EXPECT_EQ(items[0].syncErrorMessage, QStringLiteral("Sign in to iCloud first."));
    EXPECT_EQ(items[1].id(), older);
    EXPECT_EQ(items[1].syncState, MacSyncState::synced);
    EXPECT_EQ(items[1].remoteRecordingID, uuidText(older));
    EXPECT_FALSE(items[1].syncErrorMessage.has_value());
}

TEST_F(MacSyncCoordinatorTest, StoredFileNameResolvesOnlyInsideTheAudioFolder)
{
    const struct {
        const char* name;
        bool resolves;
    } cases[] = {
        {"9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D.caf", true},
        {"../../../.ssh/id_rsa", false},
        {"/etc/passwd", false},
        {"sub/x.m4a", false},
        {"..", false},
        {".", false},
        {"", false},
    };
    // One fixture item per case, each with a fresh id and the case's name as audioFileName.
    QJsonArray items;
    for (const auto& c : cases)
        items.append(corvandle::test::withChange(
            corvandle::test::withChange(corvandle::test::fixtureObject("minimal-item.json"), "id",
                                        corvandle::test::jsonString(uuidText(QUuid::createUuid()))),
            "audioFileName", corvandle::test::jsonString(QLatin1String(c.name))));
    writeLibrary(items);
    auto library = makeCoordinator();
    // Every item loads, the unsafe names included; the name is checked only when a path is asked
    // for.
    ASSERT_EQ(library->recordings().size(), static_cast<qsizetype>(std::size(cases)));

    for (qsizetype i = 0; i < library->recordings().size(); ++i) {
        const auto& item = library->recordings()[i];
        const auto path = library->audioFilePath(item);
        EXPECT_EQ(path.has_value(), cases[i].resolves) << cases[i].name;
        if (path) {
            EXPECT_EQ(*path, library->audioDirectory() + '/' + QLatin1String(cases[i].name));
        }
        awaitTask(library->retrySync(item));
        // The delivery is handed that same result: the audio path, or none.
        EXPECT_EQ(m_delivery->calls().last().audioFile, path) << cases[i].name;
    }
}

TEST_F(MacSyncCoordinatorTest, DestroyedWhileADeliveryWaits)
{
    auto library = makeCoordinator();
    m_delivery->setHolding(true);
    add(*library, capture("a.m4a"));
    ASSERT_TRUE(waitUntil([&] { return m_delivery->waitingCount() == 1; }));
    // The coordinator is destroyed while its delivery waits; releasing the fake and running events
    // afterwards must leave nothing waiting.
    library.reset();
    m_delivery->release();
    runQueuedEvents();
    EXPECT_EQ(m_delivery->waitingCount(), 0);
}

TEST_F(MacSyncCoordinatorTest, LibraryFileIsPrivateEvenWhenAWiderOneWasThere)
{
    // Once with no file and once with an existing 0644 file; either way the saved file ends at
    // 0600.
    for (const bool earlierFile : {false, true}) {
        QDir(baseDirectory()).removeRecursively();
        if (earlierFile) {
            writeLibrary({});
            ::chmod(QFile::encodeName(metadataPath()).constData(), 0644);
        }
        auto library = makeCoordinator();
        add(*library, capture("a.m4a"));
        EXPECT_EQ(savedRecordings(*library).size(), 1) << earlierFile;
        EXPECT_EQ(modeOf(metadataPath()), 0600) << earlierFile;
    }
}

TEST_F(MacSyncCoordinatorTest, LibraryFoldersThatAreOpenToOthersAreNarrowed)
{
    ASSERT_TRUE(QDir().mkpath(baseDirectory() + "/Recordings"));
    ::chmod(QFile::encodeName(baseDirectory()).constData(), 0755);
    ::chmod(QFile::encodeName(baseDirectory() + "/Recordings").constData(), 0777);
    ::chmod(QFile::encodeName(m_dataHome).constData(), 0755);

    // Opening narrows the base folder from 0755 and the audio folder from 0777 to 0700, while the
    // data home above them stays 0755.
    auto library = makeCoordinator();

    EXPECT_EQ(modeOf(baseDirectory()), 0700);
    EXPECT_EQ(modeOf(library->audioDirectory()), 0700);
    EXPECT_EQ(modeOf(m_dataHome), 0755) << "the user's own data folder is not the library's to change";
}

TEST_F(MacSyncCoordinatorTest, UnwritableNumbersAndDatesAreMadeSafeWhereTheyEnter)
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    const QDateTime noted(QDate(2025, 3, 14), QTime(9, 27), Qt::UTC);
    // Each note's given elapsed time and creation time beside what is stored: non-finite or
    // negative times become 0, and a missing creation time takes the recording's own.
    const struct {
        double elapsed;
        QDateTime createdAt;
        double storedElapsed;
    } notes[] = {
        {12.5, noted, 12.5},
        {nan, noted, 0.0},
        {infinity, noted, 0.0},
        {-infinity, noted, 0.0},
        {-3.0, noted, 0.0},
        {7.0, QDateTime(), 7.0}, // no time: the recording's own
    };
    QList<MacLiveNote> given;
    for (const auto& note : notes)
        given.append(MacLiveNote{QUuid::createUuid(), note.elapsed, "note", note.createdAt});

    {
        auto library = makeCoordinator();
        // The capture's duration is NaN as well, and it is stored as 0.
        library->addRecording(capture("bad.m4a", "audio", nan), "Bad values", MacSyncDestination::personalICloud(),
                              std::nullopt, std::nullopt, given);
        add(*library, capture("later.m4a"), "Added later");
        ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
        EXPECT_EQ(savedRecordings(*library), library->recordings()) << "what is shown is what is stored";
    }
    auto restarted = makeCoordinator();
    ASSERT_EQ(restarted->recordings().size(), 2) << "one bad value must not cost later recordings";
    // The bad recording is second because Added later is newer.
    const MacRecordingItem& bad = restarted->recordings()[1];
    EXPECT_EQ(bad.duration, 0.0);
    ASSERT_EQ(bad.liveNotes.size(), static_cast<qsizetype>(std::size(notes)));
    for (qsizetype i = 0; i < bad.liveNotes.size(); ++i) {
        EXPECT_EQ(bad.liveNotes[i].id, given[i].id);
        EXPECT_EQ(bad.liveNotes[i].elapsedSeconds, notes[i].storedElapsed) << i;
        EXPECT_EQ(bad.liveNotes[i].createdAt, notes[i].createdAt.isValid() ? notes[i].createdAt : bad.createdAt)
            << i;
    }
}

namespace {

// The library's data folder on a tmpfs of its own, a few hundred kilobytes large; the
// captures stay in the scratch folder on another file system, as the engine's do.
class LibraryOnASmallDiskTest : public MacSyncCoordinatorTest {
protected:
    // Members are built before this body runs, so m_disk.path() is ready; reassigning m_dataHome
    // makes baseDirectory() follow the small disk.
    LibraryOnASmallDiskTest() { m_dataHome = m_disk.path(); }

    void SetUp() override
    {
        if (!m_disk.isMounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (the tests need root)";
    }

    QStringList filesUnder(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    SmallFileSystem m_disk{256 * 1024};
    // Built after the base fixture's variable, so this value is the one in force while the test
    // runs.
    ScopedEnvironment m_diskDataHome{"XDG_DATA_HOME", QFile::encodeName(m_disk.path())};
};

} // namespace

TEST_F(LibraryOnASmallDiskTest, SaveOnAFullDiskKeepsThePreviousLibrary)
{
    auto library = makeCoordinator();
    add(*library, capture("first.m4a"), "First");
    add(*library, capture("second.m4a"), "Second");
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
    library->finishSaving();
    const QByteArray before = readAll(metadataPath());
    ASSERT_EQ(savedRecordings(*library).size(), 2);

    // With the disk full, the third recording's save fails, yet its delivery still settles.
    m_disk.fill();
    add(*library, capture("third.m4a"), "Third");
    ASSERT_TRUE(waitUntil([&] { return settled(*library); }));

    library->finishSaving();
    // The failed save leaves the previous file byte for byte, with no temporary beside it.
    EXPECT_EQ(readAll(metadataPath()), before);
    EXPECT_EQ(filesUnder(baseDirectory()), QStringList({"Recordings", "recordings.json"})) << "no temporary left";

    // Space again: the next change writes the whole list, the third recording included.
    m_disk.release();
    // The retry changes the item's state, which causes a save; with room again, that save writes
    // the whole list.
    awaitTask(library->retrySync(library->recordings().first()));
    EXPECT_EQ(savedRecordings(*library), library->recordings());
    EXPECT_EQ(savedRecordings(*library).size(), 3);
}

TEST_F(LibraryOnASmallDiskTest, MoveAcrossFileSystemsDeliversACompleteFileOrNone)
{
    // 96 KiB of audio, to be copied onto the 256 KiB disk.
    const QByteArray audio(96 * 1024, 'a');
    const struct {
        const char* name;
        bool room;
    } cases[] = {{"room for the audio", true}, {"disk nearly full", false}};
    for (const auto& c : cases) {
        // Each case starts with room on the disk and no library folder.
        m_disk.release();
        QDir(baseDirectory()).removeRecursively();
        auto library = makeCoordinator();
        if (!c.room)
            m_disk.fill(32 * 1024);
        const MacCaptureResult result = capture("capture.caf", audio);

        add(*library, result);
        ASSERT_TRUE(waitUntil([&] { return settled(*library); }));

        const MacRecordingItem item = library->recordings().first();
        const QString stored = library->audioDirectory() + '/' + item.audioFileName;
        EXPECT_EQ(m_delivery->calls().last().audioFile, stored) << c.name;
        if (c.room) {
            EXPECT_EQ(readAll(stored), audio) << c.name;
            EXPECT_FALSE(QFileInfo::exists(result.fileURL)) << "a left-over capture would be recovered again";
            EXPECT_EQ(modeOf(stored), 0600) << c.name;
        } else {
            // Without room, the audio folder ends up empty and the capture keeps every byte.
            EXPECT_EQ(filesUnder(library->audioDirectory()), QStringList()) << "no partial audio, no temporary";
            EXPECT_EQ(readAll(result.fileURL), audio) << "the capture stays where it was, whole";
        }
        EXPECT_EQ(item.syncState, MacSyncState::synced) << c.name;
    }
}

TEST_F(LibraryOnASmallDiskTest, ChangeThatCouldNotBeSavedIsSavedAtExitOnceThereIsRoom)
{
    {
        // Second's save fails on the full disk; space is released before the coordinator goes, so
        // its last try at destruction writes the list, and the restart shows both recordings with
        // Second on top.
        auto library = makeCoordinator();
        add(*library, capture("first.m4a"), "First");
        ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
        library->finishSaving();
        m_disk.fill();
        add(*library, capture("second.m4a"), "Second");
        ASSERT_TRUE(waitUntil([&] { return settled(*library); }));
        library->finishSaving();
        ASSERT_EQ(savedRecordings(*library).size(), 1);
        m_disk.release();
    }
    auto restarted = makeCoordinator();
    ASSERT_EQ(restarted->recordings().size(), 2);
    EXPECT_EQ(restarted->recordings().first().title, QStringLiteral("Second"));
    EXPECT_EQ(restarted->recordings().first().syncState, MacSyncState::synced);
}
