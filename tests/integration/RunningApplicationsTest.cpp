/*
 * Checks how running programs are turned into application identifiers on Linux. Table tests cover
 * the pure lookups: an executable's file name, a Flatpak id, an X window's instance and class
 * names, and a Flatpak id parsed from /proc cgroup text. The RunningProcesses fixture copies the
 * sleep program under application names into a temporary directory and starts the copies with
 * QProcess. Tests then ask ProcRunningApplications which identifiers it sees. Every process must
 * go through start(), because TearDown kills and frees only the processes that start() recorded.
 */
#include "integration/ApplicationEvidence.h"
#include "integration/ProcRunningApplications.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvandle::integration {
namespace {

TEST(ApplicationEvidence, LinuxEvidenceMapsToTheCanonicalIdentifiers)
{
    // One piece of evidence checked against both lookups; an empty QString in a column means that
    // lookup must return an empty identifier.
    struct Case {
        QString evidence;
        QString executable; // identifier expected for it as an executable's file name
        QString flatpak;    // ... as a Flatpak id
    };
    const Case cases[] = {
        {QStringLiteral("zoom"), QStringLiteral("us.zoom.xos"), {}},
        {QStringLiteral("us.zoom.Zoom"), {}, QStringLiteral("us.zoom.xos")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("com.microsoft.teams2"), {}},
        {QStringLiteral("teams"), QStringLiteral("com.microsoft.teams"), {}},
        {QStringLiteral("CiscoCollabHost"), QStringLiteral("com.cisco.webexmeetingsapp"), {}},
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap"), {}},
        {QStringLiteral("com.slack.Slack"), {}, QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("Discord"), QStringLiteral("com.hnc.Discord"), {}},
        {QStringLiteral("com.discordapp.Discord"), {}, QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox"), {}},
        {QStringLiteral("org.mozilla.firefox"), {}, QStringLiteral("org.mozilla.firefox")},
        // File names are case-sensitive; unknown programs map to nothing.
        {QStringLiteral("Zoom"), {}, {}},
        {QStringLiteral("zoomer"), {}, {}},
        {QString(), {}, {}},
    };
    for (const Case& c : cases) {
        // Names the evidence string in any failure, since one loop runs every row.
        SCOPED_TRACE(c.evidence.toStdString());
        EXPECT_EQ(applicationForExecutable(c.evidence), c.executable);
        // Each row is also fed to the lookup it does not belong to, where an empty column requires
        // nothing to be found, so a Flatpak id never matches as a file name and the reverse.
        EXPECT_EQ(applicationForFlatpakId(c.evidence), c.flatpak);
    }

    // Names are raw Latin-1 C strings converted at the call; the final row checks that two empty
    // names map to nothing.
    struct WindowCase {
        const char* instanceName;
        const char* className;
        QString expected;
    };
    const WindowCase windows[] = {
        {"Navigator", "firefox", QStringLiteral("org.mozilla.firefox")},
        {"Navigator", "Firefox-esr", QStringLiteral("org.mozilla.firefox")},
        {"google-chrome", "Google-chrome", QStringLiteral("com.google.Chrome")},
        {"brave-browser", "Brave-browser", QStringLiteral("com.brave.Browser")},
        {"microsoft-edge", "Microsoft-edge", QStringLiteral("com.microsoft.edgemac")},
        {"zoom", "zoom", QStringLiteral("us.zoom.xos")},
        {"xterm", "XTerm", {}},
        {"", "", {}},
    };
    for (const WindowCase& w : windows) {
        SCOPED_TRACE(w.className);
        EXPECT_EQ(applicationForWindowClass(QString::fromLatin1(w.instanceName), QString::fromLatin1(w.className)), w.expected);
    }
}

TEST(ApplicationEvidence, FlatpakIdsAreReadFromTheProcessCgroup)
{
    // Each pair is raw cgroup text and the Flatpak id expected from it; empty expectations cover a
    // v1 line with a session scope, a scope whose trailing part is not a number, a non-Flatpak app
    // scope and empty input.
    const std::pair<const char*, const char*> cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-us.zoom.Zoom-2144.scope\n",
         "us.zoom.Zoom"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-com.github.IsmaelMartinez.teams_for_linux-77.scope",
         "com.github.IsmaelMartinez.teams_for_linux"},
        {"12:pids:/user.slice\n0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        {"0::/app.slice/app-flatpak-org.mozilla.firefox-x.scope\n", ""}, // no instance number
        {"0::/app.slice/app-gnome-firefox-1234.scope\n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(flatpakIdFromCgroup(QString::fromLatin1(text)), QLatin1String(expected));
    }
}

// Copies of a harmless program, named like call applications, stand in for them.
class RunningProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before any copy is attempted into a directory that does
        // not exist.
        ASSERT_TRUE(m_dir.isValid());
        // Others may enter, so a process of another user can run the copies too.
        ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                            | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                            | QFile::ExeGroup));
    }
    // Each child is killed and waited for before its QProcess is deleted, so no copy outlives the
    // test or the temporary directory that holds it.
    void TearDown() override
    {
        for (QProcess* process : m_processes) {
            process->kill();
            process->waitForFinished();
            delete process;
        }
    }

    // Copies the system sleep binary into m_dir under the given name, so the new process's
    // executable path ends in that name. QFile::copy fails if the target exists, so each name can
    // be copied once per test; a failed copy is recorded but the path is still returned.
    QString copyOfSleep(const QString& name)
    {
        const QString path = m_dir.path() + u'/' + name;
        EXPECT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), path));
        return path;
    }

    QProcess* start(const QString& program, const QStringList& arguments)
    {
        // The process is recorded before it starts, so TearDown cleans it up even when
        // waitForStarted fails.
        auto* process = new QProcess;
        m_processes.append(process);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    QTemporaryDir m_dir;
    // Owned raw pointers; TearDown deletes them.
    QList<QProcess*> m_processes;
};

TEST_F(RunningProcesses, OurUsersCallApplicationsAreFound)
{
    // One instance is queried several times, showing that each call reflects the processes alive
    // at that moment.
    ProcRunningApplications applications;
    EXPECT_FALSE(applications.runningApplicationIdentifiers().contains(QStringLiteral("us.zoom.xos")));

    // An argument of 600 seconds keeps each copy alive well past the test; the test or TearDown
    // kills it.
    QProcess* zoom = start(copyOfSleep(QStringLiteral("zoom")), {QStringLiteral("600")});
    // A name past the 15 characters the kernel keeps as the process name.
    start(copyOfSleep(QStringLiteral("teams-for-linux")), {QStringLiteral("600")});
    start(copyOfSleep(QStringLiteral("Discord")), {QStringLiteral("600")});
    const QSet<QString> found = applications.runningApplicationIdentifiers();
    EXPECT_TRUE(found.contains(QStringLiteral("us.zoom.xos")));
    EXPECT_TRUE(found.contains(QStringLiteral("com.microsoft.teams2")));
    EXPECT_TRUE(found.contains(QStringLiteral("com.hnc.Discord")));
    // No copy was started under this name, so its identifier must be absent.
    EXPECT_FALSE(found.contains(QStringLiteral("com.tinyspeck.slackmacgap")));

    zoom->kill();
    // Waiting for the exit before the next query keeps the check from racing with the process's
    // removal.
    ASSERT_TRUE(zoom->waitForFinished());
    EXPECT_FALSE(applications.runningApplicationIdentifiers().contains(QStringLiteral("us.zoom.xos")));
}

TEST_F(RunningProcesses, AnotherUsersCallApplicationsAreNot)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Switching a child to another uid needs root, so the test is skipped instead of failing
    // elsewhere.
    if (::getuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "starting a process as another user needs root and setpriv";
    const QString slack = copyOfSleep(QStringLiteral("slack"));
    // Runs the copy as user and group 65534 with no supplementary groups; the read and execute
    // bits SetUp gave others are what let that user run it.
    QProcess* other = start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), slack, QStringLiteral("600")});
    // The copy runs (as "nobody") once setpriv has replaced itself with it.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(other->processId());
    // Until exec, the pid still belongs to setpriv, whose name maps to nothing; querying then
    // would pass without testing anything.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::symLinkTarget(exe) == slack; }));

    EXPECT_FALSE(ProcRunningApplications().runningApplicationIdentifiers().contains(
        QStringLiteral("com.tinyspeck.slackmacgap")));
    // The same copy started as the test's own user must be found, showing that the earlier miss
    // came from the owner and not the name.
    start(slack, {QStringLiteral("600")});
    EXPECT_TRUE(ProcRunningApplications().runningApplicationIdentifiers().contains(
        QStringLiteral("com.tinyspeck.slackmacgap")));
}

} // namespace
} // namespace corvandle::integration
