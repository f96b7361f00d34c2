// The real program as a desktop session ends it: SIGTERM (a logout or a
// shutdown), a second signal during that end, and temporaries that a killed
// write left behind. The program runs as users run it, inside the test
// environment (its session bus, keyring and sound server) with an X server of
// its own, signed in through a session in the keyring; it records from the
// test microphone, and its global hot keys are pressed with xdotool.

#include "account/SecretServiceVault.h"
#include "account/StoredSession.h"
#include "library/RecordingLibraryFile.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace corvandle::shell {
namespace {

using library::MacRecordingItem;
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
        m_program.setProcessEnvironment(environment);
        m_program.setProgram(QStringLiteral(CORVANDLE_PROGRAM));
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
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
    test::PrivateXServer m_x;
    account::SecretServiceVault m_vault;
    QProcess m_program;
};

TEST_F(ProgramEnd, TermWhileRecordingHandsTheRecordingWithItsNotesOnBeforeTheEnd)
{
    launch();
    ASSERT_TRUE(startRecording());
    // Two bookmarks (notes without text), through the bookmark hot key.
    ASSERT_TRUE(press(QStringLiteral("super+shift+m")));
    ASSERT_TRUE(press(QStringLiteral("super+shift+m")));
    // The keys reach the program within milliseconds; the signal must not overtake them.
    QThread::msleep(1500);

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
    QList<MacRecordingItem> earlier;
    for (int i = 0; i < 10000; ++i)
        earlier.append(MacRecordingItem(
            QUuid::createUuid(), QStringLiteral("Earlier meeting %1").arg(i),
            QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(3600LL * i), 1800.0,
            QStringLiteral("missing-%1.m4a").arg(i), library::MacSyncDestination::personalICloud(), std::nullopt,
            std::nullopt, true, true, QStringLiteral("A transcript of the meeting, some sentences long."), {},
            {library::MacLiveNote{QUuid::createUuid(), 12.0, QStringLiteral("A note"),
                                  QDateTime(QDate(2024, 1, 1), QTime(9, 1), Qt::UTC)}},
            library::MacSyncState::synced, std::nullopt, std::nullopt));
    ASSERT_TRUE(writeFile(libraryFile(), library::encodeRecordingLibrary(earlier).bytes));

    launch();
    constexpr int kAdds = 3;
    for (int i = 1; i <= kAdds; ++i) {
        ASSERT_TRUE(startRecording()) << i;
        ASSERT_TRUE(stopRecording(i)) << i;
    }
    sendSignals(); // right after the last add, while its save is still under way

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

} // namespace
} // namespace corvandle::shell
