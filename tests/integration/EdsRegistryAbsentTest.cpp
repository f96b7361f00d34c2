// A session bus where Evolution Data Server cannot be started (KDE, a bare
// window manager): the calendar access is "denied" at once, before and after a
// request, and no query hangs; the desktop's notifications still carry the
// call detector's offer. A binary of its own: GLib connects to the session bus
// once per process, so the bus must be chosen before that.

#include "integration/DBusNotifier.h"
#include "integration/EdsCalendarSource.h"
#include "integration/MacCalendarService.h"
#include "integration/MacMeetingDetector.h"
#include "integration/ProcRunningApplications.h"

#include "support/AwaitTask.h"
#include "support/FakeInputDeviceCatalog.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeRunningApplications.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvandle::integration;
using corvandle::test::awaitTask;

namespace {

// A session bus with no services to start: only what connects to it is there.
class BareSessionBus {
public:
    bool start(QString* reason)
    {
        if (!m_dir.isValid()) {
            *reason = QStringLiteral("no temporary folder");
            return false;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *reason = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(30'000)) {
            *reason = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
            return false;
        }
        m_address = m_daemon.readLine().trimmed();
        return !m_address.isEmpty();
    }
    ~BareSessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    QByteArray address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
};

// One bus for the whole binary: GLib keeps its first session-bus connection.
class EdsRegistryAbsentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new BareSessionBus;
        QString reason;
        s_started = s_bus->start(&reason);
        s_reason = reason;
        if (s_started)
            qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address());
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        ASSERT_TRUE(s_started) << s_reason.toStdString();
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    }

    static inline BareSessionBus* s_bus = nullptr;
    static inline bool s_started = false;
    static inline QString s_reason;
    QTemporaryDir m_settingsDir;
};

TEST_F(EdsRegistryAbsentTest, AccessIsDeniedBeforeAndAfterARequestAndQueriesReturnNothing)
{
    EdsCalendarSource source;
    EXPECT_EQ(source.authorizationStatus(), CalendarAuthorization::NotDetermined);
    EXPECT_FALSE(awaitTask(source.requestFullAccess()));
    EXPECT_EQ(source.authorizationStatus(), CalendarAuthorization::Denied);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(awaitTask(source.events(now, now.addDays(1))).isEmpty());

    // A later run with the consent stored reads denied without asking anything.
    EdsCalendarSource nextRun;
    EXPECT_EQ(nextRun.authorizationStatus(), CalendarAuthorization::Denied);
}

// KDE and bare window managers run a notification server of their own: with
// the calendar denied, a call found among the running programs is still
// offered through it.
TEST_F(EdsRegistryAbsentTest, ADetectedCallIsOfferedWithoutACalendar)
{
    corvandle::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    EdsCalendarSource calendars;
    DBusNotifier notifier;
    MacCalendarService calendar(calendars, notifier);
    awaitTask(calendar.requestAccess());
    ASSERT_EQ(calendar.authorizationStatus(), CalendarAuthorization::Denied);

    // A program named like Zoom's, running as the user's own process.
    QTemporaryDir programs;
    const QString zoom = programs.filePath(QStringLiteral("zoom"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), zoom));
    QProcess call;
    call.start(zoom, {QStringLiteral("600")});
    ASSERT_TRUE(call.waitForStarted());
    ProcRunningApplications running;
    corvandle::test::FakeRunningApplications nothingInFront;
    corvandle::test::FakeInputDeviceCatalog microphone;
    microphone.setDefaultInputRunning(true);
    MacMeetingDetector detector(microphone, running, nothingInFront, notifier);

    detector.detectCall();
    ASSERT_TRUE(detector.detectedCall());
    EXPECT_EQ(detector.detectedCall()->appName, QStringLiteral("Zoom"));
    ASSERT_TRUE(corvandle::test::waitUntil([&] { return !server.calls().isEmpty(); }));
    EXPECT_TRUE(server.calls().first().summary.contains(QStringLiteral("Zoom")));
    EXPECT_TRUE(server.calls().first().actions.contains(QStringLiteral("CORVANDLE_START_RECORDING")));
    call.kill();
    call.waitForFinished();
}

} // namespace
