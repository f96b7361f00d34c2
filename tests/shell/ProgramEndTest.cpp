// The real program as a desktop session ends it: SIGTERM (a logout or a
// shutdown), a second signal during that end, a kill, the X server going away,
// and what an ended process leaves for the next launch. The program runs as
// users run it, inside the test environment (its session bus, keyring and sound
// server) with an X server of its own, signed in through a session in the
// keyring; it records from the test microphone, and its global hot keys are
// pressed with xdotool. It is built with the doors of ProgramTestDoors.cpp: a
// test holds the library's writes where it wants the end to come, and reads
// the running recording's notes, instead of guessing at times.

#include "account/SecretServiceVault.h"
#include "account/StoredSession.h"
#include "audio/M4aExporter.h"
#include "common/StrictJson.h"
#include "library/RecordingLibraryFile.h"
#include "support/AudioFiles.h"
#include "support/FakeHttpServer.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <ostream>

namespace corvandle::shell {
namespace {

using library::MacRecordingItem;
using library::MacSyncDestination;
using library::MacSyncState;
using test::FakeHttpServer;
using test::ScriptedReply;
using test::waitUntil;
using namespace std::chrono_literals;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

// A library of earlier recordings, as large as a long-time user's, whose audio
// is not there (their files are not what the tests look at).
QList<MacRecordingItem> earlierRecordings(int count)
{
    QList<MacRecordingItem> earlier;
    for (int i = 0; i < count; ++i)
        earlier.append(MacRecordingItem(
            QUuid::createUuid(), QStringLiteral("Earlier meeting %1").arg(i),
            QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(3600LL * i), 1800.0,
            QStringLiteral("missing-%1.m4a").arg(i), MacSyncDestination::personalICloud(), std::nullopt,
            std::nullopt, true, true, QStringLiteral("A transcript of the meeting, some sentences long."), {},
            {library::MacLiveNote{QUuid::createUuid(), 12.0, QStringLiteral("A note"),
                                  QDateTime(QDate(2024, 1, 1), QTime(9, 1), Qt::UTC)}},
            MacSyncState::synced, std::nullopt, std::nullopt));
    return earlier;
}

// An M4A of `seconds` of a tone, as the library keeps its audio.
bool writeM4a(const QString& path, double seconds)
{
    QTemporaryDir scratch;
    const std::filesystem::path raw = std::filesystem::path(scratch.path().toStdString()) / "tone.caf";
    return test::writeRawCaptureFile(raw, test::sineWave(440.0, 48000.0, seconds), 48000.0)
        && audio::M4aExporter::exportToM4a(raw, QFile::encodeName(path).toStdString()).hasValue();
}

class ProgramEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.start()) << m_x.error().toStdString();
        // Signed in: the program restores this session from the keyring (the
        // account service's later calls fail without a network; the session stays).
        account::StoredSession session;
        session.accessToken = QStringLiteral("access-token");
        session.refreshToken = QStringLiteral("refresh-token");
        session.expiresAt = QDateTime::currentDateTimeUtc().addDays(1);
        session.email = QStringLiteral("tester@example.com");
        session.clientID = QStringLiteral("client");
        ASSERT_EQ(m_vault.write(account::SessionVault::Store::DataProtection, session.toJson()),
                  account::SessionVault::WriteStatus::Accepted);
        ASSERT_TRUE(m_vault.waitForIdle(30s));
        // Onboarded: the launch opens the popover, not the welcome window.
        ASSERT_TRUE(writeFile(m_home.path() + "/config/Corvandle/Corvandle.conf",
                              "[General]\ncorvandle.mac.hasCompletedOnboarding=true\n"));
    }

    void TearDown() override
    {
        // A write the test held must not keep the program from its end.
        QFile::remove(door("hold-writes"));
        QFile::remove(door("hold-written"));
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGKILL);
            m_program.waitForFinished();
        }
        m_vault.erase(account::SessionVault::Store::DataProtection);
        m_vault.waitForIdle(30s);
    }

    QString dataFolder() const { return m_home.path() + "/data/CorvandleMac"; }
    QString libraryFile() const { return dataFolder() + "/recordings.json"; }
    QString audioFolder() const { return dataFolder() + "/Recordings"; }
    QString captureFolder() const { return dataFolder() + "/ActiveCapture"; }
    QString door(const QString& name) const { return m_doors.path() + '/' + name; }

    // Writes of the library file wait at `hold` ("hold-writes": before they begin;
    // "hold-written": once on the disk) from now until open().
    void hold(const QString& name) { ASSERT_TRUE(writeFile(door(name), "1")); }
    void open(const QString& name) { ASSERT_TRUE(QFile::remove(door(name))); }
    // Whether a write waits at the hold named.
    bool waitsAt(const QString& name) const
    {
        return QFileInfo::exists(door(name == QLatin1String("hold-writes") ? "write-held" : "write-done"));
    }
    // The running recording's notes, as the program last said.
    int liveNotes() const { return readAll(door("live-notes")).toInt(); }

    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The environment of a client of the test's X server.
    QProcessEnvironment onDisplay() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_x.display());
        return environment;
    }

    // Starts the program and waits until it shows its first window, the
    // popover: it opens that only once it has restored the session from the
    // keyring, after it grabbed its hot keys, so a hot key pressed from then on
    // is taken. A press before is lost, or does nothing while signed out.
    void launch()
    {
        QProcessEnvironment environment = onDisplay();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + "/data");
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + "/config");
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + "/cache");
        environment.insert(QStringLiteral("CORVANDLE_TEST_DOORS"), m_doors.path());
        if (m_service)
            environment.insert(QStringLiteral("CORVANDLE_TEST_SERVICE"), m_service->baseUrl().toString());
        m_program.setProcessEnvironment(environment);
        m_program.setProgram(QStringLiteral(CORVANDLE_PROGRAM));
        // Its errors are read (and shown) by the test: what it says of a lost display.
        m_program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_errors.clear();
        m_program.start();
        ASSERT_TRUE(m_program.waitForStarted());
        ASSERT_TRUE(showsAWindow()) << "the program showed no window";
    }

    // Whether the program shows a window on the screen (within a generous
    // limit), looked for every fifth of a second while it runs. Not with
    // xdotool's --sync: a window that goes away while xdotool looks at it ends
    // xdotool with an X error.
    bool showsAWindow()
    {
        const QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                    QString::number(m_program.processId())};
        const QDeadlineTimer deadline(120s);
        while (m_program.state() == QProcess::Running && !deadline.hasExpired()) {
            QProcess search;
            search.setProcessEnvironment(onDisplay());
            search.start(QStringLiteral("xdotool"), arguments);
            if (search.waitForFinished() && search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0)
                return true;
            QThread::msleep(200);
        }
        return false;
    }

    // A press of a global hot key, as a person makes it.
    bool press(const QString& keys) const
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(onDisplay());
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
        return xdotool.waitForFinished() && xdotool.exitCode() == 0;
    }

    // The raw capture's size (the one file in "ActiveCapture"; 0 while there is none).
    qint64 captured() const
    {
        const QStringList files = filesIn(captureFolder());
        return files.size() == 1 ? sizeOf(captureFolder() + '/' + files.first()) : 0;
    }

    // The recording hot key, pressed once (the program has taken its keys since
    // the launch): a new raw capture appears in "ActiveCapture", and the
    // recording runs once that capture grows. Never pressed again meanwhile: a
    // busy program takes presses late and together, and the next would stop the
    // recording the first started.
    bool startRecording()
    {
        const QStringList before = filesIn(captureFolder());
        const auto started = [&] {
            const QStringList now = filesIn(captureFolder());
            return std::any_of(now.begin(), now.end(), [&](const QString& name) { return !before.contains(name); });
        };
        return press(QStringLiteral("super+shift+r")) && waitUntil(started, 60s)
            && waitUntil([&] { return captured() > 64 * 1024; }, 60s);
    }

    // Stops the running recording and waits until the library has taken its
    // audio in: the item is added right then, and saved by the writer after.
    bool stopRecording(int audioFilesAfter)
    {
        return press(QStringLiteral("super+shift+r"))
            && waitUntil([&] { return filesIn(audioFolder()).size() == audioFilesAfter; }, 60s);
    }

    void sendSignals(std::initializer_list<int> numbers = {SIGTERM})
    {
        for (const int number : numbers)
            ::kill(static_cast<pid_t>(m_program.processId()), number);
    }

    // Waits for the program's end; its exit code, or -1 when it did not end
    // by itself.
    int exitCode()
    {
        if (!m_program.waitForFinished(120000) || m_program.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_program.exitCode();
    }

    // Whether the program has said `text` on its error output (shown here too).
    bool said(const QByteArray& text)
    {
        const QByteArray more = m_program.readAllStandardError();
        std::fwrite(more.constData(), 1, static_cast<std::size_t>(more.size()), stderr);
        m_errors += more;
        return m_errors.contains(text);
    }

    // Bookmarks the running recording through its hot key, `count` times, and
    // waits until the program has them.
    bool bookmark(int count)
    {
        const int before = liveNotes();
        for (int i = 0; i < count; ++i) {
            if (!press(QStringLiteral("super+shift+m")))
                return false;
        }
        return waitUntil([&] { return liveNotes() == before + count; }, 60s);
    }

    // Starts the program on what an ended process left, and waits until the
    // library holds `items` recordings whose audio is there and no raw capture
    // is left: the launch's recovery has run. Then ends it.
    void launchUntilRecovered(qsizetype items)
    {
        launch();
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<MacRecordingItem> listed = library();
                if (listed.size() != items || !filesIn(captureFolder()).isEmpty())
                    return false;
                return std::all_of(listed.begin(), listed.end(), [&](const MacRecordingItem& item) {
                    return QFileInfo::exists(audioFolder() + '/' + item.audioFileName)
                        || item.audioFileName.startsWith(QLatin1String("missing-"));
                });
            },
            120s));
        sendSignals();
        EXPECT_EQ(exitCode(), 0);
    }

    // The library file's items; none when there is no file.
    QList<MacRecordingItem> library() const
    {
        if (!QFileInfo::exists(libraryFile()))
            return {};
        auto decoded = library::decodeRecordingLibrary(readAll(libraryFile()));
        EXPECT_TRUE(decoded.hasValue()) << (decoded ? "" : decoded.error().describe().toStdString());
        return decoded ? decoded.value() : QList<MacRecordingItem>();
    }

    QTemporaryDir m_home;
    QTemporaryDir m_doors;
    test::PrivateXServer m_x;
    account::SecretServiceVault m_vault;
    std::unique_ptr<FakeHttpServer> m_service; // the Corvandle API, when a test gives one
    QProcess m_program;
    QByteArray m_errors; // what the running program said on its error output so far
};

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
    // A library large enough that each save takes a while to reach the disk.
    const QList<MacRecordingItem> earlier = earlierRecordings(10000);
    ASSERT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary(earlier).bytes));

    launch();
    constexpr int kAdds = 3;
    for (int i = 1; i <= kAdds; ++i) {
        ASSERT_TRUE(startRecording()) << i;
        if (i == kAdds)
            hold("hold-writes");
        ASSERT_TRUE(stopRecording(i)) << i;
    }
    // The last add's save is under way (held before it begins) when the signal comes.
    ASSERT_TRUE(waitUntil([&] { return waitsAt("hold-writes"); }, 60s));
    sendSignals();
    open("hold-writes");

    EXPECT_EQ(exitCode(), 0);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), earlier.size() + kAdds);
    EXPECT_EQ(items.mid(kAdds).size(), earlier.size());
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
    m_service = std::make_unique<FakeHttpServer>();
    FakeHttpServer& service = *m_service;
    service.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "acc-1"}}));
    service.on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{QJsonObject{
                                                                              {"id", "T7"}, {"name", "Design"}}}}}));
    service.on("POST", "/team/T7/uploads/prepare",
               ScriptedReply::json(200, QJsonObject{{"uploadId", "up-1"},
                                                    {"putUrl", service.url(QStringLiteral("/upload/up-1")).toString()},
                                                    {"expiresIn", 900}}));
    service.onSequence(FakeHttpServer::route("PUT", "/upload/up-1"),
                       {ScriptedReply::raw(200, {}, {}).held(), ScriptedReply::raw(200, {}, {})});
    service.on("POST", "/team/T7/recordings/publish",
               ScriptedReply::json(200, QJsonObject{{"recording", QJsonObject{{"id", "R9"}, {"title", "x"}}}}));

    // A recording handed on just before an earlier end, its delivery not begun.
    const QUuid id = QUuid::createUuid();
    const QString audio = uuidText(id) + ".m4a";
    ASSERT_TRUE(QDir().mkpath(audioFolder()));
    ASSERT_TRUE(writeM4a(audioFolder() + '/' + audio, 1.5));
    const MacRecordingItem planted(id, QStringLiteral("Design review"), QDateTime::currentDateTimeUtc().addSecs(-60),
                                   1.5, audio, MacSyncDestination::team(QStringLiteral("T7"), QStringLiteral("Design")),
                                   std::nullopt, std::nullopt, true, true, std::nullopt, {}, {},
                                   MacSyncState::pending, std::nullopt, std::nullopt);
    ASSERT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary({planted}).bytes));

    const auto prepares = [&] {
        return service.requestsMatching(FakeHttpServer::route("POST", "/team/T7/uploads/prepare")).size();
    };
    launch();
    ASSERT_TRUE(service.waitForHeld(1, 60s)) << "the upload under way";
    sendSignals(); // a quit while the upload waits
    EXPECT_EQ(exitCode(), 0);
    ASSERT_EQ(library().size(), 1);
    EXPECT_EQ(library().first().syncState, MacSyncState::syncing);
    EXPECT_EQ(prepares(), 1);

    launch();
    ASSERT_TRUE(waitUntil([&] { return !library().isEmpty() && library().first().syncState == MacSyncState::synced; },
                          60s));
    sendSignals();
    EXPECT_EQ(exitCode(), 0);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().remoteRecordingID, std::optional<QString>(QStringLiteral("R9")));
    EXPECT_EQ(prepares(), 2) << "one per attempt";
    EXPECT_EQ(service.requestsMatching(FakeHttpServer::route("POST", "/team/T7/recordings/publish")).size(), 1);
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
    const QList<MacRecordingItem> earlier = earlierRecordings(10000);
    ASSERT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary(earlier).bytes));
    launch();
    constexpr int kAdds = 2;
    for (int i = 1; i <= kAdds; ++i) {
        ASSERT_TRUE(startRecording()) << i;
        ASSERT_TRUE(bookmark(1)) << i;
        if (i == kAdds)
            hold("hold-writes");
        ASSERT_TRUE(stopRecording(i)) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return waitsAt("hold-writes"); }, 60s));

    m_x.kill();
    // Qt, or the program's own handler when Xlib notices first, says so before the end.
    ASSERT_TRUE(waitUntil([&] { return said("X11 connection broke") || said("X11 display went away"); }, 60s));
    open("hold-writes");
    ASSERT_TRUE(m_program.waitForFinished(120000));

    ASSERT_TRUE(m_x.start()) << m_x.error().toStdString();
    launchUntilRecovered(earlier.size() + kAdds);
    const QList<MacRecordingItem> items = library();
    ASSERT_EQ(items.size(), earlier.size() + kAdds);
    for (int i = 0; i < kAdds; ++i) {
        EXPECT_NE(items[i].title, qtTrId("recording.recoveredTitle")) << i;
        EXPECT_EQ(items[i].liveNotes.size(), 1) << i;
    }
}

} // namespace
} // namespace corvandle::shell
