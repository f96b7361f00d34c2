// The private test environment script itself: the command's exit status is
// the script's, everything it started is stopped by pid (also when the run is
// interrupted), a service that does not come up fails the start, and what the
// machine has installed or the caller's desktop session has set changes nothing
// in the run.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace corvandle::test {
namespace {

constexpr int kDeadlineMs = 120000;

QString script()
{
    return QStringLiteral(CORVANDLE_WITH_TEST_ENV_SCRIPT);
}

// A process as /proc shows it: its parent, and its start time, which tells it
// apart from a later process that got the same number.
struct ProcessEntry {
    pid_t parent = 0;
    QByteArray startTime;
};

std::optional<ProcessEntry> readProcess(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid ... starttime ...": the name may hold spaces, so
    // count the fields after its ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    return ProcessEntry{fields.at(1).toInt(), fields.at(19)};
}

// Every process below `root`, by pid with its start time.
std::map<pid_t, QByteArray> descendantsOf(pid_t root)
{
    std::multimap<pid_t, std::pair<pid_t, QByteArray>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        if (const auto process = readProcess(pid))
            children.emplace(process->parent, std::pair(pid, process->startTime));
    }
    std::map<pid_t, QByteArray> found;
    std::vector<pid_t> queue{root};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        const auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it)
            if (found.insert(it->second).second)
                queue.push_back(it->second.first);
    }
    return found;
}

bool stillRunning(pid_t pid, const QByteArray& startTime)
{
    const auto process = readProcess(pid);
    return process && process->startTime == startTime;
}

class WithTestEnvTest : public ::testing::Test {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }

    void start(const QString& command, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_output.clear();
        m_run.setProcessEnvironment(environment);
        m_run.start(QStringLiteral("bash"), {script(), QStringLiteral("sh"), QStringLiteral("-c"), command});
        ASSERT_TRUE(m_run.waitForStarted(kDeadlineMs));
    }

    // Waits for the run to end; its exit code (-1 when it did not end normally).
    int finish()
    {
        if (!m_run.waitForFinished(kDeadlineMs))
            return -1;
        m_output += m_run.readAllStandardOutput();
        return m_run.exitStatus() == QProcess::NormalExit ? m_run.exitCode() : -1;
    }

    QProcess m_run;
    QByteArray m_output;
};

TEST_F(WithTestEnvTest, ExitStatusIsTheCommands)
{
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        start(QStringLiteral("exit %1").arg(status));
        EXPECT_EQ(finish(), status) << m_run.readAllStandardError().toStdString();
    }
}

TEST_F(WithTestEnvTest, AnInterruptedRunStopsEverythingItStartedAndRemovesItsFolder)
{
    // The command reports its private HOME, then waits to be interrupted.
    start(QStringLiteral("echo \"$HOME\"; exec sleep 600"));
    QByteArray home;
    while (!home.endsWith('\n') && m_run.waitForReadyRead(kDeadlineMs))
        home += m_run.readAllStandardOutput();
    ASSERT_TRUE(home.endsWith('\n')) << "the command did not start: " << m_run.readAllStandardError().toStdString();
    const QString root = QFileInfo(QString::fromUtf8(home.trimmed())).path();
    ASSERT_TRUE(QFileInfo(root).isDir());
    const std::map<pid_t, QByteArray> started = descendantsOf(static_cast<pid_t>(m_run.processId()));
    // Bus, X server, keyring, sound server and the command at least.
    ASSERT_GE(started.size(), 5u);

    ::kill(static_cast<pid_t>(m_run.processId()), SIGTERM);

    EXPECT_EQ(finish(), 128 + SIGTERM);
    for (const auto& [pid, startTime] : started)
        EXPECT_FALSE(stillRunning(pid, startTime)) << "process " << pid << " outlived the run";
    EXPECT_FALSE(QFileInfo::exists(root));
}

// The environment with `program` replaced by a script, first on the PATH.
QProcessEnvironment withFakeProgram(const QTemporaryDir& bin, const QString& program, const QByteArray& script)
{
    QFile fake(bin.filePath(program));
    EXPECT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(script);
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    return environment;
}

TEST_F(WithTestEnvTest, AKeyringThatDoesNotComeUpFailsTheStart)
{
    // A keyring daemon that gives up at once.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QProcessEnvironment environment = withFakeProgram(
        bin, QStringLiteral("gnome-keyring-daemon"), "#!/bin/sh\necho 'no keyring today' >&2\nexit 1\n");

    start(QStringLiteral("echo the command ran"), environment);

    EXPECT_EQ(finish(), 1);
    EXPECT_FALSE(m_output.contains("the command ran"));
    const QByteArray errors = m_run.readAllStandardError();
    EXPECT_TRUE(errors.contains("the keyring did not come up")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("no keyring today")) << "its log is shown";
}

// Mended: a display number that came in two pieces, the second after the
// script's read had given up waiting (a busy machine can hold the reader back
// between the two), was lost, and the start failed after a minute with the X
// server up and listening.
TEST_F(WithTestEnvTest, ADisplayNumberReportedInPiecesIsReadWhole)
{
    // An X server that reports its display's number, and the newline a while
    // later; it needs no display of its own, since nothing the command runs
    // draws.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QProcessEnvironment environment = withFakeProgram(bin, QStringLiteral("Xvfb"), R"(#!/bin/bash
while (($#)); do [[ "$1" == -displayfd ]] && fd="$2"; shift; done
printf 64 >&"$fd"
sleep 1
printf '\n' >&"$fd"
exec sleep 600
)");

    start(QStringLiteral("echo \"display $DISPLAY\""), environment);

    EXPECT_EQ(finish(), 0) << m_run.readAllStandardError().toStdString();
    EXPECT_EQ(m_output.trimmed().toStdString(), "display :64");
}

// Writes an executable script.
void writeScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(WithTestEnvTest, TheBusStartsNoServiceTheMachineHasInstalled)
{
    // A notification server and a portal installed where a desktop's session
    // bus looks for services; started, each would leave a mark.
    QTemporaryDir installed;
    ASSERT_TRUE(installed.isValid());
    const QString services = installed.filePath(QStringLiteral("share/dbus-1/services"));
    ASSERT_TRUE(QDir().mkpath(services));
    const QString marks = installed.filePath(QStringLiteral("started"));
    const QStringList standIns{QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("org.freedesktop.portal.Desktop")};
    for (const QString& name : standIns) {
        const QString program = installed.filePath(name);
        writeScript(program, QStringLiteral("#!/bin/sh\necho %1 >>'%2'\n").arg(name, marks).toUtf8());
        QFile service(QStringLiteral("%1/%2.service").arg(services, name));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly));
        service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, program).toUtf8());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                       installed.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/local/share:/usr/share"));

    // What the bus offers, then an attempt to start each stand-in.
    QString command =
        QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                       "org.freedesktop.DBus.ListActivatableNames || exit 9\n");
    for (const QString& name : standIns)
        command += QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                  "org.freedesktop.DBus.StartServiceByName string:%1 uint32:0 2>&1 || true\n")
                       .arg(name);
    start(command, environment);

    ASSERT_EQ(finish(), 0) << m_run.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(m_output);
    for (const QString& name : standIns) {
        EXPECT_FALSE(output.contains(QStringLiteral("\"%1\"").arg(name))) << name.toStdString() << " is activatable";
        EXPECT_TRUE(
            output.contains(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: The name %1 ").arg(name)))
            << output.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marks)) << "a stand-in was started";
    // What the tests mean to start on demand still is.
    EXPECT_TRUE(output.contains(QStringLiteral("\"org.gnome.evolution.dataserver.Sources"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\"org.gnome.evolution.dataserver.Calendar"))) << output.toStdString();
}

// The run's environment as `env -0` printed it after the line with its HOME,
// with the run's own folder written as ROOT and its bus's id left out.
std::map<std::string, std::string> runEnvironment(const QByteArray& output)
{
    const qsizetype lineEnd = output.indexOf('\n');
    const QString root = QFileInfo(QString::fromUtf8(output.left(lineEnd))).path();
    std::map<std::string, std::string> variables;
    for (const QByteArray& entry : output.mid(lineEnd + 1).split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            variables[entry.left(equals).toStdString()] =
                QString::fromUtf8(entry.mid(equals + 1))
                    .replace(root, QStringLiteral("ROOT"))
                    .remove(QRegularExpression(QStringLiteral(",guid=[0-9a-f]+")))
                    .toStdString();
    }
    return variables;
}

TEST_F(WithTestEnvTest, ARunStartedInADesktopSessionTouchesNothingOfItAndSeesTheSame)
{
    // The command uses the bus, the sound server and the display it was given,
    // then reports what it sees.
    const QString command =
        QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                       "org.freedesktop.DBus.ListNames >/dev/null || exit 9\n"
                       "pactl info >/dev/null || exit 10\n"
                       "xdpyinfo >/dev/null || exit 11\n"
                       "echo \"$HOME\"; env -0\n");
    start(command);
    ASSERT_EQ(finish(), 0) << m_run.readAllStandardError().toStdString();
    const std::map<std::string, std::string> plain = runEnvironment(m_output);

    // A desktop session: its bus, sound server, compositor and session manager
    // listen in its runtime folder (each a socket that counts the callers), its
    // home is the user's, and it sets its desktop, theme, language and browser.
    QTemporaryDir session;
    ASSERT_TRUE(session.isValid());
    const QString runtime = session.filePath(QStringLiteral("runtime"));
    const QString home = session.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/pulse")));
    ASSERT_TRUE(QDir().mkpath(home));
    std::vector<std::unique_ptr<QLocalServer>> sockets;
    for (const QString& name : {QStringLiteral("bus"), QStringLiteral("pulse/native"), QStringLiteral("pipewire-0"),
                                QStringLiteral("wayland-0"), QStringLiteral("session-manager")}) {
        sockets.push_back(std::make_unique<QLocalServer>());
        ASSERT_TRUE(sockets.back()->listen(runtime + QLatin1Char('/') + name)) << name.toStdString();
    }
    const QStringList runtimeBefore = QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString sessionDisplay = qEnvironmentVariable("DISPLAY");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, QString> desktop[] = {
        {"HOME", home},
        {"XDG_RUNTIME_DIR", runtime},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_DATA_DIRS", session.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/share")},
        {"DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=%1/bus").arg(runtime)},
        {"PULSE_SERVER", QStringLiteral("unix:%1/pulse/native").arg(runtime)},
        {"PIPEWIRE_REMOTE", runtime + QStringLiteral("/pipewire-0")},
        {"WAYLAND_DISPLAY", QStringLiteral("wayland-0")},
        {"DISPLAY", sessionDisplay},
        {"XAUTHORITY", home + QStringLiteral("/.Xauthority")},
        {"SESSION_MANAGER", QStringLiteral("local/host:%1/session-manager").arg(runtime)},
        {"XDG_CURRENT_DESKTOP", QStringLiteral("XFCE")},
        {"XDG_SESSION_DESKTOP", QStringLiteral("xfce")},
        {"XDG_SESSION_TYPE", QStringLiteral("wayland")},
        {"DESKTOP_SESSION", QStringLiteral("xfce")},
        {"QT_QPA_PLATFORM", QStringLiteral("wayland")},
        {"QT_QPA_PLATFORMTHEME", QStringLiteral("gtk3")},
        {"QT_SCALE_FACTOR", QStringLiteral("2")},
        {"QT_QUICK_CONTROLS_STYLE", QStringLiteral("Material")},
        {"LANG", QStringLiteral("zh_CN.UTF-8")},
        {"LANGUAGE", QStringLiteral("zh_CN:en")},
        {"LC_ALL", QStringLiteral("zh_CN.UTF-8")},
        {"BROWSER", QStringLiteral("firefox")},
    };
    for (const auto& [name, value] : desktop)
        environment.insert(QString::fromLatin1(name), value);
    start(command, environment);
    ASSERT_EQ(finish(), 0) << m_run.readAllStandardError().toStdString();
    const std::map<std::string, std::string> inSession = runEnvironment(m_output);

    for (const auto& socket : sockets) {
        bool timedOut = false;
        EXPECT_FALSE(socket->waitForNewConnection(0, &timedOut))
            << socket->fullServerName().toStdString() << " was called";
    }
    EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), runtimeBefore);
    EXPECT_TRUE(QDir(home).isEmpty()) << "something was written into the user's home";
    EXPECT_NE(inSession.at("DISPLAY"), sessionDisplay.toStdString());

    // The same environment, apart from the display each run's X server picked.
    std::map<std::string, std::string> plainRest = plain;
    std::map<std::string, std::string> inSessionRest = inSession;
    plainRest.erase("DISPLAY");
    inSessionRest.erase("DISPLAY");
    EXPECT_EQ(inSessionRest, plainRest);
}

} // namespace
} // namespace corvandle::test
