#pragma once

// The real program (built with the doors of ProgramTestDoors.cpp) as the
// program-end tests start it: inside the test environment (its session bus,
// keyring and sound server) with an X server of its own, signed in through a
// session in the keyring, recording from the test microphone; its global hot
// keys are pressed with xdotool. A test holds the library's writes where it
// wants the end to come (hold(), open()) and reads the running recording's
// notes, instead of guessing at times. Shared by ProgramEndTest and the
// figures of bench/ProgramEndFigures.cpp.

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
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace corvandle::shell {

using library::MacRecordingItem;
using library::MacSyncDestination;
using library::MacSyncState;
using test::FakeHttpServer;
using test::ScriptedReply;
using test::waitUntil;
using namespace std::chrono_literals;

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

inline qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

// A library of earlier recordings, as large as a long-time user's, whose audio
// is not there (their files are not what the tests look at).
inline QList<MacRecordingItem> earlierRecordings(int count)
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
inline bool writeM4a(const QString& path, double seconds)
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
        // What an earlier process said of its recording's notes is not this one's.
        QFile::remove(door("live-notes"));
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
        if (!m_program.waitForFinished(120000)) {
            // Not left running into the next launch of the test.
            ::kill(static_cast<pid_t>(m_program.processId()), SIGKILL);
            m_program.waitForFinished();
            return -1;
        }
        if (m_program.exitStatus() != QProcess::NormalExit)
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

    // Launches the program on a library of earlier recordings large enough that
    // each save takes a while to reach the disk; their number.
    qsizetype launchOnALargeLibrary()
    {
        const QList<MacRecordingItem> earlier = earlierRecordings(10000);
        EXPECT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary(earlier).bytes));
        launch();
        return earlier.size();
    }

    // Makes `count` recordings one after the other, each with `bookmarks`, and
    // returns once the last one's save waits before it begins (hold-writes,
    // which the caller opens).
    void addHoldingTheLastSave(int count, int bookmarks)
    {
        const qsizetype before = library().size();
        for (int i = 1; i <= count; ++i) {
            ASSERT_TRUE(startRecording()) << i;
            ASSERT_TRUE(bookmark(bookmarks)) << i;
            if (i == count) {
                // An earlier add's save that has not begun yet would be the one held,
                // and the last add's save would still be on its way when the caller
                // ends the program.
                ASSERT_TRUE(waitUntil([&] { return library().size() == before + count - 1; }, 60s));
                hold("hold-writes");
            }
            ASSERT_TRUE(stopRecording(i)) << i;
        }
        ASSERT_TRUE(waitUntil([&] { return waitsAt("hold-writes"); }, 60s));
    }

    // Starts the program on what an ended process left, and waits until the
    // library holds `items` recordings whose audio is there and no raw capture
    // is left: the launch's recovery has run. Then ends it.
    void launchUntilRecovered(qsizetype items)
    {
        launch();
        ASSERT_FALSE(HasFatalFailure());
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
            120s))
            << library().size() << " recordings; left in ActiveCapture: "
            << filesIn(captureFolder()).join(' ').toStdString()
            << "; in Recordings: " << filesIn(audioFolder()).join(' ').toStdString();
        sendSignals();
        EXPECT_EQ(exitCode(), 0);
    }

    // The Corvandle API of a team ("Design", T7) whose first upload is held,
    // never answered; a second goes through, and its publish names R9.
    FakeHttpServer& serveATeamWhoseFirstUploadWaits()
    {
        m_service = std::make_unique<FakeHttpServer>();
        FakeHttpServer& service = *m_service;
        service.on("POST", "/account/me", ScriptedReply::json(200, QJsonObject{{"accountID", "acc-1"}}));
        service.on("GET", "/team/list",
                   ScriptedReply::json(
                       200, QJsonObject{{"teams", QJsonArray{QJsonObject{{"id", "T7"}, {"name", "Design"}}}}}));
        service.on(
            "POST", "/team/T7/uploads/prepare",
            ScriptedReply::json(200, QJsonObject{{"uploadId", "up-1"},
                                                 {"putUrl", service.url(QStringLiteral("/upload/up-1")).toString()},
                                                 {"expiresIn", 900}}));
        service.onSequence(FakeHttpServer::route("PUT", "/upload/up-1"),
                           {ScriptedReply::raw(200, {}, {}).held(), ScriptedReply::raw(200, {}, {})});
        service.on("POST", "/team/T7/recordings/publish",
                   ScriptedReply::json(200, QJsonObject{{"recording", QJsonObject{{"id", "R9"}, {"title", "x"}}}}));
        return service;
    }

    // The requests the test service has had for a step of a delivery to team T7
    // ("uploads/prepare", "recordings/publish").
    qsizetype teamRequests(const char* step) const
    {
        return m_service->requestsMatching(FakeHttpServer::route("POST", QByteArray("/team/T7/") + step)).size();
    }

    // A recording handed on just before an earlier end, its delivery to team T7
    // not begun: the library's only item.
    void plantAPendingTeamRecording()
    {
        const QUuid id = QUuid::createUuid();
        const QString audio = uuidText(id) + ".m4a";
        ASSERT_TRUE(QDir().mkpath(audioFolder()));
        ASSERT_TRUE(writeM4a(audioFolder() + '/' + audio, 1.5));
        const MacRecordingItem planted(
            id, QStringLiteral("Design review"), QDateTime::currentDateTimeUtc().addSecs(-60), 1.5, audio,
            MacSyncDestination::team(QStringLiteral("T7"), QStringLiteral("Design")), std::nullopt, std::nullopt, true,
            true, std::nullopt, {}, {}, MacSyncState::pending, std::nullopt, std::nullopt);
        ASSERT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary({planted}).bytes));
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

} // namespace corvandle::shell
