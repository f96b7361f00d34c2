// On a session bus where Evolution Data Server cannot be started (KDE, a bare
// window manager) the calendar access is "denied" at once, before and after a
// request, and no query hangs. A binary of its own: GLib connects to the
// session bus once per process, so the bus must be chosen before that.

#include "integration/EdsCalendarSource.h"

#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QSettings>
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

TEST(EdsRegistryAbsentTest, AccessIsDeniedBeforeAndAfterARequestAndQueriesReturnNothing)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    BareSessionBus bus;
    QString reason;
    ASSERT_TRUE(bus.start(&reason)) << reason.toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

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

} // namespace
